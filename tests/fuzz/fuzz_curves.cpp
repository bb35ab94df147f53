// A curves file (".qc1") applied as the curves dialog applies it: byte 0
// picks the image (grey or colour, 8 or 16 bits), the rest is the file.
#include "FuzzSupport.h"
#include "calculate/Calculate_Curves.h"
#include "io/CurvesParams.h"
#include "io/ParametersFile.h"

#include <algorithm>
#include <iterator>

// Inputs the file reader or the record refuses end early. The others go through the state, one
// table per channel, the drawn curve and the image, in that order, since each step uses the one
// before.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const int kTypes[] = {CV_8UC1, CV_16UC1, CV_8UC3, CV_16UC3};
    // A first byte of 6 gives 6 % 4 = 2, an 8-bit colour image.
    const int type = kTypes[data[0] % 4];
    const QString path = Fuzz_WriteFile(data + 1, size - 1, QStringLiteral("curves.qc1"));
    QVariantList values;
    CurvesParams read;
    if (!ParametersFile_ReadValues(path, CurvesParams::sectionLine(), CurvesParams::count(), values) ||
        !CurvesParams::fromValues(values, read))
        return 0;

    // All channels are copied first; the spin box values then replace the offsets of the displayed
    // channel only.
    Calculate::CurvesState curves;
    std::copy(std::begin(read.offsets), std::end(read.offsets), std::begin(curves.offsets));
    std::copy(std::begin(read.presets), std::end(read.presets), std::begin(curves.presets));
    const bool colour = CV_MAT_CN(type) == 3;
    // A grey image has a single table, so the file's channel is ignored and index 0 is used.
    const int displayed = colour ? read.channel : 0;
    // The displayed channel's offsets are the spin boxes'.
    for (int k = 0; k < Calculate::kCurvePoints; ++k)
        curves.SetOffset(displayed, k, read.spinBoxes[k]);

    cv::Mat image(7, 9, type);
    // The upper bound of randu is exclusive, so 256 and 65536 let the samples reach 255 and 65535.
    cv::randu(image, 0, CV_MAT_DEPTH(type) == CV_8U ? 256 : 65536);
    const int depth = Calculate::Curves_DepthCode(image, {});
    std::vector<cv::Mat> tables(colour ? 4 : 1);
    for (size_t c = 0; c < tables.size(); ++c)
        if (!Calculate::DefineLUT(tables[c], curves.Points(int(c)), depth, {}))
            return 0;
    cv::Mat picture, out;
    Calculate::FrameCurveCreate(tables[size_t(displayed)], displayed, picture, {});
    if (colour) {
        out.create(image.size(), image.type());
        Calculate::ApplyLUTs_Color(image, out, tables, true, true, true, true, {});
    } else {
        Calculate::ApplyOneLUT(image, tables[0], out, {});
    }
    return 0;
}
