#include "io/PngStored.h"

#include <QFile>
#include <csetjmp>
#include <cstdio>
#include <png.h>

bool PngStored_Write(const cv::Mat& image, const QString& path)
{
    if (image.empty() || image.dims != 2 || (image.depth() != CV_8U && image.depth() != CV_16U))
        return false;
    const int channels = image.channels();
    int colourType;
    switch (channels) {
    case 1:
        colourType = PNG_COLOR_TYPE_GRAY;
        break;
    case 3:
        colourType = PNG_COLOR_TYPE_RGB;
        break;
    case 4:
        colourType = PNG_COLOR_TYPE_RGB_ALPHA;
        break;
    default:
        return false;
    }
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Set after the last call that can jump back here.
    volatile bool written = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, 0);
        png_set_IHDR(png, info, png_uint_32(image.cols), png_uint_32(image.rows), image.depth() == CV_16U ? 16 : 8,
                     colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        png_write_info(png, info);
        // PNG samples are big-endian and colour is RGB.
        if (image.depth() == CV_16U)
            png_set_swap(png);
        if (channels >= 3)
            png_set_bgr(png);
        for (int r = 0; r < image.rows; ++r)
            png_write_row(png, image.ptr<png_byte>(r));
        png_write_end(png, info);
        written = true;
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    const bool closed = std::fclose(file) == 0;
    return closed && written;
}
