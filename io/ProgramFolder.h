#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>

// The folder the program writes beside itself: start picture,
// "VelmorImages", parameter files, the post-it. VELMORQUASIN_PROGRAM_DIR
// overrides it (tests, portable installs); otherwise it is the executable's
// folder when that is writable (a build, a copied folder), else the per-user
// data folder (an install under a system prefix), made on first use.
QString ProgramFolder();

// The choice ProgramFolder makes without the override: executableFolder when
// it is a folder this process may write, else dataFolder, made when missing.
QString ProgramFolder_Choose(const QString& executableFolder, const QString& dataFolder);

// Total physical memory in bytes; 0 when the system does not say.
std::uint64_t TotalPhysicalMemoryBytes();

// Creates a new, empty file in the system's temporary folder named
// prefix + 10 random letters or digits + suffix (suffix with its dot).
// The file is created exclusively, never over an existing one, and is
// remembered as this process's own. Returns the full path, empty on failure.
QString TemporaryFile_Create(const QString& prefix, const QString& suffix);

// The same in a given folder (the undo history's folder may be set apart).
QString TemporaryFile_CreateIn(const QString& folder, const QString& prefix, const QString& suffix);

// count letters or digits drawn at random (the temporary-name alphabet).
QString RandomString_AlphaNum(int count);

// Creates a new, empty file folder/prefix + randomCount random letters or
// digits + suffix with the given permission bits, exclusively (never over an
// existing file). Returns the full path, empty on failure, errno then
// telling why. Not remembered.
QString UniqueFile_CreateIn(const QString& folder, const QString& prefix, int randomCount, const QString& suffix,
                            int permissions);

// Forgets a temporary file of this process (after it was deleted or renamed).
void TemporaryFile_Forget(const QString& path);

// Deletes this process's temporary files whose names begin with one of the
// prefixes (case-insensitive). Files of other processes stay in place.
// Returns the number deleted.
int TemporaryFiles_RemoveOwn(const QStringList& prefixes);

// This process's temporary files still present, for tests and clean-up.
QStringList TemporaryFiles_Own();
