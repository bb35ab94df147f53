/*
 * Runs stacking, star detection and image registration by hand from a dialog and reports through
 * the main window's log, viewer and scene. The load buttons fill the file list, the video path and
 * the offset image; the stacking buttons read them later, so loading has to come first. Most
 * stacking slots pass a lambda to RunStack, which builds the Calculate2, reads the form's two
 * settings and shows the result, while two slots save a PNG and display it from disk. The star
 * buttons use none of the loaded lists: they work on a built-in triangle, on the current image or
 * on two images asked for on the spot.
 */
#include "deepsky/Test.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/MainWindow.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Triangles.h"
#include "calculate/StructTriangle.h"
#include "detect/Calculate2.h"
#include "detect/ImageObjects.h"
#include "detect/StarTriangles.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "ui_Test.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Qt splits this text at the double semicolons and offers the first group by default, so the group
// with every listed extension stands in front.
const char* const kBenchImageFilter =
    "File(*.png *.tif *.tiff *.fit *.fts *.fits *.bmp *.jpg *.jpeg) ;; PNG (*.png) ;; TIFF (*.tif *.tiff) ;; FITS "
    "(*.fit *.fts *.fits) ;; BMP (*.bmp) ;; JPEG (*.jpg *.jpeg) ";

// The current image, or the part of it the viewer's selection covers.
bool Bench_ImageAndRect(MainWindow* mainWindow, cv::Mat& image, cv::Rect& rect)
{
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    if (current.empty()) {
        mainWindow->TextDisplay(QStringLiteral("Need a mat !"));
        return false;
    }
    cv::Rect roi;
    // A selection counts only if it has an area and passes IsRectInMat, because OpenCV raises an
    // error when a header is cut outside its image. Otherwise the whole image is used.
    if (mainWindow->GetScene()->GetROI(roi) && roi.area() > 0 && Calculate::IsRectInMat(roi, current)) {
        // The cut is a header on the same pixels, not a copy: writing into image would change the
        // viewer's image too.
        image = current(roi);
        // The place of the cut is handed back because positions in it count from its own corner:
        // (5, 7) in a selection at (100, 200) is (105, 207) in the full image.
        rect = roi;
    } else {
        image = current;
        rect = Calculate::Mat_GetRect(current);
    }
    return true;
}

QString Bench_Number(double value)
{
    // Six significant digits at most, with an exponent where needed: 1234567 becomes 1.23457e+06.
    return QString::number(value);
}

}  // namespace

// The parent must be a live window: it is kept in mainWindow, which the slots dereference without
// a null test.
Test::Test(MainWindow* parent) : QDialog(parent), mainWindow(parent), ui(new Ui::Test)
{
    // setupUi also connects slots named on_widget_signal by that name, so renaming a button or its
    // slot cuts the link with no more than a warning at run time.
    ui->setupUi(this);
    // The dialog deletes itself once closed, so it has to be created with new, and a pointer kept
    // to it is invalid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // Child widgets without a locale of their own take this one over, so the form's numbers follow
    // English notation whatever the system settings are.
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
}

Test::~Test()
{
    // Frees only the struct of widget pointers; the widgets are children of the dialog and go with
    // its base class.
    delete ui;
}

void Test::closeEvent(QCloseEvent* event)
{
    mainWindow->TextDisplayClear();
    // Takes one cursor off Qt's override stack and does nothing if the stack is empty.
    QApplication::restoreOverrideCursor();
    event->accept();
}

QString Test::LastFolder()
{
    const QString& folder = mainWindow->lastDirectory;
    // The empty name needs its own test: QDir takes it for the working directory, which would pass
    // as existing. The repair is written to the main window, so later callers find the new folder
    // as well.
    if (folder.isEmpty() || !QDir(folder).exists())
        mainWindow->lastDirectory = mainWindow->imagesDirectory;
    return mainWindow->lastDirectory;
}

