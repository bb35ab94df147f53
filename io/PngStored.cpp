#include "io/PngStored.h"

#include <QFile>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

namespace {
void SetReason(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
}

// The system's word for the last failed call.
QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// libpng's own message for what it refused (a write that failed among it);
// the jump back to the writer follows.
void ErrorToReason(png_structp png, png_const_charp message)
{
    if (auto* text = static_cast<QString*>(png_get_error_ptr(png)))
        *text = QString::fromLocal8Bit(message);
    png_longjmp(png, 1);
}
}  // namespace

bool PngStored_Write(const cv::Mat& image, const QString& path, QString* reason)
{
    if (image.empty() || image.dims != 2 || (image.depth() != CV_8U && image.depth() != CV_16U)) {
        SetReason(reason, QStringLiteral("the PNG writer takes 8- or 16-bit images only"));
        return false;
    }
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
        SetReason(reason, QStringLiteral("the PNG writer takes 1, 3 or 4 channels only"));
        return false;
    }
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file) {
        SetReason(reason, SystemError(errno));
        return false;
    }
    // What libpng says when it gives up, and the system's word for a write
    // that failed under it.
    QString pngError;
    errno = 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, ErrorToReason, nullptr);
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
    const int writeError = errno;
    png_destroy_write_struct(&png, info ? &info : nullptr);
    const bool closed = std::fclose(file) == 0;
    if (!written)
        SetReason(reason, writeError != 0 ? SystemError(writeError)
                          : !pngError.isEmpty() ? QStringLiteral("the PNG writer failed: %1").arg(pngError)
                                                : QStringLiteral("the PNG writer failed"));
    else if (!closed)
        SetReason(reason, SystemError(errno));
    return closed && written;
}
