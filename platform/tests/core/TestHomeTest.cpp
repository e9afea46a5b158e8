// Every test program runs in a home folder of its own: no case, and no program a case starts,
// reaches the settings store or other files under the user's real home. The cases of one suite
// run in one process, each in an empty home of its own that is gone after it.
#include "TestApp.h"

#include "platform/settings/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

using namespace qv;

namespace {

// The home folder the system knows the user by, whatever HOME says.
QString usersHome()
{
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? QDir::cleanPath(QFile::decodeName(pw->pw_dir)) : QString();
}

bool inside(const QString& path, const QString& folder)
{
    const QString p = QDir::cleanPath(path), f = QDir::cleanPath(folder);
    return !f.isEmpty() && p.startsWith(f + QLatin1Char('/'));
}

} // namespace

TEST(TestHome, EveryTestProgramRunsInAPrivateHomeOfItsOwn)
{
    const QString home = QDir::cleanPath(qEnvironmentVariable("HOME"));
    ASSERT_FALSE(home.isEmpty());
    EXPECT_NE(home, usersHome());
    EXPECT_FALSE(inside(home, usersHome()));
    EXPECT_TRUE(inside(home, QDir::tempPath())) << home.toStdString();
    const QFileInfo info(home);
    ASSERT_TRUE(info.isDir());
    EXPECT_EQ(info.ownerId(), getuid());
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions())
        << "other users could open it";
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "QV_SETTINGS_DIR"})
        EXPECT_TRUE(inside(qEnvironmentVariable(name), home)) << name << "=" << qgetenv(name).constData();
    EXPECT_TRUE(inside(UserSettingsFolder(), home)) << UserSettingsFolder().toStdString();
    EXPECT_TRUE(inside(Registry::currentUser().filePath(), home));
}

// A program of the suite started the usual way (the test's environment passed on) reads and writes
// the store of the test, not the user's.
TEST(TestHome, AProgramATestStartsUsesTheTestsStore)
{
    test::app();
    const QString key = QStringLiteral("SOFTWARE\\DWL\\QVTESTHOME");
    const QString marker =
        QStringLiteral("run-%1-%2").arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::global()->generate());
    Registry& store = Registry::currentUser();
    ASSERT_TRUE(inside(store.filePath(), qEnvironmentVariable("HOME")));
    ASSERT_TRUE(store.writeString(key, QStringLiteral("Marker"), marker)) << store.lastError().toStdString();

    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/qvregdump");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    QProcess dump;
    dump.start(program, {key});
    ASSERT_TRUE(dump.waitForFinished(60000)) << dump.errorString().toStdString();
    EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().constData();
    EXPECT_TRUE(dump.readAllStandardOutput().contains(marker.toUtf8()));

    // Nor did it land in the user's own store.
    QFile real(usersHome() + QStringLiteral("/.config/quorvel/registry.reg"));
    if (real.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(real.readAll().contains(marker.toUtf8()));
    }
    EXPECT_TRUE(store.deleteKey(key));
}

namespace {

QString g_earlierHome; // the first case's home, when both run in one process

QString homeFolder() { return qEnvironmentVariable("HOME"); }

void expectAnEmptyHomeOfItsOwn()
{
    const QString home = homeFolder();
    ASSERT_FALSE(home.isEmpty());
    ASSERT_TRUE(QDir(home).exists());
    EXPECT_TRUE(QDir(home).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "QV_SETTINGS_DIR"})
        EXPECT_TRUE(qEnvironmentVariable(variable).startsWith(home + u'/')) << variable;
}

} // namespace

TEST(TestHome, AFirstCaseStartsInAnEmptyHomeAndLeavesAFileThere)
{
    expectAnEmptyHomeOfItsOwn();
    QFile f(homeFolder() + QStringLiteral("/left-by-the-first-case"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    g_earlierHome = homeFolder();
}

TEST(TestHome, TheNextCaseGetsAnotherEmptyHomeAndTheEarlierOneIsGone)
{
    expectAnEmptyHomeOfItsOwn();
    if (g_earlierHome.isEmpty())
        return; // run alone
    EXPECT_NE(homeFolder(), g_earlierHome);
    EXPECT_FALSE(QDir(g_earlierHome).exists());
}
