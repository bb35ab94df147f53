/*
 * Checks, builds and renumbers file names, and gathers size figures about files and lists of them.
 * The output name builders work on text, taking a path apart and joining its stem, tags and suffix
 * again; other functions look at the disk, and a few change it by renaming files or creating a
 * folder. Renaming rests on one split of a name into a root and its trailing number: the list
 * functions call the single-file ones, which use that split when a file is to keep its number.
 */
#include "io/FileNames.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <limits>

namespace {

bool IsDigit(QChar c)
{
    // Beyond ASCII this accepts more than decimal digits, for example the character for one half,
    // which has no digit value; SplitTrailingNumber allows for that.
    if (c.unicode() < 128)
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    return c.isNumber();
}

QString DotSuffix(const QString& suffix)
{
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

}  // namespace

bool IsRegularFile(const QString& path)
{
    // A folder is refused too; a symbolic link is judged by what it points to.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool FileNameText_IsValid(const QString& text)
{
    // Built once, on the first call, and reused. Each character is escaped because "]", "^" and
    // "\" would otherwise change the meaning of the bracketed set. The dot and both slashes are in
    // it, so the text can be neither a path nor a name with a suffix; spaces, "-" and "_" pass.
    static const QRegularExpression refused = [] {
        const QString chars = QString::fromUtf8(
            "!\"#%&()*,./:;<=>?@[]\\^{}|\u00a3\u00b0\u00b5\u00e0\u00e7\u00eb\u00f9\u00fc");
        QString pattern = QStringLiteral("[");
        for (const QChar c : chars)
            pattern += QRegularExpression::escape(QString(c));
        pattern += QLatin1Char(']');
        return QRegularExpression(pattern);
    }();
    return !text.isEmpty() && !refused.match(text).hasMatch();
}

qint64 ImageSize_InBytes(int width, int height, int bitsPerSample, int channels)
{
    int bytes = 0;
    switch (bitsPerSample) {
    case 8: bytes = 1; break;
    case 16: bytes = 2; break;
    case 32: bytes = 4; break;
    default: return 0;
    }
    // Widened before multiplying: 50000 x 50000 is already 2500000000, more than an int holds.
    return qint64(width) * qint64(height) * qint64(channels) * bytes;
}

void BytesToText(double sizeInBytes, QString& text)
{
    static const char* units[] = {"Bytes", "KBytes", "MBytes", "GBytes"};
    int unit = 0;
    double value = sizeInBytes;
    // The ladder ends at GBytes: larger sizes stay in GBytes.
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    // Cut, not rounded, to two decimals: 1600000 bytes are 1.5258 MBytes and shown as "1.52
    // MBytes".
    value = std::trunc(value * 100.0) / 100.0;
    text = QStringLiteral("%1 %2").arg(QString::number(value, 'g', 6), QLatin1String(units[unit]));
}

void FileSizeText(const QFileInfo& info, QString& text)
{
    if (!info.exists()) {
        // A missing file gives a bare "0" without a unit, unlike an existing empty one, which
        // gives "0 Bytes".
        text = QStringLiteral("0");
        return;
    }
    BytesToText(double(info.size()), text);
}

bool FileList_SizeStats(const QStringList& list, double& smallestKB, double& largestKB, int& positionSmallest,
                        int& positionLargest)
{
    smallestKB = largestKB = 0.0;
    positionSmallest = positionLargest = -1;
    if (list.isEmpty())
        return false;
    double smallest = 1e12;
    double largest = 0.0;
    for (int i = 0; i < list.size(); ++i) {
        const QFileInfo info(list.at(i));
        if (!info.exists()) {
            smallestKB = largestKB = 0.0;
            return false;
        }
        const double size = double(info.size());
        // Strict comparisons, here and for the largest: among files of equal size the first one
        // keeps the position.
        if (size < smallest) {
            smallest = size;
            positionSmallest = i;
        }
        if (size > largest) {
            largest = size;
            positionLargest = i;
        }
    }
    // Without a real difference the two positions are spread to the ends of the list: five files
    // of equal size give 0 and 4. The second test covers a list of empty files, where no size
    // exceeds the starting 0 and positionLargest is still -1.
    if (positionSmallest == positionLargest || positionLargest < 0) {
        positionSmallest = 0;
        positionLargest = list.size() - 1;
    }
    smallestKB = smallest / 1024.0;
    largestKB = largest / 1024.0;
    return true;
}

bool FilesList_HaveSameSuffix(const QStringList& list)
{
    if (list.isEmpty())
        return false;
    // Compared in upper case, so "a.TIF" and "b.tif" match. Files without a suffix match each
    // other.
    const QString first = QFileInfo(list.first()).suffix().toUpper();
    for (const QString& f : list)
        if (QFileInfo(f).suffix().toUpper() != first)
            return false;
    return true;
}

bool FileNames_LessThan(const QString& a, const QString& b)
{
    // Shorter text first puts "img_9.tif" before "img_10.tif", which a plain text comparison would
    // reverse. The whole string counts, so this numeric order holds for files sharing a folder and
    // root. Strings differing only in case rank as equal.
    if (a.size() != b.size())
        return a.size() < b.size();
    return a.toLower() < b.toLower();
}

QString FreeFileName_WithCounter(const QString& path, const QString& suffix)
{
    const QFileInfo info(path);
    QString ending;
    // A blank suffix means the path's own; a given one may come with or without its dot.
    if (suffix.trimmed().isEmpty())
        ending = DotSuffix(info.suffix());
    else
        ending = suffix.startsWith(QLatin1Char('.')) ? suffix : QLatin1Char('.') + suffix;
    // Only the last suffix is cut, so "a.b.tif" leads to "a.b_1.tif".
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('_');
    // The name is looked up, not reserved: a second call before the file is written returns the
    // same name.
    for (qint64 counter = 1;; ++counter) {
        const QString candidate = stem + QString::number(counter) + ending;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString DefaultSaveName_WithSuffix(const QString& path, const QString& suffixWithoutDot)
{
    const QFileInfo info(path);
    // baseName stops at the first dot, so with "png" an existing "M31.stack.tif" gives "M31.png".
    if (info.exists())
        return info.path() + QLatin1Char('/') + info.baseName() + QLatin1Char('.') + suffixWithoutDot;
    return QStringLiteral("new_name.") + suffixWithoutDot;
}

QString SaveName_InFolder(const QString& proposed, const QString& folder)
{
    if (!proposed.isEmpty() && QDir::isAbsolutePath(proposed))
        return proposed;
    // An empty proposal gives the folder itself.
    return QDir::cleanPath(folder + QLatin1Char('/') + proposed);
}

QString OutputFileName_Build(const QString& input, const QString& added, bool nameOnly, bool useNewSuffix,
                             const QString& newSuffix)
{
    const QFileInfo info(input);
    // The input's own suffix is lowered while a new one is taken as it stands: "/d/Sun.TIF" with
    // "_x" becomes "/d/Sun_x.tif". An empty suffix adds no dot.
    const QString suffix = useNewSuffix ? newSuffix : info.suffix().toLower();
    const QString name = info.completeBaseName() + added + DotSuffix(suffix);
    if (nameOnly)
        return name;
    return QDir::cleanPath(info.absolutePath() + QLatin1Char('/') + name);
}

bool BatchOutputFileName_Build(const QString& input, QString& output, const QString& root, const QString& newSuffix)
{
    // An empty newSuffix means that the input's own suffix is kept.
    output = OutputFileName_Build(input, QLatin1Char('_') + root, false, !newSuffix.isEmpty(), newSuffix);
    return true;
}

bool OutputDir_Aligned(const QString& path, bool useAligned, QString& folder)
{
    const QFileInfo info(path);
    if (!info.dir().exists())
        return false;
    if (!useAligned) {
        // Returned as the path spells it, so it may be relative; the aligned folder below is
        // absolute.
        folder = info.path();
        return true;
    }
    const QString aligned = info.absolutePath() + QStringLiteral("/Aligned/");
    // This call creates the folder when needed, so asking for it already changes the disk.
    if (!QDir(aligned).exists() && !QDir().mkpath(aligned))
        return false;
    // The closing slash is dropped so that callers can append "/" and a name.
    folder = aligned.left(aligned.size() - 1);
    return true;
}

void StackOutputFileName_Build(const QString& input, const QString& outputFolder, const QString& userText,
                               int sizeMode, double resizeFactor, int tileCount, unsigned registeredFrames,
                               const QString& outputSuffix, int stackingMethod, QString& name)
{
    const QString size = sizeMode == 1 ? QStringLiteral("_cro") : sizeMode == 2 ? QStringLiteral("_exp") : QString();
    static const char* methods[] = {"_mean", "_med", "_max", "_sigma"};
    const QString method =
        stackingMethod >= 0 && stackingMethod < 4 ? QLatin1String(methods[stackingMethod]) : QString();
    QString resize;
    // Exact comparison works because these four factors have exact binary values; any other factor
    // gets no tag.
    if (resizeFactor == 1.0)
        resize = QStringLiteral("_100R");
    else if (resizeFactor == 1.5)
        resize = QStringLiteral("_150R");
    else if (resizeFactor == 2.0)
        resize = QStringLiteral("_200R");
    else if (resizeFactor == 3.0)
        resize = QStringLiteral("_300R");
    const QString tiles = tileCount != 0 ? QStringLiteral("_%1T").arg(tileCount) : QString();
    const QString registered = QStringLiteral("_%1Reg").arg(registeredFrames);
    const QString user = userText.isEmpty() ? QString() : QLatin1Char('_') + userText;
    // One arg call fills all six places at once, so a "%1" inside the user's text is not replaced.
    // Cropped, mean, 1.5, 12 tiles, 300 frames and "a" give "_cro_mean_150R_12T_300Reg_a".
    const QString tags = QStringLiteral("%1%2%3%4%5%6").arg(size, method, resize, tiles, registered, user);
    // Only the input's file name is used; its folder gives way to outputFolder.
    name = OutputFileName_Build(outputFolder + QLatin1Char('/') + QFileInfo(input).fileName(), tags, false, true,
                                outputSuffix);
}

bool SplitTrailingNumber(const QString& text, QString& root, int& number)
{
    // On false, root and number are left as they were.
    if (text.isEmpty() || !IsDigit(text.back()))
        return false;
    int start = text.size();
    // Walks back over the digits: "img_0042" splits into "img_" and 42, the leading zeros being
    // lost. A text of digits only gives an empty root.
    while (start > 0 && IsDigit(text.at(start - 1)))
        --start;
    qint64 value = 0;
    for (int i = start; i < text.size(); ++i) {
        // The value is held at the int maximum after each digit, so a long run of digits cannot
        // overflow even the 64-bit sum. max turns the -1 of a character without digit value into
        // 0.
        value = value * 10 + std::max(0, text.at(i).digitValue());
        if (value > std::numeric_limits<int>::max())
            value = std::numeric_limits<int>::max();
    }
    root = text.left(start);
    number = int(value);
    return true;
}

bool FileBaseName_Root(const QString& path, QString& root)
{
    int number = 0;
    // The name is cut at its first dot, so "img_12.5.tif" is split as "img_12" and gives "img_".
    return SplitTrailingNumber(QFileInfo(path).baseName(), root, number);
}

bool RenameFile_WithNumber(const QString& path, QString& newPath, const QString& root, int number)
{
    const QFileInfo info(path);
    if (number < 0 || !info.exists())
        return false;
    // The number is written without leading zeros. newPath is set before the rename is tried, so
    // it holds the intended name even when the result is false.
    newPath = info.absolutePath() + QLatin1Char('/') + root + QString::number(number) + DotSuffix(info.suffix());
    // QFile::rename does not overwrite: an existing file of the new name makes it fail.
    return QFile::rename(path, newPath);
}

bool RenameFile_KeepNumber(const QString& path, QString& newPath, const QString& root, int number)
{
    // A negative number asks for the file's own: "sun_0042.tif" with root "moon_" becomes
    // "moon_42.tif". A name that does not end in a number is then refused.
    if (number < 0) {
        QString ownRoot;
        if (!SplitTrailingNumber(QFileInfo(path).baseName(), ownRoot, number))
            return false;
    }
    return RenameFile_WithNumber(path, newPath, root, number);
}

namespace {

// Renames the files of a list of 2 or more one by one; rename(i) renames file i.
int RenameList(const QStringList& files, QStringList& newPaths,
               const std::function<bool(const QString& path, QString& newPath, int index)>& rename)
{
    const QStringList list = files;  // the caller may pass one list for both
    newPaths.clear();
    if (list.size() < 2)
        return 0;
    int renamed = 0;
    for (int i = 0; i < list.size(); ++i) {
        QString newPath;
        // A failure neither stops the loop nor undoes earlier renames. newPaths holds the
        // successes only, so its positions need not match those of the list.
        if (rename(list.at(i), newPath, i)) {
            newPaths << newPath;
            ++renamed;
        }
    }
    return renamed;
}

}  // namespace

int RenameList_KeepTrailingNumber(const QStringList& files, QStringList& newPaths, const QString& root, bool renumber)
{
    return RenameList(files, newPaths, [&](const QString& path, QString& newPath, int i) {
        // With renumber the number is the place in the list, from 1, and a file that fails still
        // uses up its place; -1 makes RenameFile_KeepNumber take the file's own.
        return RenameFile_KeepNumber(path, newPath, root, renumber ? i + 1 : -1);
    });
}

int RenameList_WithIndex(const QStringList& files, QStringList& newPaths, const QString& root)
{
    return RenameList(files, newPaths, [&](const QString& path, QString& newPath, int i) {
        return RenameFile_WithNumber(path, newPath, root, i + 1);
    });
}

bool FileList_FirstRoot(const QStringList& list, QString& root)
{
    return !list.isEmpty() && FileBaseName_Root(list.first(), root);
}

bool Name_HasRoot(const QString& text, const QString& root)
{
    QString found;
    int number = 0;
    // The root must match whole and in case: "img_12" has the root "img_", but neither "img" nor
    // "IMG_".
    return SplitTrailingNumber(text, found, number) && found == root;
}

QString OutputFileName_BuildWithPrefix(const QString& input, const QString& added, bool nameOnly, bool useNewSuffix,
                                       const QString& newSuffix)
{
    const QFileInfo info(input);
    // The input's own suffix keeps its case here, unlike in OutputFileName_Build.
    const QString name = added + info.completeBaseName() + DotSuffix(useNewSuffix ? newSuffix : info.suffix());
    if (nameOnly)
        return name;
    return QDir::cleanPath(info.absolutePath() + QLatin1Char('/') + name);
}

QString OutputFileName_ReplaceNumber(const QString& path, int number, const QString& text, bool useNewSuffix,
                                     const QString& newSuffix)
{
    const QString suffix = QFileInfo(path).suffix();
    QString stem = path;
    if (!suffix.isEmpty())
        stem.chop(suffix.size() + 1);
    // Removes as many characters as the number has when written plainly, without looking at them.
    // The stem must therefore end in that number: "img_12.tif" with 12 and "_x" gives
    // "img__x.tif", but "img_0042.tif" with 42 keeps its zeros and gives "img_00_x.tif".
    stem.chop(QString::number(number).size());
    return stem + text + QLatin1Char('.') + (useNewSuffix ? newSuffix : suffix);
}
