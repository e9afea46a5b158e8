// The standard file dialogs: Qt's Japanese texts and the folder they open in.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "platform/forms/FileDialogs.h"
#include "platform/tests/ui/CanvasTestApp.h"

using namespace qv;

namespace {

// HOME (and with it the documents folder) in a temporary folder for one test.
struct HomeGuard {
    explicit HomeGuard(const QString& home) : saved(qgetenv("HOME")), savedXdg(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    }
    ~HomeGuard()
    {
        qputenv("HOME", saved);
        if (savedXdg.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedXdg);
    }
    QByteArray saved, savedXdg;
};

} // namespace

TEST(FileDialogs, OpenInTheRememberedFolderElseTheDocuments)
{
    QTemporaryDir home, kept;
    HomeGuard guard(home.path());
    const QString documents = QDir(home.path()).filePath(QStringLiteral("Documents"));
    // Without a documents folder: the home folder.
    EXPECT_EQ(FileDialogFolder(), QDir::homePath());
    ASSERT_TRUE(QDir().mkpath(documents));
    const struct {
        QString remembered;
        QString want;
    } cases[] = {
        {QString(), documents},
        {QStringLiteral("   "), documents},
        {kept.path(), kept.path()},
        {kept.path() + QStringLiteral("/gone"), documents},
        {kept.filePath(QStringLiteral("file.csv")), documents}, // a file, not a folder
    };
    for (const auto& c : cases)
        EXPECT_EQ(QDir(FileDialogFolder(c.remembered)).canonicalPath(), QDir(c.want).canonicalPath())
            << c.remembered.toStdString();
    EXPECT_EQ(FileDialogPath(QString(), QStringLiteral("../x/株価.csv")), documents + QStringLiteral("/株価.csv"));
    EXPECT_EQ(FileDialogPath(kept.path(), QString()), kept.path());
}

TEST(FileDialogs, SpeakJapanese)
{
    canvastest::ensureApp();
    if (!LoadQtJapaneseTexts())
        GTEST_FAIL() << "Qt's Japanese translation (qtbase_ja) is not installed";
    EXPECT_TRUE(LoadQtJapaneseTexts()); // once is enough
    QTemporaryDir dir;
    QFileDialog d(nullptr, QStringLiteral("検索データの保存"), FileDialogFolder(dir.path()),
                  QStringLiteral("CSV files (*.csv)"));
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const auto* name = d.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    const auto* look = d.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_TRUE(name && look);
    EXPECT_FALSE(name->text().contains(QStringLiteral("File name"))) << name->text().toStdString();
    EXPECT_FALSE(look->text().contains(QStringLiteral("Look in"))) << look->text().toStdString();
    EXPECT_EQ(QDir(d.directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
}
