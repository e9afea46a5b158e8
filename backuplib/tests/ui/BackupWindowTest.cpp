// The backup window against the test service's real file server, driven with real mouse and key
// input: the areas and their lists, upload with the conflict dialog, download from the sample
// area, delete, the connection failures' messages, the borderless frame, and the exports of the
// built libQVFile.so.

#include "../engine/BackupServerFixture.h"
#include "backuplib/ui/BackupMainForm.h"
#include "platform/grid/StringGrid.h"
#include "platform/settings/Registry.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/keys/FocusMarks.h"
#include "platform/testsupport/keys/KeyAnswers.h"
#include "platform/testsupport/keys/BoxProblems.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/OffscreenApp.h"
#include "platform/text/Sjis.h"

#include <QLabel>
#include <QLibrary>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <optional>

using namespace qv;
using namespace qv::backup;
using namespace qv::testsupport;

namespace {

const QString kMainKey = QStringLiteral("Software\\DWL\\QUORVEL2");
const QString kFileKey = QStringLiteral("Software\\DWL\\QUORVEL2\\QVFILE");

// Answers the next modal window of type T with f (real clicks inside it), as soon as it shows.
template <class T>
void whenShown(std::function<void(T*)> f)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            f(w);
        }
    });
    timer->start();
}

class BackupWindowTest : public backup::test::BackupServerFixture {
protected:
    void SetUp() override
    {
        ensureOffscreenApp("qv_backup_ui_tests");
        BackupServerFixture::SetUp();
        Registry& r = Registry::currentUser();
        r.writeString(kMainKey, "INSTALLDATADIR", dataDir);
        r.writeString(kFileKey, "FileServerAddress1", "127.0.0.1");
        r.writeString(kFileKey, "FileServerAddress2", "127.0.0.1");
        r.writeDword(kFileKey, "FileServerPort", server->ftpPort());
    }
    void open(int area = 1)
    {
        Registry::currentUser().writeDword(kFileKey, "IDNum", uint32_t(area));
        form = std::make_unique<TMainForm>(QStringLiteral("user01"));
        form->show();
        ASSERT_TRUE(pumpUntil([&] { return form->ViewLevel != 0 || !form->ErrorRecord().isEmpty(); }, 15000));
        SettleLayouts();
    }
    // A right click through the window, as the window system delivers it.
    static void rightClick(TStringGrid* g, QPoint p)
    {
        SystemMouse(g->viewport(), p, Qt::RightButton, true);
        SystemMouse(g->viewport(), p, Qt::RightButton, false);
    }
    // The point of a data row's first cell in a grid.
    static QPoint rowPoint(TStringGrid* g, int row) { return g->CellRect(0, row).toQRect().center(); }
    int rowOf(TStringGrid* g, const QString& prefix) const
    {
        for (int r = 1; r < g->RowCount(); ++r)
            if (g->Cell(0, r).startsWith(prefix))
                return r;
        return -1;
    }
    void doubleClickRow(TStringGrid* g, int row)
    {
        const QPoint p = rowPoint(g, row);
        ClickAt(g->viewport(), p);
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, p);
        QApplication::processEvents();
    }

    std::unique_ptr<TMainForm> form;
};

} // namespace

TEST_F(BackupWindowTest, UserAreaListsKindsUploadsWithTheConflictDialogAndRepairsTheCatalogue)
{
    JapaneseUiFont font;
    writeFile(dataDir + "QVLIST05.COD", toSjis(u"主力株\r\n"));
    writeFile(dataDir + "QVLIST51.COD", "out of range\r\n");
    // A file put on the server by other means is taken into the catalogue at the first opening.
    writeFile(userArea() + "QVREG123.COD", "x\r\n");
    open(1);
    ASSERT_EQ(form->ViewLevel, 1) << form->ErrorRecord().join('\n').toStdString();
    EXPECT_EQ(form->CommentPanel->text(), QStringLiteral("　ユーザーファイル（保存用）"));
    EXPECT_EQ(LayoutProblems(form.get(), {{}, {{"LocalGrid", 2}, {"ServerGrid", 2}}}), QStringList());

    TStringGrid* local = form->LocalGrid;
    TStringGrid* server = form->ServerGrid;
    EXPECT_EQ(local->RowCount(), 10);
    EXPECT_EQ(local->Cell(1, 1), QStringLiteral("1")); // one list document; 51 is out of range
    ASSERT_EQ(server->RowCount(), 2);
    EXPECT_EQ(server->Cell(0, 1), QStringLiteral("スクリーニング銘柄登録"));
    EXPECT_EQ(form->ServerFiles()[8].size(), 1u);
    EXPECT_TRUE(QFile::exists(userArea() + "QVback.dat"));

    // Into the kind's files, select the document and upload it.
    doubleClickRow(local, 1);
    ASSERT_EQ(form->ViewLevel, 2);
    ASSERT_EQ(local->Cell(0, 1), QStringLiteral("[005]主力株"));
    ClickAt(local->viewport(), rowPoint(local, 1));
    EXPECT_TRUE(form->Selected(local, 1));
    ASSERT_TRUE(form->UPLoadBtn->isEnabled());
    ClickControl(form->UPLoadBtn);
    ASSERT_TRUE(pumpUntil([&] { return server->Cell(2, 1) == QLatin1String("QVLIST05.COD"); }, 10000));
    EXPECT_EQ(readFile(userArea() + "QVLIST05.COD"), toSjis(u"主力株\r\n"));
    const TQVFileLists stored = ReadBackFile(userArea() + "QVback.dat");
    ASSERT_EQ(stored[0].size(), 1u);
    EXPECT_EQ(stored[0][0].TitleText(), QStringLiteral("主力株"));

    // Again: the conflict dialog asks; "上書きしない" leaves the server's copy.
    writeFile(userArea() + "QVLIST05.COD", "server copy");
    bool asked = false;
    whenShown<TCheckForm>([&](TCheckForm* d) {
        asked = true;
        EXPECT_FALSE(d->AllButton->isEnabled()); // a single file
        EXPECT_TRUE(d->RadioButton[0]->isChecked());
        EXPECT_EQ(LayoutProblems(d), QStringList());
        ClickControl(d->RadioButton[2]);
        ClickControl(d->OKButton);
    });
    ClickAt(local->viewport(), rowPoint(local, 1));
    ClickControl(form->UPLoadBtn);
    EXPECT_TRUE(asked);
    EXPECT_EQ(readFile(userArea() + "QVLIST05.COD"), QByteArray("server copy"));
}

