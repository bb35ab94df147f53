// The channel view panel: the luminance or one plane of a colour image shown
// in place of it, saved on demand; Exit gives the colour image back.
#include "panels/userWidgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Channels.h"
#include "io/FileNames.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// The view code of each button (luminance, red, green, blue) and the saved
// file's suffix.
const int kViewCodes[4] = {4, 1, 2, 3};
// Index i ties the two tables to the buttons in caption order: button 1 (RED) takes code 1 and
// "_Red". Reordering one means reordering all three.
const char* const kViewSuffixes[4] = {"_Lum", "_Red", "_Green", "_Blue"};

}  // namespace

void userWidgets::CreateGUI_SplitViewChannels_LRGB()
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(240, 180), QStringLiteral("Split-View channels"));

    QGroupBox* views = FilterPanel_Group(QStringLiteral(" Channel to view : "), QSize(140, 160),
                                         QStringLiteral("background-color: rgb(230, 220, 220);"));
    auto* viewLayout = new QVBoxLayout(views);
    viewChannelButtons.clear();
    for (const QString& caption : {QStringLiteral("1 :  Luminance"), QStringLiteral("2 :  RED"),
                                   QStringLiteral("3 :  GREEN"), QStringLiteral("4 :  BLUE"), QStringLiteral("5 :  RGB")}) {
        auto* button = new ClassQRadioButton(caption);
        viewChannelButtons << button;
        viewLayout->addWidget(button);
    }
    QGroupBox* buttons = FilterPanel_Group(QString(), QSize(75, 160));
    viewChannelsSaveAs = FilterPanel_Button(QStringLiteral("Save As"));
    session->cancel = FilterPanel_Button(QStringLiteral("Exit"));
    auto* buttonLayout = new QVBoxLayout(buttons);
    buttonLayout->addWidget(viewChannelsSaveAs);
    buttonLayout->addWidget(session->cancel);
    buttonLayout->addSpacing(140);
    auto* grid = new QGridLayout(this);
    grid->addWidget(views, 0, 0);
    grid->addWidget(buttons, 0, 1, 2, 1);

    OpenedStream* stream = mainWindow->GetOpenedStream();
    // A clone, so the colour image survives while currentImage is replaced by a view. Each view is
    // calculated from it, not from the view before, and ViewChannelsClose puts it back.
    initialImage = stream->currentImage.clone();
    // RGB has to stay the last button: the slots find it with last() and take indices 0 to 3 as
    // the four views. Save As is off with it, as the image is unchanged.
    viewChannelButtons.last()->setChecked(true);
    viewChannelsSaveAs->setEnabled(false);
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : {10, 8, 2, 0})
        mainWindow->MenuBar_EnableContextualAction(action, true);
    mainWindow->GetScene()->SetDrawingMode(0, 0, 99999);
    viewChannelsColorId = stream->GetColorId();
    if (stream->IsStreamLoaded())
        mainWindow->SetPlayerEnabled(false);
    // Leads to the same restore as the Exit button, so both ways of closing give the colour image
    // back.
    foreignClose = [this] { ViewChannelsClose(); };

    // released comes from the user's click and not from setChecked, so the preset above starts no
    // calculation. toggled would also fire twice per change, for the old button and the new one.
    for (QRadioButton* button : viewChannelButtons)
        connect(button, &QRadioButton::released, this, &userWidgets::ViewChannelsCalculate);
    connect(viewChannelsSaveAs, &QPushButton::clicked, this, &userWidgets::ViewChannels_LRGB_SaveAs);
    connect(session->cancel, &QPushButton::clicked, this, &userWidgets::ViewChannelsClose);
}

void userWidgets::ViewChannelsCalculate()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    if (viewChannelButtons.last()->isChecked()) {
        mainWindow->Set_CurrentImageAndInfos(initialImage, true, true);
        // The scene is fitted again to the restored image before it is drawn.
        mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
        viewChannelsSaveAs->setEnabled(false);
        return;
    }
    viewChannelsSaveAs->setEnabled(true);
    // Luminance is the fallback code. With GREEN checked the loop stops at i = 2 and takes
    // kViewCodes[2], which is 2.
    int code = 4;
    for (int i = 3; i >= 0; --i)
        if (viewChannelButtons[i]->isChecked()) {
            code = kViewCodes[i];
            break;
        }
    cv::Mat view;
    // A failed calculation leaves the image already on display in place.
    if (!Calculate::ViewChannel(initialImage, view, code))
        return;
    mainWindow->Set_CurrentImageAndInfos(view, true, true);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
}

void userWidgets::ViewChannels_LRGB_SaveAs()
{
    // Stays -1 when none of the four views is checked, that is with RGB; there is then nothing new
    // to save.
    int shown = -1;
    for (int i = 0; i < 4; ++i)
        if (viewChannelButtons[i]->isChecked())
            shown = i;
    if (shown < 0) {
        TextDisplay_MainWindow(QStringLiteral("WARNING : same image -> not saved"));
        return;
    }
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // The index found above picks the suffix, so the blue view (3) proposes a name with "_Blue".
    const QString proposed = OutputFileName_Build(stream->fileName, QString::fromLatin1(kViewSuffixes[shown]), true,
                                                  true, QStringLiteral("png"));
    QString written;
    // Writes currentImage, the view already calculated for display, instead of working it out
    // again.
    if (mainWindow->SaveMatToFile_withDialog(this, stream->currentImage, proposed, written))
        TextDisplay_MainWindow(QStringLiteral("File saved -->    %1").arg(written));
    else
        TextDisplay_MainWindow(QStringLiteral("No file saved !"));
}

void userWidgets::ViewChannelsClose()
{
    // Emptied before the restore and close(), so that the handler cannot start the same restore a
    // second time.
    foreignClose = nullptr;
    OpenedStream* stream = mainWindow->GetOpenedStream();
    mainWindow->Set_CurrentImageAndInfos(initialImage, true, true);
    // The colour id read when the panel opened is handed back once the colour image is current
    // again. int() drops any fraction of the scale.
    mainWindow->UpdateBayerAndDisplay(viewChannelsColorId, double(int(stream->ScaleFactor)), stream->FitsOrientation);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
    // Mirrors the opening of the panel: the player was turned off just for a loaded stream.
    if (stream->IsStreamLoaded())
        mainWindow->SetPlayerEnabled(true);
    close();
}
