#pragma once
#include <QString>
#include <functional>

// Writes a file through a temporary name in the same folder and renames it
// over the target only when the writer succeeded; on failure the old file is
// left as it was and no partial file remains.
// The writer receives the temporary path to write to and returns success.
bool SafeWrite_ViaTemporary(const QString& target, const std::function<bool(const QString& tempPath)>& writer);

// For writers that stream into a file over several calls: creates an empty,
// exclusive temporary file next to the target (keeping the target's suffix
// last) and returns its path, empty on failure.
QString SafeWrite_CreateTemporary(const QString& target);
// Renames the temporary over the target when ok is true, otherwise removes
// it; returns whether the target now holds the new file.
bool SafeWrite_FinishTemporary(const QString& temporary, const QString& target, bool ok);