bool Test::ReadOneImage(cv::Mat& out)
{
    const QString name =
        QFileDialog::getOpenFileName(this, tr("Open a file"), LastFolder(), tr(kBenchImageFilter));
    OpenedStream stream(mainWindow);
    stream.SetLogCallbacks([this](const QString& line) { mainWindow->TextDisplay(line); });
    if (name.isEmpty())
        return false;
    // False covers a cancelled choice, a failed read and an empty image alike, so callers can't
    // tell them apart.
    return stream.GetFrameFromOneFileFromDisk(out, name, false) && !out.empty();
}

void Test::on_pushButton_Ok_clicked() {}

void Test::on_pushButton_Cancel_clicked()
{
    // close() goes through closeEvent, which also clears the log, and leads to the deletion set up
    // in the constructor.
    close();
}

void Test::on_pushButton_Load1_clicked()
{
    // The old offset goes before the file dialog opens, so cancelling is a way to unset it: the
    // stacking slots then pass an empty Mat, which Calculate2 takes as no offset.
    offsetImage.release();
    cv::Mat image;
    if (ReadOneImage(image)) {
        offsetImage = image;
        mainWindow->TextDisplay(QStringLiteral("File Offset loaded !"));
    } else {
        offsetImage.release();
        mainWindow->TextDisplay(QStringLiteral("File not loaded !"));
    }
}

void Test::on_pushButton_LoadFile_clicked()
{
    // This goes through the main window and leaves listFiles, videoFile and offsetImage alone. The
    // stars2 and stars3 slots read the main window's current image, not those members.
    mainWindow->on_actionOpen_File_Or_Video_triggered();
}

void Test::on_pushButton_LoadFiles_clicked()
{
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Multiselection :  use SHIFT Key  and/or  CTRL key ..."), LastFolder(),
        QStringLiteral("Files(*.png *.tif *.tiff *.fit *.fts *.fits *.bmp *.jpg *.jpeg ) ;; BMP (*.bmp) ;; JPEG "
                       "(*.jpg *.jpeg) ;; PNG (*.png) ;; TIFF (*.tif *.tiff) ;; FITS (*.fit *.fts *.fits)"));
    if (files.isEmpty())
        return;
    // Calculate2 refuses a list of fewer than two files, so a short choice is turned down here
    // already. After a refusal or a cancel the previous list stays in force.
    if (files.size() < 2) {
        mainWindow->TextDisplayMsgBasic(this, QString(), QStringLiteral("Select more than one file !"),
                                        QMessageBox::Information, QPoint(500, 190));
        return;
    }
    listFiles = files;
    mainWindow->TextDisplay(QStringLiteral("OK :   %1 files loaded ").arg(files.size()));
}

void Test::on_pushButton_LoadVideo_clicked()
{
    const QString name = QFileDialog::getOpenFileName(this, tr(" Open a Video File "), LastFolder(),
                                                      tr("Video (*.avi *.ser) ;; AVI (*.avi) ;; SER (*.ser) "));
    if (name.isEmpty())
        return;
    // Only the path is kept. The file is opened, and its type and frame count are checked, each
    // time a calculation starts.
    videoFile = name;
    mainWindow->TextDisplay(QStringLiteral("OK :   a Video is loaded "));
}

void Test::ShowResult(const cv::Mat& result)
{
    // This call comes first because the lines below read the stream's current image back and size
    // the scene and the display from it, not from the argument.
    mainWindow->Set_CurrentImageAndInfos(result, true, true);
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    mainWindow->AdjustSceneSize_ForMat(current);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(current, true, true);
    mainWindow->GetVisu()->LockVisuSlots(false);
    mainWindow->MenuBar_Enable_ZoomActions(true);
}

