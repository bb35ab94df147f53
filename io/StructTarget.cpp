/*
 * Fills a target record in one call or returns it to empty images, zero geometry and fixed
 * settings.
 */
#include "io/StructTarget.h"

void StructTarget::Set(const cv::Rect& rect, int newPosition, const cv::Mat& newImage, const cv::Mat& newImage2,
                       int newSearchMargin, int newAuxParam, int newBackgroundAdjust)
{
    x = rect.x;
    y = rect.y;
    w = rect.width;
    h = rect.height;
    position = newPosition;
    // Cloned because assigning a cv::Mat shares its pixels, and later writes to the caller's image
    // would show here.
    image = newImage.clone();
    image2 = newImage2.clone();
    searchMargin = newSearchMargin;
    auxParam = newAuxParam;
    backgroundAdjust = newBackgroundAdjust;
}

void StructTarget::Clear()
{
    x = y = w = h = 0;
    position = 0;
    image.release();
    image2.release();
    searchMargin = 16;
    auxParam = 10;
    backgroundAdjust = 20;
}
