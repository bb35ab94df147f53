#pragma once
#include <QSize>
#include <QString>
#include <QtGlobal>

// The memory a GIF's decoded frames may take, 4 bytes a pixel of the canvas:
// the player keeps its frames within it, and the export writes no GIF that
// the player would not play.
constexpr qint64 kGifDecodeBudgetBytes = 512LL * 1024 * 1024;

// Whether a canvas can be played: the frame being decoded and the one shown
// (two frames) within the budget. False for a side below 1.
bool GifCanvas_Plays(qint64 width, qint64 height);

// The largest canvas area that plays, in pixels (8192 x 8192).
qint64 GifCanvas_MaxPixels();

// Whether frameCount decoded frames of the canvas fit the budget; false for
// a side or a count below 1.
bool GifCanvas_Caches(qint64 width, qint64 height, qint64 frameCount);

// The canvas that Qt's GIF reader decodes every frame of the file at, read
// from its blocks without decoding: each side is the logical screen's, or
// where the first image reaches further (its left or top plus its width or
// height), that reach; a screen side of 0 is thus sized by the first image.
// Later images never grow the canvas. As Qt's reader, the signature is not
// checked. Without an image descriptor before the trailer or a broken block,
// the screen's sides (0 stays 0); an invalid size when the path is no regular
// file or is shorter than a screen descriptor.
QSize GifFile_Canvas(const QString& path);
