// The star-detection panel: an 8-bit mask of the stars of the current image
// by one of three methods on one working grey image.
#include "panels/userWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/CoalescedRecompute.h"
#include "calculate/Calculate_Filters.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

// Builds the controls, prepares the images, then connects the signals and runs the first
// calculation. The order matters: start values are set before the connections, so filling in the
// controls requests no calculation.
void userWidgets::CreateGUI_StarDetect()
{
    // The session comes first because the button column is attached to it, and its ok, reset and
    // preview members are used further on.
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(390, 300), QStringLiteral(" Stars detect :    8 bits converted "));

    QGroupBox* methodBox = FilterPanel_Group(QStringLiteral(" Method "), QSize(285, 50));
    auto* methodLayout = FilterPanel_RowLayout(methodBox);
    const QString captions[3] = {QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3")};
    // The array index fixes the method number: StarDetect_Calculate maps index 0 to method 1,
    // index 1 to 2 and whatever remains to 3.
    for (int i = 0; i < 3; ++i) {
        starMethods[i] = new ClassQRadioButton(captions[i]);
        if (i > 0)
            methodLayout->addSpacing(12);
        methodLayout->addWidget(starMethods[i]);
    }
    methodLayout->addStretch();
    starMethods[0]->setChecked(true);

    starThresholdSlider = FilterPanel_Slider(QSize(260, 22), -250, 250, 1, 0, 50);
    auto* thresholdScale = new QLabel;
    Label_SetTextForDisplayScale(
        thresholdScale, QStringLiteral("-250               -100             0          +100                +250"),
        QStringLiteral("-250             -100           0         +100              +250"));
    starThresholdValue = FilterPanel_SpinBox(QSize(60, 22), -250, 250, 1, 0,
                                             QStringLiteral("background-color: rgb(220, 230, 220);"));
    QGroupBox* thresholdBox = FilterPanel_Group(QStringLiteral(" Threshold :   +/- 200 ADUs "), QSize(285, 105));
    auto* thresholdLayout = FilterPanel_ScaleLayout(thresholdBox);
    thresholdLayout->addSpacing(5);
    thresholdLayout->addWidget(starThresholdSlider);
    thresholdLayout->addWidget(thresholdScale);
    thresholdLayout->addWidget(starThresholdValue);

    QGroupBox* buttons = FilterPanel_Group(QString(), QSize(80, 280));
    // Reset is the panel's own: the session never turns it off.
    const QStringList buttonCaptions = {QStringLiteral("OK"), QStringLiteral("Reset"), QStringLiteral("Cancel")};
    FilterPanel_ButtonColumn(session, buttons, buttonCaptions, 150);
    session->preview->setChecked(true);

    // The slider counts tenths because QSlider holds integers: 2 to 50 stands for a sigma of 0.2
    // to 5.0 in the spin box below it.
    starBlurSlider = FilterPanel_Slider(QSize(260, 22), 2, 50, 1, 2, 2);
    auto* blurScale = new QLabel;
    Label_SetTextForDisplayScale(
        blurScale, QStringLiteral("0.2          1               2               3               4               5"),
        QStringLiteral("0.2         1             2              3             4             5"));
    starBlurValue = FilterPanel_DoubleSpinBox(QSize(60, 22), 0.2, 5.0, 0.1, 0.2, 1);
    starBlurGroup = FilterPanel_Group(QStringLiteral(" Gaussian Blur sigma size :  0.2 to 5 pixels "), QSize(285, 115));
    auto* blurLayout = FilterPanel_ScaleLayout(starBlurGroup);
    blurLayout->addSpacing(5);
    blurLayout->addWidget(starBlurSlider);
    blurLayout->addWidget(blurScale);
    blurLayout->addSpacing(2);
    blurLayout->addWidget(starBlurValue);
    blurLayout->addSpacing(5);

    auto* grid = new QGridLayout(this);
    grid->addWidget(methodBox, 0, 0, Qt::AlignLeft);
    grid->addWidget(buttons, 0, 1, 3, 1, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(thresholdBox, 1, 0);
    grid->addWidget(starBlurGroup, 2, 0);

    // A deep copy, since StarDetect_Calculate replaces the stream's current image by the mask.
    initialImage = mainWindow->GetOpenedStream()->currentImage.clone();
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : {10, 8, 2, 0})
        mainWindow->MenuBar_EnableContextualAction(action, true);
    // The grey image is made once, from the untouched copy. Later runs start from starGrey and not
    // from the current image, which by then holds a mask, so results do not pile up.
    Calculate::StarDetect_WorkImage(initialImage, starGrey);

    PanelSession::Family family;
    family.doneLine = QStringLiteral("--->  OK :    Object detection done !");
    session->SetFamily(family);
    session->SetCalculateSlot(&userWidgets::StarDetect_Calculate);
    foreignClose = [this] { UpdateInitialSceneAndCancel(); };
    // Both spin boxes go through the session, while the sliders just write into the spin boxes. A
    // slider move therefore leads to a request by way of the spin box and needs none of its own.
    auto request = [this] { session->RequestCalculate(); };
    connect(starBlurValue, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, request);
    connect(starThresholdValue, QOverload<int>::of(&QSpinBox::valueChanged), this, request);
    connect(starBlurSlider, &QSlider::valueChanged, this, &userWidgets::StarDetect_Slider1);
    connect(starThresholdSlider, &QSlider::valueChanged, this, &userWidgets::StarDetect_Slider2);
    for (QRadioButton* button : starMethods)
        connect(button, &QRadioButton::released, this, &userWidgets::StarDetect_MethodChecked);
    connect(session->reset, &QPushButton::clicked, this, &userWidgets::StarDetect_Reset);
    session->ConnectButtons(&userWidgets::StarDetect_Ok, nullptr, nullptr, &userWidgets::UpdateInitialSceneAndCancel,
                            &userWidgets::StarDetect_Preview);

    // The panel opens on the first method's mask.
    StarDetect_Calculate();
}

