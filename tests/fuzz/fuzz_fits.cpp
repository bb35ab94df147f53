// One FITS file through the reader (both row orders, a scale) and the information reader.
#include "FuzzSupport.h"
#include "io/FitsFile.h"
#include "io/ImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = Fuzz_WriteFile(data, size, QStringLiteral("image.fits"));
    int height, width, channels, depth;
    FitsFile_ReadInfos(path, height, width, channels, depth);
    cv::Mat image;
    QString reason;
    if (ReadFitsFile(path, image, 1, 1.0, &reason))
        ReadFitsFile(path, image, 0, 2.5, &reason);
    return 0;
}
