// The screening program's main window over a database expanded from the test server's
// archives: start-up, panels, the search through the set-up window, the result table's mouse
// handling, the saved result on the results panel, damaged files, the options window and the
// program's single instance. Driven with real mouse input, with layout checks.

#include "screening/engine/ConditionFile.h"
#include "screening/engine/StockListFile.h"
#include "screening/engine/tests/ScreenDatabase.h"
#include "screening/ui/QVSADDReg.h"
#include "screening/ui/QVSEditorHooks.h"
#include "screening/ui/QVSIntro.h"
#include "screening/ui/QVSMain.h"
#include "screening/ui/QVSOption.h"
#include "screening/ui/QVSReg.h"
#include "screening/ui/QVSJHelp.h"
#include "screening/ui/QVSRegist.h"
#include "screening/ui/QVSSelect.h"
#include "screening/ui/QVSSock.h"
#include "screening/ui/QVSStart.h"
#include "screening/ui/ResultCells.h"
#include "screening/ui/ResultGrid.h"
#include "screening/ui/tests/ScreenWindowFixture.h"

#include "core/system/SysHelpers.h"
#include "core/ui/QVInfo.h"
#include "platform/forms/Timer.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/settings/Registry.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/keys/FocusMarks.h"
#include "platform/testsupport/keys/BoxProblems.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/OffscreenApp.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QWindow>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace qv;
using namespace qv::scr;
using namespace qv::scr::test;

namespace {

// The window alone: no main program on the bus.
class MainFrameFixture : public ScreenWindowFixture {
protected:
    MainFrameFixture() { standInMainWindow = false; }

    // The settings of a user who has started QVScreen before: its data folder, the start-up notices
    // seen, the price data current.
    void startedBefore()
    {
        Registry& reg = Registry::currentUser();
        const QString own = kScreeningKey;
        reg.writeString(kMainKey, QStringLiteral("INSTALLDATADIR"), folder);
        for (const char* name : {"boot239", "boot235"})
            reg.writeDword(own, QString::fromLatin1(name), 1);
        reg.writeDword(own, QStringLiteral("DataUpDateNo"), 2);
        reg.writeDword(own, QStringLiteral("Introduction"), 0);
    }
    // A real QVScreen start whose shown window the user works in, then closes once no search runs.
    void runScreen(const std::function<void(TMainFrame&)>& user)
    {
        TCompanionStartOptions o;
        o.programFolder = programDir_.path();
        bool closed = false;
        o.OnShown = [&](QWidget* w) {
            auto* f = qobject_cast<TMainFrame*>(w);
            ASSERT_TRUE(f);
            testsupport::ActThenCloseInLoop(
                f, [&, f] { user(*f); }, [f] { return !f->Searching(); }, &closed);
        };
        EXPECT_EQ(RunQVScreen({}, o), 0);
        EXPECT_TRUE(closed);
    }
    void TearDown() override
    {
        bus_.reset(); // before the window it stands for
        ScreenWindowFixture::TearDown();
    }

    // The shown window on the bus, as the main program finds it.
    void putOnTheBus(TMainFrame* f)
    {
        bus_ = std::make_unique<BusEndpoint>(f, QStringLiteral("TMainFrame"));
        QString why;
        ASSERT_TRUE(bus_->Register(&why)) << why.toStdString();
        const QList<BusWindow> found = FindWindows(QStringLiteral("TMainFrame"), QStringLiteral("スクリーニング"));
        ASSERT_EQ(found.size(), 1);
        onTheBus_ = found[0];
    }
    // The close request as the main program sends it, from outside this window's thread: whether
    // the window took it.
    bool sendCloseRequest()
    {
        std::atomic<bool> done{false};
        BusResult r;
        std::thread sender([&] {
            r = SendBusMessage(onTheBus_, WM_CLOSE, 0, 0, -1);
            done = true;
        });
        const bool answered = pumpUntil([&] { return done.load(); }, 20000);
        sender.join();
        EXPECT_TRUE(answered);
        return r.ok;
    }

private:
    std::unique_ptr<BusEndpoint> bus_;
    BusWindow onTheBus_;
};

} // namespace

TEST_F(MainFrameFixture, FirstStartPlacesTheWindowShowsTheNoticeAndTheSearchPanel)
{
    testsupport::JapaneseUiFont font;
    ScreenSettings().Reg.Introduction = 1;
    TMainFrame* f = show();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Quorvel スクリーニング Version 2.40"));
    const int sw = f->screen()->geometry().width();
    EXPECT_EQ(f->size(), sw > 810 ? QSize(900, 670) : QSize(790, 590));
    EXPECT_EQ(f->CurrentPanel, 1);
    EXPECT_FALSE(f->MainMenuButton[0]->isEnabled());
    EXPECT_EQ(f->SubMenuStack->currentWidget(), f->SubMenuPanel[0]);
    EXPECT_TRUE(f->SmallButtonsRight());
    EXPECT_EQ(f->MenuPanel->width() - (f->SCloseButton->geometry().right() + 1), 14);
    ExpectGoodLayout(f, {{}, {}});

    auto* intro = f->findChild<TIntroForm*>(QStringLiteral("IntroForm"));
    ASSERT_TRUE(intro);
    ASSERT_TRUE(pumpUntil([intro] { return intro->isVisible(); }, 3000));
    ExpectGoodLayout(intro);
    EXPECT_EQ(intro->Memo1->toPlainText().split(u'\n').size(), 9);
    testsupport::ClickControl(intro->CheckBox1);
    EXPECT_FALSE(intro->CheckBox1->isChecked());
    testsupport::ClickControl(intro->SpeedButton1);
    EXPECT_EQ(ScreenSettings().Reg.Introduction, 0);

    // A narrow window lines the small buttons up after the panel buttons; widening moves them back.
    f->resize(420, 600);
    testsupport::SettleLayouts();
    pumpUntil([f] { return !f->SmallButtonsRight(); }, 2000);
    EXPECT_FALSE(f->SmallButtonsRight());
    EXPECT_EQ(f->SCommButton->x(), f->MainMenuButton[3]->geometry().right() + 1 + 8);
    f->resize(sw > 810 ? 900 : 790, 590);
    pumpUntil([f] { return f->SmallButtonsRight(); }, 2000);
    EXPECT_TRUE(f->SmallButtonsRight());
    EXPECT_EQ(f->MenuPanel->width() - (f->SCloseButton->geometry().right() + 1), 14);
}

// The start-up notice comes up over the main window with the keyboard: Escape closes it, Enter
// presses 閉じる (which keeps the check box's choice).
TEST_F(MainFrameFixture, TheStartNoticeHasTheKeyboardAndClosesOnEscapeAndEnter)
{
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "escape" : "enter");
        ScreenSettings().Reg.Introduction = 1;
        TMainFrame* f = show();
        QPointer<TIntroForm> intro = f->findChild<TIntroForm*>(QStringLiteral("IntroForm"));
        ASSERT_TRUE(intro);
        ASSERT_TRUE(pumpUntil([intro] { return intro && intro->isVisible() && intro->isActiveWindow(); }, 3000));
        EXPECT_TRUE(intro->SpeedButton1->hasFocus());
        testsupport::KeyToFocusWindow(key);
        ASSERT_TRUE(pumpUntil([intro] { return !intro || !intro->isVisible(); }, 3000));
        EXPECT_EQ(ScreenSettings().Reg.Introduction, 1);
    }
}

TEST_F(MainFrameFixture, MissingFilesKeepThePanelAndTheMessageNamesThem)
{
    testsupport::JapaneseUiFont font;
    TMainFrame* f = show();
    QString line2;
    onModal<TInfoForm>([&line2](TInfoForm* box) {
        line2 = box->Label2()->text();
        testsupport::ClickControl(box->Button3());
    });
    testsupport::ClickControl(f->MainMenuButton[2]);
    EXPECT_TRUE(line2.startsWith(QStringLiteral("[SCGSIN.DAT][SCGDATE.DAT][SCGIDX.DAT]"))) << line2.toStdString();
    EXPECT_TRUE(line2.contains(QStringLiteral("[財務・決算記述ファイル]")));
    EXPECT_EQ(f->CurrentPanel, 1);

    // With the database only the missing index is named.
    copyDatabase();
    QFile::remove(folder + QStringLiteral("SCGIDX.DAT"));
    onModal<TInfoForm>([&line2](TInfoForm* box) {
        line2 = box->Label2()->text();
        testsupport::ClickControl(box->Button3());
    });
    testsupport::ClickControl(f->MainMenuButton[2]);
    EXPECT_EQ(line2, QStringLiteral("[SCGIDX.DAT]"));
    EXPECT_EQ(f->CurrentPanel, 1);
}

