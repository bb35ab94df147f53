/*
 * Makes repeatable test images, compares them, and gives a test its own folder on disk. The two
 * comparisons look at size and type before the samples, so a mismatch is a result and not an
 * OpenCV exception. TestImage_Described and the Python text print the same line, so a change to
 * the format has to be made in both.
 */
#include "TestImages.h"

#include <QDir>
#include <cstdlib>
#include <opencv2/imgproc.hpp>

cv::Mat TestImage_Ramp(int width, int height, int type)
{
    cv::Mat image(height, width, type);
    const int channels = image.channels();
    const bool wide = image.depth() == CV_16U;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // Pixel (1, 2) of channel 1 gets 7 + 26 + 61 = 94. The channel term keeps the
                // channels apart, so a swapped order shows up.
                const int v = (x * 7 + y * 13 + c * 61) % (wide ? 65536 : 256);
                if (wide)
                    image.ptr<unsigned short>(y)[x * channels + c] = static_cast<unsigned short>(v * (wide ? 1 : 1));
                else
                    image.ptr<unsigned char>(y)[x * channels + c] = static_cast<unsigned char>(v);
            }
        }
    }
    return image;
}

cv::Mat TestImage_Random(int width, int height, int type, uint64_t seed)
{
    cv::Mat image(height, width, type);
    cv::RNG rng(seed);
    // The upper bound of a uniform integer fill is exclusive, so 256 and 65536 let the top level
    // occur.
    const double top = CV_MAT_DEPTH(type) == CV_8U ? 256 : 65536;
    rng.fill(image, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(top));
    return image;
}

cv::Mat TestImage_SmoothRandom(int width, int height, uint64_t seed)
{
    const cv::Mat noise = TestImage_Random(width, height, CV_8UC1, seed);
    cv::Mat smooth;
    cv::GaussianBlur(noise, smooth, cv::Size(0, 0), 2.0);
    // The blur pulls the noise towards its mean; this stretches it back to a usable contrast.
    cv::normalize(smooth, smooth, 10, 245, cv::NORM_MINMAX);
    return smooth;
}

double TestImage_MaxDiff(const cv::Mat& a, const cv::Mat& b)
{
    if (a.size() != b.size() || a.type() != b.type())
        return 1e9;
    return cv::norm(a, b, cv::NORM_INF);
}

bool TestImage_Same(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TestFolder::TestFolder()
{
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/vmq_test_XXXXXX"));
    // mkdtemp fills in the X characters in place and makes the folder. On failure it returns null
    // and folder stays empty.
    if (char* made = mkdtemp(pattern.data()))
        folder = QFile::decodeName(made);
}

TestFolder::~TestFolder()
{
    // An empty QDir path means the current directory, which would be deleted without this test.
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

namespace {
// Before any test starts: the RAW helper of this build, unless one is given.
const bool kRawHelperSet = [] {
    // Runs while the program's static objects are set up; a value from the environment wins over
    // the built-in path.
    if (!qEnvironmentVariableIsSet("VMQ_RAW_HELPER"))
        qputenv("VMQ_RAW_HELPER", VMQ_RAW_HELPER_PATH);
    return true;
}();
}  // namespace

// The slice 2::-1 takes channels 2, 1, 0, so a fourth channel is left out as well.
const char* const kTestImage_PythonShown =
    "import numpy as np\n"
    "def shown(a):\n"
    "    if a.ndim == 3 and a.shape[2] >= 3:\n"
    "        a = a[:, :, 2::-1]\n"
    "    a = np.ascontiguousarray(a)\n"
    "    c = 1 if a.ndim == 2 else a.shape[2]\n"
    "    return '%d %d %d %d %s' % (a.shape[0], a.shape[1], c, a.dtype.itemsize * 8, "
    "a.astype(a.dtype.newbyteorder('<')).tobytes().hex())\n";

QString TestImage_Described(const cv::Mat& image)
{
    QByteArray bytes;
    // Copies row by row, because a Mat that views part of another has gaps between its rows.
    for (int r = 0; r < image.rows; ++r)
        bytes += QByteArray(reinterpret_cast<const char*>(image.ptr(r)), int(image.cols * image.elemSize()));
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(image.rows)
        .arg(image.cols)
        .arg(image.channels())
        .arg(int(image.elemSize1()) * 8)
        .arg(QString::fromLatin1(bytes.toHex()));
}
