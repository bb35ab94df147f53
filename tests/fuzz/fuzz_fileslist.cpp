// The input as both files of a two-file list, opened and played in every colour decoding.
#include "FuzzSupport.h"
#include "io/FilesListReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString suffix = Fuzz_ImageSuffix(data, size);
    QStringList list = {Fuzz_WriteFile(data, size, QStringLiteral("frame_2.") + suffix),
                        Fuzz_WriteFile(data, size, QStringLiteral("frame_10.") + suffix)};
    int height, width, channels, depth;
    FilesList_VerifyCompatibility(list, height, width, channels, depth);
    FilesListReader reader;
    int colorID = 0;
    if (reader.Open(list, colorID) == 0)
        return 0;
    for (int c = 1; c <= 6; ++c) {
        cv::Mat frame;
        int frameChannels = 0;
        reader.GetFrame(c % 2, frame, c, frameChannels, c % 2, 1.0 + c % 3);
    }
    return 0;
}
