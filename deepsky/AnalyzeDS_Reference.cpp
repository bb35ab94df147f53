// The deep-sky window's reference: the three stars the user validates, their
// triangle, and "setREF" in both alignment modes.
#include "deepsky/AnalyzeDS.h"

#include <QApplication>
#include <QPointF>
#include <QVector>

#include <exception>

#include "app/MainWindow.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Star.h"
#include "detect/ImageObjects.h"
#include "io/OpenedStream.h"
#include "ui_AnalyzeDS.h"
#include "view/Scene.h"

namespace {
// Defines what the frames will be aligned to. In three-star mode, ValidateOneStar() measures a
// star inside the user's selection and stores it, Validate3Stars() joins the three into
// triangleUser, and DoReference() puts that triangle into listImagesDS. In global mode
// DoReference() needs no chosen stars and detects stars and triangles on the current frame itself.
// Validating a star or the triangle clears the reference, so "setREF" has to come after them.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Indexed by star, S1 to S3; the log line in Validate3Stars() names these colours, so change both
// together.
const QColor kStarColours[3] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
} // namespace

bool AnalyzeDS::StreamCheck()
{
    if (StreamLoaded())
        return true;
    TextDisplayClear();
    TextDisplay(QStringLiteral("Warning :   Open a List of Files (sequence) or a Video !"));
    return false;
}

bool AnalyzeDS::CurrentFrameCheck(bool withFirstLine)
{
    // A position of -1 cast straight to unsigned would become a huge index; the clamp turns it
    // into frame 0.
    if (stream->IsFrameChecked(unsigned(std::max(0, stream->position))))
        return true;
    TextDisplayClear();
    TextDisplay(QStringLiteral("Warning :   Current image is rejected, see Player  ' select ' "));
    // Frames count from 0 in the code and from 1 in the log, so index 4 is shown as 5.
    if (withFirstLine)
        TextDisplay(QStringLiteral("Warning :   First not rejected is :  %1 ").arg(stream->GetFirstCheckedFrame() + 1));
    return false;
}

void AnalyzeDS::DrawStarCrosses()
{
    const cv::Mat& image = stream->currentImage;
    // The size of the cross follows the shorter side of the image: 4000 by 3000 pixels gives 3000
    // / 15 = 200.
    const int half = std::min(image.rows, image.cols) / 15;
    const StructSelectedStar* stars[3] = {&star1, &star2, &star3};
    for (int k = 0; k < 3; ++k)
        if (stars[k]->IsSet())
            scene->DrawCross(QPointF(stars[k]->x, stars[k]->y), half, 0, kStarColours[k]);
}