// The callback gets a fresh stacker, an empty result and the two form values. It must return true
// only when it has filled the result, since that alone decides whether ShowResult runs.
void Test::RunStack(const std::function<bool(Calculate2&, cv::Mat&, int, int)>& call)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The work below blocks the GUI thread, so pending events are handled now to let the wait
    // cursor and waiting repaints appear. Other slots may run at this point.
    QCoreApplication::processEvents();
    const int colorId = ui->spinBox_colorID->value();
    const int fitsOrientation = ui->spinBox_fitsOrientation->value();
    // Both callbacks hold this dialog's pointer; the stacker is local, so they end with this
    // method.
    Calculate2 stacker([this](const QString& line) { mainWindow->TextDisplay(line); },
                       [this]() { mainWindow->TextDisplayClear(); });
    cv::Mat result;
    // On false the viewer keeps what it had, and the log lines of Calculate2 are the only report.
    if (call(stacker, result, colorId, fitsOrientation))
        ShowResult(result);
    // Qt stacks override cursors, so the one set above needs exactly one restore.
    QApplication::restoreOverrideCursor();
}

void Test::on_pushButton_Calculate1_clicked()
{
    // List and offset are copied before RunStack because its event handling could let a load
    // button change the members. The list copy is cheap, as Qt shares the data until one side is
    // changed.
    const QStringList files = listFiles;
    // clone() is needed for a real copy: plain assignment of a Mat shares the pixels.
    const cv::Mat offset = offsetImage.clone();
    RunStack([&](Calculate2& c, cv::Mat& r, int id, int fits) {
        // A count of 0 means no limit, so the whole list is averaged; 1.0 is the scale factor.
        return c.MeanOfFiles(files, 0, r, id, fits, offset, 1.0);
    });
}

void Test::on_pushButton_Calculate2_clicked()
{
    const cv::Mat offset = offsetImage.clone();
    RunStack([&](Calculate2& c, cv::Mat& r, int id, int fits) {
        // The path is read when the lambda runs, unlike the offset. With no video chosen it is
        // empty, and Calculate2 logs a line and returns false.
        return c.MeanOfVideo(videoFile, 0, r, id, fits, offset, 1.0);
    });
}

void Test::on_pushButton_Calculate3_clicked()
{
    const QStringList files = listFiles;
    const cv::Mat offset = offsetImage.clone();
    RunStack([&](Calculate2& c, cv::Mat& r, int id, int fits) {
        // All files of the list take part: unlike the video median, this one has no upper limit on
        // frames.
        return c.MedianOfFiles(files, 0, r, id, fits, offset, 1.0);
    });
}

void Test::on_pushButton_Stack_clicked()
{
    const QStringList files = listFiles;
    const cv::Mat offset = offsetImage.clone();
    RunStack([&](Calculate2& c, cv::Mat& r, int id, int fits) {
        // The main window's file is closed before the stacking opens its own stream. If the
        // stacking then fails, RunStack puts nothing in its place.
        mainWindow->CloseAnyFileLoaded();
        // The frame limit 0 stands after the offset here, but right after the files in
        // MedianOfFiles. Both are plain numbers, so check the order when changing one call into
        // the other.
        return c.MedianOfFiles_withMean(files, r, id, fits, offset, 0, 1.0);
    });
}

void Test::on_pushButton_Calculate3_2_clicked()
{
    const cv::Mat offset = offsetImage.clone();
    RunStack([&](Calculate2& c, cv::Mat& r, int id, int fits) {
        // Calculate2 caps this median at 200 frames: a video of 1500 frames is stacked from 200 of
        // them.
        return c.MedianOfVideo(videoFile, 0, r, id, fits, offset, 1.0);
    });
}