// By keys alone against the real file server: Tab reaches each list with its focus mark, Enter
// opens a kind's folder, Space takes a file, and the upload and download buttons, reached with Tab,
// take Space.
TEST_F(BackupWindowTest, AFileGoesUpAndComesBackByKeysAlone)
{
    writeFile(dataDir + "QVLIST05.COD", toSjis(u"主力株\r\n"));
    open(1);
    ASSERT_EQ(form->ViewLevel, 1) << form->ErrorRecord().join('\n').toStdString();
    TStringGrid* local = form->LocalGrid;
    TStringGrid* server = form->ServerGrid;
    ASSERT_TRUE(TakeKeyboard(form.get()));
    ExpectTabReaches(local, "local list");
    TypeKey(Qt::Key_Home);
    ASSERT_EQ(local->Row(), 1);
    TypeKey(Qt::Key_Return);
    ASSERT_EQ(form->ViewLevel, 2);
    ASSERT_EQ(local->Cell(0, 1), QStringLiteral("[005]主力株"));
    ASSERT_TRUE(local->hasFocus()) << "the opened folder keeps the keyboard";
    TypeKey(Qt::Key_Space);
    EXPECT_TRUE(form->Selected(local, 1));
    ExpectTabReaches(form->UPLoadBtn, "アップロード");
    TypeKey(Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([&] { return server->Cell(2, 1) == QLatin1String("QVLIST05.COD"); }, 10000));
    EXPECT_EQ(readFile(userArea() + "QVLIST05.COD"), toSjis(u"主力株\r\n"));
    // The progress window gone, the window manager gives the keyboard back to the window.
    ASSERT_TRUE(TakeKeyboard(form.get()));

    // The server's copy changed; fetched back over the document, 上書きする chosen with the arrows.
    writeFile(userArea() + "QVLIST05.COD", toSjis(u"主力株\r\n7203\r\n"));
    bool asked = false;
    whenShown<TCheckForm>([&](TCheckForm* d) {
        asked = true;
        ASSERT_TRUE(TabTo(d->RadioButton[0]));
        TypeKey(Qt::Key_Right);
        EXPECT_TRUE(d->RadioButton[1]->isChecked());
        ExpectTabReaches(d->OKButton, "OK");
        TypeKey(Qt::Key_Space);
    });
    ExpectTabReaches(server, "server list");
    TypeKey(Qt::Key_Home);
    TypeKey(Qt::Key_Space);
    EXPECT_TRUE(form->Selected(server, 1));
    ExpectTabReaches(form->DOWNLoadBtn, "ダウンロード");
    TypeKey(Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([&] { return readFile(dataDir + "QVLIST05.COD") == toSjis(u"主力株\r\n7203\r\n"); }, 10000));
}

// Nothing on the server yet: a Tab round over the kinds marks every stop; a double click into a
// folder leaves the keyboard on the list's current row, where the menu key opens the row menu,
// and a round over the files marks every stop.
TEST_F(BackupWindowTest, EveryStopShowsItsFocusWithTheServerListEmptyAndAfterADoubleClickIntoAFolder)
{
    writeFile(dataDir + "QVLIST05.COD", toSjis(u"主力株\r\n"));
    open(1);
    ASSERT_EQ(form->ViewLevel, 1) << form->ErrorRecord().join('\n').toStdString();
    EXPECT_EQ(UnmarkedStopsOf(form.get()).join(u'\n').toStdString(), "") << "kinds";
    TStringGrid* local = form->LocalGrid;
    doubleClickRow(local, 1);
    ASSERT_EQ(form->ViewLevel, 2);
    ASSERT_TRUE(TakeKeyboard(form.get()));
    EXPECT_EQ(QApplication::focusWidget(), local) << "the opened folder keeps the keyboard";
    EXPECT_GE(local->Row(), 1);
    const QStringList problems = RowMenuKeyProblems(local, form->LocalPopupMenu);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    EXPECT_EQ(UnmarkedStopsOf(form.get()).join(u'\n').toStdString(), "") << "files";
}

