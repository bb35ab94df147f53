/*
 * Finds the folder for the program's own files, reports the memory size, and creates files under
 * random unique names. Temporary files are made by UniqueFile_CreateIn and then entered in a
 * process-wide set guarded by one mutex. Forgetting, removal and listing work on that set alone,
 * so files of other processes are not reached. A temporary file renamed or deleted elsewhere is
 * taken out with TemporaryFile_Forget.
 */
#include "io/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/sysinfo.h>
#include <unistd.h>

QString ProgramFolder_Choose(const QString& executableFolder, const QString& dataFolder)
{
    const QFileInfo executable(executableFolder);
    if (executable.isDir() && executable.isWritable())
        return executableFolder;
    QDir().mkpath(dataFolder);
    return dataFolder;
}

QString ProgramFolder()
{
    const QString over = QFile::decodeName(qgetenv("VELMORQUASIN_PROGRAM_DIR"));
    if (!over.isEmpty())
        return QDir::cleanPath(over);
    // Without an application object the executable's folder is not known yet; returning here
    // leaves the static below unset, so a later call can still make the real choice.
    if (!QCoreApplication::instance())
        return QDir::currentPath();
    // Chosen once: the answer must not move while the program runs.
    static const QString chosen =
        ProgramFolder_Choose(QCoreApplication::applicationDirPath(),
                             QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    return chosen;
}

std::uint64_t TotalPhysicalMemoryBytes()
{
    struct sysinfo info;
    if (sysinfo(&info) != 0)
        return 0;
    // totalram counts units of mem_unit bytes, and both are widened before the product: 4194304
    // units of 4096 give 17179869184 bytes.
    return std::uint64_t(info.totalram) * std::uint64_t(info.mem_unit);
}

namespace {
QMutex& OwnMutex()
{
    static QMutex m;
    return m;
}
QSet<QString>& OwnFiles()
{
    static QSet<QString> files;
    return files;
}
}  // namespace

QString RandomString_AlphaNum(int count)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    text.reserve(count);
    // sizeof counts the closing null, so less one it is 62, and bounded() gives 0 to 61.
    for (int i = 0; i < count; ++i)
        text += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof(alphabet) - 1))]);
    return text;
}

QString TemporaryFile_Create(const QString& prefix, const QString& suffix)
{
    return TemporaryFile_CreateIn(QDir::tempPath(), prefix, suffix);
}

QString UniqueFile_CreateIn(const QString& folder, const QString& prefix, int randomCount, const QString& suffix,
                            int permissions)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(folder).filePath(prefix + RandomString_AlphaNum(randomCount) + suffix);
        // O_EXCL makes the test for an existing name and the creation one step, so two processes
        // cannot both create the same file.
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC,
                              mode_t(permissions));
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        const int error = errno;
        if (error != EEXIST) {
            // As open() left it, past the destruction of the name.
            errno = error;
            return QString();
        }
    }
    errno = EEXIST;
    return QString();
}

QString TemporaryFile_CreateIn(const QString& folder, const QString& prefix, const QString& suffix)
{
    const QString path = UniqueFile_CreateIn(folder, prefix, 10, suffix, 0600);
    if (path.isEmpty())
        return path;
    QMutexLocker lock(&OwnMutex());
    OwnFiles().insert(path);
    return path;
}

void TemporaryFile_Forget(const QString& path)
{
    QMutexLocker lock(&OwnMutex());
    OwnFiles().remove(path);
}

int TemporaryFiles_RemoveOwn(const QStringList& prefixes)
{
    QMutexLocker lock(&OwnMutex());
    int removed = 0;
    for (auto it = OwnFiles().begin(); it != OwnFiles().end();) {
        const QString name = QFileInfo(*it).fileName();
        bool match = false;
        for (const QString& p : prefixes)
            match = match || name.startsWith(p, Qt::CaseInsensitive);
        if (!match) {
            ++it;
            continue;
        }
        // A file already gone counts as removed too; one that cannot be deleted stays in the set
        // for a later call. The entry is erased here directly, as TemporaryFile_Forget would wait
        // for the mutex already held.
        if (QFile::remove(*it) || !QFile::exists(*it)) {
            ++removed;
            it = OwnFiles().erase(it);
        } else {
            ++it;
        }
    }
    return removed;
}

QStringList TemporaryFiles_Own()
{
    QMutexLocker lock(&OwnMutex());
    QStringList list;
    for (const QString& f : OwnFiles())
        if (QFile::exists(f))
            list << f;
    list.sort();
    return list;
}
