#pragma once
#include <QByteArray>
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

// Writes bytes as the whole new content of target through a temporary name:
// every byte written, synced to the disk and the temporary closed without an
// error before the rename, so a full disk or a quota never leaves a cut or
// empty file in place of the old one. On false the target is as it was, no
// file is left and reason (when given) says why in the system's words.
bool SafeWrite_Bytes(const QString& target, const QByteArray& bytes, QString* reason = nullptr);

// Writes size bytes at data into path (made or emptied), every call checked and the data
// synced: the writing of SafeWrite_Bytes, for a writer that is handed a
// temporary (an encoder that builds its file in memory). On false, reason
// (when given) holds the system's word.
bool SafeWrite_WholeInto(const QString& path, const char* data, qint64 size, QString* reason = nullptr);

// The reasons the safe writing gives, for writers that stream into their
// temporary themselves: a temporary that cannot be made beside target, a
// write that failed (the system's word for error, an errno value).
QString SafeWrite_CreateFailure(const QString& target, int error);
QString SafeWrite_RenameFailure(const QString& target, int error);
QString SafeWrite_SystemWord(int error);

// For writers that stream into a file over several calls: creates an empty,
// exclusive temporary file next to the target (keeping the target's suffix
// last) and returns its path, empty on failure (errno telling why).
QString SafeWrite_CreateTemporary(const QString& target);
// Renames the temporary over the target when ok is true, otherwise removes
// it; returns whether the target now holds the new file (when the rename
// failed, errno tells why).
bool SafeWrite_FinishTemporary(const QString& temporary, const QString& target, bool ok);
