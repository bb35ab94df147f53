#pragma once
#include <QFileInfo>
#include <QString>
#include <QStringList>

// Names, sizes and texts of files. Paths use "/". The base name is the file
// name before its first dot, the complete base name before its last dot.

// True when the path names a regular file, links followed. A reader opens
// nothing else: opening a pipe waits for a writer for ever, a device may never
// end, and a folder or a missing path is no file.
bool IsRegularFile(const QString& path);

// False for an empty text or one holding a character refused in file names
// (! " # % & ( ) * , . / : ; < = > ? @ [ ] \ ^ { } | and the pound, degree,
// micro signs and the lower-case accented letters a grave, c cedilla, e
// diaeresis, u grave, u diaeresis).
bool FileNameText_IsValid(const QString& text);

// width x height x channels x bytes per sample (bits 8, 16 or 32); 0 for other bits.
qint64 ImageSize_InBytes(int width, int height, int bitsPerSample, int channels);

// "1.5 KBytes", "512 Bytes": divided by 1024 up to GBytes, cut to two decimals.
void BytesToText(double sizeInBytes, QString& text);

// "0" for a missing file, else BytesToText of its size.
void FileSizeText(const QFileInfo& info, QString& text);

// Smallest and largest file of a list in kilobytes with their positions; when
// all sizes are equal the positions are 0 and the last. False for an empty
// list or a missing file.
bool FileList_SizeStats(const QStringList& list, double& smallestKB, double& largestKB, int& positionSmallest,
                        int& positionLargest);

// True when every suffix equals the first one, ignoring case; false for an empty list.
bool FilesList_HaveSameSuffix(const QStringList& list);

// The order of file lists: the shorter name first, then by lower-case text.
bool FileNames_LessThan(const QString& a, const QString& b);

// folder/completeBaseName_N + suffix for the first counter N from 1 with no
// such file. An empty suffix uses the path's own.
QString FreeFileName_WithCounter(const QString& path, const QString& suffix);

// folder/baseName.suffix when the file exists, else "new_name." + suffix.
QString DefaultSaveName_WithSuffix(const QString& path, const QString& suffixWithoutDot);

// A proposed save name without a folder of its own (a bare or relative name,
// or none) in folder, cleaned; an absolute one as it is. A save dialog would
// resolve it against the working folder the program was started from.
QString SaveName_InFolder(const QString& proposed, const QString& folder);

// completeBaseName + added (+ "." + suffix when not empty); the suffix is the
// new one when asked for, else the input's in lower case. Unless nameOnly, in
// the input's absolute folder, cleaned.
QString OutputFileName_Build(const QString& input, const QString& added, bool nameOnly, bool useNewSuffix,
                             const QString& newSuffix);

// As OutputFileName_Build with "_" + root added ("/data/Moon.TIF", "sharp" ->
// "/data/Moon_sharp.tif"); the new suffix when not empty. Always true.
bool BatchOutputFileName_Build(const QString& input, QString& output, const QString& root, const QString& newSuffix);

// The folder of the path, or with useAligned its "Aligned" subfolder (created
// when missing; no final "/"). False when the folder does not exist or the
// subfolder cannot be made.
bool OutputDir_Aligned(const QString& path, bool useAligned, QString& folder);

// The name of a stacked result in outputFolder: the input's complete base name
// with the tags _cro/_exp, _mean/_med/_max/_sigma, _100R/_150R/_200R/_300R,
// _<tiles>T, _<registered>Reg and _<userText>, then "." + suffix (none when empty).
void StackOutputFileName_Build(const QString& input, const QString& outputFolder, const QString& userText,
                               int sizeMode, double resizeFactor, int tileCount, unsigned registeredFrames,
                               const QString& outputSuffix, int stackingMethod, QString& name);

// "img_0012" -> root "img_", number 12. False for an empty text or one that
// does not end with a digit.
bool SplitTrailingNumber(const QString& text, QString& root, int& number);

// The root of the path's base name (SplitTrailingNumber).
bool FileBaseName_Root(const QString& path, QString& root);

// Renames the file to absoluteFolder/root<number>.suffix. False for a negative
// number, a missing file or a failed rename (an existing target is not replaced).
bool RenameFile_WithNumber(const QString& path, QString& newPath, const QString& root, int number);

// As RenameFile_WithNumber; a negative number keeps the file's own trailing number.
bool RenameFile_KeepNumber(const QString& path, QString& newPath, const QString& root, int number);

// Renames the files of a list of 2 or more to root + their own number (or
// 1, 2, 3 ... with renumber); returns how many were renamed.
int RenameList_KeepTrailingNumber(const QStringList& list, QStringList& newPaths, const QString& root, bool renumber);

// Renames the files of a list of 2 or more to root + 1, 2, 3 ...; returns how many were renamed.
int RenameList_WithIndex(const QStringList& list, QStringList& newPaths, const QString& root);

// The root of the first file of a list; false for an empty list or no trailing number.
bool FileList_FirstRoot(const QStringList& list, QString& root);

// True when the text is root followed by a number.
bool Name_HasRoot(const QString& text, const QString& root);

// As OutputFileName_Build with the added text before the complete base name;
// the input's suffix keeps its case.
QString OutputFileName_BuildWithPrefix(const QString& input, const QString& added, bool nameOnly, bool useNewSuffix,
                                       const QString& newSuffix);

// The path without its suffix and without as many last characters as the
// number has digits, then text, "." and the new or the old suffix.
QString OutputFileName_ReplaceNumber(const QString& path, int number, const QString& text, bool useNewSuffix,
                                     const QString& newSuffix);