// Brings the controls into line with the spin boxes, which hold the values that count, then turns
// starGrey into a mask and shows it. It serves the session's requests, the opening of the panel
// and the direct call from StarDetect_Reset.
void userWidgets::StarDetect_Calculate()
{
    try {
        {
            // A new result is what the viewer shows, so the preview box is ticked, with its signal
            // held back so that the tick starts no preview action.
            const QSignalBlocker blocker(session->preview);
            session->preview->setChecked(true);
        }
        session->ok->setEnabled(true);
        const int offset = starThresholdValue->value();
        {
            // Blocked, or the slider would call StarDetect_Slider2 and write back to the spin box
            // it is following.
            const QSignalBlocker blocker(starThresholdSlider);
            starThresholdSlider->setValue(offset);
        }
        starThresholdValue->setStyleSheet(offset == 0  ? QStringLiteral("background-color: rgb(190, 220, 190);")
                                          : offset > 0 ? QStringLiteral("background-color: rgb(220, 190, 190);")
                                                       : QStringLiteral("background-color: rgb(190, 190, 220);"));
        const double sigma = starBlurValue->value();
        const int method = starMethods[0]->isChecked() ? 1 : starMethods[1]->isChecked() ? 2 : 3;
        if (method == 1) {
            const QSignalBlocker blocker(starBlurSlider);
            // One decimal: x 10 is a whole number up to the binary rounding.
            starBlurSlider->setValue(qRound(sigma * 10.0));
            // The step depends on the present value: at 2.0 it is 0.1, so one click up gives 2.1;
            // there it becomes 0.2 and the next click gives 2.3.
            starBlurValue->setSingleStep(sigma <= 2.0 ? 0.1 : 0.2);
        } else if (method == 3) {
            starBlurValue->setSingleStep(0.1);
        }
        cv::Mat mask;
        {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const bool done = Calculate::StarDetect_Mask(starGrey, method, offset, sigma, mask);
            QApplication::restoreOverrideCursor();
            if (!done)
                return;
        }
        lastResultWhole = true;
        OpenedStream* stream = mainWindow->GetOpenedStream();
        // Assigning a cv::Mat shares the pixels; once the local mask goes out of scope the stream
        // keeps them alive. initialImage is a separate buffer and is not affected.
        stream->currentImage = mask;
        mainWindow->Set_CurrentImageAndInfos(stream->currentImage, true, true);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
    } catch (const std::exception&) {
        // Needed when the mask calculation throws past its own restore. If the throw comes later,
        // the cursor is already back, and Qt ignores a restore when no override is set.
        QApplication::restoreOverrideCursor();
        TextDisplay_MainWindow(QStringLiteral("MEMORY ERROR :  in StarDetect_Calculate"));
    }
}

// Position 25 gives 2.5. If the spin box already holds that value, Qt emits no signal and no
// calculation is requested.
void userWidgets::StarDetect_Slider1()
{
    // The spin box's own signal runs the computation.
    starBlurValue->setValue(starBlurSlider->value() / 10.0);
}

void userWidgets::StarDetect_Slider2()
{
    starThresholdValue->setValue(starThresholdSlider->value());
}

// The blur controls are live for the first method alone. Their value is kept while disabled and is
// still passed to StarDetect_Mask.
void userWidgets::StarDetect_MethodChecked()
{
    const bool blur = starMethods[0]->isChecked();
    starBlurGroup->setEnabled(blur);
    starBlurValue->setStyleSheet(blur ? QStringLiteral("background-color: rgb(255, 255, 255);")
                                      : QStringLiteral("background-color: rgb(200, 200, 200);"));
    const int grey = blur ? 245 : 200;
    SetStyleSlider(starBlurSlider, grey, grey, grey);
    session->RequestCalculate();
}

void userWidgets::StarDetect_Preview()
{
    // One body for this panel and the threshold panel: the image shown may
    // switch between one and three channels, so the scene is rebuilt.
    if (session)
        session->Preview(PanelSession::PreviewReset::Leave, PanelSession::PreviewScene::Rebuild);
}

void userWidgets::StarDetect_Ok()
{
    session->Ok();
}

void userWidgets::StarDetect_Reset()
{
    // Reset sets every value itself: a waiting run would only repeat it.
    session->Recompute()->Drop();
    // The blockers last to the end of the function, so they also cover the calculation.
    // StarDetect_Calculate sets blockers of its own on some of these widgets; QSignalBlocker
    // restores the earlier state, so the widgets stay blocked here.
    const QSignalBlocker blockThreshold(starThresholdValue), blockThresholdSlider(starThresholdSlider),
        blockBlur(starBlurValue), blockBlurSlider(starBlurSlider), blockPreview(session->preview);
    starThresholdValue->setValue(0);
    starThresholdSlider->setValue(0);
    starBlurValue->setValue(0.2);
    // Set here as well because StarDetect_Calculate moves the blur slider for the first method
    // only; the chosen method itself is not reset.
    starBlurSlider->setValue(2);
    session->preview->setChecked(true);
    StarDetect_Calculate();
}
