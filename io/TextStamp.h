#pragma once
#include <QColor>
#include <QPointF>
#include <QString>
#include <opencv2/core.hpp>

class QFont;
class QImage;
class QPaintDevice;

// Text burnt into images (the text tool and the batch text stamping).

// The text tool's first pixel size for an image: the smaller side / 60,
// within 12 to 72.
int AddText_InitialPixelSize(int width, int height);

// The painter's flag for the lines' alignment: 4 centred, 2 right, 1 left.
int AddText_AlignmentFlag(bool centred, bool right);

// Trims the lines of text (cut after maxChars) into output: a text of several
// lines is rebuilt line by line, each without its trailing blanks and ended by
// "\n"; one line is kept as it is. Its length, or 0 for an empty text (output
// unchanged).
int FormatTextLines(const QString& text, QString& output, int maxChars);

// Paints text, antialiased, on a pixmap or a 32-bit image with the font at
// pixelSize (the caller's font is changed), its top-left corner at position
// and its lines aligned by alignment. rect gets the text's rectangle clipped
// to the device. False, nothing painted, when that covers 3 pixels or fewer.
bool DrawTextOnPixmap(QPaintDevice& device, const QString& text, QFont& font, int pixelSize, const QColor& colour,
                      cv::Rect& rect, const QPointF& position, int alignment);

// Puts what was painted on the picture (the source shown in 8 bits and
// painted on) into a copy of the source, in the source's depth: only samples
// that differ by more than 1 from the source's 8-bit view are taken (x 257
// for a 16-bit source). A rectangle of 1 pixel or less copies the source.
// False when the picture does not match the source's size.
bool MergeDrawnPixmapIntoMat(const cv::Mat& source, cv::Mat& destination, const cv::Rect& rect,
                             const QImage& painted);
