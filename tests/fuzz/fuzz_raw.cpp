// One RAW file. Under libFuzzer: the helper's own decoding function in this
// process (open, size checks, unpack, half-size development), so LibRaw and
// our checks run under the sanitizers. As a replayed test: the program's path,
// through the helper process, where any input must give a result or a refusal.
#include "FuzzSupport.h"

#include <QFile>

#include <cstdint>
#include <vector>

#ifdef VMQ_FUZZ_IN_PROCESS
#include "rawhelper/RawDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = Fuzz_WriteFile(data, size, QStringLiteral("image.dng"));
    RawHelper::Settings settings;
    settings.halfSize = 1;
    std::vector<std::uint16_t> samples;
    RawHelper::Information information;
    double multipliers[3];
    std::string reason;
    RawDecode_File(
        QFile::encodeName(path).constData(), std::int64_t(size), settings,
        [&](int width, int height) {
            samples.resize(std::size_t(width) * std::size_t(height) * 3);
            return samples.data();
        },
        information, multipliers, reason);
    return 0;
}
#else
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz_RawThroughHelper(Fuzz_WriteFile(data, size, QStringLiteral("image.dng")), 1);
    return 0;
}
#endif
