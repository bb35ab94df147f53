/*
 * Saves contours with their two mask settings as line-based text and reads them back, refusing
 * damaged or oversized input with an error code. Writing builds the complete text first and hands
 * it over in one piece. Reading takes the two header lines in fixed order, then gathers points
 * into one contour at a time, which a blank or "Contour=" line closes. The points are only parsed
 * there; a separate pass sorts the contours against an image before they can become editor
 * contours. A caller turns the code of a failed read into a log line with the last function.
 */
#include "io/ContoursFile.h"

#include <QFileInfo>
#include <QStringList>
#include <QTextStream>
#include <QtGlobal>
#include <algorithm>

#include "io/ProgramFolder.h"
#include "io/RecordValues.h"
#include "io/SafeFile.h"
#include "io/SmallTextFile.h"

namespace {

// Six significant digits bound the precision, not the decimals: 1234.5678 is written as "1234.57",
// and 0.123456789 as "0.123457".
QString ContoursFileNumber(double value)
{
    return QString::number(value, 'g', 6);
}

// "Key=value" with exactly one "=" and the key as it stands.
bool ContoursFileHeader(const QString& line, const QString& key, QString& value)
{
    // Empty pieces are kept so that "GradualEdge=" still splits in two and hands back an empty
    // value, which the caller's number check then judges. "GradualEdge=5=6" gives three pieces and
    // is refused, as is "GradualEdge =5", whose key ends in a space.
    const QStringList parts = line.split(QLatin1Char('='), Qt::KeepEmptyParts);
    if (parts.size() != 2 || parts.at(0) != key)
        return false;
    value = parts.at(1);
    return true;
}

} // namespace

QString ContoursFile_Extension()
{
    return QStringLiteral("qc9");
}

QString ContoursFile_DefaultName()
{
    return ProgramFolder() + QStringLiteral("/contourPoints.") + ContoursFile_Extension();
}

bool ContoursFile_Write(const Calculate::ContoursF& contours, const QString& fileName, int gradualEdge,
                        bool contoursAreSelections, QString* reason)
{
    // The number of points is not checked here against the reader's limits.
    QByteArray text;
    text += "GradualEdge=" + QByteArray::number(gradualEdge) + '\n';
    text += QByteArray("ContoursAreSelections=") + (contoursAreSelections ? "1" : "0") + '\n';
    int k = 0;
    for (const Calculate::ContourF& contour : contours) {
        // Counting starts at 1. A contour without points still gets its header and blank line, but
        // the reader drops it, so later contours can come back at a lower position than their
        // number.
        text += "Contour=" + QByteArray::number(++k) + '\n';
        for (const QPointF& p : contour)
            text += (ContoursFileNumber(p.x()) + QLatin1Char(' ') + ContoursFileNumber(p.y())).toLatin1() + '\n';
        text += '\n';
    }
    QString why;
    if (SafeWrite_Bytes(fileName, text, &why))
        return true;
    qWarning("Impossible d'ouvrir le fichier pour écriture : %s", why.toLocal8Bit().constData());
    if (reason)
        *reason = why;
    return false;
}