void AnalyzeDS::ValidateOneStar()
{
    Progress_Reset();
    if (!StreamCheck() || !CurrentFrameCheck(true))
        return;
    cv::Rect box;
    scene->GetROI(box);
    // An empty selection ends here, before the reference is cleared, so an existing reference
    // survives it.
    if (Calculate::Rect_Area(box) == 0) {
        mainWindow->TextDisplayMsgBasic(
            this, QStringLiteral(" Star selection "),
            QStringLiteral("Select an area around a star \nthen click Star button to validate. \n\nDo it for 3 stars, "
                           "S1, S2, S3...\nAt end click OK to create\na Triangle used for alignment."),
            QMessageBox::Warning, QPoint(500, 190));
        return;
    }
    // From here on the old reference is gone, even if no star is found below.
    listImagesDS.ClearReference();
    scene->ClearROI();
    const cv::Mat& image = stream->currentImage;
    // A selection may reach past the frame, and OpenCV throws on a sub-image outside it. A box
    // starting at x = -10 with width 40 becomes x = 0 with width 30.
    const cv::Rect inside = box & cv::Rect(0, 0, image.cols, image.rows);
    cv::Point2d centre;
    double fwhm1 = 0.0, fwhm2 = 0.0;
    QVector<QPointF> corners;
    // The area is tested first, so a selection wholly outside the frame is never measured.
    if (inside.area() == 0
        || !Calculate::Star_MeasureInRoi(image(inside), inside, centre, fwhm1, fwhm2, corners, 0)) {
        TextDisplay(QStringLiteral("Warning :   no star detected :   improve ROI selection around the star !"));
        return;
    }
    scene->DrawPolygonF(std::vector<QPointF>(corners.begin(), corners.end()), 0, QColor(255, 50, 180));

    StructSelectedStar* star = nullptr;
    int n = 0;
    // sender() is set when a signal started this slot. Called in another way, the star is measured
    // and outlined but stored nowhere.
    const QObject* from = sender();
    if (from == ui->pushButton_star1) {
        star = &star1;
        n = 1;
    } else if (from == ui->pushButton_star2) {
        star = &star2;
        n = 2;
    } else if (from == ui->pushButton_star3) {
        star = &star3;
        n = 3;
    }
    if (star) {
        star->x = centre.x;
        star->y = centre.y;
        star->fwhm1 = fwhm1;
        star->fwhm2 = fwhm2;
        star->starBox = box;
        star->searchMargin = ui->spinBox_searchPixels->value();
        // Comes after starBox and searchMargin are filled, since it takes no arguments and can
        // work just from what the star holds.
        star->SetSearchRect();
        TextDisplay(QStringLiteral("OK  Star %1 :   xy  ( %2,  %3 )      FWHM :   %4    %5 pixels")
                        .arg(n)
                        .arg(centre.x)
                        .arg(centre.y)
                        .arg(fwhm1)
                        .arg(fwhm2));
    }
    DrawStarCrosses();
}

void AnalyzeDS::Validate3Stars()
{
    if (!StreamCheck() || !CurrentFrameCheck(false))
        return;
    TextDisplayClear();
    scene->RemoveOverlayItems();
    Progress_Reset();
    listImagesDS.ClearReference();
    // A coordinate of exactly 0 counts as a star not yet validated.
    if (star1.x == 0 || star1.y == 0 || star2.x == 0 || star2.y == 0 || star3.x == 0 || star3.y == 0) {
        TextDisplay(QStringLiteral("Warning :   need 3 stars !"));
        return;
    }
    triangleUser.Build(cv::Point2d(star1.x, star1.y), cv::Point2d(star2.x, star2.y), cv::Point2d(star3.x, star3.y),
                       50.0, 30.0, true);
    if (!triangleUser.IsValid()) {
        // Clearing makes DoReference() refuse three-star mode until a valid triangle has been
        // built.
        triangleUser.Clear();
        TextDisplay(QStringLiteral("Warning :   no valid Triangle of Stars :  too small or same vertex ?"));
        return;
    }
    scene->DrawTriangle(triangleUser, 0, QColor(255, 0, 255), false);
    TextDisplay(QStringLiteral("OK :    Triangle for Registration is defined :    Red : S1    Green : S2    Blue : S3"));
    TextDisplay(QStringLiteral("OK :    Good method when there are few stars and no large and erratic movements !"));
    TextDisplay(QStringLiteral("OK :    You can  ' setREF '   ( step [2] )"));
    // The builder may have swapped B and C: star2 always holds vertex B.
    const int toB = int(Calculate::Distance_Point2d(triangleUser.pointB, cv::Point2d(star2.x, star2.y)));
    const int toC = int(Calculate::Distance_Point2d(triangleUser.pointC, cv::Point2d(star3.x, star3.y)));
    // Both vertices must be away from their stars to count as exchanged. The whole structures are
    // swapped, so box, FWHM and search area stay with their star.
    if (toB >= 1 && toC >= 1)
        std::swap(star2, star3);
    // Drawn after the exchange, so the green cross lies on vertex B.
    DrawStarCrosses();
}

