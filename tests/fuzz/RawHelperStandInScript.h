#pragma once
// Scripts for the stand-in RAW helper (RawHelperStandIn.h), for the seed
// corpus and the tests.
#include "RawHelperStandIn.h"

#include <QByteArray>

#include <cstdio>

// A reply: ok, the opened file's size and pixel aspect, the developed image's size.
inline QByteArray StandIn_Reply(bool ok, int width, int height, int imageWidth = 0, int imageHeight = 0,
                                double pixelAspect = 1.0)
{
    RawHelper::Reply reply;
    reply.ok = ok ? 1 : 0;
    std::snprintf(reply.reason, sizeof reply.reason, "%s", ok ? "" : "LibRaw cannot open the file");
    std::snprintf(reply.information.make, sizeof reply.information.make, "Maker");
    reply.information.width = width;
    reply.information.height = height;
    reply.information.pixelAspect = pixelAspect;
    reply.imageWidth = imageWidth;
    reply.imageHeight = imageHeight;
    return QByteArray(reinterpret_cast<const char*>(&reply), int(sizeof reply));
}

// The open answered with `open`, a memory file of imageBytes, then the
// development answered with `develop` as developFate says.
inline QByteArray StandIn_Script(const QByteArray& open, std::uint32_t imageBytes, std::uint8_t developFate,
                                 const QByteArray& develop)
{
    QByteArray script = QByteArray(1, char(RawHelperStandIn::Whole)) + open;
    for (int i = 0; i < 4; ++i)
        script += char((imageBytes >> (8 * i)) & 0xff);
    return script + QByteArray(1, char(developFate)) + develop;
}
