// The flow the whole-image geometry panels share: each computes from the
// copy taken at opening, so pressing its compute button again never works on
// an already changed image.
#include "panels/userWidgets.h"

#include <QPushButton>
#include <QRadioButton>
#include <exception>

#include "app/MainWindow.h"
#include "calculate/Calculate_Roi.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "view/Visu.h"

// Lets a panel compute again and again from the same untouched pixels. Geometry_SetUp clones the
// current image into initialImage, and Geometry_Show feeds that clone to the caller's function,
// makes the result current and displays it. geometryShown is true only after a call that went
// through to the end.
void userWidgets::Geometry_SetUp(const QSize& size, const QString& title, QPushButton* ok)
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(size, title);
    session->ok = ok;
    initialImage = mainWindow->GetOpenedStream()->currentImage.clone();
    processAllImage = wholeImage = true;
    session->ReduceContextMenu();
}

bool userWidgets::Geometry_Show(const char* slot, const std::function<bool(const cv::Mat&, cv::Mat&)>& compute,
                                const cv::Size& predicted, const QString& tooLargeLine)
{
    geometryShown = false;
    // The limit applies only to results larger than the initial image, so a huge image can still
    // be reduced. The area is taken in double because 50000 x 50000 would overflow an int. An
    // empty predicted size skips the test.
    if (!predicted.empty() && double(predicted.width) * predicted.height > double(initialImage.total()) &&
        Calculate::Size_Exceeds(predicted.width, predicted.height, 250000000.0)) {
        if (!tooLargeLine.isEmpty())
            TextDisplay_MainWindow(tooLargeLine);
        if (session && session->ok)
            session->ok->setEnabled(false);
        return false;
    }
    PanelWaitCursor wait;
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // This header shares the old pixels and keeps them alive, so the catch block can put them back
    // without a copy.
    const cv::Mat before = stream->currentImage;
    try {
        cv::Mat result;
        if (!compute(initialImage, result) || result.empty())
            return false;
        // The result is ours alone: it becomes the current image uncopied.
        if (result.data == initialImage.data)
            result = result.clone();
        stream->currentImage = result;
        mainWindow->Set_CurrentImageAndInfos(stream->currentImage, true, false);
        mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
    } catch (const std::exception&) {
        stream->currentImage = before;
        mainWindow->AdjustSceneSize_ForMat(before);
        TextDisplay_MainWindow(QStringLiteral("MEMORY ERROR :  in ") + QLatin1String(slot));
        return false;
    }
    if (session && session->ok)
        session->ok->setEnabled(true);
    geometryShown = true;
    return true;
}

// The list must follow the order of the table: the third button gives 3, the fourth 2. With none
// checked the answer is 1, linear.
int userWidgets::Geometry_InterpolationCode(const QList<QRadioButton*>& methods) const
{
    // Top to bottom: nearest, linear, area, cubic, Lanczos.
    static const int codes[] = {0, 1, 3, 2, 4};
    for (int i = 0; i < methods.size() && i < 5; ++i)
        if (methods[i]->isChecked())
            return codes[i];
    return 1;
}
