// Deployment values come only from the owner's own file.

#include "core/settings/Deployment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;

namespace {

// Points the settings directory at a temporary one for the life of a test, writes a configuration
// file there with chosen permissions, and reads it through ReadDeploymentValue. The old
// environment value is saved by a member initialiser, which runs before the constructor body
// replaces it, and the destructor puts it back. A refused file and a missing name both read as
// empty text.
struct SettingsDir {
    QTemporaryDir dir;
    QByteArray saved = qgetenv("QV_SETTINGS_DIR");
    SettingsDir() { qputenv("QV_SETTINGS_DIR", QFile::encodeName(dir.path())); }
    ~SettingsDir()
    {
        if (saved.isEmpty())
            qunsetenv("QV_SETTINGS_DIR");
        else
            qputenv("QV_SETTINGS_DIR", saved);
    }
    QString write(const QByteArray& text, QFileDevice::Permissions perms, const QString& name = {})
    {
        // Without a name the text goes to the path the reader uses; with one it goes beside it, as
        // the target for a link.
        const QString path = name.isEmpty() ? DeploymentFilePath() : dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        // Permissions are set explicitly after writing, so the process's umask does not decide the
        // outcome.
        QFile::setPermissions(path, perms);
        return path;
    }
};

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

TEST(Deployment, ReadsNamedValuesOfTheOwnersFile)
{
    SettingsDir s;
    EXPECT_EQ(ReadDeploymentValue(QString::fromLatin1(kScreeningFtpPassword)), QString()); // no file
    // The spaces around the name and value must be trimmed and the comment line skipped.
    s.write("# values of this site\nOther=1\nScreeningFtpPassword = abc123def \n", kOwnerOnly);
    EXPECT_EQ(DeploymentFilePath(), QDir(s.dir.path()).filePath(QStringLiteral("deployment.conf")));
    EXPECT_EQ(ReadDeploymentValue(QString::fromLatin1(kScreeningFtpPassword)), QStringLiteral("abc123def"));
    EXPECT_EQ(ReadDeploymentValue(QStringLiteral("Other")), QStringLiteral("1"));
    EXPECT_EQ(ReadDeploymentValue(QStringLiteral("Missing")), QString());
}

TEST(Deployment, AFileOthersCanReadOrALinkIsNotTrusted)
{
    SettingsDir s;
    s.write("ScreeningFtpPassword=abc123def\n", kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    EXPECT_EQ(ReadDeploymentValue(QString::fromLatin1(kScreeningFtpPassword)), QString());
    // symlink fails if the path already exists. The new target has accepted content and
    // permissions, so the link alone causes the refusal.
    QFile::remove(DeploymentFilePath());
    const QString real = s.write("ScreeningFtpPassword=abc123def\n", kOwnerOnly, QStringLiteral("elsewhere.conf"));
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(DeploymentFilePath()).constData()), 0);
    EXPECT_EQ(ReadDeploymentValue(QString::fromLatin1(kScreeningFtpPassword)), QString());
}
