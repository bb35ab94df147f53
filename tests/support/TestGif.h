#pragma once
#include <QByteArray>
#include <vector>

// GIF bytes written by hand, for the readers' limits: a GIF89a of the given
// logical screen with a two-colour table and the loop block, then per image
// a graphic control block and an image descriptor at its place whose data
// is one pixel (a larger image decodes from it in part).
struct TestGifImage {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
};

// beforeImages: raw blocks inserted ahead of the first image.
QByteArray TestGif_Build(int screenWidth, int screenHeight, const std::vector<TestGifImage>& images,
                         const QByteArray& beforeImages = QByteArray());

// `frames` one-pixel images on a screen of width x height, image i at
// (i mod 100, i mod 100): a few KB that decode into frames of the screen.
QByteArray TestGif_TinyFrames(int width, int height, int frames);
