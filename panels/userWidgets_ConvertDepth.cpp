// The bit-depth panel: 8 bits to 10, 12, 14 or 16 significant bits in a
// 16-bit image, or 16 bits to 8, applied once by Ok.
#include "panels/userWidgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Color.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// The significant bits of each choice, in the order of the buttons.
const int kDepthBits[5] = {10, 12, 14, 16, 8};

}  // namespace

void userWidgets::CreateGUI_ConvertDepth()
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(280, 170), QStringLiteral(" Depth conversion "));

    QGroupBox* depth = FilterPanel_Group(QStringLiteral(" Depth "), QSize(180, 150),
                                         QStringLiteral("background-color: rgb(220, 230, 220);"));
    auto* depthLayout = new QVBoxLayout(depth);
    // Narrow side margins: the longest caption needs nearly the whole width.
    depthLayout->setContentsMargins(4, 9, 2, 6);
    // The list is emptied because the buttons are appended below, and their positions matter:
    // button i stands for kDepthBits[i], so captions and table must keep the same order. Index 2,
    // for example, is 14 bits in both, with 2 to the power 14 = 16384 levels.
    depthChoices.clear();
    for (const QString& caption :
         {QStringLiteral(" 8   -->  10 bits   1024 ADU"), QStringLiteral(" 8   -->  12 bits   4096 ADU"),
          QStringLiteral(" 8   -->  14 bits   16384 ADU"), QStringLiteral(" 8   -->  16 bits   65536 ADU"),
          QStringLiteral("16  -->    8 bits   256 ADU")}) {
        auto* button = new ClassQRadioButton(caption);
        depthChoices << button;
        depthLayout->addWidget(button);
    }
    QGroupBox* buttons = FilterPanel_Group(QString(), QSize(75, 150));
    session->ok = FilterPanel_Button(QStringLiteral("Ok"));
    session->cancel = FilterPanel_Button(QStringLiteral("Cancel"));
    auto* buttonLayout = new QVBoxLayout(buttons);
    buttonLayout->addWidget(session->ok);
    buttonLayout->addWidget(session->cancel);
    buttonLayout->addStretch();
    auto* grid = new QGridLayout(this);
    grid->addWidget(depth, 0, 0);
    grid->addWidget(buttons, 0, 1, 2, 1);

    // Any depth other than CV_8U is treated as the 16-bit case.
    const bool eightBits = mainWindow->GetOpenedStream()->currentImage.depth() == CV_8U;
    // The first four choices start from 8 bits and the last from 16, so only those that fit the
    // opened image can be picked.
    for (int i = 0; i < 4; ++i)
        depthChoices[i]->setEnabled(eightBits);
    depthChoices[4]->setEnabled(!eightBits);
    // The preselected choice is one of those just enabled: 16 bits for an 8-bit image, 8 bits
    // otherwise. Ok therefore has a valid choice even if no button is touched.
    depthChoices[eightBits ? 3 : 4]->setChecked(true);

    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    session->ReduceContextMenu();
    mainWindow->Emit_SignalDataToHistogram(mainWindow->GetOpenedStream()->currentImage, false);
    scene->SetDrawingMode(0, 0, 99999);

    connect(session->ok, &QPushButton::clicked, this, &userWidgets::ConvertDepthOk);
    connect(session->cancel, &QPushButton::clicked, this, &userWidgets::Cancel);
}

// The conversion writes to a separate Mat, which becomes the current image only if it succeeded.
// On failure the method returns before session->Ok(), so the panel is not concluded.
void userWidgets::ConvertDepthOk()
{
    // 16 is only the fallback for no checked button. The buttons share one parent and exclude each
    // other, so the loop finds one match at most.
    int bits = 16;
    for (int i = 0; i < depthChoices.size(); ++i)
        if (depthChoices[i]->isChecked())
            bits = kDepthBits[i];
    OpenedStream* stream = mainWindow->GetOpenedStream();
    cv::Mat converted;
    {
        // The inner block ends the life of the waiting cursor before the session is concluded
        // below.
        PanelWaitCursor cursor;
        // A deep copy is needed to keep the pixels from before the conversion, since a plain
        // assignment would share them with the stream's image.
        initialImage = stream->currentImage.clone();
        if (!Calculate::ConvertDepth_Bits(stream->currentImage, converted, bits)) {
            TextDisplay_MainWindow(QStringLiteral("ERROR :  in ConvertDepthOk"));
            return;
        }
        mainWindow->Set_CurrentImageAndInfos(converted, false, false);
        // The levels are reset before the display uses them, because a range set for 0 to 255 does
        // not suit values up to 65535, nor the other way round.
        mainWindow->GetVisu()->ResetLevels_NoDisplay();
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
    }
    PanelSession::Family family;
    // Every choice but 8 is stored in a 16-bit image, hence the second text: for 12 it reads
    // "Conversion to 12 bits  (16 bits file)".
    family.doneLine = bits == 8 ? QStringLiteral("--->  OK :  Conversion to 8 bits  -  Viewer levels resetted")
                                : QStringLiteral("--->  OK :  Conversion to %1 bits  (16 bits file)  -  Viewer levels resetted")
                                      .arg(bits);
    // The closing line depends on the chosen bits, so it is handed over here, just before Ok, and
    // not when the panel is built.
    session->SetFamily(family);
    session->Ok();
}
