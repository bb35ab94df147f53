// One SER file: opened, then its first, last and second frame in several decodings.
#include "FuzzSupport.h"
#include "io/SERReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = Fuzz_WriteFile(data, size, QStringLiteral("video.ser"));
    SERReader reader;
    int colorID = 0;
    const int count = reader.Open(path, colorID);
    if (count <= 0)
        return 0;
    for (int n : {0, count - 1, 1}) {
        for (int c : {colorID, 1, 3, 7}) {
            cv::Mat frame;
            int channels = 0;
            reader.GetFrame(n, frame, c, channels, 2.0);
        }
    }
    reader.Close();
    return 0;
}
