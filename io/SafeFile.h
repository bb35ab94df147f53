#pragma once
#include <QString>
#include <functional>

// Writes a file through a temporary name in the same folder and renames it
// over the target only when the writer succeeded; on failure the old file is
// left as it was and no partial file remains.
// The writer receives the temporary path to write to and returns success.
// On false, reason (when given) says why: the system's word for a temporary
// that cannot be made or renamed, the text of what the writer threw, or
// what the writer put there itself (it may fill reason; left empty when the
// writer failed without a word).
bool SafeWrite_ViaTemporary(const QString& target, const std::function<bool(const QString& tempPath)>& writer,
                            QString* reason = nullptr);

// For writers that stream into a file over several calls: creates an empty,
// exclusive temporary file next to the target (keeping the target's suffix
// last) and returns its path, empty on failure (errno telling why).
QString SafeWrite_CreateTemporary(const QString& target);
// Renames the temporary over the target when ok is true, otherwise removes
// it; returns whether the target now holds the new file (when the rename
// failed, errno tells why).
bool SafeWrite_FinishTemporary(const QString& temporary, const QString& target, bool ok);