namespace {

// A desktop larger than the window, which opens in its middle, away from the screen's corner.
class BackupWindowOnADesktop : public BackupWindowTest {
protected:
    void SetUp() override
    {
        UseOffscreenScreens({QRect(0, 0, 1366, 768)});
        BackupWindowTest::SetUp();
    }
};

} // namespace

// Enter opens a kind with the row under the focus mark selected, so the upload can go at once;
// the menu key opens the row menu under that row with its entries on (taking the focused row when
// nothing is selected), and a right press opens it at the pointer.
TEST_F(BackupWindowOnADesktop, EnterSelectsTheOpenedRowAndTheMenusOpenWhereAsked)
{
    writeFile(dataDir + "QVLIST05.COD", toSjis(u"主力株\r\n"));
    open(1);
    ASSERT_EQ(form->ViewLevel, 1) << form->ErrorRecord().join('\n').toStdString();
    ASSERT_GT(form->geometry().left(), 100);
    ASSERT_GT(form->geometry().top(), 50);
    TStringGrid* local = form->LocalGrid;
    QMenu* menu = form->LocalPopupMenu;
    ASSERT_TRUE(TakeKeyboard(form.get()));
    ExpectTabReaches(local, "local list");
    TypeKey(Qt::Key_Home);
    TypeKey(Qt::Key_Return);
    ASSERT_EQ(form->ViewLevel, 2);
    ASSERT_EQ(local->Row(), 1);
    EXPECT_TRUE(form->Selected(local, 1));
    EXPECT_TRUE(form->UPLoadBtn->isEnabled());
    QStringList problems = RowMenuKeyProblems(local, menu);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    EXPECT_TRUE(form->N_up->isEnabled());
    // Nothing selected: the menu key takes the focused row.
    TypeKey(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_FALSE(form->Selected(local, 1));
    problems = RowMenuKeyProblems(local, menu);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    EXPECT_TRUE(form->Selected(local, 1));
    EXPECT_TRUE(form->N_up->isEnabled());
    // A right press opens the menu at the pointer.
    const QPoint p = rowPoint(local, 1) + QPoint(30, 0);
    SystemMouse(local->viewport(), p, Qt::RightButton, true);
    ASSERT_TRUE(pumpUntil([&] { return menu->isVisible(); }, 5000));
    problems = PopupPlaceProblems(menu, local->viewport()->mapToGlobal(p));
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    SystemKey(menu, Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return !menu->isVisible(); }, 5000));
    SystemMouse(local->viewport(), p, Qt::RightButton, false);
}

namespace {

// Under the light colours (false) and a dark desktop's (true), set before the window is made.
// On the users' two monitors.
class BackupWindowOnEveryDesktop : public BackupWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        UseOffscreenScreens(TwoMonitors());
        BackupWindowTest::SetUp();
    }
};
INSTANTIATE_TEST_SUITE_P(Desktop, BackupWindowOnEveryDesktop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Dark" : "Light"; });

} // namespace

TEST_P(BackupWindowOnEveryDesktop, TheWindowOnEachLevelAndItsDialogsRead)
{
    std::optional<DarkDesktopPalette> dark;
    if (GetParam())
        dark.emplace();
    JapaneseUiFont font;
    writeFile(dataDir + "QVLIST05.COD", toSjis(u"主力株\r\n"));
    writeFile(userArea() + "QVLIST05.COD", "server copy");
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    open(1);
    ASSERT_EQ(form->ViewLevel, 1) << form->ErrorRecord().join('\n').toStdString();
    ASSERT_TRUE(MoveToSecondMonitor(form.get()));
    const LayoutCheckOptions opt{{}, {{"LocalGrid", 2}, {"ServerGrid", 2}}};
    const auto expectReadable = [&opt](QWidget* w, const char* name) {
        SettleLayouts();
        QApplication::processEvents();
        const QStringList problems = WindowProblems(w, opt);
        EXPECT_TRUE(problems.isEmpty()) << name << ":\n  " << problems.join(QStringLiteral("\n  ")).toStdString();
    };
    expectReadable(form.get(), "kinds");
    // Every stop of a Tab round shows that it has the focus.
    EXPECT_EQ(UnmarkedStopsOf(form.get()).join(u'\n').toStdString(), "");
    doubleClickRow(form->LocalGrid, 1);
    ASSERT_EQ(form->ViewLevel, 2);
    expectReadable(form.get(), "files");
    bool asked = false;
    whenShown<TCheckForm>([&](TCheckForm* d) {
        asked = true;
        expectReadable(d, "conflict dialog");
        EXPECT_EQ(BoxProblems(d, form.get()).join(u'\n').toStdString(), "") << "conflict dialog";
        ClickControl(d->CancelButton);
    });
    ClickAt(form->LocalGrid->viewport(), rowPoint(form->LocalGrid, 1));
    ClickControl(form->UPLoadBtn);
    EXPECT_TRUE(asked);
    // The question before a server file is deleted, from the row menu.
    bool questioned = false;
    whenShown<TMsgForm>([&](TMsgForm* m) {
        questioned = true;
        EXPECT_EQ(BoxProblems(m, form.get()).join(u'\n').toStdString(), "") << "delete question";
        ClickControl(m->Button2); // いいえ
    });
    rightClick(form->ServerGrid, rowPoint(form->ServerGrid, 1));
    ASSERT_TRUE(pumpUntil([&] { return form->ServerPopupMenu->isVisible(); }, 5000));
    ClickMenuItem(form->ServerPopupMenu, form->N_delete);
    ASSERT_TRUE(pumpUntil([&] { return questioned && !QApplication::activeModalWidget(); }, 10000));
}

