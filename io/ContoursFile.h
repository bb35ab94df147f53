#pragma once
#include <QString>
#include <QtGlobal>
#include <opencv2/core.hpp>
#include <vector>

#include "calculate/Calculate_Contour.h"

// Contour files (".qc9"): the contours of the contour editor with the two
// settings of the mask made from them. Read by the editor and by the batch
// sharpening dialog. Layout (C locale, lines end with LF, CR LF accepted):
//   GradualEdge=<int>
//   ContoursAreSelections=<1|0>
//   then per contour: "Contour=<k>", one "x y" line per point, an empty line.

// One contour of the editor's list.
struct StructContour {
    Calculate::ContourF points;
    bool selected = false;
};

// Reader error codes.
enum ContoursFileCode {
    CONTOURS_FILE_READ = 1,
    CONTOURS_FILE_CANNOT_OPEN = 200,
    CONTOURS_FILE_EMPTY = 202,
    CONTOURS_FILE_BAD_GRADUAL_EDGE = 204,
    CONTOURS_FILE_BAD_SELECTIONS = 206,
    CONTOURS_FILE_NO_CONTOUR = 208,
    CONTOURS_FILE_TOO_LARGE = 210,
    CONTOURS_FILE_TOO_MANY_POINTS = 212,
    CONTOURS_FILE_TOO_MANY_POINTS_IN_ALL = 214,
};

// The largest contour file read (larger ones are refused unread), the most
// points a contour of a file may have, and the most all its contours may
// have together: what the editor draws over the image within a second or so.
constexpr qint64 kContoursFileMaxBytes = 8 * 1024 * 1024;
constexpr int kContourFileMaxPoints = 20000;
constexpr int kContoursFileMaxPointsInAll = 400000;

// The extension and the name proposed in the program's folder.
QString ContoursFile_Extension();       // "qc9"
QString ContoursFile_DefaultName();     // ProgramFolder() + "/contourPoints.qc9"

// Writes the contours (coordinates with 6 significant digits) through a
// temporary file renamed over fileName once complete; false leaves an older
// file as it was, reason (when given) then holding the file's own word for
// the failure.
bool ContoursFile_Write(const Calculate::ContoursF& contours, const QString& fileName, int gradualEdge,
                        bool contoursAreSelections, QString* reason = nullptr);

// Reads a file; false with errorCode 200 to 214 (contours untouched for 200
// and 210, empty otherwise): 200 also for a path that is not a regular file,
// 210 for a file over kContoursFileMaxBytes, 212 for a contour of more than
// kContourFileMaxPoints points, 214 for more than kContoursFileMaxPointsInAll
// in all. A value that is not a number refuses the file: the gradual edge or
// the selections value (an int) with 204 or 206, a coordinate or a contour's
// number with 202. The gradual edge is brought into 0..25; when the file's
// value lies outside, warningLine (when given) gets a line saying which value
// is used, else it is emptied. The points are not checked: see
// ContoursFile_ToValidContours.
bool ContoursFile_Read(const QString& fileName, int& gradualEdge, Calculate::ContoursF& contours,
                       bool& contoursAreSelections, int& errorCode, QString* warningLine = nullptr);

// Keeps, unselected and in file order, the contours that are valid and lie
// inside image; counts the others. False when the image is empty, there is
// no contour, or none is kept.
bool ContoursFile_ToValidContours(const Calculate::ContoursF& contours, std::vector<StructContour>& valid,
                                  const cv::Mat& image, int& nInvalid, int& nOutside);

// The user's log line for a reader error code (fileName without its folder
// for 200); empty for a code that is not an error.
QString ContoursFile_ErrorLine(int errorCode, const QString& fileName);
