#pragma once
#include <QString>
#include <functional>

// Writes a file through a temporary name in the same folder and renames it
// over the target only when the writer succeeded; on failure the old file is
// left as it was and no partial file remains.
// The writer receives the temporary path to write to and returns success.
bool SafeWrite_ViaTemporary(const QString& target, const std::function<bool(const QString& tempPath)>& writer);
