// The main window's contour mask service.
#include <QtTest/QTest>

#include "MainWindowFixture.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"

using ContourMaskTest = MainWindowTest;

// A refusal has to leave both arguments as they came in, so a caller can rely on its own defaults;
// the offsets 1 and 2 could not come from a reset rectangle.
TEST_F(ContourMaskTest, NoMaskLeavesTheCallersOutputs)
{
    cv::Mat mask(3, 3, CV_8UC1, cv::Scalar(1));
    cv::Rect rect(1, 2, 3, 3);
    EXPECT_FALSE(window->ContoursProcess_GetMaskAndRect(mask, rect));
    EXPECT_EQ(rect, cv::Rect(1, 2, 3, 3));
    EXPECT_EQ(mask.cols, 3);
}

TEST_F(ContourMaskTest, FittingMaskIsSharedAndOneOutOfTheImageIsAnError)
{
    window->GetOpenedStream()->currentImage = cv::Mat(300, 300, CV_8UC1, cv::Scalar(0));
    window->ContourMask() = cv::Mat(100, 200, CV_8UC1, cv::Scalar(255));
    window->ContourRect() = cv::Rect(10, 10, 200, 100);
    cv::Mat mask;
    cv::Rect rect;
    ASSERT_TRUE(window->ContoursProcess_GetMaskAndRect(mask, rect));
    EXPECT_EQ(rect, cv::Rect(10, 10, 200, 100));
    // Equal data pointers mean the pixels are shared, not copied: writing through the returned
    // mask would change the window's own.
    EXPECT_EQ(mask.data, window->ContourMask().data);

    // The rectangle reaches column 10 + 200 = 210, past the new width of 150, though its rows end
    // at 110 and still fit.
    window->GetOpenedStream()->currentImage = cv::Mat(150, 150, CV_8UC1, cv::Scalar(0));
    for (int call = 0; call < 2; ++call) {
        cv::Rect untouched(1, 1, 1, 1);
        EXPECT_FALSE(window->ContoursProcess_GetMaskAndRect(mask, untouched));
        EXPECT_EQ(untouched, cv::Rect(1, 1, 1, 1));
        EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :   Contours are out of image !"));
    }
    EXPECT_FALSE(window->ContourMask().empty());
}

TEST_F(ContourMaskTest, MaskOfAnotherSizeThanItsRectangleIsDiscarded)
{
    window->GetOpenedStream()->currentImage = cv::Mat(300, 300, CV_8UC1, cv::Scalar(0));
    window->ContourMask() = cv::Mat(100, 200, CV_8UC1, cv::Scalar(255));
    // One column off: cv::Mat takes rows first, so the mask is 200 wide against 201 here.
    window->ContourRect() = cv::Rect(10, 10, 201, 100);
    cv::Mat mask;
    cv::Rect rect;
    const int lines = LogLines().size();
    EXPECT_FALSE(window->ContoursProcess_GetMaskAndRect(mask, rect));
    EXPECT_TRUE(window->ContourMask().empty());
    EXPECT_EQ(window->ContourRect(), cv::Rect());
    // The mask is already gone, so this call ends as with no mask; the unchanged line count shows
    // that both refusals are silent.
    EXPECT_FALSE(window->ContoursProcess_GetMaskAndRect(mask, rect));
    EXPECT_EQ(LogLines().size(), lines);
    EXPECT_TRUE(mask.empty());
}