void Test::on_pushButton_Stack_3_clicked()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    const int colorId = ui->spinBox_colorID->value();
    const int fitsOrientation = ui->spinBox_fitsOrientation->value();
    // The name is fixed, so every run with the same last folder targets the same file.
    const QString output = LastFolder() + QStringLiteral("/A_DONE.png");
    Calculate2 stacker([this](const QString& line) { mainWindow->TextDisplay(line); },
                       [this]() { mainWindow->TextDisplayClear(); });
    cv::Mat result;
    if (stacker.MedianOfVideo_withMean(videoFile, result, colorId, fitsOrientation, offsetImage.clone(), 0, 1.0)) {
        // RunStack is not used here because the result goes to disk first and the viewer then
        // loads that file; the display must therefore wait for a successful save.
        if (!SaveMatToFile(result, output, fitsOrientation))
            mainWindow->TextDisplay(QStringLiteral("ERROR :  SaveMatToFile writing  %1").arg(output));
        else
            mainWindow->GetDisplayOneFileFromDisk(output);
    }
    QApplication::restoreOverrideCursor();
}

void Test::on_pushButton_StDev_Video_clicked()
{
    const QString output = LastFolder() + QStringLiteral("/A_DONE_STDDEV.png");
    const int fitsOrientation = ui->spinBox_fitsOrientation->value();
    OpenedStream stream(mainWindow);
    stream.SetLogCallbacks([this](const QString& line) { mainWindow->TextDisplay(line); });
    Calculate2 stacker([this](const QString& line) { mainWindow->TextDisplay(line); },
                       [this]() { mainWindow->TextDisplayClear(); });
    // The colour code is the constant 1 and not the form's value; OpenVideo_SERorAVI would refuse
    // 0.
    if (!stacker.OpenVideo_SERorAVI(videoFile, stream, 1, fitsOrientation, 1.0)) {
        // This stream has no automatic closer, so each way out closes it by hand. The wait cursor
        // is not set yet, so there is none to restore.
        stream.CloseStream_ResetAll();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    // One constant serves both passes, so the limits of the first are applied to the same number
    // of frames in the second.
    const unsigned frames = 10;
    cv::Mat deviation, mean, low, high, result;
    // The empty Mat in last place stands for no offset; the loaded offset image has no part in
    // this slot.
    if (!stream.MeanAndStdDevOf_OpenedFiles(frames, deviation, mean, cv::Mat())) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :  on_pushButton_StDev_Video_clicked !"));
    } else {
        // The limits come from the first pass, so this has to stand between the two: low and high
        // are empty until now, and the second pass needs them.
        stream.SigmaClip_Limits(mean, low, high, deviation, 2.0, 2.0);
        if (!stream.StdDevOf_OpenedFiles_Calculate(frames, result, low, high, mean, cv::Mat()))
            mainWindow->TextDisplay(QStringLiteral("ERROR :  StdDevOf_OpenedFiles_Calculate writing  %1").arg(output));
        else if (!SaveMatToFile(result, output, fitsOrientation))
            mainWindow->TextDisplay(QStringLiteral("ERROR :  SaveMatToFile writing  %1").arg(output));
        else
            mainWindow->GetDisplayOneFileFromDisk(output);
    }
    QApplication::restoreOverrideCursor();
    stream.CloseStream_ResetAll();
}

void Test::on_pushButton_stars1_clicked()
{
    // The three sides differ, about 141.4, 55.9 and 134.6, and a rotation keeps lengths, so the
    // corners of both triangles can be paired without ambiguity.
    const cv::Point2d a(100, 100), b(200, 200), c(150, 225);
    // CV_PI / 6 is 30 degrees in radians, the same 30 that the log line below prints as the
    // expected angle.
    const double turn = CV_PI / 6.0;
    StructTriangle first, second;
    first.Build(a, b, c, 0.0, 1.0, true);
    second.Build(Calculate::Point_Rotate(a, turn), Calculate::Point_Rotate(b, turn), Calculate::Point_Rotate(c, turn),
                 0.0, 1.0, true);
    double angle = 0.0, cosine = 0.0, sine = 0.0;
    cv::Point2d translation;
    StructTriangle::TransformTo(first, second, angle, cosine, sine, translation);
    // Expected value on the left, found value on the right: an angle of 0.5236 is shown as about
    // 30.
    mainWindow->TextDisplay(QStringLiteral("Angle :    %1   -->  %2").arg(30).arg(Bench_Number(angle * 180.0 / CV_PI)));
    mainWindow->TextDisplay(
        QStringLiteral("Trans :     %1   -->  %2").arg(Bench_Number(translation.x), Bench_Number(translation.y)));
    Scene* scene = mainWindow->GetScene();
    scene->DrawTriangle(first, 0, Qt::red, true);
    scene->DrawTriangle(second, 0, Qt::yellow, true);
}

