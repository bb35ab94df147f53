// One image file through the single-file reader and the colour step.
#include "FuzzSupport.h"
#include "io/ImageFile.h"

#include <QImage>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = Fuzz_WriteFile(data, size, QStringLiteral("image.") + Fuzz_ImageSuffix(data, size));
    cv::Mat image;
    QString reason;
    if (!ReadImageFile_ToMat(path, image, &reason))
        return 0;
    for (int colorID : {1, 2, 3, 6}) {
        // This copies the header, not the pixels. Each round starts from image again with a fresh
        // channel count, so a frame reassigned by one colorID is not the input of the next.
        cv::Mat frame = image;
        int channels = image.channels();
        ImageFile_ApplyColorId(frame, colorID, channels);
    }
    QImage shown;
    MatToQImage(image, shown);
    return 0;
}
