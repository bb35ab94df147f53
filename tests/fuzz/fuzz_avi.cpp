// One video through FFmpeg: opened, then frames out of order (last, first, middle, last).
#include "FuzzSupport.h"
#include "io/AVIReader.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    const QString path = Fuzz_WriteFile(data, size, QStringLiteral("video.avi"));
    AVIReader reader;
    int colorID = 0;
    const int count = reader.Open(path, colorID);
    if (count <= 0)
        return 0;
    // A declared count is not what the file holds: a few reads only.
    for (int n : {count - 1, 0, count / 2, count - 1}) {
        cv::Mat frame;
        int channels = 0;
        reader.GetFrame(n, frame, n == 0 ? 1 : colorID, channels);
    }
    reader.Close();
    return 0;
}
