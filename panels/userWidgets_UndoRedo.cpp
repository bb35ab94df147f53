// The fade panel: mixes the step before the last one (BEFORE) with the
// image now (NOW) and records a mix as a new undo step.
#include "panels/userWidgets.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <opencv2/core.hpp>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "view/Visu.h"

namespace {
// Grey is the box's colour when it is built and when BEFORE is shown. Green stands for NOW or a
// mix.
const char* const kFadeGrey = "background-color: rgb(220, 220, 220);";
const char* const kFadeGreen = "background-color: rgb(220, 230, 220);";
}  // namespace

// imageBis becomes the BEFORE end of the slider, and the stream's current image the NOW end.
// Nothing is mixed here: the slider starts at 100, and UndoRedo_Adjust does the work at its first
// move.
void userWidgets::CreateGUI_UndoRedo(cv::Mat imageBis)
{
    // Its Ok takes the undo step only for a mix, and leaves the scene.
    session = PanelSession::LeavingScene(this, mainWindow);
    session->SetUpWindow(QSize(345, 100), QStringLiteral("Last method :     Undo - Redo Fade "), QPoint(395, 40));

    auto* buttons = new QGroupBox(this);
    buttons->setGeometry(260, 10, 75, 80);
    buttons->setStyleSheet(QStringLiteral("background-color: rgb(220, 230, 220);"));
    auto* undoRedo = new StandardButton(QStringLiteral("U <> R"), 55, 20);
    auto* ok = new StandardButton(QStringLiteral("Ok"), 55, 20);
    auto* buttonsLayout = new QVBoxLayout(buttons);
    buttonsLayout->addWidget(undoRedo);
    buttonsLayout->addSpacing(5);
    buttonsLayout->addWidget(ok);
    buttonsLayout->addSpacing(20);

    fadeGroup = new QGroupBox(this);
    fadeGroup->setGeometry(10, 10, 240, 80);
    fadeGroup->setStyleSheet(QLatin1String(kFadeGrey));
    fadeSlider = new ClassQSlider(Qt::Horizontal);
    fadeSlider->setFixedSize(220, 18);
    fadeSlider->setTickPosition(QSlider::TicksBelow);
    fadeSlider->setTickInterval(5);
    fadeSlider->setRange(0, 100);
    fadeSlider->setSingleStep(1);
    fadeSlider->setValue(100);
    // Without tracking, valueChanged comes when the handle is released, so a drag costs one mix
    // and not one for each position passed.
    fadeSlider->setTracking(false);
    auto* fadeLayout = new QVBoxLayout(fadeGroup);
    fadeLayout->addWidget(new QLabel(QStringLiteral("BEFORE          <----         ---->           NOW")), 1);
    fadeLayout->addWidget(fadeSlider, 1);
    fadeLayout->addWidget(new QLabel(QStringLiteral("0%          25          50%         75        100%")), 1);

    mainWindow->TextDisplayClear();
    mainWindow->MenuBar_EnableMenus(false);
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : {10, 2, 0})
        mainWindow->MenuBar_EnableContextualAction(action, true);

    // A close by the window manager keeps the mix shown, with its step.
    foreignClose = [this] { UndoRedo_Ok(); };
    // Connected after setValue(100) above, so building the panel does not run UndoRedo_Adjust
    // before the two images are held.
    connect(fadeSlider, &QSlider::valueChanged, this, &userWidgets::UndoRedo_Adjust);
    connect(undoRedo, &QPushButton::clicked, this, &userWidgets::UndoRedo_UndoRedo);
    connect(ok, &QPushButton::clicked, this, &userWidgets::UndoRedo_Ok);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        beforeShown = false;
        // Assigning a cv::Mat shares the pixels and counts a reference. Both ends of the fade are
        // held without a copy, so nothing may write into their pixels in place.
        initialImage = imageBis;
        nowImage = mainWindow->GetOpenedStream()->currentImage;
    } catch (const std::exception&) {
        QApplication::restoreOverrideCursor();
        initialImage.release();
        TextDisplay_MainWindow(QStringLiteral("Memory Error 1 :  CreateGUI_UndoRedo \n"));
        return;
    }
    QApplication::restoreOverrideCursor();
}

// Each mix starts from the two held images, never from the mix on screen, so repeated moves do not
// add up. At 25 the weight is 0.25 and the result is 0.75 x BEFORE + 0.25 x NOW.
void userWidgets::UndoRedo_Adjust(int value)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        OpenedStream* stream = mainWindow->GetOpenedStream();
        // Puts NOW back as the stream's image first, so that each call starts from the same state
        // whatever mix the last one left.
        stream->currentImage = nowImage;
        cv::Mat result;
        if (value >= 100) {
            fadeGroup->setStyleSheet(QLatin1String(kFadeGreen));
            beforeShown = false;
            result = nowImage;
        } else if (value > 0) {
            fadeGroup->setStyleSheet(QLatin1String(kFadeGreen));
            const double weight = value / 100.0;
            // Both images need the same size, channels and depth, or OpenCV throws and the catch
            // below reports it. The weights add up to 1, so a mix stays between its two inputs.
            cv::addWeighted(initialImage, 1.0 - weight, nowImage, weight, 0.0, result);
        } else {
            beforeShown = true;
            fadeGroup->setStyleSheet(QLatin1String(kFadeGrey));
            result = initialImage;
        }
        mainWindow->Set_CurrentImageAndInfos(result, false, false);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
    } catch (const std::exception&) {
        initialImage.release();
        TextDisplay_MainWindow(QStringLiteral("Memory Error 2 :   UndoRedo_Adjust \n"));
    }
    QApplication::restoreOverrideCursor();
}

// Works through the slider: setValue raises valueChanged, which runs UndoRedo_Adjust. A mix leaves
// beforeShown as it was, so after a drag from 0 to 40 the button goes to 100, and after a drag
// from 100 to 40 it goes to 0.
void userWidgets::UndoRedo_UndoRedo()
{
    beforeShown = !beforeShown;
    fadeSlider->setValue(beforeShown ? 0 : 100);
}

void userWidgets::UndoRedo_Ok()
{
    // Cleared before any close() below, so that closing cannot lead back into this method through
    // the hook.
    foreignClose = nullptr;
    mainWindow->TextDisplayClear();
    const int value = fadeSlider->value();
    // Only a value strictly between the ends is a new image. At 100 the image is NOW, unchanged,
    // and 0 is handled as an undo below.
    if (value != 0 && value != 100)
        session->AddUndoStep();
    nowImage.release();
    initialImage.release();
    // BEFORE stays shown: the history steps back with it, as Undo does, so
    // that Redo brings NOW again.
    if (value == 0) {
        close();
        mainWindow->UserUndo();
        return;
    }
    close();
}