void Test::on_pushButton_stars2_clicked()
{
    cv::Mat image;
    cv::Rect rect;
    if (!Bench_ImageAndRect(mainWindow, image, rect))
        return;
    ImageObjects objects;
    // Detection goes step by step here, with a message for each stage that can fail, while stars3
    // gets its stars from one call. All steps work on the same ImageObjects, so their order
    // matters.
    if (!objects.PrepareDetectionImage(image, rect, true, ui->spinBox_extraOffset->value(), 50)) {
        mainWindow->TextDisplay(QStringLiteral("GetAllStars_Creation() : PROBLEM    !"));
        return;
    }
    if (objects.DetectObjects(2, 20, 2) == 0) {
        mainWindow->TextDisplay(QStringLiteral("GetAllStars_Prepare : No Stars !"));
        return;
    }
    const std::array<int, 17> counts = objects.StarCountsPerPreset();
    for (size_t i = 0; i < counts.size(); ++i)
        mainWindow->TextDisplay(QStringLiteral("NBRFilter %1    %2").arg(i).arg(counts[i]));
    int wanted = ui->spinBox_wantStars->value();
    // With 100 stars wanted and 37 detected, 37 are asked for. The reduced number also goes to
    // SortAndKeepBrightest and into the log.
    wanted = std::min(wanted, objects.StarCount());
    int count = 0, preset = 0;
    // preset is an output that SetScalePreset needs below; count only serves the warning.
    if (!objects.SelectStars(wanted, count, preset)) {
        mainWindow->TextDisplay(QStringLiteral("WARNING only stars  : %1").arg(count));
        return;
    }
    double smaller = 0.0, larger = 0.0, elongation = 0.0, area = 0.0;
    // The measures are taken before the list is filtered and cut, then put back into the same
    // object, so parameters and preset are both in place when FilterStarsByScale runs.
    objects.StarListStatistics(smaller, larger, elongation, area);
    objects.SetDetectionParameters(smaller, larger, elongation, area);
    objects.SetScalePreset(preset);
    int listSize = 0;
    objects.FilterStarsByScale(listSize, true);
    objects.SortAndKeepBrightest(wanted);
    mainWindow->TextDisplay(QStringLiteral("Stars wanted  %1   --->   %2").arg(wanted).arg(objects.StarCount()));
    // rect goes along so that stars found inside a selection can be marked at their place in the
    // full image.
    mainWindow->GetScene()->DrawStarMarkers(ImageObjects::BuildStarRecords(objects.CopyStarList(), rect), Qt::red);
}