TEST_F(MainFrameFixture, TheStartFinishesADatabaseSwitchThatAKillInterrupted)
{
    copyDatabase();
    auto bytes = [this](const QString& name) {
        QFile f(folder + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    auto put = [this](const QString& name, const QByteArray& b) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(b), b.size());
    };
    // Killed after the journal of the switch: the day file is staged, the week file was not in it.
    QByteArray day = bytes(QStringLiteral("SCGDAY.DAT"));
    ASSERT_FALSE(day.isEmpty());
    day[0] = char(day[0] ^ 1);
    put(QStringLiteral("SCGDAY.DAT~QVSDB"), day);
    put(QStringLiteral("SCGWEK.DAT~QVSDB"), "half");
    const QByteArray body = "QVGEN1\nR SCGDAY.DAT\n";
    put(QStringLiteral("QVSDB.JNL"),
        body + "END 1 " + QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex() + '\n');
    show();
    EXPECT_TRUE(bytes(QStringLiteral("SCGDAY.DAT")) == day);
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*QVSDB*")}, QDir::Files).isEmpty());
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("SCGIDX.DAT")));
}

TEST_F(MainFrameFixture, ConditionPanelListsAllNumbersOrTheSavedOnes)
{
    testsupport::JapaneseUiFont font;
    copyDatabase();
    for (int n : {1, 2, 5})
        condition(n, {closeRow(0, 999999)}, QStringLiteral("終値条件%1").arg(n));
    TMainFrame* f = show();
    testsupport::ClickControl(f->MainMenuButton[1]);
    EXPECT_EQ(f->CurrentPanel, 2);
    EXPECT_EQ(f->JknListGrid->RowCount(), 1000);
    EXPECT_EQ(f->JknListGrid->Row(), 1) << "the selected condition 0 leaves the first row";
    EXPECT_EQ(f->JknListGrid->Cell(1, 3), QStringLiteral("-- 未登録 --"));
    EXPECT_EQ(f->JknInfoGrid->Cell(1, 1), IndicatorName(1).trimmed()) << "the current condition's rows";
    testsupport::ClickControl(f->JknRadioBt[1]);
    EXPECT_EQ(f->ConditionListMode, 2);
    EXPECT_EQ(f->JknListGrid->RowCount(), 4);
    EXPECT_EQ(f->JknListGrid->Cell(0, 3), QStringLiteral("  5"));
    testsupport::ClickControl(f->JknRadioBt[2]);
    EXPECT_TRUE(f->JknCopyGrid->isVisible());
    EXPECT_EQ(f->JknCopyGrid->Row(), 3) << "the first free number is the destination";
    ExpectGoodLayout(f, {{}, {{QStringLiteral("JknInfoGrid"), 3}}});

    // New in mode 1: the editor opens for the first free number and closes with its button.
    testsupport::ClickControl(f->JknRadioBt[0]);
    int editing = 0;
    onModal<TRegistForm>([&editing, f](TRegistForm* e) {
        editing = f->EditConditionNumber;
        testsupport::ClickControl(e->CloseBtn);
    });
    testsupport::ClickControl(f->SpeedButton2);
    EXPECT_EQ(editing, 3);
    EXPECT_EQ(f->JknListGrid->Row(), 3);
}

// Every Tab stop of the condition panel, its two grids among them, shows that it has the focus.
TEST_F(MainFrameFixture, EveryStopOfTheConditionPanelShowsTheFocus)
{
    testsupport::JapaneseUiFont font;
    copyDatabase();
    for (int n : {1, 2})
        condition(n, {closeRow(0, 999999)}, QStringLiteral("終値条件%1").arg(n));
    TMainFrame* f = show();
    testsupport::ClickControl(f->MainMenuButton[1]);
    ASSERT_EQ(f->CurrentPanel, 2);
    ASSERT_TRUE(testsupport::TakeKeyboard(f));
    testsupport::ExpectTabReaches(f->JknListGrid, "condition list");
    testsupport::ExpectTabReaches(f->JknInfoGrid, "condition rows");
    const QStringList unmarked = testsupport::UnmarkedTabStops();
    EXPECT_TRUE(unmarked.isEmpty()) << unmarked.join(u'\n').toStdString();
}

// The panel buttons are the window's tabs: a click switches the panel and leaves the focus where
// it was; pressed from the keyboard, the button (now the shown panel's, disabled) hands the focus
// to the next panel button, so it stays on the bar.
TEST_F(MainFrameFixture, PanelButtonsKeepTheFocusOnTheBarOrWhereItWas)
{
    testsupport::JapaneseUiFont font;
    copyDatabase();
    TMainFrame* f = show();
    ASSERT_TRUE(testsupport::TakeKeyboard(f));
    const auto focus = [] { return testsupport::StopName(QApplication::focusWidget()).toStdString(); };
    const auto button = [f](int n) { return testsupport::StopName(f->MainMenuButton[size_t(n - 1)]).toStdString(); };
    const struct {
        int panel;
        bool byKeys;
        int focusedBefore; // the panel button with the focus before
        int focusedAfter;
    } cases[] = {{3, false, 2, 2}, {4, false, 2, 2}, {1, false, 2, 2}, {2, true, 2, 3},
                 {4, true, 4, 1},  {3, true, 3, 4},  {1, true, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "panel " << c.panel << (c.byKeys ? " by keys" : " clicked"));
        ASSERT_TRUE(testsupport::TabTo(f->MainMenuButton[size_t(c.focusedBefore - 1)]));
        if (c.byKeys)
            testsupport::TypeKey(Qt::Key_Space);
        else
            testsupport::ClickControl(f->MainMenuButton[size_t(c.panel - 1)]);
        ASSERT_TRUE(pumpUntil([&] { return f->CurrentPanel == c.panel; }, 5000));
        EXPECT_EQ(focus(), button(c.focusedAfter));
    }
}

// The main program's close request (its update close) while the condition editor holds an
// unsaved edit: the editor asks first; "いいえ" keeps the window and the edit, and the sender's
// wait ends only with the answer; "はい" closes both.
TEST_F(MainFrameFixture, ACloseRequestWhileTheEditorHoldsAnEditAsksAndNoKeepsTheWindow)
{
    testsupport::JapaneseUiFont font;
    copyDatabase();
    TMainFrame* f = show();
    ASSERT_NO_FATAL_FAILURE(putOnTheBus(f));
    auto seen = std::make_shared<std::vector<BoxSeen>>();
    testsupport::ClickControl(f->MainMenuButton[1]);
    testsupport::ClickControl(f->JknRadioBt[0]);
    bool keptOpen = false, keptEdit = false;
    onModal<TRegistForm>([&](TRegistForm* e) {
        testsupport::TypeInto(e->EditTitle, QStringLiteral("ABC"), false);
        ASSERT_TRUE(e->SaveBtn->isEnabled());
        AnswerNextBox(seen, Answer::No);
        EXPECT_TRUE(sendCloseRequest());
        ASSERT_EQ(seen->size(), 1u);
        EXPECT_EQ(seen->at(0).line2, QStringLiteral("保存せずに終了してもよろしいですか？"));
        keptOpen = f->isVisible() && e->isVisible();
        keptEdit = e->EditTitle->text() == QStringLiteral("ABC") && e->SaveBtn->isEnabled();
        AnswerNextBox(seen, Answer::Yes);
        EXPECT_TRUE(sendCloseRequest());
    });
    testsupport::ClickControl(f->SpeedButton2);
    EXPECT_TRUE(keptOpen) << "いいえ keeps the window and the editor";
    EXPECT_TRUE(keptEdit);
    EXPECT_EQ(seen->size(), 2u);
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_FALSE(f->isVisible()) << "はい closes the window";
}