bool ContoursFile_Read(const QString& fileName, int& gradualEdge, Calculate::ContoursF& contours,
                       bool& contoursAreSelections, int& errorCode, QString* warningLine)
{
    // Set up front for the successful path; each failing return below overwrites it.
    errorCode = CONTOURS_FILE_READ;
    if (warningLine)
        warningLine->clear();
    QByteArray text;
    SmallTextFileStatus status = SmallTextFileStatus::Read;
    // The status is needed only to tell a file over the size limit from one that cannot be opened,
    // since the two have their own codes.
    if (!SmallTextFile_Read(fileName, kContoursFileMaxBytes, text, &status)) {
        if (status == SmallTextFileStatus::TooLarge) {
            qWarning("Fichier trop grand.");
            errorCode = CONTOURS_FILE_TOO_LARGE;
        } else {
            qWarning("Impossible d'ouvrir le fichier pour lecture : %s",
                     QFileInfo::exists(fileName) ? "not a readable regular file" : "No such file or directory");
            errorCode = CONTOURS_FILE_CANNOT_OPEN;
        }
        return false;
    }
    // Cleared only once the file's bytes are in hand, so a file that cannot be opened costs the
    // caller nothing. From here on the outputs are filled as parsing goes: a failure further down
    // can leave gradualEdge and contoursAreSelections already changed, so they count only when the
    // result is true.
    contours.clear();
    QTextStream in(text);
    if (in.atEnd()) {
        qWarning("Fichier vide ou corrompu.");
        errorCode = CONTOURS_FILE_EMPTY;
        return false;
    }
    QString edgeText;
    if (!ContoursFileHeader(in.readLine(), QStringLiteral("GradualEdge"), edgeText)) {
        qWarning("En-tête GradualEdge non trouvée ou incorrecte.");
        errorCode = CONTOURS_FILE_BAD_GRADUAL_EDGE;
        return false;
    }
    // A value that is no int refuses the file; a whole number outside the
    // editor's range is brought into it, so a hand-edited value cannot reach
    // the mask outside it.
    int edge = 0;
    if (!RecordValue_Int(edgeText, edge)) {
        qWarning("En-tête GradualEdge non trouvée ou incorrecte.");
        errorCode = CONTOURS_FILE_BAD_GRADUAL_EDGE;
        return false;
    }
    // For example 40 becomes 25 and -3 becomes 0; both then differ from edge and produce the
    // warning.
    gradualEdge = std::clamp(edge, 0, 25);
    // The file's own text is quoted, cut to 24 characters so that a long run of digits or zeros
    // cannot stretch the log line.
    if (warningLine && edge != gradualEdge)
        *warningLine = QStringLiteral("Warning :  GradualEdge=%1 in file :  %2 is used !")
                           .arg(edgeText.left(24))
                           .arg(gradualEdge);
    QString selectionsText;
    int selections = 0;
    // The order matters: the value is parsed only when the header matched, because selectionsText
    // is not filled otherwise.
    if (!ContoursFileHeader(in.readLine(), QStringLiteral("ContoursAreSelections"), selectionsText)
        || !RecordValue_Int(selectionsText, selections)) {
        qWarning("En-tête contoursAreSelections non trouvée ou incorrecte.");
        errorCode = CONTOURS_FILE_BAD_SELECTIONS;
        return false;
    }
    // Any whole number other than 0 counts as true, so 2 reads like 1.
    contoursAreSelections = selections != 0;

    Calculate::ContourF building;
    qint64 points = 0;
    // Closes the contour being gathered. Doing nothing on an empty one lets the blank line after a
    // contour and the next "Contour=" line both call it without adding an empty contour.
    auto flush = [&] {
        if (!building.isEmpty()) {
            contours.push_back(building);
            building.clear();
        }
    };
    // A value that is not a number is a damaged file, never a point at 0.
    auto damaged = [&] {
        // Drops the contours gathered so far, so that the caller never receives part of a damaged
        // file. It returns false so that a failing line can end the read with it directly.
        qWarning("Fichier vide ou corrompu.");
        contours.clear();
        errorCode = CONTOURS_FILE_EMPTY;
        return false;
    };
    const QString contourKey = QStringLiteral("Contour=");
    while (!in.atEnd()) {
        // Trimming also removes a CR left at the line's end and any blanks around the two
        // coordinates.
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(contourKey)) {
            // The contour's number is not used, but what follows "=" must be one.
            int number = 0;
            // "Contour=" has 8 characters, so the size test skips the number check for an empty
            // line and for a bare "Contour="; "Contour=3" has 9 and its "3" is parsed.
            if (line.size() > contourKey.size() && !RecordValue_Int(line.mid(contourKey.size()), number))
                return damaged();
            flush();
            continue;
        }
        // Pieces are split at single spaces, empty ones kept. A line that does not give exactly
        // two is passed over without closing the contour, while two pieces that are not both
        // numbers refuse the file.
        const QStringList parts = line.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        if (parts.size() != 2)
            continue;
        bool xIsNumber = false, yIsNumber = false;
        const QPointF point(parts.at(0).toDouble(&xIsNumber), parts.at(1).toDouble(&yIsNumber));
        if (!xIsNumber || !yIsNumber)
            return damaged();
        // Tested before the point is added: the 20000th point is still taken, the 20001st refuses
        // the file.
        if (building.size() == kContourFileMaxPoints) {
            qWarning("Contour trop long.");
            contours.clear();
            errorCode = CONTOURS_FILE_TOO_MANY_POINTS;
            return false;
        }
        // Counts over all contours and is not reset by flush. Twenty full contours of 20000 points
        // reach 400000 and pass; one more point refuses the file.
        if (++points > kContoursFileMaxPointsInAll) {
            qWarning("Trop de points dans le fichier.");
            contours.clear();
            errorCode = CONTOURS_FILE_TOO_MANY_POINTS_IN_ALL;
            return false;
        }
        building.push_back(point);
    }
    // The last contour may end with the file instead of a blank line.
    flush();
    if (contours.isEmpty()) {
        qWarning("Pas de Contours trouvés dans le fichier !");
        errorCode = CONTOURS_FILE_NO_CONTOUR;
        return false;
    }
    return true;
}

