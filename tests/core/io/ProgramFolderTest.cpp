// Where the program writes beside itself: its own folder when it may write
// there (a build, a copied folder), else the per-user data folder (an install
// under a system prefix); the environment's folder before both.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "io/ProgramFolder.h"
#include "support/ScopedEnv.h"
#include "support/TestImages.h"

namespace {

// A folder this process may not write while the object lives: no write
// permission, and immutable where that is needed and allowed (root writes
// through permissions). Ok() is false when neither holds.
class UnwritableFolder
{
public:
    explicit UnwritableFolder(const QString& path) : path(path)
    {
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                        QFileDevice::ExeOther);
        if (QFileInfo(path).isWritable())
            immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
    }
    ~UnwritableFolder()
    {
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    bool Ok() const { return !QFileInfo(path).isWritable(); }

private:
    QString path;
    bool immutable = false;
};

}  // namespace

TEST(ProgramFolderChoice, AWritableExecutableFolderIsKept)
{
    TestFolder folder;
    const QString bin = folder.file(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    EXPECT_EQ(ProgramFolder_Choose(bin, folder.file(QStringLiteral("data/velmorquasin"))), bin);
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("data"))));
}

TEST(ProgramFolderChoice, AnExecutableFolderThatCannotBeWrittenGivesTheDataFolderMade)
{
    TestFolder folder;
    const QString bin = folder.file(QStringLiteral("bin"));
    UnwritableFolder locked(bin);
    if (!locked.Ok())
        GTEST_SKIP() << "cannot make a folder unwritable here";
    const QString data = folder.file(QStringLiteral("data/velmorquasin"));
    EXPECT_EQ(ProgramFolder_Choose(bin, data), data);
    EXPECT_TRUE(QFileInfo(data).isDir());
    EXPECT_TRUE(QFileInfo(data).isWritable());
}

TEST(ProgramFolderChoice, TheEnvironmentsFolderComesFirst)
{
    TestFolder folder;
    ScopedEnv over("VELMORQUASIN_PROGRAM_DIR", QFile::encodeName(folder.path() + QStringLiteral("/mine/")));
    EXPECT_EQ(ProgramFolder(), folder.path() + QStringLiteral("/mine"));
}