// The update close comes while the user is in another program's window, over the editor that
// holds an unsaved edit: the editor comes to the front with its question, which passes the box
// checks (its window in front of the other program's).
TEST_F(MainFrameFixture, AnUpdateCloseBringsTheEditorForwardWithItsQuestion)
{
    testsupport::JapaneseUiFont font;
    testsupport::WindowStack stack;
    copyDatabase();
    TMainFrame* f = show();
    ASSERT_NO_FATAL_FAILURE(putOnTheBus(f));
    testsupport::ClickControl(f->MainMenuButton[1]);
    testsupport::ClickControl(f->JknRadioBt[0]);
    QStringList problems{QStringLiteral("no question came")};
    bool closed = false;
    onModal<TRegistForm>([&](TRegistForm* e) {
        testsupport::TypeInto(e->EditTitle, QStringLiteral("ABC"), false);
        ASSERT_TRUE(e->SaveBtn->isEnabled());
        // The main program's window, over this program's windows.
        QWidget other;
        other.setWindowTitle(QStringLiteral("Quorvel"));
        other.setGeometry(f->geometry());
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        QTimer look;
        look.setInterval(10);
        QObject::connect(&look, &QTimer::timeout, [&] {
            TInfoForm* q = CurrentInfoForm;
            if (!q || !q->isVisible())
                return;
            look.stop();
            problems = testsupport::BoxProblems(q, e);
            testsupport::ClickControl(q->Button1()); // はい: closes without saving
        });
        look.start();
        closed = sendCloseRequest();
    });
    testsupport::ClickControl(f->SpeedButton2);
    EXPECT_TRUE(closed);
    EXPECT_EQ(problems.join(u'\n').toStdString(), "");
    EXPECT_FALSE(f->isVisible()) << "はい closes the window";
}

