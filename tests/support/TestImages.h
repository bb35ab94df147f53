#pragma once
#include <QString>
#include <cstdint>
#include <opencv2/core.hpp>

// Synthetic images for the library tests.
// A deterministic ramp pattern of the given size, type (CV_8UC1 ... CV_16UC3).
cv::Mat TestImage_Ramp(int width, int height, int type);

// Uniform random samples over the whole range of an 8- or 16-bit type, repeatable by seed.
cv::Mat TestImage_Random(int width, int height, int type, uint64_t seed);

// An 8-bit one-channel texture of smooth random blobs (levels 10 to 245),
// repeatable by seed: a target that template matching finds in one place only.
cv::Mat TestImage_SmoothRandom(int width, int height, uint64_t seed);

// Largest absolute difference of two images; 1e9 when their sizes or types differ.
double TestImage_MaxDiff(const cv::Mat& a, const cv::Mat& b);

// True when both images have one size, one type and the same samples.
bool TestImage_Same(const cv::Mat& a, const cv::Mat& b);

// An image as "rows cols channels bits" and its samples in hex, in memory
// order: one line to hold against an independent decoder's print of it.
QString TestImage_Described(const cv::Mat& image);
// The same line in Python: a script's `shown(a)` of a numpy array as the
// program shows it (red, green, blue to blue, green, red; alpha dropped by
// the caller). Imports numpy as np.
extern const char* const kTestImage_PythonShown;

// A fresh temporary folder for one test, removed with the object.
class TestFolder
{
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    QString path() const { return folder; }
    QString file(const QString& name) const { return folder + QLatin1Char('/') + name; }

private:
    QString folder;
};