TEST_F(BackupWindowTest, ARightClickSelectsTheRowItsMenuActsOn)
{
    writeFile(dataDir + "QVLIST05.COD", toSjis(u"主力株\r\n"));
    writeFile(dataDir + "QVLIST06.COD", toSjis(u"予備\r\n"));
    open(1);
    ASSERT_EQ(form->ViewLevel, 1) << form->ErrorRecord().join('\n').toStdString();
    // The task bar shows the program's name.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("登録ファイル管理 Version 1.14"));
    TStringGrid* local = form->LocalGrid;
    doubleClickRow(local, 1);
    ASSERT_EQ(form->ViewLevel, 2);
    ASSERT_GE(local->RowCount(), 3);
    // Nothing selected: a right click on the second document selects it and the menu can upload.
    rightClick(local, rowPoint(local, 2));
    ASSERT_TRUE(pumpUntil([&] { return form->LocalPopupMenu->isVisible(); }, 5000));
    EXPECT_TRUE(form->Selected(local, 2));
    EXPECT_FALSE(form->Selected(local, 1));
    EXPECT_TRUE(form->N_up->isEnabled());
    EXPECT_TRUE(form->UPLoadBtn->isEnabled());
    form->LocalPopupMenu->hide();
    // Both selected: a right click on one of them keeps both.
    ClickAt(local->viewport(), rowPoint(local, 1));
    ClickAt(local->viewport(), rowPoint(local, 2), Qt::LeftButton, Qt::ControlModifier);
    ASSERT_TRUE(form->Selected(local, 1) && form->Selected(local, 2));
    rightClick(local, rowPoint(local, 1));
    ASSERT_TRUE(pumpUntil([&] { return form->LocalPopupMenu->isVisible(); }, 5000));
    EXPECT_TRUE(form->Selected(local, 1));
    EXPECT_TRUE(form->Selected(local, 2));
    form->LocalPopupMenu->hide();
}

// The grids' menus open as a user asks for them, through the window as the window system hands
// the input over: a right click, a held right button and the menu key, on the local and the
// server list inside a kind; 削除 picked from the menu takes the file off the file server.
TEST_F(BackupWindowTest, TheGridMenusOpenOnEveryWayOfAskingAndDeleteTakesTheFileOffTheServer)
{
    writeFile(dataDir + "QVREG001.COD", toSjis(u"TestA\r\n"));
    writeFile(userArea() + "QVREG001.COD", toSjis(u"TestA\r\n"));
    open(1);
    ASSERT_EQ(form->ViewLevel, 1) << form->ErrorRecord().join('\n').toStdString();
    TStringGrid* local = form->LocalGrid;
    TStringGrid* server = form->ServerGrid;
    doubleClickRow(local, rowOf(local, QStringLiteral("スクリーニング銘柄登録")));
    ASSERT_EQ(form->ViewLevel, 2);
    ASSERT_TRUE(local->Cell(0, 1).startsWith(QStringLiteral("[001]"))) << local->Cell(0, 1).toStdString();
    ASSERT_TRUE(server->Cell(0, 1).startsWith(QStringLiteral("[001]"))) << server->Cell(0, 1).toStdString();

    const QStringList localItems = {"アップロード", "番号指定アップロード", "すべてをアップロード"};
    const QStringList serverItems = {"ダウンロード", "番号指定ダウンロード", "すべてをダウンロード", "削除"};
    const auto shownItems = [](QMenu* m) {
        QStringList texts;
        for (QAction* a : m->actions())
            if (!a->isSeparator() && a->isVisible())
                texts << a->text();
        return texts;
    };
    enum Way { RightClick, HeldButton, MenuKey };
    for (TStringGrid* g : {local, server}) {
        QMenu* menu = g == local ? form->LocalPopupMenu : form->ServerPopupMenu;
        for (Way way : {RightClick, HeldButton, MenuKey}) {
            SCOPED_TRACE(g->objectName().toStdString() + " way " + std::to_string(int(way)));
            const QPoint p = rowPoint(g, 1);
            if (way == MenuKey) {
                SystemMouse(g->viewport(), p, Qt::LeftButton, true);
                SystemMouse(g->viewport(), p, Qt::LeftButton, false);
                ASSERT_TRUE(g->hasFocus());
                SystemKey(g, Qt::Key_Menu);
            } else {
                SystemMouse(g->viewport(), p, Qt::RightButton, true);
                // The menu is there while the button is still down ...
                ASSERT_TRUE(pumpUntil([&] { return menu->isVisible(); }, 5000));
                if (way == RightClick) // ... and stays once it comes up.
                    SystemMouse(g->viewport(), p, Qt::RightButton, false);
            }
            ASSERT_TRUE(pumpUntil([&] { return menu->isVisible(); }, 5000));
            EXPECT_EQ(shownItems(menu), g == local ? localItems : serverItems);
            EXPECT_TRUE(form->Selected(g, 1));
            // It opens at the row asked about.
            const QRect row = QRect(g->viewport()->mapToGlobal(g->CellRect(0, 1).toQRect().topLeft()),
                                    g->CellRect(0, 1).toQRect().size());
            EXPECT_LE(std::abs(menu->geometry().top() - row.center().y()), row.height()) << way;
            SystemKey(menu, Qt::Key_Escape);
            ASSERT_TRUE(pumpUntil([&] { return !menu->isVisible(); }, 5000));
            if (way == HeldButton)
                SystemMouse(g->viewport(), p, Qt::RightButton, false);
            EXPECT_FALSE(menu->isVisible());
        }
    }

    // 削除 from the server list's menu, confirmed in the message box.
    bool asked = false;
    whenShown<TMsgForm>([&](TMsgForm* m) {
        asked = true;
        ClickControl(m->Button1);
    });
    rightClick(server, rowPoint(server, 1));
    ASSERT_TRUE(pumpUntil([&] { return form->ServerPopupMenu->isVisible(); }, 5000));
    ClickMenuItem(form->ServerPopupMenu, form->N_delete);
    ASSERT_TRUE(pumpUntil([&] { return !QFile::exists(userArea() + "QVREG001.COD"); }, 10000));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(QFile::exists(dataDir + "QVREG001.COD"));
    EXPECT_TRUE(ReadBackFile(userArea() + "QVback.dat")[8].empty());
}