void Test::on_pushButton_stars3_clicked()
{
    cv::Mat image;
    cv::Rect rect;
    if (!Bench_ImageAndRect(mainWindow, image, rect))
        return;
    ImageObjects objects;
    const int wanted = ui->spinBox_wantStars->value();
    std::vector<StructStar> stars;
    std::vector<double> sizes;
    if (!objects.DetectStars_Forward(image, rect, wanted, stars, sizes, ui->spinBox_extraOffset->value(), 2, 20)) {
        mainWindow->TextDisplay(QStringLiteral("Warning : no Stars !  <  %1").arg(wanted));
        return;
    }
    int number = 0;
    double smaller = 0.0, larger = 0.0, elongation = 0.0, area = 0.0;
    objects.GetDetectionParameters(number, smaller, larger, elongation, area);
    mainWindow->TextDisplay(QStringLiteral("STATS  Nbr  %1   minFwhm %2    mawFwhm %3   ratioFwhm %4   medianArea %5")
                                .arg(number)
                                .arg(Bench_Number(smaller), Bench_Number(larger), Bench_Number(elongation),
                                     Bench_Number(area)));
    bool hard = false;
    int offsetChange = 0;
    objects.GetDetectionFlags(hard, offsetChange);
    // The line is left out only in the plain case, hard filter and unchanged offset. With hard
    // false and a change of 0 it still appears.
    if (!hard || offsetChange != 0)
        mainWindow->TextDisplay(QStringLiteral("---------- FILTER --------- FilterHard= %1      deltaOffset= %2")
                                    .arg(hard ? 1 : 0)
                                    .arg(offsetChange));
    mainWindow->TextDisplay(QStringLiteral("OK : found stars  %1    (maxi Triangles= %2) ")
                                .arg(objects.StarCount())
                                .arg(static_cast<long long>(Triangles_CountFor(objects.StarCount()))));
    Scene* scene = mainWindow->GetScene();
    scene->DrawStarMarkers(stars, Qt::yellow);
    std::vector<cv::Point2d> points;
    // A triangle needs three points. The star markers drawn above stay in the scene when this
    // stops the slot.
    if (objects.GetStarCentroids(points) < 3) {
        mainWindow->TextDisplay(QStringLiteral("Warning 1 :  no triangles !"));
        return;
    }
    std::vector<StructTriangle> triangles;
    // The limits are fractions obtained from the detection object, not fixed pixel numbers.
    const int found = StarTriangles_BuildAndSelect(points, sizes, triangles, objects.StarImage_SizeFraction(0.2),
                                                   objects.StarImage_SizeFraction(0.14),
                                                   objects.StarImage_SizeFraction(0.08));
    if (found > 0) {
        for (const StructTriangle& triangle : triangles)
            scene->DrawTriangle(triangle, 0, Qt::magenta, true);
        mainWindow->TextDisplay(QStringLiteral("Triangles :    %1 ").arg(found));
    }
}

