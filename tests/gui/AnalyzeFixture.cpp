/*
 * Draws a synthetic planet, writes it as a jittering SER video and drives the analysis window over
 * it. PlanetCanvas paints one large picture, WritePlanetSer cuts shifted frames from it, and
 * LoadSer opens the file in the main window's stream and shows frame 0. A test calls LoadSer or
 * FakeStream first, then Register, which sets the pointer that Ui and DetectAndAnalyze
 * dereference. TearDown closes the analysis window before the base class takes down the main
 * window.
 */
#include "AnalyzeFixture.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QFileDialog>

#include <opencv2/imgproc.hpp>

#include "analyze/Analyze.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "io/SERWriter.h"
#include "ui_Analyze.h"
#include "ui_MainWindow.h"

cv::Mat PlanetCanvas(int width, int height, int radius, int border)
{
    cv::Mat canvas(height + 2 * border, width + 2 * border, CV_8UC1, cv::Scalar(8));
    const cv::Point centre(canvas.cols / 2, canvas.rows / 2);
    cv::circle(canvas, centre, radius, cv::Scalar(170), cv::FILLED, cv::LINE_AA);
    for (int b = -radius; b < radius; b += 14)
        cv::line(canvas, centre + cv::Point(-radius, b), centre + cv::Point(radius, b + 6), cv::Scalar(215), 4);
    cv::Mat mask(canvas.size(), CV_8UC1, cv::Scalar(0));
    cv::circle(mask, centre, radius, cv::Scalar(255), cv::FILLED);
    cv::Mat sky(canvas.size(), CV_8UC1, cv::Scalar(8));
    // The stripes run past the disk, so the sky is painted back wherever the mask is 0, which cuts
    // them off at the planet's edge.
    sky.copyTo(canvas, ~mask);
    return canvas;
}

bool WritePlanetSer(const QString& path, int frames, int width, int height, int radius, const FrameEdit& edit)
{
    const int border = 8;
    const cv::Mat canvas = PlanetCanvas(width, height, radius, border);
    SERWriter writer;
    if (!writer.Open(path, width, height, 1, 8, frames))
        return false;
    for (int i = 0; i < frames; ++i) {
        // The offsets stay within -3 to 3, inside the border of 8, so the crop never leaves the
        // canvas. Frame 0 starts at (5, 5), frame 1 at (8, 10), and the pattern repeats after 7
        // frames.
        const cv::Rect crop(border + (i * 3) % 7 - 3, border + (i * 5) % 7 - 3, width, height);
        // Without the clone an edit would change the shared canvas and so the later frames.
        cv::Mat frame = canvas(crop).clone();
        if (edit)
            edit(i, frame);
        if (!writer.WriteFrame(frame))
            return false;
    }
    return writer.Close();
}

void ChooseInNextFileDialog(const QString& path)
{
    GuiTest_OnNextModal([path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        GuiTest_ChooseFileAndAccept(dialog, path);
    });
}

void AnswerBox(QWidget* box, QMessageBox::StandardButton button)
{
    auto* message = qobject_cast<QMessageBox*>(box);
    ASSERT_NE(message, nullptr);
    message->button(button)->click();
}

void AnalyzeTest::TearDown()
{
    if (analyze) {
        analyze->Form()->pushButton_close->click();
        EXPECT_TRUE(GuiTest_WaitFor([this] { return analyze.isNull(); }, 2000));
    }
    MainWindowTest::TearDown();
}

OpenedStream* AnalyzeTest::Stream() const
{
    return window->GetOpenedStream();
}

void AnalyzeTest::LoadSer(int frames, int width, int height, int radius, const FrameEdit& edit, const QString& name)
{
    const QString path = folder.file(name + QStringLiteral(".ser"));
    ASSERT_TRUE(WritePlanetSer(path, frames, width, height, radius, edit));
    OpenedStream* stream = Stream();
    ASSERT_EQ(stream->OpenVideoSER(path, 0), unsigned(frames));
    stream->FramesList_Init(stream->framesList, frames);
    stream->SetLoadMode(SER_IS_LOADED);
    window->GetDisplayOneFrameOfOpenedStream(0);
    ASSERT_FALSE(stream->currentImage.empty());
}

void AnalyzeTest::FakeStream(int frames, int checked, int width, int height)
{
    OpenedStream* stream = Stream();
    stream->FramesList_Init(stream->framesList, frames);
    // Clears the flag from position checked onwards: with 10 frames and 4 checked, positions 4 to
    // 9 lose it.
    for (int i = checked; i < frames; ++i)
        stream->framesList[std::size_t(i)].checked = false;
    stream->framesCount = std::uint32_t(frames);
    stream->currentImage = cv::Mat(height, width, CV_8UC1, cv::Scalar(0));
    stream->SetLoadMode(SER_IS_LOADED);
}

Analyze* AnalyzeTest::Register()
{
    window->Form()->actionRegister->trigger();
    analyze = qobject_cast<Analyze*>(window->analysisWindow.data());
    return analyze;
}

bool AnalyzeTest::DetectAndAnalyze()
{
    QTest::mouseClick(Ui()->pushButton_DISK, Qt::LeftButton);
    // Without a disk Analyze is not pressed. A result of true says nothing about the grading,
    // which callers read from registered.
    if (!analyze->diskTargetSet)
        return false;
    Ui()->checkBox_usegraph->setChecked(false);
    QTest::mouseClick(Ui()->pushButton_doREF, Qt::LeftButton);
    return true;
}

Ui::Analyze* AnalyzeTest::Ui() const
{
    return analyze->Form();
}

void AnalyzeTest::TypeValue(QAbstractSpinBox* box, const QString& text)
{
    // Selecting first makes the typed digits replace the old value, and Return commits it.
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}
