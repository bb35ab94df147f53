// The false colours panel: the grey levels of the current image through one
// of ten colour maps into an 8-bit colour image.
#include "panels/userWidgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "calculate/Calculate_Color.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

// Colours the image through a numbered map and shows the result at once, when the panel opens and
// after each change of the number. The set-up keeps the untouched image in initialImage and an
// 8-bit source in falseColorsWork. FalseColors_Calculate starts from that source and not from its
// own last result, so the models can be tried in any order. Ok picks the closing message, while
// Cancel hands over to GammaCalculate_Cancel; both release the source.
void userWidgets::CreateGUI_FalseColors()
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(265, 100), QStringLiteral(" False Colors :  8 bits "));

    falseColorsModel = FilterPanel_SpinBox(QSize(70, 22), 0, 9, 1, 0);
    falseColorsModel->setPrefix(QStringLiteral("#  "));
    falseColorsModel->setAlignment(Qt::AlignCenter);
    QGroupBox* modelBox = FilterPanel_Group(QStringLiteral(" Model for colors :  0 --> 9"), QSize(165, 75));
    auto* modelLayout = new QVBoxLayout(modelBox);
    modelLayout->addSpacing(5);
    modelLayout->addWidget(falseColorsModel);
    QGroupBox* buttons = FilterPanel_Group(QString(), QSize(75, 75));
    session->ok = FilterPanel_Button(QStringLiteral("OK"));
    session->cancel = FilterPanel_Button(QStringLiteral("Cancel"));
    auto* buttonLayout = new QVBoxLayout(buttons);
    buttonLayout->addWidget(session->ok);
    buttonLayout->addWidget(session->cancel);
    buttonLayout->addSpacing(25);
    auto* grid = new QGridLayout(this);
    grid->addWidget(modelBox, 0, 0, Qt::AlignLeft);
    grid->addWidget(buttons, 0, 1, Qt::AlignRight);

    OpenedStream* stream = mainWindow->GetOpenedStream();
    initialImage = stream->currentImage.clone();
    session->ReduceContextMenu();
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(stream->currentImage, false);
    scene->SetDrawingMode(0, 0, 99999);
    falseColorsConverted = stream->currentImage.depth() == CV_16U;
    if (falseColorsConverted) {
        // Keeps the channel count and divides by 256: 32768 becomes 128, and 65535 gives 255.996,
        // which rounds to 256 and is saturated to 255.
        stream->currentImage.convertTo(falseColorsWork, CV_MAKETYPE(CV_8U, stream->currentImage.channels()),
                                       1.0 / 256.0);
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Conversion "),
                                        QStringLiteral(" 16 to 8 bits converted ! "), QMessageBox::Information,
                                        QPoint(500, 190));
    } else {
        falseColorsWork = stream->currentImage.clone();
    }
    // Needs session->ok and falseColorsWork, so it runs after both are set; the spin box is not
    // connected yet, which makes this the only first calculation.
    FalseColors_Calculate();
    foreignClose = [this] { FalseColors_Cancel(); };

    connect(falseColorsModel, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::FalseColors_Calculate);
    connect(session->ok, &QPushButton::clicked, this, &userWidgets::FalseColors_Ok);
    connect(session->cancel, &QPushButton::clicked, this, &userWidgets::FalseColors_Cancel);
}

void userWidgets::FalseColors_Calculate()
{
    cv::Mat coloured;
    // On failure the method returns before touching currentImage, so the previous picture stays,
    // and OK is disabled until a model succeeds.
    if (!Calculate::FalseColors_Apply(falseColorsWork, coloured, falseColorsModel->value())) {
        TextDisplay_MainWindow(QStringLiteral("ERROR :  in FalseColors_Calculate"));
        session->ok->setEnabled(false);
        return;
    }
    session->ok->setEnabled(true);
    OpenedStream* stream = mainWindow->GetOpenedStream();
    mainWindow->Set_CurrentImageAndInfos(coloured, false, true);
    mainWindow->GetVisu()->ResetLevels_NoDisplay();
    // currentImage is read here, after Set_CurrentImageAndInfos and the level reset, and not
    // earlier.
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
}

void userWidgets::FalseColors_Ok()
{
    PanelSession::Family family;
    // The depth of currentImage no longer tells whether a conversion took place, so the flag
    // recorded at opening decides.
    family.doneLine = falseColorsConverted ? QStringLiteral("OK :  False colors done  :  image depth is 8 bits now !")
                                           : QStringLiteral("OK :  False colors done !");
    falseColorsWork.release();
    session->SetFamily(family);
    session->Ok();
}

void userWidgets::FalseColors_Cancel()
{
    // Cleared first, so the stored callback cannot lead back into this method.
    foreignClose = nullptr;
    falseColorsWork.release();
    GammaCalculate_Cancel();
}
