#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtTest/QTest>

#include <opencv2/core.hpp>
#include <functional>
#include <vector>

#include "MainWindowFixture.h"
#include "deepsky/AnalyzeDS.h"
#include "support/StarField.h"
#include "support/TestImages.h"

class OpenedStream;
namespace Ui { class AnalyzeDS; }

// How one frame of a test field moves: shift (pixels) and turn (degrees)
// about the frame's centre.
struct FieldMotion
{
    cv::Point2d shift;
    double angle = 0.0;
};

// Ten frames: whole-pixel shifts of up to 15 pixels, changing by a few pixels
// from one frame to the next, frame 7 also turned by 0.5 degree.
std::vector<FieldMotion> TenFieldMotions();

// A main window with the deep-sky window open on a sequence of 16-bit PNG
// star fields that the test wrote.
class AnalyzeDSTest : public MainWindowTest
{
protected:
    void TearDown() override;

    OpenedStream* Stream() const;
    Ui::AnalyzeDS* Ui() const { return ds->Form(); }

    // Writes field_000.png ... of size with stars (12 to 18 by default), sky
    // 1000 and noise; edit changes frame i before it is written.
    QStringList WriteField(const std::vector<FieldMotion>& motions, const cv::Size& size = cv::Size(640, 480),
                           double noise = 50.0, const std::function<void(int, cv::Mat&)>& edit = {});
    // Opens the files as the main window's sequence.
    void LoadFiles(const QStringList& files);
    // The deep-sky register action; the window it opened, or null.
    AnalyzeDS* Open();
    void Click(QWidget* button);
    // Three-star alignment on the stars nearest to the top corners and the
    // bottom middle of a field of that size, drawn and validated.
    void SelectThreeStars(const cv::Size& size);
    // "setREF" then "PROCESS"; the log from the setREF on.
    QStringList RefAndProcess();
    // The stack file's expected path in the sequence's "Aligned" folder.
    QString Aligned(const QString& name) const;
    // The N of "Triangles  N" in the global setREF line; -1 when absent.
    int ReferenceTriangles(const QStringList& log) const;

    TestFolder folder;
    std::vector<FieldStar> stars;
    QPointer<AnalyzeDS> ds;
};