TEST_F(MainFrameFixture, SearchFillsTheGridSortsByTitleClicksAndReloadsOnTheResultsPanel)
{
    testsupport::JapaneseUiFont font;
    copyDatabase();
    condition(3, {closeRow(0, 999999999), closeRow(0, 999999999)}, QStringLiteral("全銘柄"));
    TMainFrame* f = show();
    bool setupChecked = false;
    f->BeforeSetupShown = [&setupChecked](TMainFrame&) { setupChecked = true; };
    QStringList dateItems;
    onModal<TSelectForm>([&dateItems](TSelectForm* s) {
        ExpectGoodLayout(s);
        for (int i = 0; i < 3; ++i)
            dateItems << s->DateListBox->item(i)->text();
        EXPECT_EQ(s->BranchListBox->item(0)->checkState(), Qt::Checked) << "the nine groups give 全市場";
        // Its left frame edge dragged to the right narrows it; the right edge stays.
        const QRect before = s->geometry();
        const QPoint edge(1, s->height() / 2);
        ASSERT_EQ(s->childAt(edge), s->OuterFrame());
        testsupport::Drag(s->OuterFrame(), edge, edge + QPoint(40, 0));
        EXPECT_EQ(s->geometry(), before.adjusted(40, 0, 0, 0));
        ExpectGoodLayout(s);
        // At its least size every part still fits.
        s->resize(s->minimumSize());
        EXPECT_GE(s->width(), 640);
        ExpectGoodLayout(s);
        testsupport::ClickControl(s->OrgSdButton2);
    });
    testsupport::ClickControl(f->SpeedButton1);
    EXPECT_TRUE(setupChecked);
    EXPECT_TRUE(f->ResultGrid0->isVisible());
    ASSERT_TRUE(pumpUntil([f] { return !f->Searching(); }, 60000));
    ASSERT_TRUE(pumpUntil([f] { return f->SpeedButton1->text() == QStringLiteral("検索"); }, 5000));
    EXPECT_TRUE(dateItems.value(0).endsWith(QStringLiteral("  0本前"))) << dateItems.value(0).toStdString();
    EXPECT_TRUE(f->MenuPanel->isEnabled());
    EXPECT_EQ(f->GaugeImage->FilledLength(), f->GaugeImage->width());
    TResultGrid* g = f->ResultGrid0;
    const int hits = int(f->Store().Hits.size());
    ASSERT_GT(hits, 5);
    EXPECT_EQ(g->RowCount(), hits + 4);
    EXPECT_EQ(g->ColCount(), 7);
    EXPECT_EQ(g->Cell(0, 0), QStringLiteral("ｶｳﾝﾄ  "));
    EXPECT_EQ(g->Cell(0, 3), QStringLiteral("%1").arg(hits, 6));
    EXPECT_EQ(g->Cell(0, 4), QStringLiteral("    1"));
    EXPECT_EQ(f->SLabel03->text(), QStringLiteral("全市場"));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("QVRSL003.RSL")));
    ExpectGoodLayout(f, {{}, {{QStringLiteral("ResultGrid0"), 3}}});

    // Three clicks on the close column: ascending, descending, code order.
    auto values = [&] {
        std::vector<double> v;
        for (const THitRecord& h : f->Store().Hits)
            v.push_back(real48ToDouble(h.Values[0]));
        return v;
    };
    const int closeCol = 5;
    testsupport::ClickAt(g->viewport(), cellCentre(g, closeCol, 0));
    EXPECT_EQ(f->Store().Search.SortColumn, 6);
    auto v = values();
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    testsupport::ClickAt(g->viewport(), cellCentre(g, closeCol, 0));
    v = values();
    EXPECT_TRUE(std::is_sorted(v.rbegin(), v.rend()));
    testsupport::ClickAt(g->viewport(), cellCentre(g, closeCol, 0));
    EXPECT_EQ(f->Store().Search.SortColumn, 0);
    std::vector<int> codes;
    for (const THitRecord& h : f->Store().Hits)
        codes.push_back(h.Code);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));

    // A column border dragged on the title row resizes the column; the first column's is not
    // taken there.
    {
        const TRect r2 = g->CellRect(2, 0);
        const int before = g->ColWidths(2);
        testsupport::MoveTo(g->viewport(), QPoint(r2.Right - 8, 5));
        testsupport::Drag(g->viewport(), QPoint(r2.Right, 5), QPoint(r2.Right + 30, 5));
        EXPECT_EQ(g->ColWidths(2), before + 30);
        const TRect r0 = g->CellRect(0, 0);
        const int first = g->ColWidths(0);
        testsupport::MoveTo(g->viewport(), QPoint(r0.Right - 1, 5));
        testsupport::Drag(g->viewport(), QPoint(r0.Right - 1, 5), QPoint(r0.Right - 1, 5));
        EXPECT_EQ(g->ColWidths(0), first);
        EXPECT_EQ(f->Store().Search.SortColumn, 1) << "a press and release on the title sorts";
        testsupport::ClickAt(g->viewport(), cellCentre(g, 0, 0));
        testsupport::ClickAt(g->viewport(), cellCentre(g, 0, 0));
        EXPECT_EQ(f->Store().Search.SortColumn, 0);
    }
    // A drag of a title moves the column and does not sort.
    testsupport::Drag(g->viewport(), cellCentre(g, 6, 0), cellCentre(g, 1, 0));
    EXPECT_EQ(f->Store().Search.SortColumn, 0);
    EXPECT_EQ(f->Store().Search.ColumnOrder[1], 7) << "id 7 now at display position 2";
    // Alt+click hides the column under the pointer.
    testsupport::ClickAt(g->viewport(), cellCentre(g, 1, 0), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(g->ColWidths(1), 0);
    EXPECT_EQ(f->Store().Search.Widths[6], 0);
    // Ctrl+click marks a row; a click marks only its row.
    testsupport::ClickAt(g->viewport(), cellCentre(g, 3, 6), Qt::LeftButton, Qt::ControlModifier);
    testsupport::ClickAt(g->viewport(), cellCentre(g, 3, 5), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(g->MarkedHits(), (std::vector<int>{1, 2}));
    testsupport::ClickAt(g->viewport(), cellCentre(g, 3, 4));
    EXPECT_EQ(g->MarkedHits(), (std::vector<int>{0}));
    // A wheel step down marks the next row only; up on the first data row changes nothing.
    testsupport::Wheel(g->viewport(), cellCentre(g, 3, 6), -1);
    EXPECT_EQ(g->MarkedHits(), (std::vector<int>{1}));
    EXPECT_EQ(g->Row(), 5);
    testsupport::Wheel(g->viewport(), cellCentre(g, 3, 6), 1);
    testsupport::Wheel(g->viewport(), cellCentre(g, 3, 6), 1);
    EXPECT_EQ(g->Row(), 4);
    EXPECT_EQ(g->MarkedHits(), (std::vector<int>{0}));
    // Ctrl+A marks every hit.
    QTest::keyClick(g, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(int(g->MarkedHits().size()), hits);

    // The results panel: the layout went into the result file; the saved result reloads.
    testsupport::ClickControl(f->MainMenuButton[2]);
    ASSERT_EQ(f->CurrentPanel, 3);
    EXPECT_EQ(f->ActiveGrid(), f->ResultGrid1);
    TStringGrid* k = f->KekJknGrid;
    ASSERT_EQ(k->RowCount(), 2);
    EXPECT_EQ(k->Cell(0, 1), QStringLiteral("  3"));
    EXPECT_EQ(k->Cell(3, 1), QStringLiteral("%1").arg(hits, 8));
    testsupport::ClickAt(k->viewport(), cellCentre(k, 1, 1));
    testsupport::ClickControl(f->SpeedButton5);
    ASSERT_TRUE(f->ResultGrid1->isVisible());
    EXPECT_EQ(f->ResultGrid1->RowCount(), hits + 4);
    EXPECT_EQ(f->Store().Search.ColumnOrder[1], 7) << "the moved column came back from the file";
    EXPECT_EQ(f->ResultGrid1->ColWidths(1), 0);
    EXPECT_EQ(f->SLabel04->text(), QStringLiteral("全市場"));
    ExpectGoodLayout(f, {{}, {{QStringLiteral("ResultGrid1"), 3}}});

    // Back on the search panel the search's display comes back from its swap file.
    testsupport::ClickControl(f->MainMenuButton[0]);
    EXPECT_EQ(f->ResultGrid0->RowCount(), hits + 4);
    const QImage shot = f->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    if (!qEnvironmentVariableIsEmpty("QV_SHOT_DIR"))
        shot.save(qEnvironmentVariable("QV_SHOT_DIR") + QStringLiteral("/qvscreen-search.png"));
}

TEST_F(MainFrameFixture, CommunicationButtonOpensTheWindowAndReloadsTheCodeTable)
{
    testsupport::JapaneseUiFont font;
    copyDatabase();
    TMainFrame* f = show();
    const size_t before = f->Data().CodeNames.size();
    // A run brings a new code into allcodename.dat.
    {
        TScreenData data(folder);
        data.LoadCodeNameTable();
        TCodeNameRec rec;
        rec.setCodeNo(9998);
        rec.setName("NEWCODE     ");
        rec.setCodeText("998A");
        rec.setMarket(1);
        data.CodeNames.push_back(rec);
        ASSERT_TRUE(data.SaveCodeNameTable());
    }
    onModal<TCommForm>([](TCommForm* c) {
        EXPECT_TRUE(c->PanelTrans->isVisible()) << "a reception number was given";
        testsupport::ClickControl(c->CloseButton);
    });
    CommModuleState().ReceptNo = QStringLiteral("000000");
    testsupport::ClickControl(f->SCommButton);
    EXPECT_EQ(f->Data().CodeNames.size(), before + 1);
    EXPECT_EQ(f->Data().CodeText(9998), QStringLiteral("998A"));
}

TEST_F(MainFrameFixture, TheChosenDateAndTargetsReachTheSearch)
{
    testsupport::JapaneseUiFont font;
    TMainFrame* f = showWithACondition(9, QStringLiteral("日付"));
    onModal<TSelectForm>([](TSelectForm* s) {
        QListWidget* dates = s->DateListBox;
        ASSERT_GT(dates->count(), 3);
        testsupport::ClickAt(dates->viewport(), dates->visualItemRect(dates->item(2)).center());
        EXPECT_EQ(dates->currentRow(), 2);
        EXPECT_EQ(s->StringGrid6->Cell(0, 0), QStringLiteral("日"));
        // 全市場 off (everything off), then 東証プライム on: toggled with the space key.
        QListWidget* targets = s->BranchListBox;
        auto toggle = [targets](int item) {
            testsupport::ClickAt(targets->viewport(), targets->visualItemRect(targets->item(item)).center());
            QTest::keyClick(targets->viewport(), Qt::Key_Space);
        };
        toggle(0);
        for (int i = 0; i <= 11; ++i)
            EXPECT_EQ(targets->item(i)->checkState(), Qt::Unchecked) << i;
        toggle(2);
        EXPECT_EQ(targets->item(2)->checkState(), Qt::Checked);
        EXPECT_EQ(targets->item(1)->checkState(), Qt::Unchecked);
        testsupport::ClickControl(s->OrgSdButton2);
    });
    testsupport::ClickControl(f->SpeedButton1);
    ASSERT_TRUE(pumpUntil([f] { return !f->Searching(); }, 60000));
    EXPECT_EQ(f->Store().Search.DateIndex, 3);
    EXPECT_EQ(ScreenSettings().Reg.ShHon[0], 3) << "remembered for day bars";
    std::array<uint8_t, 18> want{};
    want[0] = 1;
    EXPECT_EQ(ScreenSettings().SearchTargetFlags, want);
    EXPECT_EQ(f->SLabel03->text(), QStringLiteral("東Ｐ"));
    EXPECT_EQ(f->ResultGrid0->ColWidths(1), 0) << "no time column for an older date";
}

// The set-up opens with the keyboard on 検索実行: Enter starts the search.
TEST_F(MainFrameFixture, EnterInTheSetupStartsTheSearch)
{
    testsupport::JapaneseUiFont font;
    TMainFrame* f = showWithACondition(9, QStringLiteral("日付"));
    bool shown = false;
    onModal<TSelectForm>([&shown](TSelectForm* s) {
        shown = true;
        // The window's own focus: the keys go there once the window manager activates it.
        EXPECT_EQ(s->focusWidget(), s->OrgSdButton2) << testsupport::StopName(s->focusWidget()).toStdString();
        QTest::keyClick(s->focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        if (s->isVisible())
            testsupport::ClickControl(s->OrgSdButton1);
    });
    testsupport::ClickControl(f->SpeedButton1);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(pumpUntil([f] { return !f->Searching(); }, 60000));
    EXPECT_GT(f->Store().Hits.size(), 0u);
}

TEST_F(MainFrameFixture, ClosingDuringASearchAsksFirstAndStopsIt)
{
    testsupport::JapaneseUiFont font;
    TMainFrame* f = showWithACondition(10, QStringLiteral("終了確認"));
    onModal<TSelectForm>([](TSelectForm* s) { testsupport::ClickControl(s->OrgSdButton2); });
    testsupport::ClickControl(f->SpeedButton1);
    ASSERT_TRUE(f->Searching());
    // The window system's close: "いいえ" keeps the window and the search.
    QString question;
    onModal<TInfoForm>([&question](TInfoForm* ask) {
        question = ask->Label1()->text();
        testsupport::ClickControl(ask->Button2());
    });
    QCloseEvent refused;
    QApplication::sendEvent(f, &refused);
    EXPECT_EQ(question, QStringLiteral("現在検索中です"));
    EXPECT_FALSE(refused.isAccepted());
    // "はい" stops the search and lets the window close (a search that ended meanwhile asks nothing).
    if (f->Searching())
        onModal<TInfoForm>([](TInfoForm* ask) { testsupport::ClickControl(ask->Button1()); });
    QCloseEvent accepted;
    QApplication::sendEvent(f, &accepted);
    EXPECT_TRUE(accepted.isAccepted());
    EXPECT_FALSE(f->Searching());
}

TEST_F(MainFrameFixture, TheSetupChoosesTheTargetListThroughTheAddToListDialog)
{
    testsupport::JapaneseUiFont font;
    copyDatabase();
    condition(11, {closeRow(0, 999999999)}, QStringLiteral("リスト"));
    {
        TScreenData data(folder);
        ASSERT_TRUE(WriteCodeListFile(data, 2, QStringLiteral("注目"), {{QStringLiteral("1301"), '1'}}));
    }
    ScreenSettings().Reg.SelectRegCodeNo = 2;
    TMainFrame* f = show();
    bool chosen = false;
    onModal<TSelectForm>([&chosen](TSelectForm* s) {
        EXPECT_EQ(s->BranchListBox->item(13)->text(), QStringLiteral("銘柄登録(002)"));
        onModal<TKekAddForm>(
            [](TKekAddForm* k) {
                ExpectGoodLayout(k);
                testsupport::ClickControl(k->SaveBtn);
            },
            s);
        testsupport::ClickControl(s->Button1);
        chosen = s->BranchListBox->item(13)->checkState() == Qt::Checked &&
                 s->BranchListBox->item(0)->checkState() == Qt::Unchecked;
        testsupport::ClickControl(s->OrgSdButton1);
    });
    testsupport::ClickControl(f->SpeedButton1);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(ScreenSettings().target(11), 1);
    EXPECT_EQ(ScreenSettings().Reg.SelectRegCodeNo, 2);
    EXPECT_NE(ScreenSettings().Reg.KekAddFormTop, 2147483647) << "its place is kept";
}

TEST_F(MainFrameFixture, StopEndsTheSearchAfterTheCurrentStock)
{
    testsupport::JapaneseUiFont font;
    TMainFrame* f = showWithACondition(4, QStringLiteral("中止"));
    onModal<TSelectForm>([](TSelectForm* s) { testsupport::ClickControl(s->OrgSdButton2); });
    // The start click's events only, none after it: the judged stocks reach the window through
    // the event loop, so the search cannot end (however fast it judges) before the stop click.
    const QPoint button = testsupport::ClickPoint(f->SpeedButton1);
    QTest::mousePress(f->SpeedButton1, Qt::LeftButton, {}, button);
    QTest::mouseRelease(f->SpeedButton1, Qt::LeftButton, {}, button);
    ASSERT_EQ(f->SpeedButton1->text(), QStringLiteral("中止"));
    ASSERT_TRUE(f->Searching());
    EXPECT_FALSE(f->MenuPanel->isEnabled());
    EXPECT_TRUE(f->brinkPanel->isVisible());
    testsupport::ClickControl(f->SpeedButton1);
    EXPECT_EQ(f->SpeedButton1->text(), QStringLiteral("検索")) << "at once";
    EXPECT_TRUE(f->MenuPanel->isEnabled());
    ASSERT_TRUE(pumpUntil([f] { return !f->Searching(); }, 60000));
    const TSearchOutcome& o = f->Driver().Outcome();
    EXPECT_TRUE(o.Cancelled);
    EXPECT_FALSE(o.Completed);
    EXPECT_LT(o.Judged, o.Targets) << "stopped after the stock being judged (none yet on a loaded machine)";
    EXPECT_EQ(int(f->Store().Hits.size()), o.Hits);
    EXPECT_FALSE(f->brinkPanel->isVisible());
}

TEST_F(MainFrameFixture, DamagedResultConditionAndSwapFilesGiveAnEmptyGridAndStayUntouched)
{
    testsupport::JapaneseUiFont font;
    copyDatabase();
    condition(6, {closeRow(0, 999999999)}, QStringLiteral("壊れた結果"));
    condition(7, {closeRow(0, 999999999)}, QStringLiteral("壊れた条件"));
    // A result of condition 6 and 7 by a real search, each.
    TMainFrame* f = show();
    searchThroughSetup(6);
    searchThroughSetup(7);
    frame.reset();

    // Result 6 claims 50 more hits than it holds; condition 7's file is garbage.
    QFile r6(folder + QStringLiteral("QVRSL006.RSL"));
    ASSERT_TRUE(r6.open(QIODevice::ReadWrite));
    QByteArray bytes = r6.readAll();
    const int held = (int(bytes.size()) - kResultHeaderSize) / kResultRecordSize;
    TResultFileHeader h = TResultFileHeader::parse(bytes.constData());
    h.Count = uint16_t(held + 50);
    h.serialise(bytes.data());
    r6.seek(0);
    r6.write(bytes);
    r6.close();
    QFile c7(folder + QStringLiteral("QVSEL007.JKN"));
    ASSERT_TRUE(c7.open(QIODevice::WriteOnly));
    c7.write(QByteArray(7, '\xFF'));
    c7.close();
    const QByteArray c7Bytes = QByteArray(7, '\xFF');

    f = show();
    testsupport::ClickControl(f->MainMenuButton[2]);
    TStringGrid* k = f->KekJknGrid;
    auto rowOf = [k](int n) {
        for (int r = 1; r < k->RowCount(); ++r)
            if (k->Cell(0, r).trimmed().toInt() == n)
                return r;
        return -1;
    };
    ASSERT_GT(rowOf(6), 0);
    testsupport::ClickAt(k->viewport(), cellCentre(k, 1, rowOf(6)));
    testsupport::ClickControl(f->SpeedButton5);
    EXPECT_EQ(int(f->Store().Hits.size()), held) << "only the records present";
    EXPECT_EQ(f->ResultGrid1->RowCount(), held + 4);
    ASSERT_GT(rowOf(7), 0);
    testsupport::ClickAt(k->viewport(), cellCentre(k, 1, rowOf(7)));
    testsupport::ClickControl(f->SpeedButton5);
    EXPECT_TRUE(f->Store().Hits.empty());
    EXPECT_FALSE(f->ResultGrid1->isVisible());
    EXPECT_EQ(f->ResultGrid1->RowCount(), 5);
    QFile check(folder + QStringLiteral("QVSEL007.JKN"));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), c7Bytes) << "nothing is rewritten";

    // Result 6 shown again, the panel left, its swap file damaged, the panel entered again.
    testsupport::ClickAt(k->viewport(), cellCentre(k, 1, rowOf(6)));
    testsupport::ClickControl(f->SpeedButton5);
    testsupport::ClickControl(f->MainMenuButton[0]);
    QFile swap(folder + QStringLiteral("QVSSWAPF3.SWP"));
    ASSERT_TRUE(swap.exists());
    ASSERT_TRUE(swap.open(QIODevice::WriteOnly));
    swap.write("short");
    swap.close();
    onModal<TInfoForm>(
        [](TInfoForm* box) { testsupport::ClickAt(box->CloseMark(), box->CloseMark()->rect().center()); });
    testsupport::ClickControl(f->MainMenuButton[2]);
    pumpUntil([] { return CurrentInfoForm.isNull() || !CurrentInfoForm->isVisible(); }, 3000);
    EXPECT_EQ(f->CurrentPanel, 3);
    EXPECT_TRUE(f->Store().Hits.empty());
    EXPECT_FALSE(f->ResultGrid1->isVisible());
}

TEST_F(MainFrameFixture, OptionsWindowStoresTheBarCountAndItsResetReturnsToTheSearchPanel)
{
    testsupport::JapaneseUiFont font;
    copyDatabase();
    ScreenSettings().Reg.RecvDataNo = 2;
    TMainFrame* f = show();
    onModal<TOptionForm>([](TOptionForm* o) {
        ExpectGoodLayout(o);
        EXPECT_TRUE(o->RadioButton3->isChecked()) << "a stored 2 shows 500本";
        EXPECT_TRUE(o->RadioButton7->isChecked());
        testsupport::ClickControl(o->RadioButton1);
        testsupport::ClickControl(o->RadioButton6);
        testsupport::ClickControl(o->SpeedButton1);
    });
    testsupport::ClickControl(f->SMainteButton);
    EXPECT_EQ(ScreenSettings().Reg.RecvDataNo, 1);
    EXPECT_EQ(ScreenSettings().Reg.AutoRecvData, 1);

    // Reset, then cancel: the data are gone, the settings stay, the search panel shows.
    testsupport::ClickControl(f->MainMenuButton[1]);
    ASSERT_EQ(f->CurrentPanel, 2);
    onModal<TOptionForm>([](TOptionForm* o) {
        onModal<TInfoForm>([o](TInfoForm* ask) {
            onModal<TInfoForm>(
                [o](TInfoForm* done) {
                    EXPECT_EQ(done->Label1()->text(), QStringLiteral("受信ファイルを初期化しました"));
                    testsupport::ClickAt(done->CloseMark(), done->CloseMark()->rect().center());
                    QTimer::singleShot(0, [o] { testsupport::ClickControl(o->SpeedButton2); });
                },
                ask);
            testsupport::ClickControl(ask->Button1());
        });
        testsupport::ClickControl(o->SpeedButton3);
    });
    testsupport::ClickControl(f->SMainteButton);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("SCGDAY.DAT")));
    EXPECT_EQ(ScreenSettings().Reg.RecvDataNo, 1);
    EXPECT_EQ(f->CurrentPanel, 1);
}

