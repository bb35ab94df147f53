// The program's side of the RAW helper: a stand-in helper answers what the
// input says (RawHelperStandIn.h), and every reply must give an image that
// can be read whole, or a refusal.
#include "FuzzSupport.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool helperSet = [] {
        ::setenv("VMQ_RAW_HELPER", VMQ_RAW_STANDIN_PATH, 1);
        // The stand-in never hangs: a wait this long is a fault of ours.
        ::setenv("VMQ_RAW_HELPER_TIMEOUT_MS", "10000", 1);
        return true;
    }();
    (void)helperSet;
    Fuzz_RawThroughHelper(Fuzz_WriteFile(data, size, QStringLiteral("script.dng")), 0);
    return 0;
}
