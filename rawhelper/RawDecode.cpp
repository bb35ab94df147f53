/*
 * Turns a camera RAW file into a 16-bit, three-channel image in blue-green-red order, written to
 * memory the caller provides. RawDecode_File takes one LibRaw object through opening, unpacking
 * and developing, and each stage needs the one before. The file's details are filled in at
 * opening, before any pixels are unpacked, and the multipliers after processing. A stage that
 * fails returns false with a text in reason, and the later stages are not run.
 */
#include "rawhelper/RawDecode.h"

#include "rawhelper/RawCoefficients.h"

#include <libraw/libraw.h>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <memory>

namespace {
void CopyText(char* target, std::size_t size, const char* text)
{
    // snprintf cuts a text that is too long and still ends it with a zero. The "%s" keeps percent
    // signs in the text from being read as a format.
    std::snprintf(target, size, "%s", text);
}

std::string Size(int width, int height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// The settings as LibRaw takes them.
void ApplySettings(LibRaw& raw, const RawHelper::Settings& s)
{
    libraw_output_params_t& p = raw.imgdata.params;
    p.user_flip = s.orientation;
    // Turns off LibRaw's brightening by histogram, so brightness follows the gain given below.
    p.no_auto_bright = 1;
    p.bright = float(s.gain);
    // 1 and 1 give a linear curve. Preset 1 has the power and toe slope of sRGB, preset 2 those of
    // BT.709.
    double power = 1.0, slope = 1.0;
    if (s.gammaPreset == 1) {
        power = 1.0 / 2.4;
        slope = 12.92;
    } else if (s.gammaPreset == 2) {
        power = 1.0 / 2.222;
        slope = 4.5;
    }
    p.gamm[0] = power;
    p.gamm[1] = slope;
    static const int quality[] = {0, 2, 3, 11};  // linear, PPG, AHD, DHT
    // A number outside the table leaves LibRaw's own choice in place.
    if (s.bayerInterpolation >= 0 && s.bayerInterpolation < 4)
        p.user_qual = quality[s.bayerInterpolation];
    // Setting 3 switches both balances off, as 0 does; its own coefficients are applied later, in
    // RawDecode_Develop.
    if (s.whiteBalance == 0 || s.whiteBalance == 3) {
        p.use_auto_wb = 0;
        p.use_camera_wb = 0;
    } else if (s.whiteBalance == 1) {
        p.use_auto_wb = 0;
        p.use_camera_wb = 1;
    } else if (s.whiteBalance == 2) {
        p.use_auto_wb = 1;
        p.use_camera_wb = 0;
    }
    p.output_color = 0;  // the camera's own colour space, no matrix
    p.output_bps = 16;
    p.half_size = s.halfSize != 0;
}
}  // namespace

bool RawDecode_Open(LibRaw& raw, const char* path, std::int64_t fileBytes, RawHelper::Information& information,
                    std::string& reason)
{
    // Set before the file is opened, so the limit already holds when unpacking asks for memory.
    raw.imgdata.params.max_raw_memory_mb = kRawMaxMemoryMb;
    const int opened = raw.open_file(path);
    if (opened != LIBRAW_SUCCESS) {
        reason = std::string("LibRaw cannot open the file: ") + libraw_strerror(opened);
        return false;
    }
    const libraw_image_sizes_t& s = raw.imgdata.sizes;
    if (s.raw_width == 0 || s.raw_height == 0 || s.width == 0 || s.height == 0) {
        reason = "RAW image size " + Size(s.raw_width, s.raw_height) + " is not valid";
        return false;
    }
    // Widened before multiplying: 65535 x 65535 is 4294836225, too large for a 32-bit int.
    const std::int64_t pixels = std::int64_t(s.raw_width) * s.raw_height;
    if (pixels > kRawMaxPixels) {
        reason = "RAW image too large: " + Size(s.raw_width, s.raw_height);
        return false;
    }
    // No RAW coding stores a pixel in less than a quarter of a bit.
    if (pixels > fileBytes * 32) {
        // A quarter of a bit per pixel makes 32 pixels per byte. A file of 500000 bytes may hold
        // 16000000 pixels, so 6000 x 4000 is refused.
        reason = "RAW image too large for the file: " + Size(s.raw_width, s.raw_height) + " in "
                 + std::to_string(fileBytes) + " bytes";
        return false;
    }
    const libraw_data_t& d = raw.imgdata;
    CopyText(information.make, sizeof information.make, d.idata.make);
    CopyText(information.model, sizeof information.model, d.idata.model);
    // This is the size before developing; orientation and half size can make the delivered image
    // differ from it.
    information.width = s.width;
    information.height = s.height;
    information.whiteLevel = int(d.color.maximum);
    information.colorCount = d.idata.colors;
    information.blackLevel = int(d.color.black);
    information.outputBits = 16;
    information.shutter = d.other.shutter;
    information.iso = d.other.iso_speed;
    information.aperture = d.other.aperture;
    information.focalLength = d.other.focal_len;
    information.focalLength35mm = d.lens.FocalLengthIn35mmFormat;
    information.pixelAspect = s.pixel_aspect;
    return true;
}

bool RawDecode_Unpack(LibRaw& raw, std::string& reason)
{
    const int unpacked = raw.unpack();
    if (unpacked != LIBRAW_SUCCESS) {
        reason = std::string("LibRaw cannot unpack the file: ") + libraw_strerror(unpacked);
        return false;
    }
    return true;
}

bool RawDecode_Develop(LibRaw& raw, const RawHelper::Settings& settings,
                       const std::function<std::uint16_t*(int width, int height)>& destination, double multipliers[3],
                       std::string& reason)
{
    // The settings must be in place before dcraw_process, which reads them.
    ApplySettings(raw, settings);
    const int processed = raw.dcraw_process();
    if (processed != LIBRAW_SUCCESS) {
        reason = std::string("LibRaw cannot process the file: ") + libraw_strerror(processed);
        return false;
    }
    // Read after processing, which can change these values to suit the white balance.
    for (int c = 0; c < 3; ++c)
        multipliers[c] = raw.imgdata.color.pre_mul[c];
    int width = 0, height = 0, colors = 0, bits = 0;
    raw.get_mem_image_format(&width, &height, &colors, &bits);
    // Only 16-bit images of three colours, or one (monochrome sensors).
    if (bits != 16 || (colors != 3 && colors != 1) || width <= 0 || height <= 0) {
        reason = "LibRaw gave " + std::to_string(colors) + " colours of " + std::to_string(bits) + " bits";
        return false;
    }
    // The caller must provide width * height * 3 samples, even for a monochrome sensor, and keeps
    // ownership of them. Null is reported as lack of memory.
    std::uint16_t* samples = destination(width, height);
    if (!samples) {
        reason = "no memory for the image of " + Size(width, height);
        return false;
    }
    // Wraps the caller's memory without copying or owning it, so writing to bgr fills the
    // destination.
    cv::Mat bgr(height, width, CV_16UC3, samples);
    try {
        if (colors == 3 && settings.whiteBalance != 3) {
            // Straight into the destination, in blue-green-red order.
            if (raw.copy_mem_image(samples, width * 3 * 2, 1) != LIBRAW_SUCCESS) {
                reason = "LibRaw cannot copy the image";
                return false;
            }
            return true;
        }
        // The remaining cases need a buffer of their own, in RGB order or with one channel.
        cv::Mat developed(height, width, CV_16UC(colors));
        if (raw.copy_mem_image(developed.data, int(developed.step[0]), 0) != LIBRAW_SUCCESS) {
            reason = "LibRaw cannot copy the image";
            return false;
        }
        // Grey becomes three equal channels, so the steps below handle both kinds alike.
        if (colors == 1)
            cv::cvtColor(developed, developed, cv::COLOR_GRAY2RGB);
        if (settings.whiteBalance == 3) {
            cv::Mat scaled = bgr;  // written in place: the sizes and type match
            // OpenCV keeps a matching output buffer. A changed data pointer would mean the result
            // went elsewhere and not to the caller's memory, so that counts as failure.
            if (!RawImage_ApplyCoefficients(developed, scaled, settings.red, settings.green, settings.blue)
                || scaled.data != bgr.data) {
                reason = "the coefficients cannot be applied";
                return false;
            }
        } else {
            // Reached by monochrome images alone, since colour ones without coefficients have
            // returned above; this copies them into the destination.
            cv::cvtColor(developed, bgr, cv::COLOR_RGB2BGR);
        }
    } catch (const cv::Exception& e) {
        reason = "the image cannot be converted: " + e.err;
        return false;
    }
    return true;
}

bool RawDecode_File(const char* path, std::int64_t fileBytes, const RawHelper::Settings& settings,
                    const std::function<std::uint16_t*(int width, int height)>& destination,
                    RawHelper::Information& information, double multipliers[3], std::string& reason)
{
    // A LibRaw object is large, so it is kept on the heap and freed on every way out.
    auto raw = std::make_unique<LibRaw>();
    return RawDecode_Open(*raw, path, fileBytes, information, reason) && RawDecode_Unpack(*raw, reason)
           && RawDecode_Develop(*raw, settings, destination, multipliers, reason);
}
