#pragma once
#include <QString>

// An AVI that the FFmpeg libraries this program links write: frames of a
// moving pattern (4:2:0) encoded by `encoder`, muxed by FFmpeg's AVI muxer.
struct EncodedAvi {
    QString encoder = QStringLiteral("mpeg4");
    int frames = 36;
    int width = 64;
    int height = 48;
    int gop = 12;
    int bFrames = 2;
    // A fixed quantiser (mpeg4's -q:v), 0 for the encoder's own rate control.
    int qscale = 0;
    // Options of the encoder itself ("x264-params" ...), as "key=value:key=value".
    QString privateOptions;
    // Every packet flagged a key frame, so the index calls every frame one,
    // as some writers do.
    bool everyKey = false;
};

// Writes the AVI to `path`; false, with the reason in `error`, on failure.
bool EncodedAvi_Write(const QString& path, const EncodedAvi& avi, QString& error);
