// A contour file (".qc9") as the contour editor and the batch sharpening
// take it: bytes 0 and 1 give the image's width and height, the rest is the
// file. The contours kept are made into the process and preview masks, and
// the file written back must read again.
#include "FuzzSupport.h"
#include "calculate/Calculate_ContourMask.h"
#include "calculate/Calculate_Mask.h"
#include "io/ContoursFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const cv::Mat image(std::max<int>(data[1], 1), std::max<int>(data[0], 1), CV_8UC1, cv::Scalar(100));
    const QString path = Fuzz_WriteFile(data + 2, size - 2, QStringLiteral("contours.qc9"));
    int edge = 0, code = 0;
    bool selections = true;
    Calculate::ContoursF read;
    QString warning;
    if (!ContoursFile_Read(path, edge, read, selections, code, &warning))
        return 0;
    if (edge < 0 || edge > 25 || ContoursFile_ErrorLine(code, path).size() != 0)
        std::abort();
    std::vector<StructContour> valid;
    int invalid = 0, outside = 0;
    if (!ContoursFile_ToValidContours(read, valid, image, invalid, outside))
        return 0;
    Calculate::ContoursF kept;
    for (const StructContour& c : valid)
        kept.push_back(c.points);
    cv::Mat mask;
    cv::Rect rect;
    int maskCode = 0;
    Calculate::Contours_CreateProcessMask(image, kept, edge, selections, mask, rect, maskCode);
    Calculate::Contours_CreateMask(image, kept, mask, rect, edge, selections, maskCode);
    Calculate::Contours_CreatePreviewMask(image, kept, edge, !selections, mask);

    const QString again = Fuzz_WriteFile(nullptr, 0, QStringLiteral("again.qc9"));
    Calculate::ContoursF reread;
    if (!ContoursFile_Write(kept, again, edge, selections) ||
        !ContoursFile_Read(again, edge, reread, selections, code) || reread.size() != kept.size())
        std::abort();
    return 0;
}