TEST_F(BackupWindowTest, SampleAreaOpensGroupsAndDownloadsWithTheProgressWindow)
{
    JapaneseUiFont font;
    open(3);
    ASSERT_EQ(form->ViewLevel, 1) << form->ErrorRecord().join('\n').toStdString();
    TStringGrid* server = form->ServerGrid;
    ASSERT_EQ(server->RowCount(), 3);
    EXPECT_EQ(server->Cell(0, 1), QStringLiteral("[ｻﾝﾌﾟﾙ]ボード・一覧表示"));
    EXPECT_FALSE(form->UPLoadBtn->isVisible());

    // A kind of two groups shows its groups; a group its files.
    doubleClickRow(server, 1);
    ASSERT_EQ(form->ViewLevel, 3);
    ASSERT_EQ(server->Cell(0, 2), QStringLiteral("テーマ別"));
    doubleClickRow(server, 1);
    ASSERT_EQ(form->ViewLevel, 2);
    EXPECT_EQ(form->PanelServer->text(), QStringLiteral("[ｻﾝﾌﾟﾙ]ボード・一覧表示 / 業種別"));
    ASSERT_EQ(server->RowCount(), 3);
    // A range selection by two clicks, then download both.
    ClickAt(server->viewport(), rowPoint(server, 1));
    ClickAt(server->viewport(), rowPoint(server, 2), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(form->GetSelCount(server), 2);
    ClickControl(form->DOWNLoadBtn);
    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(dataDir + "QVLIST02.COD"); }, 10000));
    EXPECT_TRUE(readFile(dataDir + "QVLIST01.COD").startsWith("\x8e\xa9")); // 自 in Shift-JIS
    EXPECT_FALSE(form->BarForm->isVisible());

    // Up returns to the groups, again to the kinds; a kind of one group opens its files directly.
    ClickControl(form->ServerDirBtn);
    EXPECT_EQ(form->ViewLevel, 3);
    ClickControl(form->ServerDirBtn);
    ASSERT_EQ(form->ViewLevel, 1);
    doubleClickRow(server, 2);
    EXPECT_EQ(form->ViewLevel, 2);
    EXPECT_EQ(server->Cell(2, 1), QStringLiteral("QVTECH01.DAY"));

    // Closing stores the area and removes the temporary folder.
    form->close();
    EXPECT_EQ(Registry::currentUser().readDword(kFileKey, "IDNum").value_or(0), 3u);
    EXPECT_FALSE(QFileInfo::exists(dataDir + "dltmp"));
}

TEST_F(BackupWindowTest, AStalledDownloadEndsInAMessageAndCancelStopsTheNext)
{
    writeFile(userArea() + "QVLIST01.COD", QByteArray(300000, 'n'));
    writeFile(userArea() + "QVLIST02.COD", QByteArray(300000, 'm'));
    writeFile(dataDir + "QVLIST01.COD", "mine\r\n");
    Registry::currentUser().writeDword(kFileKey, "ReadTimeout", 2);
    open(1);
    TStringGrid* server = form->ServerGrid;
    doubleClickRow(server, 1);
    ASSERT_EQ(form->ViewLevel, 2);
    ASSERT_EQ(server->RowCount(), 3);

    // The server stops sending: the read time-out ends the transfer with a message.
    ASSERT_TRUE(this->server->ftpFault("stall=1000"));
    QStringList shown;
    whenShown<TCheckForm>([](TCheckForm* d) { ClickControl(d->RadioButton[1]), ClickControl(d->OKButton); });
    whenShown<TMsgForm>([&](TMsgForm* m) {
        shown << m->Label2->text();
        ClickControl(m->Button2);
    });
    ClickAt(server->viewport(), rowPoint(server, 1));
    ClickControl(form->DOWNLoadBtn);
    ASSERT_TRUE(pumpUntil([&] { return !shown.isEmpty(); }, 20000));
    EXPECT_EQ(shown, QStringList{"ファイルを転送できません"});
    EXPECT_EQ(readFile(dataDir + "QVLIST01.COD"), QByteArray("mine\r\n"));
    EXPECT_TRUE(form->ServerGrid->isEnabled());

    // A slow transfer shows the progress window; its cancel ends it without a message.
    ASSERT_TRUE(this->server->ftpFault("throttle=20000"));
    ClickAt(server->viewport(), rowPoint(server, 2));
    bool cancelled = false;
    auto* watch = new QTimer(form.get());
    watch->setInterval(20);
    QObject::connect(watch, &QTimer::timeout, [&, watch] {
        if (form->BarForm->isVisible() && form->BarForm->ProgressBar1->value() > 0) {
            watch->stop();
            cancelled = true;
            ClickControl(form->BarForm->CancelBtn);
        }
    });
    watch->start();
    ClickControl(form->DOWNLoadBtn);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(form->BarForm->isVisible());
    EXPECT_FALSE(QFile::exists(dataDir + "QVLIST02.COD"));
    EXPECT_TRUE(form->ServerGrid->isEnabled());
}

