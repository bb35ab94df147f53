// The "Stack" button of the planetary window on SER files the tests write:
// the registration switch, the four stacking methods and their geometries,
// the output name in "Aligned", the second stack, the colour alignment and
// the file view of the result.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest/QTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>

#include "MainWindowFixture.h"
#include "analyze/Analyze.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "io/SERWriter.h"
#include "support/ExternalTools.h"
#include "support/TestImages.h"
#include "ui_Analyze.h"
#include "ui_MainWindow.h"

namespace {

// Whole-pixel jitter of frame i: the frame shows the scene moved by -j.
using Jitter = std::function<cv::Point(int i)>;

cv::Point SmallJitter(int i)
{
    return i == 0 ? cv::Point(0, 0) : cv::Point((i * 3) % 7 - 3, (i * 5) % 7 - 3);
}

cv::Point NoJitter(int)
{
    return cv::Point(0, 0);
}

const int kBorder = 8;

// A noiseless planet with bands on a dark sky; values stay integers.
cv::Mat SceneCanvas(int width, int height, int type)
{
    cv::Mat canvas(height + 2 * kBorder, width + 2 * kBorder, CV_8UC1, cv::Scalar(10));
    const cv::Point centre(canvas.cols / 2, canvas.rows / 2);
    const int radius = std::min(width, height) / 3;
    cv::circle(canvas, centre, radius, cv::Scalar(150), cv::FILLED);
    for (int b = -radius; b < radius; b += 9)
        cv::line(canvas, centre + cv::Point(-radius, b), centre + cv::Point(radius, b + 4), cv::Scalar(220), 3);
    cv::Mat out;
    if (CV_MAT_CN(type) == 3)
        cv::cvtColor(canvas, out, cv::COLOR_GRAY2BGR);
    else
        out = canvas;
    if (CV_MAT_DEPTH(type) == CV_16U)
        out.convertTo(out, CV_MAKETYPE(CV_16U, out.channels()), 100.0);
    return out;
}

// The frames of a video: the canvas seen through a window moved by the jitter.
std::vector<cv::Mat> JitterFrames(const cv::Mat& canvas, int frames, int width, int height, const Jitter& jitter)
{
    std::vector<cv::Mat> out;
    for (int i = 0; i < frames; ++i) {
        const cv::Point j = jitter(i);
        out.push_back(canvas(cv::Rect(kBorder + j.x, kBorder + j.y, width, height)).clone());
    }
    return out;
}

bool WriteSer(const QString& path, const std::vector<cv::Mat>& frames)
{
    SERWriter writer;
    const cv::Mat& first = frames.front();
    if (!writer.Open(path, first.cols, first.rows, first.channels(), first.depth() == CV_16U ? 16 : 8,
                     int(frames.size())))
        return false;
    for (const cv::Mat& frame : frames)
        if (!writer.WriteFrame(frame))
            return false;
    return writer.Close();
}

cv::Mat ReadBack(const QString& path)
{
    return cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_UNCHANGED);
}

} // namespace

class AnalyzeStackTest : public MainWindowTest
{
protected:
    void TearDown() override
    {
        if (analyze) {
            analyze->Form()->pushButton_close->click();
            EXPECT_TRUE(QTest::qWaitFor([this] { return analyze.isNull(); }, 2000));
        }
        MainWindowTest::TearDown();
    }

    OpenedStream* Stream() const { return window->GetOpenedStream(); }

    // Writes and opens "<name>.ser" and opens the analysis window on it.
    void Load(const std::vector<cv::Mat>& frames, const QString& name = QStringLiteral("synthetic"))
    {
        videoPath = folder.file(name + QStringLiteral(".ser"));
        ASSERT_TRUE(WriteSer(videoPath, frames));
        ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(videoPath));
        window->Form()->actionRegister->trigger();
        analyze = qobject_cast<Analyze*>(window->analysisWindow.data());
        ASSERT_NE(analyze, nullptr);
    }

    // The state an analysis leaves: every frame valid and graded, the first
    // `best` frames best, the target found at the reference position moved by
    // each frame's jitter, the reference on frame 0.
    void SetAnalysed(int best, const Jitter& jitter, const cv::Rect& target = cv::Rect(40, 30, 60, 50))
    {
        OpenedStream* s = Stream();
        StructReference& reference = s->reference;
        ASSERT_TRUE(s->GetOneFrameFromStream(0, reference.image));
        reference.defined = true;
        reference.x = target.x;
        reference.y = target.y;
        reference.w = target.width;
        reference.h = target.height;
        reference.dx = target.width / 2.0;
        reference.dy = target.height / 2.0;
        s->target.x = target.x;
        s->target.y = target.y;
        s->target.w = target.width;
        s->target.h = target.height;
        for (std::size_t i = 0; i < s->framesList.size(); ++i) {
            StructImageInVideo& r = s->framesList[i];
            const cv::Point j = jitter(int(r.index));
            r.valid = true;
            r.best = int(i) < best;
            r.x = target.x - j.x;
            r.y = target.y - j.y;
            r.w = target.width;
            r.h = target.height;
            r.dx = reference.dx;
            r.dy = reference.dy;
            r.quality = 1.0 - 0.001 * double(i);
            r.quality2 = r.quality;
        }
        s->registered = true;
        analyze->SetGroupBoxState(3, true);
        analyze->SetGroupBoxState(4, true);
    }

    Ui::Analyze* Ui() const { return analyze->Form(); }

    // Presses "Stack" and returns the log lines it wrote.
    QStringList Stack()
    {
        EXPECT_TRUE(Ui()->pushButton_Register->isEnabled());
        QTest::mouseClick(Ui()->pushButton_Register, Qt::LeftButton);
        return LogLines();
    }

    QString Aligned(const QString& name) const { return folder.path() + QStringLiteral("/Aligned/") + name; }

    TestFolder folder;
    QString videoPath;
    QPointer<Analyze> analyze;
};

// --- the default stack, end to end --------------------------------------------

TEST_F(AnalyzeStackTest, DefaultStackIsTheMeanOfTheLimitInAlignedAndShowsIt)
{
    const cv::Mat canvas = SceneCanvas(160, 120, CV_8UC1);
    const std::vector<cv::Mat> frames = JitterFrames(canvas, 40, 160, 120, SmallJitter);
    Load(frames);
    SetAnalysed(40, SmallJitter);
    EXPECT_EQ(Ui()->spinBox_limitBest->value(), 20);

    const QStringList log = Stack();
    const QString name = Aligned(QStringLiteral("synthetic_mean_100R_20Reg.png"));
    EXPECT_TRUE(log.contains(QStringLiteral("---> OK :   Registration of images :  20")));
    EXPECT_TRUE(log.contains(QStringLiteral("---> OK :   File saved :   %1").arg(name))) << log.join('\n').toStdString();
    const cv::Mat stacked = ReadBack(name);
    ASSERT_EQ(stacked.type(), CV_16UC1);
    ASSERT_EQ(stacked.size(), cv::Size(160, 120));
    // Every jitter is within 3 pixels: inside that margin each frame covers.
    const cv::Rect inner(3, 3, 160 - 6, 120 - 6);
    cv::Mat expected;
    frames[0].convertTo(expected, CV_16U, 255.0);
    EXPECT_EQ(cv::norm(stacked(inner), expected(inner), cv::NORM_INF), 0.0);
    EXPECT_TRUE(window->FileView_IsOpened(name));
    EXPECT_TRUE(Ui()->pushButton_Register->isEnabled());
    EXPECT_FALSE(analyze->busy);
}
