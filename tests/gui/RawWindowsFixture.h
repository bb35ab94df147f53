#pragma once
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>

#include "MainWindowFiles.h"
#include "support/DngWriter.h"

// A main window, a folder, and the DNG files the RAW windows open.
class RawWindowsTest : public MainWindowFilesTest
{
protected:
    // A DNG of the test scene brightened by `lift`, in the folder.
    QString Dng(const QString& name, int width = 64, int height = 48, const DngOptions& options = DngOptions(),
                int lift = 0) const;
    // "LastParams.qr1" in the program folder: the section, then `lines`.
    static QString LastParamsPath();
    static void WriteLastParams(const QStringList& lines);
    // The nine lines of the default settings, fileformat and orientation as given.
    static QStringList ParamsLines(int fileFormat = 0, const QString& gain = QStringLiteral("1"), int orientation = 0);
    // LibRaw's own emulator: "dcraw_emu -4 -o 0 -q 0 -T" and `extra`, as BGR.
    cv::Mat DcrawEmu(const QString& dng, const QStringList& extra) const;
};

// Under X11: the window's captions fit their controls (a failure names the
// overflows); with VMQ_GRAB_DIR set, its grab is saved there for a look.
void Raw_ExpectCaptionsFit(QWidget* window, int atLeast);

// Images equal within `tolerance` (same size and type).
bool Raw_SameImage(const cv::Mat& a, const cv::Mat& b, double tolerance = 1);
