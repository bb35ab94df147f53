#pragma once
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

// What the whole-job benchmarks share.

// The shared benchmark scripts, or the folder named by VMQ_SHARED_BENCH.
inline QString SharedBench()
{
    const QByteArray env = qgetenv("VMQ_SHARED_BENCH");
    return env.isEmpty() ? QStringLiteral(VMQ_SHARED_BENCH_DIR) : QFile::decodeName(env);
}

// The distribution's interpreter, which has the scripts' modules (another
// python3 may come first in PATH).
inline QString Python()
{
    if (QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}
