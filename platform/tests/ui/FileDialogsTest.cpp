// The standard file dialogs: Qt's Japanese texts and the folder they open in.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "platform/forms/FileDialogs.h"
#include "platform/testsupport/Modal.h"
#include "platform/testsupport/Mouse.h"
#include "platform/tests/ui/CanvasTestApp.h"

using namespace qv;

namespace {

// HOME (and with it the documents folder) in a temporary folder for one test.
struct HomeGuard {
    // The member initialisers read both variables before the body overwrites them, so the
    // destructor can put back what the process had before.
    explicit HomeGuard(const QString& home) : saved(qgetenv("HOME")), savedXdg(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", QFile::encodeName(home));
        // Qt looks up the documents folder in user-dirs.dirs under XDG_CONFIG_HOME. Pointing it
        // into the temporary home keeps the user's own settings from sending the lookup elsewhere.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    }
    ~HomeGuard()
    {
        qputenv("HOME", saved);
        // qgetenv gives an empty array both for an unset and for an empty variable, so either one
        // comes back as unset.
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
    // The folders are declared before the guard and so destroyed after it: HOME is restored before
    // the temporary home is deleted, also when an ASSERT leaves the test early.
    QTemporaryDir home, kept;
    HomeGuard guard(home.path());
    const QString documents = QDir(home.path()).filePath(QStringLiteral("Documents"));
    // Without a documents folder: the home folder.
    EXPECT_EQ(FileDialogFolder(), QDir::homePath());
    // Made only now, because the expectation above needs a home without a documents folder.
    ASSERT_TRUE(QDir().mkpath(documents));
    // An empty or blank remembered folder and a path that is no existing folder give the documents
    // folder; only an existing folder is used as it is.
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
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, which would make equal folders differ as text.
    for (const auto& c : cases)
        EXPECT_EQ(QDir(FileDialogFolder(c.remembered)).canonicalPath(), QDir(c.want).canonicalPath())
            << c.remembered.toStdString();
    // Only the last part of a suggested name is kept: "../x/株価.csv" ends up directly in the
    // documents folder and cannot climb out of it. With no name the result is the folder alone.
    EXPECT_EQ(FileDialogPath(QString(), QStringLiteral("../x/株価.csv")), documents + QStringLiteral("/株価.csv"));
    EXPECT_EQ(FileDialogPath(kept.path(), QString()), kept.path());
}

TEST(FileDialogs, SpeakJapanese)
{
    canvastest::ensureApp();
    // A missing translation fails the test instead of skipping it, as the label checks below would
    // mean nothing without it.
    if (!LoadQtJapaneseTexts())
        GTEST_FAIL() << "Qt's Japanese translation (qtbase_ja) is not installed";
    EXPECT_TRUE(LoadQtJapaneseTexts()); // once is enough
    QTemporaryDir dir;
    // Built after the texts are loaded, so that its labels are created in Japanese.
    QFileDialog d(nullptr, QStringLiteral("検索データの保存"), FileDialogFolder(dir.path()),
                  QStringLiteral("CSV files (*.csv)"));
    // Set before the dialog is shown: a native dialog has no Qt child labels to look up.
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // These are the object names inside Qt's own dialog. findChild gives null for an unknown name,
    // hence the ASSERT before the labels are used.
    const auto* name = d.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    const auto* look = d.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_TRUE(name && look);
    // Only the absence of the English text is checked, so the exact wording of Qt's translation
    // does not matter.
    EXPECT_FALSE(name->text().contains(QStringLiteral("File name"))) << name->text().toStdString();
    EXPECT_FALSE(look->text().contains(QStringLiteral("Look in"))) << look->text().toStdString();
    EXPECT_EQ(QDir(d.directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
}

TEST(FileDialogs, FileTypesInJapanese)
{
    // The filters are label and pattern pairs split by bars. Without a pattern part the one in the
    // label's brackets serves; where both exist the pattern part wins, so "WAV files (*.WAV)|*.WAV
    // *.wav" lists both spellings. "*.*" becomes "*", a closing bar adds no entry, and an empty
    // filter means all files.
    const struct {
        const char16_t* filter;
        QStringList want;
    } cases[] = {
        {u"CSV files (*.csv)|*.csv", {QStringLiteral("CSVファイル (*.csv)")}},
        {u"CSV files (*.csv)", {QStringLiteral("CSVファイル (*.csv)")}},
        {u"CSV (*.csv)", {QStringLiteral("CSVファイル (*.csv)")}},
        {u"All files (*.*)|*.*|", {QStringLiteral("すべてのファイル (*)")}},
        {u"all files (*.*)", {QStringLiteral("すべてのファイル (*)")}},
        {u"", {QStringLiteral("すべてのファイル (*)")}},
        {u"Text files (*.txt)|*.txt", {QStringLiteral("テキストファイル (*.txt)")}},
        {u"WAV files (*.WAV)|*.WAV *.wav", {QStringLiteral("WAVファイル (*.WAV *.wav)")}},
        {u"GIF files (*.gif)|*.gif|BMP files (*.bmp)|*.bmp",
         {QStringLiteral("GIFファイル (*.gif)"), QStringLiteral("BMPファイル (*.bmp)")}},
        // A text already in Japanese stays as it is.
        {u"ﾃｷｽﾄﾌｧｲﾙ (*.txt)|*.txt", {QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ (*.txt)")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileDialogFilters(QString::fromUtf16(c.filter)), c.want)
            << QString::fromUtf16(c.filter).toStdString();
}

// Opened from a button of a window standing in the middle, in a corner or half off the screen:
// the dialog stands over that window and inside the screen, with its types in Japanese.
TEST(FileDialogs, StandOverTheirWindowInsideItsScreen)
{
    canvastest::ensureApp();
    QTemporaryDir dir;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The window is 300 by 200, so the middle offset takes off half of each. At the bottom right
    // only 200 by 120 pixels of it are on the screen: a dialog centred there would run over the
    // edge and has to be shifted back.
    const struct {
        const char* name;
        QPoint at; // the window's top left, from the screen's top left
        bool save;
        bool centred; // room on every side: centred on the window
    } cases[] = {
        {"middle", QPoint(screen.width() / 2 - 150, screen.height() / 2 - 100), false, true},
        {"top left", QPoint(0, 0), true, false},
        {"bottom right", QPoint(screen.width() - 200, screen.height() - 120), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setWindowTitle(QStringLiteral("親"));
        auto* button = new QPushButton(QStringLiteral("選択"), &window);
        window.resize(300, 200);
        window.move(screen.topLeft() + c.at);
        // A mark that neither outcome produces: cancelling gives an empty string, so empty could
        // not tell "cancelled" from "not answered yet".
        QString chosen = QStringLiteral("-");
        QObject::connect(button, &QPushButton::clicked, &window, [&] {
            FileDialogRequest r{.Title = QStringLiteral("インポートファイル選択"),
                                .Filter = QStringLiteral("CSV files (*.csv)|*.csv|All files (*.*)|*.*"),
                                .Path = dir.path(),
                                .DefaultSuffix = QStringLiteral("csv")};
            chosen = c.save ? ChooseFileToSave(&window, r) : ChooseFileToOpen(&window, r);
        });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Filled while the dialog is open and checked after it has closed, when the dialog pointer
        // may no longer be used.
        QRect shown, inner;
        QStringList types;
        QString title;
        // Set up before the click, because the chooser returns only once the dialog has been
        // answered.
        testsupport::onModal<QFileDialog>([&](QFileDialog* d) {
            // The frame, title bar included, has to fit the screen; the inner area is what is
            // compared for centring.
            shown = d->frameGeometry();
            inner = d->geometry();
            types = d->nameFilters();
            title = d->windowTitle();
            if (c.save) {
                // Typed without an ending: the expected "out.csv" shows that DefaultSuffix is
                // added.
                QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), QStringLiteral("out"));
                QTest::keyClick(d->focusWidget(), Qt::Key_Return);
            } else {
                QTest::keyClick(d->focusWidget(), Qt::Key_Escape);
            }
        });
        testsupport::Click(button);
        ASSERT_TRUE(testsupport::pumpUntil([&] { return chosen != QStringLiteral("-"); }, 20000));
        EXPECT_EQ(title, QStringLiteral("インポートファイル選択"));
        EXPECT_EQ(types, (QStringList{QStringLiteral("CSVファイル (*.csv)"), QStringLiteral("すべてのファイル (*)")}));
        EXPECT_TRUE(screen.contains(shown))
            << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
        const QRect parent = window.frameGeometry();
        EXPECT_TRUE(shown.intersects(parent));
        // Two pixels allow for rounding, as QRect::center drops the half pixel of an even size:
        // one pixel off on each axis sums to 2.
        if (c.centred) {
            EXPECT_LE((inner.center() - window.geometry().center()).manhattanLength(), 2)
                << inner.center().x() << "," << inner.center().y();
        }
        EXPECT_EQ(chosen, c.save ? QDir(dir.path()).filePath(QStringLiteral("out.csv")) : QString());
    }
}