TEST_F(MainFrameFixture, ClosingSavesTheSettingsAndTheShownLayout)
{
    testsupport::JapaneseUiFont font;
    TMainFrame* f = showWithACondition(8, QStringLiteral("閉じる"));
    searchThroughSetup(8);
    TResultGrid* g = f->ResultGrid0;
    testsupport::ClickAt(g->viewport(), cellCentre(g, 3, 0), Qt::LeftButton, Qt::AltModifier);
    ASSERT_EQ(g->ColWidths(3), 0);
    // Sorted descending by the close column: the order and the sort state go into the file.
    testsupport::ClickAt(g->viewport(), cellCentre(g, 5, 0));
    testsupport::ClickAt(g->viewport(), cellCentre(g, 5, 0));
    std::vector<int> shown;
    for (const THitRecord& hit : f->Store().Hits)
        shown.push_back(hit.Code);
    testsupport::ClickControl(f->SCloseButton);
    EXPECT_FALSE(f->isVisible());
    TResultFileHeader h;
    TScreenData data(folder);
    TResultStore store(data);
    ASSERT_TRUE(store.ReadResultHeader(8, h));
    EXPECT_EQ(h.Widths[3], 0) << "the hidden name column was kept in the result file";
    EXPECT_EQ(h.SortColumn, 6);
    EXPECT_EQ(h.SortDirection, 2);
    data.ReadDateTable();
    ASSERT_TRUE(store.LoadResultFile(8, h));
    std::vector<int> saved;
    for (const THitRecord& hit : store.Hits)
        saved.push_back(hit.Code);
    EXPECT_EQ(saved, shown);
    int32_t v = 0;
    ASSERT_TRUE(RegReadInteger(RegKey::openCurrentUser(kScreeningKey), QStringLiteral("boot239"), v));
    ASSERT_TRUE(RegReadInteger(RegKey::openCurrentUser(kScreeningKey), QStringLiteral("AfterShNo"), v));
    EXPECT_EQ(v, 8);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("QVSSWAPF1.SWP")));
}