TEST_F(BackupWindowTest, ADownloadThatCannotReplaceTheDocumentEndsInTheMessage)
{
    writeFile(userArea() + "QVLIST01.COD", "server\r\n");
    // A folder where the document goes: the downloaded copy cannot take its place.
    writeFile(dataDir + "QVLIST01.COD/kept.txt", "mine");
    open(1);
    TStringGrid* server = form->ServerGrid;
    doubleClickRow(server, 1);
    ASSERT_EQ(form->ViewLevel, 2);
    ASSERT_EQ(server->Cell(2, 1), QStringLiteral("QVLIST01.COD"));
    QStringList shown;
    whenShown<TMsgForm>([&](TMsgForm* m) {
        shown << m->Label2->text() << m->Label3->text();
        ClickControl(m->Button2);
    });
    ClickAt(server->viewport(), rowPoint(server, 1));
    ClickControl(form->DOWNLoadBtn);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], QStringLiteral("ファイルを転送できません"));
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("cannot replace "))) << shown[1].toStdString();
    EXPECT_TRUE(form->ErrorRecord().join('\n').contains(QStringLiteral("#Get#cannot replace ")))
        << form->ErrorRecord().join('\n').toStdString();
    EXPECT_EQ(readFile(dataDir + "QVLIST01.COD/kept.txt"), QByteArray("mine"));
    EXPECT_EQ(form->LocalGrid->Cell(0, 1), QString()) << "no document was counted as downloaded";
    EXPECT_TRUE(form->ServerGrid->isEnabled());
}