void AnalyzeDS::DoReference()
{
    TextDisplayClear();
    if (!StreamCheck())
        return;
    scene->RemoveOverlayItems();
    mainWindow->StopPlayerIfActive();
    Progress_Reset();
    listImagesDS.Fill_FromStream(stream);
    const int c = int(stream->CountFramesChecked());
    // One frame serves as the reference, so at least one more is needed to stack with it.
    if (c < 2) {
        TextDisplayClear();
        TextDisplay(QStringLiteral("Warning :   < 2 images are selected, see Player !"));
        return;
    }
    const int e = stream->position;
    // Frame index from 0; both analyses are handed this value later.
    referenceFrame = e;
    if (!CurrentFrameCheck(true))
        return;
    const cv::Mat& current = stream->currentImage;
    if (ui->radioButton_align3Stars->isChecked()) {
        if (!triangleUser.IsValid()) {
            TextDisplay(QStringLiteral("Warning :   No valid Triangle defined  ( 3 stars ) !"));
            return;
        }
        listImagesDS.referenceMode = 1;
        listImagesDS.referenceImage = current;
        listImagesDS.referenceIndex = e;
        listImagesDS.referenceTriangles = {triangleUser};
        listImagesDS.referenceRect = Calculate::Mat_GetRect(current);
        // Set once the other reference fields are filled, because the analyses and the
        // registration take this flag as leave to use them.
        listImagesDS.referenceIsValid = true;
        trackingShiftMax = ui->spinBox_searchPixels->value();
        TextDisplay(QStringLiteral("OK :   REFERENCE image  is  %1  :    Selected images  %2     Target Shift Max  %3 "
                                   "pixels")
                        .arg(e + 1)
                        .arg(c)
                        .arg(trackingShiftMax));
        scene->DrawTriangle(triangleUser, 0, QColor(255, 0, 190), false);
        return;
    }
    // cv::Exception derives from std::exception, so OpenCV errors during reading and detection
    // also end in the handler below.
    try {
        WaitCursor wait;
        // The frame as the analysis will see every other one: read from the
        // stream and calibrated once (the image shown may already hold the
        // dark and the flat).
        cv::Mat image;
        // If the frame cannot be read or calibrated, the displayed one is used instead; clone()
        // gives it pixels of its own, apart from the player's image.
        if (DeepSky_ReadCalibratedFrame(*stream, unsigned(e), image) != DeepSkyFrame::Ok)
            image = current.clone();
        const cv::Rect R = Calculate::Mat_GetRect(image);
        ImageObjects detector;
        std::vector<StructTriangle> triangles;
        int stars = 0;
        // Success without a single triangle is treated like a failed detection, as there would be
        // nothing to match other frames against.
        if (!detector.DetectStarsAndTriangles(image, R, ui->spinBox_wantStars->value(), triangles, stars, 0, 2, 20)
            || triangles.empty()) {
            TextDisplay(QStringLiteral("STOPPED :    REFERENCE image is not valid : no stars found (<3) !"));
            TextDisplay(QStringLiteral("Move Player to another image and try again ?"));
            return;
        }
        TextDisplay(QStringLiteral("OK :   GLOBAL REFERENCE image is  %1  :    Selected images  %2     Stars  %3     "
                                   "Triangles  %4 ")
                        .arg(e + 1)
                        .arg(c)
                        .arg(stars)
                        .arg(triangles.size()));
        for (const StructTriangle& t : triangles)
            scene->DrawTriangle(t, 0, QColor(255, 0, 255), true);
        // 0 marks the global reference with its many triangles, 1 the three-star one with a single
        // triangle.
        listImagesDS.referenceMode = 0;
        listImagesDS.referenceImage = image;
        listImagesDS.referenceIndex = e;
        listImagesDS.referenceTriangles = triangles;
        listImagesDS.referenceRect = R;
        listImagesDS.referenceIsValid = true;
    } catch (const std::exception&) {
        // The error may have struck with the fields half filled, so the reference is dropped. The
        // wait cursor is already gone by now, as leaving the try block destroyed it before the
        // message box opens.
        listImagesDS.ClearReference();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral(" in DoReference() Global "),
                                        QMessageBox::Critical, QPoint(500, 190));
    }
}