bool ContoursFile_ToValidContours(const Calculate::ContoursF& contours, std::vector<StructContour>& valid,
                                  const cv::Mat& image, int& nInvalid, int& nOutside)
{
    // Reset before the early return, so with an empty image both counts are 0 although the
    // contours were not looked at.
    nInvalid = 0;
    nOutside = 0;
    valid.clear();
    if (image.empty() || contours.isEmpty())
        return false;
    for (const Calculate::ContourF& points : contours) {
        // Each contour lands in exactly one place, and validity is tested first: one that is both
        // invalid and outside counts as invalid only. After the loop nInvalid, nOutside and the
        // size of valid add up to the number of contours.
        if (!Calculate::Contour_IsValid(points, 1.0))
            ++nInvalid;
        else if (!Calculate::Contour_IsInsideMat(points, image))
            ++nOutside;
        else
            valid.push_back(StructContour{points, false});
    }
    return !valid.empty();
}

QString ContoursFile_ErrorLine(int errorCode, const QString& fileName)
{
    switch (errorCode) {
    case CONTOURS_FILE_CANNOT_OPEN:
        return QStringLiteral("ERROR :  cannot open file  :    %1 ").arg(QFileInfo(fileName).fileName());
    case CONTOURS_FILE_EMPTY:
        return QStringLiteral("ERROR :  File empty or damaged !");
    case CONTOURS_FILE_BAD_GRADUAL_EDGE:
        return QStringLiteral("ERROR :  < gradualEdge > not found in file !");
    case CONTOURS_FILE_BAD_SELECTIONS:
        return QStringLiteral("ERROR :  < contoursAreSelections > not found in file !");
    case CONTOURS_FILE_NO_CONTOUR:
        return QStringLiteral("ERROR :  No Contours found in file !");
    case CONTOURS_FILE_TOO_LARGE:
        // The limit is derived from the constant, 8 * 1024 * 1024 / (1024 * 1024) = 8, so the
        // message follows a change of it.
        return QStringLiteral("ERROR :  file too large ( more than %1 MB ) :    %2 ")
            .arg(kContoursFileMaxBytes / (1024 * 1024))
            .arg(QFileInfo(fileName).fileName());
    case CONTOURS_FILE_TOO_MANY_POINTS:
        return QStringLiteral("ERROR :  a Contour of more than %1 points in file !").arg(kContourFileMaxPoints);
    case CONTOURS_FILE_TOO_MANY_POINTS_IN_ALL:
        return QStringLiteral("ERROR :  more than %1 points in the Contours of file !").arg(kContoursFileMaxPointsInAll);
    default:
        return QString();
    }
}
