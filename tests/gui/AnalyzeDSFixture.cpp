/*
 * Drives the deep-sky window as a user would: star fields are rendered into numbered PNG files,
 * loaded as the main window's sequence, then registered and stacked through the window's buttons.
 * WriteField fills the star list that SelectThreeStars and the tests read later, so it comes
 * first, followed by LoadFiles, Open and the button steps. Open keeps the window in a guarded
 * pointer that turns null once the window is destroyed, and the form is reached through that
 * pointer. RefAndProcess returns the log of both steps, from which ReferenceTriangles takes the
 * number that ends up in the stack's file name.
 */
#include "AnalyzeDSFixture.h"

#include <QAbstractButton>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>

#include <opencv2/imgcodecs.hpp>

#include <cmath>

#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "ui_AnalyzeDS.h"
#include "view/Scene.h"

// The first frame does not move, so the star list holds true positions in the first file. The
// turned entry has index 7 and is therefore the eighth file, field_007.png.
std::vector<FieldMotion> TenFieldMotions()
{
    return {{{0, 0}, 0},     {{3, -2}, 0},  {{6, -4}, 0},   {{9, 1}, 0},   {{12, 4}, 0},
            {{15, 7}, 0},    {{11, 10}, 0}, {{7, 13}, 0.5}, {{3, 15}, 0},  {{-1, 12}, 0}};
}

void AnalyzeDSTest::TearDown()
{
    // A test that closed the window itself leaves a null pointer here. Otherwise the window must
    // be gone before the main window is torn down, and its deletion may need the event loop.
    if (ds) {
        Ui()->pushButton_close->click();
        EXPECT_TRUE(GuiTest_WaitFor([this] { return ds.isNull(); }, 2000));
    }
    MainWindowTest::TearDown();
}

OpenedStream* AnalyzeDSTest::Stream() const
{
    return window->GetOpenedStream();
}

QStringList AnalyzeDSTest::WriteField(const std::vector<FieldMotion>& motions, const cv::Size& size, double noise,
                                      const std::function<void(int, cv::Mat&)>& edit)
{
    // The stars are drawn once for each test, so further calls write the same sky again.
    if (stars.empty())
        stars = StarField_Stars(15, size, 40, 11);
    QStringList files;
    for (std::size_t i = 0; i < motions.size(); ++i) {
        // Each frame has its own noise seed, repeatable from run to run. Noise shared by the
        // frames would not average out in the stack.
        cv::Mat frame =
            StarField_Render(stars, size, 1000.0, noise, motions[i].shift, motions[i].angle, unsigned(100 + i));
        if (edit)
            edit(int(i), frame);
        // Padding to three digits keeps the order of the names equal to the order of the frames.
        const QString name = folder.file(QStringLiteral("field_%1.png").arg(i, 3, 10, QLatin1Char('0')));
        if (!cv::imwrite(QFile::encodeName(name).toStdString(), frame))
            return {};
        files << name;
    }
    return files;
}

void AnalyzeDSTest::LoadFiles(const QStringList& files)
{
    // A failed ASSERT leaves this helper alone; the test that called it carries on.
    ASSERT_TRUE(window->GetDisplaySequenceOfFiles_FromDisk(files));
}

AnalyzeDS* AnalyzeDSTest::Open()
{
    window->on_action_AnalyzeRegister_DeepSky_triggered();
    ds = qobject_cast<AnalyzeDS*>(window->analysisWindow.data());
    return ds;
}

void AnalyzeDSTest::Click(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

void AnalyzeDSTest::SelectThreeStars(const cv::Size& size)
{
    Click(Ui()->radioButton_align3Stars);
    ASSERT_TRUE(Ui()->pushButton_star1->isEnabled());
    // For 640 by 480 the targets are (0, 0), (640, 0) and (320, 480), a wide triangle. WriteField
    // must have run, or there is no star to choose.
    const cv::Point2d corners[3] = {{0, 0}, {double(size.width), 0}, {size.width / 2.0, double(size.height)}};
    QPushButton* buttons[3] = {Ui()->pushButton_star1, Ui()->pushButton_star2, Ui()->pushButton_star3};
    Scene* scene = window->GetScene();
    for (int k = 0; k < 3; ++k) {
        const FieldStar* best = nullptr;
        for (const FieldStar& s : stars)
            if (!best || std::hypot(s.x - corners[k].x, s.y - corners[k].y)
                             < std::hypot(best->x - corners[k].x, best->y - corners[k].y))
                best = &s;
        // A 20 by 20 rectangle with the star in its middle: a star at x 123.7 gives columns 113 to
        // 132.
        ASSERT_TRUE(scene->SetROI(cv::Rect(int(best->x) - 10, int(best->y) - 10, 20, 20)));
        Click(buttons[k]);
        EXPECT_TRUE(LogLines().last().startsWith(QStringLiteral("OK  Star %1 :   xy  (").arg(k + 1)))
            << LogLines().join('\n').toStdString();
    }
    Click(Ui()->pushButton_validateStars);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("OK :    You can  ' setREF '   ( step [2] )")));
}

QStringList AnalyzeDSTest::RefAndProcess()
{
    Click(Ui()->pushButton_doReference);
    // Copied before PROCESS is pressed, so the reference lines are in the result whatever the run
    // does to the log.
    const QStringList reference = LogLines();
    Click(Ui()->pushButton_process);
    return reference + LogLines();
}

QString AnalyzeDSTest::Aligned(const QString& name) const
{
    return folder.path() + QStringLiteral("/Aligned/") + name;
}

int AnalyzeDSTest::ReferenceTriangles(const QStringList& log) const
{
    // The two blanks before the number and the one after it belong to the log line, and the
    // pattern needs them.
    const QRegularExpression triangles(QStringLiteral("^OK :   GLOBAL REFERENCE image is .*Triangles  (\\d+) $"));
    for (const QString& line : log) {
        const QRegularExpressionMatch m = triangles.match(line);
        if (m.hasMatch())
            return m.captured(1).toInt();
    }
    return -1;
}