// A first run that ends without its close (killed after the version-up reset, with a download
// done meanwhile) leaves the installed mark: the next start neither resets for a version-up nor
// for the data layout, and the downloaded price data stay.
TEST_F(MainFrameFixture, AFirstRunEndedWithoutItsCloseKeepsTheDownloadAtTheNextStart)
{
    RegWriteInteger(RegKey::openCurrentUser(kScreeningKey), QStringLiteral("Introduction"), 0);
    auto start = [&](bool versionUp) {
        TScreenSettings& s = ScreenSettings();
        s = TScreenSettings{};
        LoadStartupSettings(s, QSize(1024, 768));
        EXPECT_EQ(s.VersionUp, versionUp);
        // The start's notices, each closed as it shows.
        QStringList notices;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&notices] {
            auto* box = qobject_cast<TInfoForm*>(QApplication::activeModalWidget());
            if (box && box->isVisible()) {
                notices << box->Label1()->text();
                testsupport::ClickControl(box->Button3());
            }
        });
        closer.start(10);
        show();
        return notices;
    };
    EXPECT_EQ(start(true), QStringList{QStringLiteral("バージョンアップにより株価データ削除が行われました")});
    copyDatabase(); // the first run's download
    const QStringList downloaded = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_TRUE(downloaded.contains(QStringLiteral("SCGIDX.DAT")));
    frame.reset(); // ended without its close

    EXPECT_EQ(start(false), QStringList()) << "no reset at the second start";
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), downloaded);
}

TEST_F(MainFrameFixture, ConditionRowsShowAsTheEditorWritesThem)
{
    testsupport::JapaneseUiFont font;
    copyDatabase();
    // A parabolic row in fuzzy group 2 and a cross row with its modes.
    TConditionRow parabolic = closeRow(0, 100);
    parabolic.IndicatorId = 29;
    parabolic.Period1 = 1;
    parabolic.BarCount[0] = parabolic.BarCount[1] = 20;
    parabolic.FuzzyGroup = 2;
    TConditionRow cross;
    cross.IndicatorId = 9;
    cross.CriterionId = 6;
    cross.Mode1 = 4;
    cross.Mode2 = 4;
    condition(2, {closeRow(100, 2500.5), parabolic, cross}, QStringLiteral("三行"));
    condition(4, {closeRow(0, 10)}, QStringLiteral("一行"));
    TMainFrame* f = show();
    testsupport::ClickControl(f->MainMenuButton[1]);
    TStringGrid* list = f->JknListGrid;
    TStringGrid* info = f->JknInfoGrid;
    testsupport::ClickAt(list->viewport(), cellCentre(list, 1, 2));
    ASSERT_EQ(f->EditConditionNumber, 2);
    EXPECT_EQ(info->Cell(6, 2), QStringLiteral("Ｂ")) << "the fuzzy group as the editor's letter";
    EXPECT_EQ(info->Cell(4, 1), QStringLiteral("       100.00"));

    // The editor opened on the same condition shows the same titles and cells.
    std::vector<QStringList> editorRows;
    onModal<TRegistForm>([&editorRows](TRegistForm* e) {
        for (int r = 0; r <= 4; ++r) {
            QStringList cells;
            for (int c = 0; c < kConditionGridColumns; ++c)
                cells << e->JknStringGrid->Cell(c, r);
            editorRows.push_back(cells);
        }
        testsupport::ClickControl(e->CloseBtn);
    });
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cellCentre(list, 1, 2));
    ASSERT_TRUE(pumpUntil([&editorRows] { return !editorRows.empty(); }, 20000));
    for (int r = 0; r <= 4; ++r)
        for (int c = 0; c < kConditionGridColumns; ++c)
            EXPECT_EQ(info->Cell(c, r), editorRows[size_t(r)].value(c)) << "row " << r << " column " << c;
    for (int c = 0; c < kConditionGridColumns; ++c) {
        static const int blanks[] = {4, 13, 13, 25, 14, 14, 3, 13, 13, 13};
        EXPECT_EQ(info->ColWidths(c), info->CharsWidth(blanks[c])) << c;
    }

    // A shorter condition leaves no row of the previous one behind.
    testsupport::ClickAt(list->viewport(), cellCentre(list, 1, 4));
    EXPECT_EQ(info->Cell(0, 1), QStringLiteral("  1"));
    for (int c = 0; c < kConditionGridColumns; ++c)
        EXPECT_TRUE(info->Cell(c, 2).isEmpty()) << c;
    ExpectGoodLayout(f, {{}, {{QStringLiteral("JknInfoGrid"), 3}}});
}