TEST_F(BackupWindowTest, ACatalogueThatCannotBeWrittenGivesTheWindowBack)
{
    JapaneseUiFont font;
    writeFile(dataDir + "QVLIST05.COD", toSjis(u"主力株\r\n"));
    open(1);
    TStringGrid* local = form->LocalGrid;
    doubleClickRow(local, 1);
    ASSERT_EQ(form->ViewLevel, 2);
    ASSERT_EQ(local->Cell(2, 1), QStringLiteral("QVLIST05.COD"));
    const QByteArray storedBefore = readFile(userArea() + "QVback.dat");
    // A folder in the catalogue's place: its local copy cannot be written.
    const QString catalogue = dataDir + "dltmp/QVback.dat";
    QFile::remove(catalogue);
    writeFile(catalogue + "/kept.txt", "x");
    QStringList shown;
    whenShown<TMsgForm>([&](TMsgForm* m) {
        shown << m->Title() << m->Label2->text();
        EXPECT_EQ(LayoutProblems(m), QStringList());
        ClickControl(m->Button2);
    });
    ClickAt(local->viewport(), rowPoint(local, 1));
    ClickControl(form->UPLoadBtn);
    EXPECT_EQ(shown, (QStringList{"ＩＯエラー", catalogue + "の書き込みに失敗しました"}));
    EXPECT_EQ(readFile(userArea() + "QVLIST05.COD"), toSjis(u"主力株\r\n"));
    EXPECT_EQ(readFile(userArea() + "QVback.dat"), storedBefore) << "the server keeps its catalogue";
    for (QWidget* w : std::initializer_list<QWidget*>{form->LocalGrid, form->ServerGrid, form->BackPanel,
                                                      form->TopPanel, form->SysImage1})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(form->BarForm->isVisible());
    // The window answers again: the close image closes it.
    ClickAt(form->SysImage1, QPoint(8, 8));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(BackupWindowTest, DeleteAsksAndTheKindLeavesTheServerList)
{
    writeFile(dataDir + "QVREG001.COD", "a\r\n");
    writeFile(dataDir + "QVREG002.COD", "b\r\n");
    writeFile(userArea() + "QVREG001.COD", "a\r\n");
    writeFile(userArea() + "QVREG002.COD", "b\r\n");
    // An empty document put there by other means enters the catalogue with size 0; deleting
    // another kind keeps it.
    writeFile(userArea() + "QVLIST03.COD", "");
    open(1);
    TStringGrid* server = form->ServerGrid;
    ASSERT_EQ(form->ServerFiles()[0].size(), 1u);
    const int row = rowOf(server, QStringLiteral("スクリーニング銘柄登録"));
    ASSERT_GT(row, 0);
    EXPECT_EQ(server->Cell(1, row), QStringLiteral("2"));
    ClickAt(server->viewport(), rowPoint(server, row));
    bool asked = false;
    whenShown<TMsgForm>([&](TMsgForm* m) {
        asked = true;
        EXPECT_EQ(m->Label2->text(), QStringLiteral("これらの2個のファイルを"));
        EXPECT_EQ(m->Label4->text(), QStringLiteral("削除してもよろしいですか？"));
        ClickControl(m->Button1);
    });
    rightClick(server, rowPoint(server, row));
    ASSERT_TRUE(pumpUntil([&] { return form->ServerPopupMenu->isVisible(); }, 5000));
    ClickMenuItem(form->ServerPopupMenu, form->N_delete);
    ASSERT_TRUE(pumpUntil([&] { return !QFile::exists(userArea() + "QVREG002.COD"); }, 10000));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(QFile::exists(userArea() + "QVREG001.COD"));
    EXPECT_EQ(rowOf(server, QStringLiteral("スクリーニング銘柄登録")), -1);
    const TQVFileLists stored = ReadBackFile(userArea() + "QVback.dat");
    EXPECT_TRUE(stored[8].empty());
    ASSERT_EQ(stored[0].size(), 1u);
    EXPECT_EQ(stored[0][0].Name(), QStringLiteral("QVLIST03.COD"));
    EXPECT_EQ(stored[0][0].FileSize, 0);
    EXPECT_GT(rowOf(server, QStringLiteral("ボード・一覧表示")), 0);
}

TEST_F(BackupWindowTest, ConnectionFailuresShowTheirMessagesAndLeaveAnEmptyPage)
{
    struct Case {
        const char* what;
        const char* fault;
        bool deadAddresses;
        QStringList lines;
    } cases[] = {
        {"no server", "", true, {"サーバーに接続できません", "", ""}},
        {"refused",
         "login530",
         false,
         {"ログインできません(530)", "新規に入会された方は", "翌営業日からのご利用になります。"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(server->ftpFault(QString::fromLatin1(c.fault)));
        Registry::currentUser().writeString(kFileKey, "FileServerAddress1",
                                            c.deadAddresses ? "127.0.0.2" : "127.0.0.1");
        Registry::currentUser().writeString(kFileKey, "FileServerAddress2",
                                            c.deadAddresses ? "127.0.0.3" : "127.0.0.1");
        QList<QStringList> shown;
        std::function<void(TMsgForm*)> answer = [&](TMsgForm* m) {
            shown << QStringList{m->Label2->text(), m->Label3->text(), m->Label4->text()};
            EXPECT_EQ(m->Title(), QStringLiteral("エラー"));
            EXPECT_FALSE(m->Button1->isVisible());
            ClickControl(m->Button2);
            if (shown.size() < 2)
                whenShown<TMsgForm>(answer);
        };
        whenShown<TMsgForm>(answer);
        Registry::currentUser().writeDword(kFileKey, "IDNum", 1);
        form = std::make_unique<TMainForm>(QStringLiteral("user01"));
        form->show();
        // The caption file's connection and the area's both fail, each with one message.
        ASSERT_TRUE(pumpUntil([&] { return shown.size() == 2; }, 20000)) << c.what;
        EXPECT_EQ(shown[1], c.lines) << c.what;
        EXPECT_EQ(form->ViewLevel, 0);
        EXPECT_FALSE(form->ServerGrid->isVisible());
        form.reset();
    }
}

TEST_F(BackupWindowTest, TheFrameMovesMaximisesAndResizesWithTheMouse)
{
    open(2);
    form->setGeometry(100, 100, 854, 608);
    SettleLayouts();
    const QRect before = form->geometry();
    Drag(form->Label1, QPoint(10, 8), QPoint(60, 38));
    EXPECT_EQ(form->geometry().topLeft(), before.topLeft() + QPoint(50, 30));

    const QRect moved = form->geometry();
    QTest::mouseDClick(form->TopPanel, Qt::LeftButton, {}, QPoint(form->TopPanel->width() / 2, 5));
    QApplication::processEvents();
    EXPECT_TRUE(form->IsMaximised());
    EXPECT_EQ(form->SysImage2->toolTip(), QStringLiteral("元に戻す(縮小)"));
    ClickAt(form->SysImage2, QPoint(8, 8));
    EXPECT_FALSE(form->IsMaximised());
    EXPECT_EQ(form->geometry(), moved);

    // The right edge's band drags the width; it stops at 500.
    const QPoint edge(form->WinStatus->width() - 3, form->WinStatus->height() / 2);
    Drag(form->WinStatus, edge, edge - QPoint(600, 0));
    EXPECT_EQ(form->width(), 500);
    const QPoint corner(form->WinStatus->width() - 3, form->WinStatus->height() - 3);
    Drag(form->WinStatus, corner, corner + QPoint(40, 20));
    EXPECT_EQ(form->size(), QSize(540, moved.height() + 20));
}

TEST(BackupDialogs, NumberDialogKeepsTheKindsRangeAndMessageBoxAnswers)
{
    ensureOffscreenApp("qv_backup_ui_tests");
    JapaneseUiFont font;
    bool numberInput = false;
    int result = 0;
    whenShown<TMsgFileForm>([&](TMsgFileForm* d) {
        EXPECT_EQ(LayoutProblems(d), QStringList());
        EXPECT_TRUE(d->Edit1->isVisible()); // no free numbers: typed input
        EXPECT_FALSE(d->RadioButton1->isEnabled());
        EXPECT_EQ(d->MaxLabel->text(), QStringLiteral("指定できる登録番号は1～5です"));
        TypeInto(d->Edit1, QStringLiteral("6"), false);
        ClickControl(d->OKButton);
        EXPECT_TRUE(d->isVisible()); // out of range: stays open
        TypeInto(d->Edit1, QStringLiteral("57"), false);
        EXPECT_EQ(d->Edit1->text(), QStringLiteral("5")); // one digit for kind 6
        QTest::keyClick(d->Edit1, Qt::Key_Return);
    });
    TMsgFileForm f(numberInput);
    result = f.ShowMsgFile(QStringLiteral("[001]list"), 6, {});
    EXPECT_EQ(result, 5);
    EXPECT_TRUE(numberInput);

    whenShown<TMsgForm>([](TMsgForm* m) {
        EXPECT_EQ(m->Button2->text(), QStringLiteral("OK"));
        ClickControl(m->Button2);
    });
    EXPECT_EQ(ShowMsg(nullptr, "エラー", "line", {}, {}, 0, kIconError), -1);
    whenShown<TMsgForm>([](TMsgForm* m) { ClickControl(m->Button1); });
    EXPECT_EQ(ShowMsg(nullptr, "ファイルの削除", "a", {}, "b", 1, kIconQuestion), 1);
}

TEST_F(BackupWindowTest, TheBuiltLibraryExportsItsVersionAndRunsTheWindow)
{
    QLibrary lib(QStringLiteral(QV_BINARY_DIR "/bin/libQVFile.so"));
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    auto version = reinterpret_cast<int16_t (*)()>(lib.resolve("GetVersion"));
    auto show = reinterpret_cast<int32_t (*)(const char*, int32_t, void*)>(lib.resolve("ShowBackUp"));
    ASSERT_TRUE(version && show);
    EXPECT_EQ(version(), 114);
    // The window closes through its close image once it has opened the user area.
    auto* timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        auto* w = QApplication::activeModalWidget();
        auto* close = w ? w->findChild<QLabel*>(QStringLiteral("SysImage1")) : nullptr;
        auto* grid = w ? w->findChild<QWidget*>(QStringLiteral("LocalGrid")) : nullptr;
        if (close && grid && grid->isVisible()) {
            timer->stop();
            timer->deleteLater();
            ClickAt(close, QPoint(8, 8));
        }
    });
    timer->start();
    char login[16] = {'u', 's', 'e', 'r', '0', '1'};
    EXPECT_EQ(show(login, 15, nullptr), 2);
    EXPECT_FALSE(QFileInfo::exists(dataDir + "dltmp"));
    lib.unload();
}

// The backup's boxes answered at the keyboard, Enter pressing the button that shows the focus:
// the delete question opens with "いいえ" framed; the same-number dialog opens in its choices,
// where Enter presses "OK", its first button.
TEST(BackupDialogs, EnterAnswersWithTheButtonThatShowsTheFocus)
{
    ensureOffscreenApp("qv_backup_ui_tests");
    JapaneseUiFont font;
    const std::function<int()> question = [] {
        return ShowMsg(nullptr, "ファイルの削除", "サーバーのファイルを削除します", {}, "よろしいですか？", 1,
                       kIconQuestion);
    };
    const std::function<int()> conflict = [] {
        TCheckForm d;
        return d.ShowDialog(400, 300, 3, {}, TQVFileRec{}, TQVFileRec{}, 2);
    };
    const QString yes = QStringLiteral("はい"), no = QStringLiteral("いいえ");
    ExpectKeyAnswers("question", question,
                     {{{}, false, Qt::Key_Return, -1},
                      {yes, true, Qt::Key_Return, 1},
                      {yes, false, Qt::Key_Enter, 1},
                      {no, true, Qt::Key_Enter, -1}});
    ExpectKeyAnswers("conflict", conflict,
                     {{{}, false, Qt::Key_Return, 3},
                      {QStringLiteral("キャンセル"), false, Qt::Key_Return, -1},
                      {QStringLiteral("以降すべてに適用"), true, Qt::Key_Enter, 13},
                      {QStringLiteral("OK"), true, Qt::Key_Enter, 3}});
}

// The message box closes on Enter (its right button, "OK" or "いいえ", has the keyboard) and on
// Escape, typed at the window that has the keyboard; neither answers yes.
TEST(BackupDialogs, MessageBoxClosesOnEnterAndEscapeAtTheKeyboard)
{
    ensureOffscreenApp("qv_backup_ui_tests");
    const std::function<QWidget*()> box = [] { return qobject_cast<TMsgForm*>(QApplication::activeModalWidget()); };
    for (int buttons : {0, 1})
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            SCOPED_TRACE(std::to_string(buttons) + (key == Qt::Key_Return ? " enter" : " escape"));
            KeyWhenShown(box, key);
            EXPECT_EQ(ShowMsg(nullptr, "ファイルの削除", "a", {}, "b", buttons, buttons ? kIconQuestion : kIconError),
                      -1);
        }
}
