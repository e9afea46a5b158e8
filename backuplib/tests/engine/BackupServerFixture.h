/*
 * Gives each test a running local file server with one registered user, an empty data folder and a
 * TUserData filled in for UserConnect. SetUp points QV_SETTINGS_DIR at a temporary folder, starts
 * the server and writes its deployment values there; TearDown stops the server and restores the
 * variable. A derived SetUp must call this one first, because server, user and dataDir are set
 * only here.
 */
#pragma once
// The test service's file server with its backup areas, a settings folder holding its
// deployment values, and a data folder.

#include "backuplib/engine/BackupSession.h"
#include "testserver/harness/TestServer.h"
#include "platform/testsupport/CoreApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace qv::backup::test {

inline QCoreApplication* app() { return testsupport::coreApp("qv_backup_engine_tests"); }

class BackupServerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        savedSettings_ = qgetenv("QV_SETTINGS_DIR");
        qputenv("QV_SETTINGS_DIR", QFile::encodeName(settings_.path()));
        qv::test::TestServer::Options o;
        o.ftp = true;
        server = std::make_unique<qv::test::TestServer>(o);
        ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
        ASSERT_NE(server->ftpPort(), 0) << server->errorText().toStdString();
        ASSERT_TRUE(server->writeDeploymentFile(settings_.path()));
        ASSERT_TRUE(server->addBackupUser(QStringLiteral("user01")));
        dataDir = data_.path() + u'/';
        user.UserName = QStringLiteral("user01");
        // The password is derived from the user name, so a test that changes the name must set it
        // again.
        user.Password = GetPass(user.UserName);
        // Both addresses lead to the same server, so it doesn't matter which one a session tries
        // first.
        user.Address1 = user.Address2 = QStringLiteral("127.0.0.1");
        user.Port = server->ftpPort();
        user.ReadTimeoutSec = 60;
    }
    void TearDown() override
    {
        server.reset();
        // A null array means the variable was not set at all, which differs from set but empty;
        // each is restored as it was.
        if (savedSettings_.isNull())
            qunsetenv("QV_SETTINGS_DIR");
        else
            qputenv("QV_SETTINGS_DIR", savedSettings_);
    }
    QString userArea() const { return server->backupDir() + QStringLiteral("/user/user01/"); }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        // Creates the missing parent folders, so a test can also use it to make a folder.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        // The marker keeps a missing file apart from an empty one in comparisons.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    std::unique_ptr<qv::test::TestServer> server;
    TUserData user;
    QString dataDir;

private:
    QTemporaryDir settings_;
    QTemporaryDir data_;
    QByteArray savedSettings_;
};

} // namespace qv::backup::test