TEST_F(MainFrameFixture, ResultsPanelBuildsTheDetailsHeaderInItsSlotsFont)
{
    testsupport::JapaneseUiFont font;
    copyDatabase();
    TGridRegInfo& g = ScreenSettings().Reg.Grid;
    g.FontSizeNo[2] = -1;
    g.FontSizeNo[3] = 2;
    g.FontThickness[3] = 2;
    TMainFrame* f = show();
    testsupport::ClickControl(f->MainMenuButton[2]);
    ASSERT_EQ(f->CurrentPanel, 3);
    TStringGrid* d = f->DetailsGrid;
    EXPECT_EQ(d->RowCount(), 21);
    ASSERT_EQ(d->ColCount(), kConditionGridColumns);
    static const int blanks[] = {4, 13, 13, 25, 14, 14, 3, 13, 13, 13};
    for (int c = 0; c < kConditionGridColumns; ++c) {
        EXPECT_EQ(d->Cell(c, 0), ConditionGridTitle(c));
        EXPECT_EQ(d->ColWidths(c), d->CharsWidth(blanks[c])) << c;
    }
    EXPECT_EQ(ConditionGridTitle(1), QStringLiteral("指 標"));
    EXPECT_EQ(d->Font().Size(), GridFontPoints(2));
    EXPECT_EQ(d->DefaultRowHeight(), GridRowHeight(GridFontPoints(2), g.FontHighNo[3]));
    EXPECT_EQ(f->KekJknGrid->Font().Size(), GridFontPoints(-1));
    EXPECT_GT(d->ColWidths(3), f->KekJknGrid->Canvas().TextWidth(QString(25, u' '))) << "the larger step";
    EXPECT_FALSE(d->isVisible()) << "the details show only for a condition's rows";
    ExpectGoodLayout(f, {{}, {}});
}