void Test::on_pushButton_stars4_clicked()
{
    // The loaded offset image is dropped, even if the file choice is then cancelled: after this
    // slot the stacking buttons run without an offset until one is loaded again.
    offsetImage.release();
    cv::Mat first;
    if (!ReadOneImage(first)) {
        mainWindow->TextDisplay(QStringLiteral("File not loaded !"));
        return;
    }
    const int wanted = ui->spinBox_wantStars->value();
    const int extraOffset = ui->spinBox_extraOffset->value();
    Scene* scene = mainWindow->GetScene();

    ImageObjects objectsFirst;
    std::vector<StructTriangle> trianglesFirst;
    int positions = 0;
    // A failed detection and a successful one without triangles both end as 0, so one test below
    // covers them.
    const int countFirst = objectsFirst.DetectStarsAndTriangles_Forward(first, Calculate::Mat_GetRect(first), wanted,
                                                                        trianglesFirst, positions, extraOffset, 2, 20)
                               ? static_cast<int>(trianglesFirst.size())
                               : 0;
    if (countFirst == 0) {
        mainWindow->TextDisplay(QStringLiteral("WARNING_1 : not enough triangles !"));
        return;
    }
    mainWindow->TextDisplay(QStringLiteral("OK_1 : created triangles %1").arg(countFirst));
    for (const StructTriangle& triangle : trianglesFirst)
        scene->DrawTriangle(triangle, 0, Qt::blue, true);

    offsetImage.release();
    cv::Mat second;
    // Stopping here or later leaves the blue triangles of the first image in the scene.
    if (!ReadOneImage(second)) {
        mainWindow->TextDisplay(QStringLiteral("File not loaded 2 !"));
        return;
    }
    ImageObjects objectsSecond;
    std::vector<StructTriangle> trianglesSecond;
    const int countSecond = objectsSecond.DetectStarsAndTriangles_Forward(second, Calculate::Mat_GetRect(second), wanted,
                                                                          trianglesSecond, positions, extraOffset, 2, 20)
                                ? static_cast<int>(trianglesSecond.size())
                                : 0;
    if (countSecond == 0) {
        mainWindow->TextDisplay(QStringLiteral("WARNING_2 : not enough triangles !"));
        return;
    }
    mainWindow->TextDisplay(QStringLiteral("OK_2 : created triangles %1").arg(countSecond));
    for (const StructTriangle& triangle : trianglesSecond)
        scene->DrawTriangle(triangle, 0, Qt::red, true);

    double angle = 0.0;
    cv::Point2d shift;
    int matched = 0;
    // Angle and shift describe the way from the first image to the second, in the order of the
    // arguments.
    if (!StarMatch_MedianShift(trianglesFirst, trianglesSecond, angle, shift, matched, 2.5)) {
        mainWindow->TextDisplay(QStringLiteral("WARNING_3 :   no calcul done !"));
        return;
    }
    const QString folder = LastFolder();
    const QString nameFirst = folder + QStringLiteral("/MAT_TEST_STARS4_1.png");
    const QString nameSecond = folder + QStringLiteral("/MAT_TEST_STARS4_2.png");
    cv::Rect2f canvas;
    // The second image is the one moved back onto the first, hence the minus signs: a shift of
    // (12, -5) is undone by (-12, 5). Translate_RotateMat below must get the same signs, or the
    // canvas would not fit the moved image.
    if (!Calculate::Rect_ExpandForShiftRotate(cv::Rect2f(0.f, 0.f, float(second.cols), float(second.rows)), canvas,
                                              -shift.x, -shift.y, -angle)) {
        mainWindow->TextDisplay(QStringLiteral("WARNING_31 :   calcul error !"));
        return;
    }
    cv::Mat expandedSecond, expandedFirst, warpedSecond;
    cv::Point2d origin;
    if (!Calculate::Define_MatExpanded(second, expandedSecond, origin, canvas)) {
        mainWindow->TextDisplay(QStringLiteral("WARNING_32 :   calcul error !"));
        return;
    }
    // The first image gets the same canvas as the second but is not rotated or shifted afterwards:
    // it is the fixed reference.
    if (!Calculate::Define_MatExpanded(first, expandedFirst, origin, canvas)) {
        mainWindow->TextDisplay(QStringLiteral("WARNING_33 :   calcul error !"));
        return;
    }
    if (!Calculate::Translate_RotateMat(expandedSecond, warpedSecond, cv::Point2d(-origin.x, -origin.y), -shift.x,
                                        -shift.y, -angle)) {
        mainWindow->TextDisplay(QStringLiteral("WARNING_34:   calcul error !"));
        return;
    }
    // The orientation is the constant 1 for both files, not the form's value, so the pair is
    // written the same way.
    if (!SaveMatToFile(expandedFirst, nameFirst, 1)) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :  SaveMatToFile writing  %1").arg(nameFirst));
        return;
    }
    if (!SaveMatToFile(warpedSecond, nameSecond, 1)) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :  SaveMatToFile writing  %1").arg(nameSecond));
        return;
    }
    // Only the moved second image is displayed; the first stays on disk for comparison.
    mainWindow->GetDisplayOneFileFromDisk(nameSecond);
    mainWindow->TextDisplay(QStringLiteral("FoundData  --->  %1").arg(matched));
    mainWindow->TextDisplay(QStringLiteral("Angle  deg  =  %1").arg(Bench_Number(angle)));
    mainWindow->TextDisplay(QStringLiteral("Translation  =  ( %1  %2 )").arg(Bench_Number(shift.x), Bench_Number(shift.y)));
}

void Test::on_pushButton_stars5_clicked() {}
