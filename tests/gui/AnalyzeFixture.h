#pragma once
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QtTest/QTest>

#include <opencv2/core.hpp>
#include <functional>

#include "MainWindowFixture.h"
#include "support/TestImages.h"

#include "analyze/Analyze.h"
class OpenedStream;
class QAbstractSpinBox;
namespace Ui { class Analyze; }

// A textured planet of the given radius on a dark sky, on a canvas larger
// than the frames by 2 * border on each side.
cv::Mat PlanetCanvas(int width, int height, int radius, int border);

// Changes frame i (8-bit, one channel) before it is written.
using FrameEdit = std::function<void(int i, cv::Mat& frame)>;

// 8-bit SER frames cut from the canvas, each shifted by a few pixels.
bool WritePlanetSer(const QString& path, int frames, int width, int height, int radius, const FrameEdit& edit = {});

// Chooses path in the next file dialog.
void ChooseInNextFileDialog(const QString& path);

void AnswerBox(QWidget* box, QMessageBox::StandardButton button);

// A main window with the analysis window opened on a SER the test wrote.
class AnalyzeTest : public MainWindowTest
{
protected:
    void TearDown() override;

    OpenedStream* Stream() const;

    // Opens "<name>.ser", written by the test, straight into the main window's stream.
    void LoadSer(int frames = 12, int width = 200, int height = 160, int radius = 60, const FrameEdit& edit = {},
                 const QString& name = QStringLiteral("planet"));

    // A stream of frames of the given size, with no file behind it.
    void FakeStream(int frames, int checked, int width, int height);

    Analyze* Register();

    // "Detect", then "Analyze" with the best frames chosen without the
    // quality window; false when no disk was found.
    bool DetectAndAnalyze();

    Ui::Analyze* Ui() const;

    template <typename T>
    T* Control(const char* name) const
    {
        return analyze->findChild<T*>(QString::fromLatin1(name));
    }

    void TypeValue(QAbstractSpinBox* box, const QString& text);

    TestFolder folder;
    QPointer<Analyze> analyze;
};