TEST_F(MainFrameFixture, RestoringAMinimisedWindowOutsideTheScreenBringsItToTheCorner)
{
    testsupport::JapaneseUiFont font;
    struct Case {
        const char* what;
        int top;
        bool corner;
    };
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    const Case cases[] = {{"stored below the screen", screenHeight + 40, true},
                          {"moved above the screen", -30, true},
                          {"on the screen", 60, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRegInfo& r = ScreenSettings().Reg;
        r.MainFormLeft = 30;
        r.MainFormTop = std::max(c.top, 0);
        r.MainFormWidth = 700;
        r.MainFormHeight = 500;
        r.MainFormMaximize = 0;
        TMainFrame* f = show();
        if (c.top < 0)
            f->move(30, c.top);
        const QRect before = f->geometry();
        ASSERT_EQ(before.top() < 0 || before.top() > screenHeight, c.corner) << before.top();
        // The window system minimises the window and restores it.
        f->windowHandle()->showMinimized();
        ASSERT_TRUE(pumpUntil([f] { return f->isMinimized(); }, 5000));
        f->windowHandle()->showNormal();
        ASSERT_TRUE(pumpUntil([f] { return !f->isMinimized(); }, 5000));
        if (c.corner) {
            EXPECT_TRUE(pumpUntil([f] { return f->geometry() == QRect(2, 2, 790, 590); }, 5000))
                << f->geometry().x() << "," << f->geometry().y() << " " << f->width() << "x" << f->height();
        } else {
            EXPECT_EQ(f->geometry(), before);
        }
        frame.reset();
    }
}

TEST_F(MainFrameFixture, SearchBannerBlinksWhileTheSearchRuns)
{
    testsupport::JapaneseUiFont font;
    TMainFrame* f = showWithACondition(12, QStringLiteral("点滅"));
    QLabel* label = f->brinkLabel;
    EXPECT_EQ(label->text(), QStringLiteral("検索中"));
    // The search waits at its first progress step until the banner has blinked twice.
    int changes = -1;
    bool bannerShown = false;
    const auto progress = f->ResultGrid0->OnGauge;
    f->ResultGrid0->OnGauge = [&, progress](int position, int count) {
        if (changes < 0) {
            changes = 0;
            bannerShown = f->brinkPanel->isVisible();
            bool hidden = label->isHidden();
            pumpUntil(
                [&] {
                    if (label->isHidden() != hidden) {
                        hidden = label->isHidden();
                        ++changes;
                    }
                    return changes >= 2;
                },
                10000);
        }
        progress(position, count);
    };
    searchThroughSetup(12);
    EXPECT_TRUE(bannerShown);
    EXPECT_GE(changes, 2) << "検索中 blinks";
    EXPECT_FALSE(f->brinkPanel->isVisible()) << "gone once the search ended";
    EXPECT_FALSE(f->Timer1->Enabled());
}

TEST_F(MainFrameFixture, HelpButtonOpensTheHelpAddressOnly)
{
    testsupport::JapaneseUiFont font;
    // A desktop opener that notes the address it was given.
    QTemporaryDir bin;
    const QString out = bin.filePath(QStringLiteral("opened.txt"));
    QFile opener(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(out).toUtf8());
    opener.close();
    opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
    // The desktop's browser the opener hands the address to.
    QFile browser(bin.filePath(QStringLiteral("x-www-browser")));
    ASSERT_TRUE(browser.open(QIODevice::WriteOnly));
    browser.write("#!/bin/sh\n");
    browser.close();
    browser.setPermissions(browser.permissions() | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    struct RestorePath {
        QByteArray path;
        ~RestorePath() { qputenv("PATH", path); }
    } restore{path};

    TMainFrame* f = show();
    // Not a web address: nothing is opened.
    ScreenSettings().Reg.HelpURLPath = QStringLiteral("file:///etc/passwd");
    testsupport::ClickControl(f->SHelpButton);
    ScreenSettings().Reg.HelpURLPath = QStringLiteral("http://127.0.0.1:9/screening/qvshelp/");
    testsupport::ClickControl(f->SHelpButton);
    QByteArray seen;
    ASSERT_TRUE(pumpUntil(
        [&] {
            QFile file(out);
            seen = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return seen.endsWith('\n');
        },
        20000));
    EXPECT_EQ(seen, QByteArray("http://127.0.0.1:9/screening/qvshelp/\n"));
}

TEST(QVScreenProgram, ASecondStartLeavesTheFirstRunning)
{
    testsupport::ensureOffscreenApp("qv_screen_ui_tests");
    const QString program = QString::fromLocal8Bit(qgetenv("QV_BIN_DIR")) + QStringLiteral("/qvscreen");
    if (!QFile::exists(program))
        GTEST_SKIP() << "qvscreen is not built";
    QTemporaryDir settings, runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_SETTINGS_DIR"), settings.path());
    env.insert(QStringLiteral("QV_BUS_DIR"), runtime.path() + QStringLiteral("/bus"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    {
        Registry reg(settings.path() + QStringLiteral("/registry.reg"));
        reg.writeDword(QStringLiteral("SOFTWARE\\DWL\\QVSCREENING"), QStringLiteral("boot239"), 1);
        reg.writeDword(QStringLiteral("SOFTWARE\\DWL\\QVSCREENING"), QStringLiteral("DataUpDateNo"), 2);
        reg.writeDword(QStringLiteral("SOFTWARE\\DWL\\QVSCREENING"), QStringLiteral("Introduction"), 0);
        QTemporaryDir data;
        data.setAutoRemove(false);
        reg.writeString(QStringLiteral("SOFTWARE\\DWL\\QUORVEL2"), QStringLiteral("INSTALLDATADIR"), data.path());
    }
    QProcess first, second;
    first.setProcessEnvironment(env);
    second.setProcessEnvironment(env);
    first.start(program, {QStringLiteral("000000")});
    ASSERT_TRUE(first.waitForStarted());
    // The first copy holds its lock before a second one starts.
    ASSERT_TRUE(
        pumpUntil([&] { return QFile::exists(runtime.path() + QStringLiteral("/bus/QVScreening.lock")); }, 30000));
    bool secondEnded = false;
    for (int attempt = 0; attempt < 20 && !secondEnded && first.state() == QProcess::Running; ++attempt) {
        second.start(program, {QStringLiteral("000000")});
        ASSERT_TRUE(second.waitForStarted());
        secondEnded = second.waitForFinished(3000) && second.exitCode() == 0;
        if (!secondEnded) {
            second.kill();
            second.waitForFinished();
        }
    }
    EXPECT_TRUE(secondEnded);
    EXPECT_EQ(first.state(), QProcess::Running)
        << first.exitCode() << " " << first.readAllStandardError().toStdString();
    first.kill();
    first.waitForFinished();
}

// The height of the results panel's condition list outlives a run that never showed the panel
// (started as the program starts, closed by the window system): the stored height stays, or the
// default when none was stored. A run that shows the panel shows it, and a splitter drag there
// is what the next start finds.
TEST_F(MainFrameFixture, ResultConditionsHeightSurvivesARunThatNeverShowedThePanel)
{
    copyDatabase();
    startedBefore();
    Registry& reg = Registry::currentUser();
    const QString own = kScreeningKey;
    auto stored = [&] { return int(reg.readDword(own, QStringLiteral("KTableSplitH")).value_or(0)); };
    const auto run = [&](const std::function<void(TMainFrame&)>& user) { runScreen(user); };

    struct Case {
        const char* name;
        int storedBefore; // 0: none stored
        int kept;
    };
    for (const Case& c : {Case{"stored height", 300, 300}, Case{"nothing stored", 0, 200}}) {
        SCOPED_TRACE(c.name);
        reg.deleteValue(own, QStringLiteral("KTableSplitH"));
        if (c.storedBefore)
            reg.writeDword(own, QStringLiteral("KTableSplitH"), uint32_t(c.storedBefore));
        run([](TMainFrame& f) { EXPECT_EQ(f.CurrentPanel, 1); });
        EXPECT_EQ(stored(), c.kept) << "a run on the first panel only";

        int dragged = 0;
        run([&](TMainFrame& f) {
            testsupport::ClickControl(f.MainMenuButton[2]);
            ASSERT_EQ(f.CurrentPanel, 3);
            testsupport::SettleLayouts();
            EXPECT_EQ(f.KekJknGrid->height(), c.kept);
            QSplitterHandle* handle = f.KekDispSplitter->handle(1);
            const QPoint from = handle->rect().center();
            QTest::mousePress(handle, Qt::LeftButton, {}, from);
            QTest::mouseMove(handle, from + QPoint(0, 30));
            QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, 30));
            dragged = f.KekJknGrid->height();
            EXPECT_EQ(dragged, c.kept + 30);
        });
        EXPECT_EQ(stored(), dragged);
    }
}

namespace {

// On the users' two monitors, set before the application is made.
class SetupOnTheUsersMonitors : public MainFrameFixture {
protected:
    void SetUp() override
    {
        testsupport::UseOffscreenScreens(testsupport::TwoMonitors());
        testsupport::ensureOffscreenApp("qv_screen_ui_tests");
        MainFrameFixture::SetUp();
    }
};

} // namespace

// The search set-up keeps its place and its two splits: opened again with nothing changed it shows
// as before, and the splits the user dragged come back after the box's close and after a restart.
TEST_F(SetupOnTheUsersMonitors, TheSetupShowsAgainAsItWasLeft)
{
    testsupport::JapaneseUiFont font;
    copyDatabase();
    condition(3, {closeRow(0, 999999999)}, QStringLiteral("全銘柄"));
    startedBefore();

    // The window's place and size, the upper part, the target panel and the date part.
    struct Look {
        QRect window, upper, targets, dates;
        std::string text() const
        {
            auto r = [](const QRect& g) {
                return QStringLiteral("%1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
            };
            return QStringLiteral("window %1, upper %2, targets %3, dates %4")
                .arg(r(window), r(upper), r(targets), r(dates))
                .toStdString();
        }
    };
    const auto lookOf = [](TSelectForm* s) {
        testsupport::SettleLayouts();
        return Look{s->geometry(), s->UpperSplitter->geometry(), s->TaishoPanel->geometry(), s->Panel4->geometry()};
    };
    // Opens the box with a click on 検索, does `act` there and leaves it by ｷｬﾝｾﾙ.
    const auto openBox = [&](TMainFrame& f, const std::function<void(TSelectForm*)>& act) {
        bool shown = false;
        onModal<TSelectForm>([&](TSelectForm* s) {
            shown = true;
            act(s);
            testsupport::ClickControl(s->OrgSdButton1);
        });
        testsupport::ClickControl(f.SpeedButton1);
        EXPECT_TRUE(shown);
    };
    const auto drag = [](QSplitterHandle* handle, const QPoint& by) {
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QTest::mouseMove(handle, from + by);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + by);
    };
    const auto run = [&](const std::function<void(TMainFrame&)>& user) { runScreen(user); };

    Look first, again, dragged, afterClose, afterRestart;
    run([&](TMainFrame& f) {
        openBox(f, [&](TSelectForm* s) {
            first = lookOf(s);
            // The first open shows the defaults: the upper part 250 high, the targets 254 wide, and
            // every target item whole, with no scroll bar.
            EXPECT_EQ(first.upper.height(), 250);
            EXPECT_EQ(first.targets.width(), 254);
            EXPECT_FALSE(s->BranchListBox->horizontalScrollBar()->isVisible());
            for (int i = 0; i < s->BranchListBox->count(); ++i)
                EXPECT_TRUE(s->BranchListBox->viewport()->rect().contains(
                    s->BranchListBox->visualItemRect(s->BranchListBox->item(i))))
                    << s->BranchListBox->item(i)->text().toStdString();
        });
        openBox(f, [&](TSelectForm* s) {
            again = lookOf(s);
            drag(s->MainSplitter->handle(1), QPoint(0, 40));
            drag(s->UpperSplitter->handle(1), QPoint(-30, 0));
            dragged = lookOf(s);
        });
        openBox(f, [&](TSelectForm* s) { afterClose = lookOf(s); });
    });
    run([&](TMainFrame& f) { openBox(f, [&](TSelectForm* s) { afterRestart = lookOf(s); }); });

    EXPECT_EQ(again.text(), first.text()) << "opened again with nothing changed";
    EXPECT_EQ(dragged.upper.height(), first.upper.height() + 40) << dragged.text();
    EXPECT_EQ(dragged.targets.width(), first.targets.width() + 30) << dragged.text();
    EXPECT_EQ(afterClose.text(), dragged.text()) << "after the box's close";
    EXPECT_EQ(afterRestart.text(), dragged.text()) << "after a restart";
}

// The month grid's keyboard mark starts on the chosen day: the first Down there chooses the same
// weekday of the next week.
TEST_F(MainFrameFixture, TheDayGridsKeysStartFromTheChosenDay)
{
    testsupport::JapaneseUiFont font;
    TMainFrame* f = showWithACondition(3, QStringLiteral("全銘柄"));
    bool shown = false;
    onModal<TSelectForm>([&shown](TSelectForm* s) {
        shown = true;
        testsupport::SettleLayouts();
        QListWidget* list = s->DateListBox;
        const auto dateOf = [](const QString& item) {
            return item.left(4).toInt() * 10000 + item.mid(5, 2).toInt() * 100 + item.mid(8, 2).toInt();
        };
        QSet<int> dates;
        for (int i = 0; i < list->count(); ++i)
            dates.insert(dateOf(list->item(i)->text()));
        // A shown date with a date a week later in its month.
        int row = -1;
        for (int i = 0; i < list->count() && row < 0; ++i) {
            const int d = dateOf(list->item(i)->text());
            const bool inView = list->viewport()->rect().contains(list->visualItemRect(list->item(i)));
            if (inView && d % 100 <= 21 && dates.contains(d + 7))
                row = i;
        }
        ASSERT_GE(row, 0) << "no shown date with one a week later";
        const int chosen = dateOf(list->item(row)->text());
        testsupport::ClickAt(list->viewport(), list->visualItemRect(list->item(row)).center());
        ASSERT_TRUE(pumpUntil([&] { return list->currentRow() == row; }, 3000));

        ASSERT_TRUE(testsupport::TakeKeyboard(s));
        ASSERT_TRUE(testsupport::TabTo(s->StringGrid6));
        TStringGrid* grid = s->StringGrid6;
        EXPECT_EQ(grid->Cell(grid->Col(), grid->Row()).toInt(), chosen % 100) << "the mark's day";
        testsupport::TypeKey(Qt::Key_Down);
        EXPECT_TRUE(pumpUntil([&] { return dateOf(list->currentItem()->text()) == chosen + 7; }, 3000))
            << "chosen " << chosen << ", after Down " << list->currentItem()->text().toStdString();
        testsupport::ClickControl(s->OrgSdButton1);
    });
    testsupport::ClickControl(f->SpeedButton1);
    EXPECT_TRUE(shown);
}
