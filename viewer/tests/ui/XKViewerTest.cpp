// XKViewer's main window against the local test server, driven with real mouse and key events:
// the condition-list page and its "page:" links, the condition pages, the result view with its
// market buttons and the morning/closing switch, the business-date check, the trace key, the
// history, the hand-off to the main program, and the program start with its own login.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QRegularExpression>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QProcess>
#include <QStandardPaths>

#include <functional>
#include <memory>
#include <optional>

#include "core/codes/StockLists.h"
#include "core/login/AttestLogin.h"
#include "core/protocol/QVSockRequest.h"
#include "core/settings/RegInfo.h"
#include "core/system/SysHelpers.h"
#include "core/tests/ui/CompanionStartFixture.h"
#include "core/ui/AttestForm.h"
#include "core/ui/DesktopSetup.h"
#include "core/ui/QVInfo.h"
#include "core/ui/QVPrint.h"
#include "platform/print/Printer.h"
#include "platform/browser/BrowserView.h"
#include "platform/fonts/FontTable.h"
#include "platform/grid/StringGrid.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/settings/Registry.h"
#include "platform/text/Real48.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/keys/FocusMarks.h"
#include "platform/testsupport/keys/BoxProblems.h"
#include "platform/testsupport/FullDisk.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/Modal.h"
#include "platform/testsupport/Mouse.h"
#include "testserver/harness/ServerSuite.h"
#include "screening/ui/ColItmSel.h"
#include "screening/ui/QVSADDReg.h"
#include "viewer/tests/ui/XKVTestApp.h"
#include "viewer/ui/XKVColor.h"
#include "viewer/ui/XKVMain.h"
#include "viewer/ui/XKVPictures.h"
#include "viewer/ui/XKVStart.h"
#include "viewer/ui/XKVTrace.h"

using namespace qv;
using namespace qv::viewer;
using namespace qv::testsupport;

namespace {

const QString kMain = QStringLiteral("SOFTWARE\\DWL\\QUORVEL2\\");

template <class F>
bool pumpUntil(F done, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

QPoint centre(const TRect& r) { return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); }

void pointServerAt(test::TestServer& s)
{
    Registry& reg = Registry::currentUser();
    reg.writeDword(kMain, QStringLiteral("QVcomLoginPort"), s.loginPort());
    reg.writeDword(kMain, QStringLiteral("QVcomBalancerPort"), s.balancerPort());
    reg.writeDword(kMain, QStringLiteral("QVDataPort"), s.dataPort());
    reg.writeString(kMain, QStringLiteral("QVcomEchoHost"), QStringLiteral("127.0.0.1"));
    reg.writeDword(kMain, QStringLiteral("QVcomEchoPort"), s.httpPort());
    reg.writeString(kMain, QStringLiteral("SL_Address"), QStringLiteral("127.0.0.1"));
    for (int i = 0; i < 4; ++i)
        reg.writeString(kMain, QStringLiteral("QV_Address%1").arg(i), QStringLiteral("127.0.0.1"));
    for (int i = 1; i <= 2; ++i)
        reg.writeString(kMain, QStringLiteral("WebBaseAddress%1").arg(i),
                        QStringLiteral("http://127.0.0.1:%1/quorvel/").arg(s.httpPort()));
}

class Viewer : public test::ServerSuite<xkvTestApp> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ServerSuite::SetUp());
        ASSERT_EQ(server->control(QStringLiteral("clock 2024-01-10 13:00")), QStringLiteral("OK"));
        pointServerAt(*server);
        LoadViewerSettings(settings);
        settings.MainForm = QRect(0, 0, 1000, 700);
        settings.MainFormMaximize = false;
        LoadConnectionSettings(connection);
        connection.UserId = server->demoLoginText();
        connection.ReceptNo = QStringLiteral("123456");
        connection.Wait = [](int) {};
        open();
    }
    void open(const QString& dataFolder = {})
    {
        frame = std::make_unique<TForm1>(settings, connection, dataFolder.isEmpty() ? data.path() : dataFolder);
        programMessage = frame->Message;
        frame->Message = [this](const QString& t, const QString& l1, const QString& l2, const QString&, int) {
            messages << t + u'|' + l1 + u'|' + l2;
        };
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        ASSERT_TRUE(pumpUntil([this] {
            return frame->WebBrowser1->toPlainText().contains(QStringLiteral("条件一覧"));
        })) << frame->WebBrowser1->toPlainText().toStdString();
    }
    void TearDown() override
    {
        if (frame)
            frame->close();
        frame.reset();
    }
    // Clicks the link whose text is shown on the condition-list page.
    void clickLink(const QString& text, int nth = 0)
    {
        BrowserView* b = frame->WebBrowser1;
        QTextCursor c;
        for (int k = 0; k <= nth; ++k)
            c = b->document()->find(text, c);
        ASSERT_FALSE(c.isNull()) << text.toStdString();
        b->setTextCursor(c);
        b->ensureCursorVisible();
        QTextCursor at(c);
        at.setPosition(c.selectionStart() + 1);
        const QPoint p = b->cursorRect(at).center();
        ClickAt(b->viewport(), p);
    }
    bool resultShown() { return frame->DisplayState == 1 || frame->DisplayState == 3; }
    // The first list's link clicked: its result shows and the lists take clicks again.
    void showFirstList()
    {
        clickLink(QStringLiteral("上昇の勢い・条件1"));
        ASSERT_TRUE(pumpUntil([this] { return resultShown() && frame->KekJknGrid->isEnabled(); }));
    }
    void clickCell(TStringGrid* g, int col, int row, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {})
    {
        ClickAt(g->viewport(), centre(g->CellRect(col, row)), b, m);
    }
    // The result grid's popup opened on a cell with the right button, and its item clicked.
    void popupItem(int col, int row, const QString& item)
    {
        ClickAt(frame->ResultGrid->viewport(), centre(frame->ResultGrid->CellRect(col, row)), Qt::RightButton);
        ASSERT_TRUE(pumpUntil([this] { return frame->GridPopup->isVisible(); }, 3000));
        QAction* chosen = nullptr;
        for (QAction* a : frame->GridPopup->actions())
            if (a->text() == item)
                chosen = a;
        ASSERT_TRUE(chosen) << item.toStdString();
        ClickMenuItem(frame->GridPopup, chosen);
    }
    int resultRows() const { return frame->ResultGrid->RowCount() - 4; }

    QTemporaryDir data;
    viewer::TRegInfo settings;
    TDownloadConnection connection;
    std::unique_ptr<TForm1> frame;
    QStringList messages;
    // The program's own message box, which the tests above replace by the list of messages.
    decltype(TForm1::Message) programMessage;
    JapaneseUiFont font;
};

} // namespace

TEST_F(Viewer, ThePageLinkOpensGroupTabCategoryAndTheResult)
{
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("スクリーニングビューア [Version 1.31]"));
    EXPECT_FALSE(frame->MainTopPanel->isVisible()) << "the condition-list page fills the window";
    EXPECT_FALSE(frame->KekJknGrid->isEnabled()) << "the lists wait for the business state";
    const QStringList problems = LayoutProblems(frame.get());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();

    // Group 1, tab 1, category 1, condition 1111.
    ASSERT_NO_FATAL_FAILURE(showFirstList());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_EQ(frame->CurrentGroup, 1);
    EXPECT_EQ(frame->PageControl1->currentIndex(), 0);
    EXPECT_EQ(frame->LoadedIndex, 11);
    EXPECT_EQ(frame->ShownFile, QStringLiteral("XKB0000111100.RSL"));
    EXPECT_EQ(frame->TitleLabel->text(), QStringLiteral(" 1111 上昇の勢い・条件1"));
    EXPECT_EQ(frame->DateLabel->text(), QStringLiteral("2024年 01月10日 13:00の結果"))
        << "today's so far, at the clock";
    EXPECT_EQ(frame->BusinessState, 1);
    EXPECT_GT(resultRows(), 0);
    EXPECT_EQ(frame->ResultGrid->Cell(0, 0), QStringLiteral("銘柄数"));
    EXPECT_EQ(frame->ResultGrid->Cell(5, 0), QStringLiteral("株価（終値）"));
    EXPECT_EQ(frame->ResultGrid->Cell(5, 1), QStringLiteral("実数値"));
    EXPECT_EQ(frame->ResultGrid->RowHeights(2), -1) << "the hidden header row";
    EXPECT_EQ(frame->Marks[4], 1) << "the first data row is marked";
    EXPECT_TRUE(frame->MainTopPanel->isVisible());
    // A group-1 result has no morning or closing result to switch to.
    EXPECT_FALSE(frame->Panel_1->isVisible());
    EXPECT_FALSE(frame->Panel_2->isVisible());
    EXPECT_EQ(frame->Histories[0].Count, 1);
    SettleLayouts();
    const QStringList shown = LayoutProblems(frame.get());
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'\n').toStdString();
    // The requests went through the balancer and mode 87.
    bool index = false, result = false;
    for (const QByteArray& r : server->requestLog(QStringLiteral("data"))) {
        index = index || r.contains("fnameXKVIndex11.dat");
        result = result || r.contains("fnameXKB0000111100.RSL");
    }
    EXPECT_TRUE(index);
    EXPECT_TRUE(result);
}

TEST_F(Viewer, MarketButtonsAndTheConditionList)
{
    ASSERT_NO_FATAL_FAILURE(showFirstList());
    const int all = resultRows();
    // "東証プライム" reads the result again with filter 3.
    ClickControl(frame->MarketButtons[2]);
    EXPECT_EQ(settings.LastVlistMark, 3);
    EXPECT_LE(resultRows(), all);
    for (int r = 4; r < frame->ResultGrid->RowCount(); ++r)
        EXPECT_EQ(frame->ResultGrid->Cell(4, r), QStringLiteral("東Ｐ")) << r;
    ClickControl(frame->MarketButtons[0]);
    EXPECT_EQ(resultRows(), all);

    // Back to the condition pages; hovering a name shows its explanation; a click opens it.
    ClickControl(frame->SpeedButton3);
    EXPECT_EQ(frame->DisplayState, 0);
    ASSERT_TRUE(frame->KekJknGrid->isVisible());
    EXPECT_EQ(frame->KekJknGrid->Cell(0, 2), QStringLiteral("1112"));
    EXPECT_EQ(frame->KekJknGrid->Cell(2, 2), QStringLiteral("日")) << "the bar kind's letter";
    MoveTo(frame->KekJknGrid->viewport(), centre(frame->KekJknGrid->CellRect(1, 2)));
    EXPECT_EQ(frame->HoverRow, 2);
    EXPECT_TRUE(frame->Memo2->toPlainText().startsWith(QStringLiteral("【上昇の勢い・条件2】")));
    // The title part holds the title; the body starts at its first sentence.
    EXPECT_TRUE(frame->Memo1->toPlainText().startsWith(QStringLiteral("前日終値からの変化率が")))
        << frame->Memo1->toPlainText().toStdString();
    EXPECT_TRUE(frame->Image1->isVisible());
    clickCell(frame->KekJknGrid, 1, 2);
    ASSERT_TRUE(pumpUntil([this] { return resultShown(); }));
    EXPECT_EQ(frame->ShownFile, QStringLiteral("XKB0000111200.RSL"));
    EXPECT_EQ(frame->OpenedFrom, 2);
    EXPECT_EQ(frame->Histories[0].Count, 2);
    // "戻る" from a result opened in the list goes back to the list.
    ClickControl(frame->SpeedButton2);
    EXPECT_EQ(frame->DisplayState, 0);
    // Another tab downloads its index.
    ClickAt(frame->PageControl1, frame->PageControl1->tabRect(1).center());
    EXPECT_EQ(frame->LoadedIndex, 12);
    EXPECT_EQ(frame->PageControl1->tabTextColor(1), QColor(Qt::red));
    EXPECT_EQ(frame->PageControl1->tabTextColor(0), QColor(Qt::black));
    EXPECT_EQ(frame->KekJknGrid->Cell(0, 1), QStringLiteral("1211"));
    // Another category.
    clickCell(frame->StringGrid1, 0, 2);
    EXPECT_EQ(frame->KekJknGrid->Cell(0, 1), QStringLiteral("1221"));
    const QStringList problems = LayoutProblems(frame.get());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// Every Tab stop of the condition page shows that it has the focus; the condition list marks its
// current row.
TEST_F(Viewer, EveryStopOfTheConditionPageShowsTheFocus)
{
    ASSERT_NO_FATAL_FAILURE(showFirstList());
    ClickControl(frame->SpeedButton3);
    ASSERT_EQ(frame->DisplayState, 0);
    ASSERT_TRUE(TakeKeyboard(frame.get()));
    ExpectTabReaches(frame->KekJknGrid, "condition list");
    const QStringList unmarked = UnmarkedTabStops();
    EXPECT_TRUE(unmarked.isEmpty()) << unmarked.join(u'\n').toStdString();
}

// The result page too: from 条件一覧表へ戻る the round reaches the hits, whose current row shows
// the focus, and every other stop.
TEST_F(Viewer, EveryStopOfTheResultPageShowsTheFocus)
{
    ASSERT_NO_FATAL_FAILURE(showFirstList());
    ASSERT_TRUE(TakeKeyboard(frame.get()));
    ExpectTabReaches(frame->SpeedButton3, "条件一覧表へ戻る");
    ExpectTabReaches(frame->ResultGrid, "hits");
    const QStringList unmarked = UnmarkedTabStops();
    EXPECT_TRUE(unmarked.isEmpty()) << unmarked.join(u'\n').toStdString();
}

// Hovering a condition's name shows the picture of its shape, one that fits its category.
TEST_F(Viewer, TheConditionsPictureShowsItsShape)
{
    clickLink(QStringLiteral("上昇の勢い")); // the category link: the condition page without a result
    ASSERT_TRUE(pumpUntil([this] { return frame->KekJknGrid->isVisible() && frame->KekJknGrid->isEnabled(); }));
    struct Case {
        int category, row;
        std::optional<TPictureKind> kind; // nullopt: no picture
    };
    const Case cases[] = {
        {1, 1, TPictureKind{TPictureShape::Trend, true, 0}},   {1, 4, std::nullopt},
        {2, 2, TPictureKind{TPictureShape::Trend, false, 0}},  {3, 1, TPictureKind{TPictureShape::Volume, true, 1}},
        {3, 2, TPictureKind{TPictureShape::Volume, false, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.category) + "/" + std::to_string(c.row));
        if (frame->StringGrid1->Row() != c.category)
            clickCell(frame->StringGrid1, 0, c.category);
        ASSERT_EQ(frame->StringGrid1->Row(), c.category);
        // Off the names first, so the row is entered anew.
        MoveTo(frame->KekJknGrid->viewport(), centre(frame->KekJknGrid->CellRect(0, c.row)));
        MoveTo(frame->KekJknGrid->viewport(), centre(frame->KekJknGrid->CellRect(1, c.row)));
        ASSERT_EQ(frame->HoverRow, c.row);
        const TConditionEntry& e = frame->Index.Groups[size_t(c.category - 1)].Conditions[size_t(c.row - 1)];
        if (!c.kind) {
            EXPECT_EQ(e.Picture, 0);
            EXPECT_FALSE(frame->Image1->isVisible());
            continue;
        }
        ASSERT_NE(PictureKind(e.Picture), nullptr) << int(e.Picture);
        EXPECT_EQ(*PictureKind(e.Picture), *c.kind) << int(e.Picture);
        ASSERT_TRUE(frame->Image1->isVisible());
        const QImage shown = frame->Image1->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage drawn = ConditionPicture(e.Picture, frame->Image1->contentsRect().size(),
                                              frame->Panel20->palette().color(QPalette::Window))
                                 .convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, drawn);
    }
    SettleLayouts();
    const QStringList problems = LayoutProblems(frame.get());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

TEST_F(Viewer, GroupTwoSwitchesBetweenMorningAndClosing)
{
    clickLink(QStringLiteral("上昇の勢い・条件1"), 8); // the first link of group 2
    ASSERT_TRUE(pumpUntil([this] { return frame->DisplayState == 3 && frame->KekJknGrid->isEnabled(); }));
    EXPECT_EQ(frame->ShownFile, QStringLiteral("XKB0000211112.RSL"));
    // State 1: the closing result is dated by calendar entry 2 and labelled by its time.
    EXPECT_EQ(frame->DateLabel->text(), QStringLiteral("2024年 01月09日 大引けの結果"));
    EXPECT_EQ(frame->ResultGrid->ColWidths(1), 0) << "no time column in group 2";
    EXPECT_TRUE(frame->OTimePanel->isVisible());
    EXPECT_FALSE(frame->Panel_4->isVisible());
    ASSERT_TRUE(frame->Panel_1->isVisible());
    ClickControl(frame->Panel_1);
    ASSERT_TRUE(pumpUntil([this] { return frame->ShownFile == QStringLiteral("XKB0000211111.RSL"); }));
    EXPECT_EQ(frame->DateLabel->text(), QStringLiteral("2024年 01月10日 前引けの結果"));
    EXPECT_TRUE(frame->Panel_2->isVisible());
    EXPECT_FALSE(frame->Panel_1->isVisible());
    // Home, then a group-1 link: neither button of group 2 stays.
    ClickControl(frame->QVGuideButton);
    ASSERT_TRUE(pumpUntil([this] { return frame->WebBrowser1->isVisible(); }));
    clickLink(QStringLiteral("上昇の勢い・条件1"));
    ASSERT_TRUE(pumpUntil([this] { return frame->DisplayState == 1 && frame->KekJknGrid->isEnabled(); }));
    EXPECT_FALSE(frame->Panel_1->isVisible());
    EXPECT_FALSE(frame->Panel_2->isVisible());
    // Back to the condition page, and the next condition's name clicked there: still neither.
    ClickControl(frame->SpeedButton3);
    ASSERT_TRUE(pumpUntil([this] { return frame->KekJknGrid->isVisible(); }));
    clickCell(frame->KekJknGrid, 1, 2);
    ASSERT_TRUE(pumpUntil([this] { return resultShown() && frame->KekJknGrid->isEnabled(); }));
    EXPECT_TRUE(frame->ShownFile.endsWith(QStringLiteral("00.RSL"))) << frame->ShownFile.toStdString();
    EXPECT_FALSE(frame->Panel_1->isVisible());
    EXPECT_FALSE(frame->Panel_2->isVisible());
}

TEST_F(Viewer, AChangedBusinessDateEndsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(showFirstList());
    ASSERT_EQ(server->control(QStringLiteral("clock 2024-01-11 10:00")), QStringLiteral("OK"));
    ClickControl(frame->Panel_4); // "更  新"
    EXPECT_EQ(messages.value(0), QStringLiteral("注意|営業日日付が変更されました|アプリケーションを終了します"));
    EXPECT_TRUE(pumpUntil([this] { return !frame->isVisible(); }, 5000));
}

TEST_F(Viewer, BadLinksAndMissingConditions)
{
    // A condition number that is not in its category: the message and the page again.
    EXPECT_TRUE(frame->PageLink(QStringLiteral("page:011  9999")));
    EXPECT_EQ(messages.value(0), QStringLiteral("エラー|指定された条件が存在しません|処理を中止します"));
    EXPECT_EQ(frame->CurrentGroup, 3);
    // Malformed links are ignored.
    for (const char* link : {"page:2111  1111", "page:091   1111", "page:01x1 1111", "page:011  11a1"})
        EXPECT_FALSE(frame->PageLink(QString::fromLatin1(link))) << link;
    // Group 2, tab 1, blank category, number 0: the pages of the group without a result.
    EXPECT_TRUE(frame->PageLink(QStringLiteral("page:11      0")));
    EXPECT_EQ(frame->DisplayState, 2);
    EXPECT_EQ(frame->CurrentCategory[2], 1);
}

TEST_F(Viewer, TheTraceKeyAndTheHistoryWindow)
{
    QTest::keyClick(frame.get(), Qt::Key_F1);
    QTest::keyClick(frame.get(), Qt::Key_F1, Qt::ControlModifier);
    EXPECT_FALSE(frame->Trace->isVisible());
    QTest::keyClick(frame.get(), Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(frame->Trace->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame->Trace));
    const QStringList traceLayout = LayoutProblems(frame->Trace);
    EXPECT_TRUE(traceLayout.isEmpty()) << traceLayout.join(u'\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(showFirstList());
    const QString trace = frame->Trace->TraceMemo->toPlainText();
    EXPECT_TRUE(trace.contains(QStringLiteral("Transmit [B4]")));
    EXPECT_TRUE(trace.contains(QStringLiteral("XKVFILE : XKB0000111100.RSL")));
    EXPECT_EQ(frame->Trace->RpLabel->text(), QStringLiteral("Request Number [123456]"));
    // A saved trace keeps only the last two digits of the reception number.
    EXPECT_TRUE(frame->Trace->SaveLines().contains(QStringLiteral("Request Number [****56]")));
    // Stop: lines are lost, not kept.
    ClickAt(frame->Trace->Label3, frame->Trace->Label3->rect().center());
    EXPECT_EQ(frame->Trace->Label3->text(), QStringLiteral("Start"));
    const int lines = frame->Trace->TraceMemo->blockCount();
    ClickControl(frame->Panel_4);
    EXPECT_EQ(frame->Trace->TraceMemo->blockCount(), lines);

    // The history window reopens an entry. It opens over the viewer's middle, wherever the viewer
    // stands on the monitor.
    ClickControl(frame->SpeedButton3);
    ASSERT_EQ(frame->DisplayState, 0);
    frame->move(frame->screen()->availableGeometry().topLeft() + QPoint(250, 40));
    ClickControl(frame->SpeedButton1);
    ASSERT_TRUE(frame->History);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame->History.data()));
    const QStringList off = OffOwnerCentre(frame->History.data(), frame.get());
    EXPECT_TRUE(off.isEmpty()) << off.join(u'\n').toStdString();
    ASSERT_EQ(frame->History->ListBox1->count(), 1);
    EXPECT_EQ(frame->History->ListBox1->item(0)->text(), QStringLiteral("1111  日足 上昇の勢い・条件1 "));
    const QStringList problems = LayoutProblems(frame->History.data());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    QListWidget* list = frame->History->ListBox1;
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    ASSERT_TRUE(pumpUntil([this] { return resultShown(); }, 5000))
        << frame->DisplayState << messages.join(u'|').toStdString() << list->currentRow();
    EXPECT_EQ(frame->ShownFile, QStringLiteral("XKB0000111100.RSL"));
}

TEST_F(Viewer, HandOffWritesTheFileFirstThenTellsTheMainProgram)
{
    ASSERT_NO_FATAL_FAILURE(showFirstList());
    ASSERT_GE(resultRows(), 2);
    QWidget mainWindow;
    BusEndpoint endpoint(&mainWindow, QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel Version 4.75"));
    ASSERT_TRUE(endpoint.Register());
    QList<std::array<int64_t, 3>> got;
    QByteArray fileAtMessage;
    int fronted = 0;
    endpoint.OnMessage = [&](uint32_t msg, int64_t w, int64_t l) {
        got.push_back({msg, w, l});
        QFile f(QDir(data.path()).filePath(QStringLiteral("SCQVCODE.DAT")));
        if (f.open(QIODevice::ReadOnly))
            fileAtMessage = f.readAll();
        fronted = 0; // what comes forward comes after the message
        return kHandOffTaken;
    };
    endpoint.OnActivate = [&] { ++fronted; };
    // Ctrl-click marks a second row; the popup's "一覧表示" hands both over.
    clickCell(frame->ResultGrid, 3, 5, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(frame->MarkedHits(), (std::vector<int>{0, 1}));
    ASSERT_NO_FATAL_FAILURE(popupItem(3, 5, QStringLiteral("一覧表示")));
    ASSERT_TRUE(pumpUntil([&] { return !got.isEmpty(); }, 10000));
    EXPECT_EQ(got[0][0], WM_QV_RELOADBOARD);
    EXPECT_EQ(got[0][1], 1);
    EXPECT_EQ(fileAtMessage.count('\n'), 2);
    EXPECT_TRUE(fileAtMessage.startsWith(frame->ResultGrid->Cell(2, 4).trimmed().remove(u'*').toLatin1()));
    // A double click (action 2: the daily chart) writes the code list and sends the chart message.
    got.clear();
    QTest::mouseDClick(frame->ResultGrid->viewport(), Qt::LeftButton, {}, centre(frame->ResultGrid->CellRect(3, 4)));
    ASSERT_TRUE(pumpUntil([&] { return !got.isEmpty(); }, 10000));
    EXPECT_EQ(got[0][0], WM_QV_SHOWCHART);
    EXPECT_EQ(got[0][2] >> 16, 111) << "the list number: the last three digits of 1111";
    EXPECT_TRUE(QFile::exists(QDir(data.path()).filePath(QStringLiteral("QVRES111.COD"))));
    // "企業情報表示" brings the main window forward with its company page, as the chart items do.
    ASSERT_TRUE(pumpUntil([&] { return fronted > 0; }, 5000));
    got.clear();
    ASSERT_NO_FATAL_FAILURE(popupItem(3, 4, QStringLiteral("企業情報表示")));
    ASSERT_TRUE(pumpUntil([&] { return !got.isEmpty(); }, 10000));
    EXPECT_EQ(got[0][0], WM_QV_SHOWCOMPANY);
    EXPECT_TRUE(pumpUntil([&] { return fronted > 0; }, 5000)) << "the main window stayed behind";
}

// A data folder on a full disk: the board items and the chart items alike tell the user that
// their code file could not be written; the board items send nothing.
TEST_F(Viewer, HandOffsOnAFullDiskSayTheFileWasNotWritten)
{
    SmallDisk disk(4 * 1024 * 1024);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    frame->close();
    frame.reset();
    open(disk.path());
    ASSERT_NO_FATAL_FAILURE(showFirstList());
    ASSERT_GE(resultRows(), 2);
    QWidget mainWindow;
    BusEndpoint endpoint(&mainWindow, QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel Version 4.75"));
    ASSERT_TRUE(endpoint.Register());
    QList<uint32_t> got;
    endpoint.OnMessage = [&](uint32_t msg, int64_t, int64_t) {
        got.push_back(msg);
        return 0;
    };
    clickCell(frame->ResultGrid, 3, 4);
    ASSERT_EQ(frame->MarkedHits(), (std::vector<int>{0}));
    ASSERT_TRUE(disk.fill());
    messages.clear();
    for (const QString& item : {QStringLiteral("ボード表示"), QStringLiteral("一覧表示")}) {
        ASSERT_NO_FATAL_FAILURE(popupItem(3, 4, item));
        ASSERT_TRUE(pumpUntil([this] { return !frame->GridPopup->isVisible(); }, 3000));
    }
    const QString board = QDir(disk.path()).filePath(QStringLiteral("SCQVCODE.DAT"));
    EXPECT_EQ(messages, QStringList(2, QStringLiteral("ＩＯエラー|") + board +
                                           QStringLiteral("の書き込みモードオープンに失敗しました|")));
    EXPECT_TRUE(got.isEmpty()) << "nothing is sent for a board file not written";
    // The chart item on the same disk says the same of its list.
    messages.clear();
    QTest::mouseDClick(frame->ResultGrid->viewport(), Qt::LeftButton, {}, centre(frame->ResultGrid->CellRect(3, 4)));
    ASSERT_TRUE(pumpUntil([this] { return !messages.isEmpty(); }, 10000));
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("ＩＯエラー|"))) << messages[0].toStdString();
    disk.drain();
    frame->close();
    frame.reset();
}

namespace {

// Under the light colours (false) and a dark desktop's (true), set before the window is made.
// The users' two monitors, the window on the second one, its boxes the program's own.
class ViewerDesktop : public Viewer, public ::testing::WithParamInterface<bool> {
protected:
    static void SetUpTestSuite()
    {
        UseOffscreenScreens(TwoMonitors());
        Viewer::SetUpTestSuite();
    }
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        if (GetParam())
            dark.emplace();
        InstallWindowPlacement(); // as the program: every window inside the screen
        ASSERT_NO_FATAL_FAILURE(Viewer::SetUp());
        frame->resize(760, 560);
        ASSERT_TRUE(MoveToSecondMonitor(frame.get()));
        SetHomeWindow(frame.get()); // as the program's start does once its window shows
        frame->Message = programMessage;
    }
    void TearDown() override
    {
        Viewer::TearDown();
        dark.reset();
    }
    // From a result back on the condition page, the history window opened by its button.
    void openHistory()
    {
        ASSERT_NO_FATAL_FAILURE(showFirstList());
        ClickControl(frame->SpeedButton3); // the condition page
        ASSERT_EQ(frame->DisplayState, 0);
        ClickControl(frame->SpeedButton1);
        ASSERT_TRUE(frame->History);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame->History.data()));
    }
    // The history window reads over the viewer's middle.
    std::string historyProblems()
    {
        THistoryF* h = frame->History.data();
        return (BoxProblems(h, frame.get()) + OffOwnerCentre(h, frame.get())).join(u'\n').toStdString();
    }
    std::optional<DarkDesktopPalette> dark;
};
INSTANTIATE_TEST_SUITE_P(Desktop, ViewerDesktop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Dark" : "Light"; });

} // namespace

TEST_P(ViewerDesktop, EveryWindowFitsAndReads)
{
    LayoutCheckOptions opt;
    opt.gridColumns.insert(QStringLiteral("ResultGrid"), 5); // the hits' values scroll sideways
    QStringList problems = FitAndReadProblems(frame.get(), opt);
    EXPECT_TRUE(problems.isEmpty()) << "start page:\n" << problems.join(u'\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(showFirstList());
    problems = FitAndReadProblems(frame.get(), opt);
    EXPECT_TRUE(problems.isEmpty()) << "result page:\n" << problems.join(u'\n').toStdString();
    // The hits' row menu, by a right press and by the keys.
    problems = RowMenuProblems(frame->ResultGrid, frame->GridPopup, centre(frame->ResultGrid->CellRect(3, 5)));
    EXPECT_TRUE(problems.isEmpty()) << "row menu:\n" << problems.join(u'\n').toStdString();
    // The condition page with a condition's explanation.
    ClickControl(frame->SpeedButton3);
    ASSERT_EQ(frame->DisplayState, 0);
    MoveTo(frame->KekJknGrid->viewport(), centre(frame->KekJknGrid->CellRect(1, 2)));
    ASSERT_FALSE(frame->Memo2->toPlainText().isEmpty());
    problems = FitAndReadProblems(frame.get(), opt);
    EXPECT_TRUE(problems.isEmpty()) << "condition page:\n" << problems.join(u'\n').toStdString();
    ClickControl(frame->SpeedButton1);
    ASSERT_TRUE(frame->History);
    problems = FitAndReadProblems(frame->History.data());
    EXPECT_TRUE(problems.isEmpty()) << "history:\n" << problems.join(u'\n').toStdString();
    QTest::keyClick(frame.get(), Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
    problems = FitAndReadProblems(frame->Trace);
    EXPECT_TRUE(problems.isEmpty()) << "trace window:\n" << problems.join(u'\n').toStdString();
    {
        TColorForm f(frame->StoredColors, frame->WorkColors, frame->DisplayState, frame.get());
        problems = FitAndReadProblems(&f);
        EXPECT_TRUE(problems.isEmpty()) << "colour dialog:\n" << problems.join(u'\n').toStdString();
    }
    {
        scr::TColItmSelF f({QStringLiteral("銘柄数"), QStringLiteral("時刻"), QStringLiteral("ｺｰﾄﾞ")},
                           {true, false, true}, frame.get());
        problems = FitAndReadProblems(&f);
        EXPECT_TRUE(problems.isEmpty()) << "column chooser:\n" << problems.join(u'\n').toStdString();
    }
}

// The colour dialog and its question, and a message, each opened as users open them, read and
// take the keys on the window's monitor.
TEST_P(ViewerDesktop, EveryBoxReadsOnTheWindowsMonitor)
{
    // The history window opens over the viewer's middle.
    ASSERT_NO_FATAL_FAILURE(openHistory());
    EXPECT_EQ(historyProblems(), "") << "history";
    QTest::keyClick(frame->History->ListBox1, Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([this] { return !frame->History; }, 3000));
    bool dialog = false, asked = false;
    onModal<TColorForm>([&](TColorForm* f) {
        dialog = true;
        EXPECT_EQ(BoxProblems(f, frame.get()).join(u'\n').toStdString(), "") << "colour dialog";
        onModal<TInfoForm>([&](TInfoForm* q) {
            asked = true;
            EXPECT_EQ(BoxProblems(q, frame.get()).join(u'\n').toStdString(), "") << "question";
            ClickControl(q->Button2()); // いいえ
        });
        ClickControl(f->DefaultButton);
        ClickControl(f->CancelButton);
    });
    ClickAt(frame->KekJknGrid->viewport(), centre(frame->KekJknGrid->CellRect(1, 1)), Qt::RightButton);
    ASSERT_TRUE(pumpUntil([this] { return frame->GridPopup1->isVisible(); }, 3000));
    ClickMenuItem(frame->GridPopup1, frame->N1);
    ASSERT_TRUE(pumpUntil([] { return !QApplication::activeModalWidget(); }, 10000));
    EXPECT_TRUE(dialog);
    EXPECT_TRUE(asked);
    // Back to a result: Enter on the current condition.
    ClickAt(frame->KekJknGrid->viewport(), centre(frame->KekJknGrid->CellRect(1, 1)));
    QTest::keyClick(frame->KekJknGrid, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([this] { return resultShown() && frame->KekJknGrid->isEnabled(); }));
    // A refresh on a new business day tells so before the program ends.
    bool told = false;
    onModal<TInfoForm>([&](TInfoForm* m) {
        told = true;
        EXPECT_EQ(BoxProblems(m, frame.get()).join(u'\n').toStdString(), "") << "message";
        QTest::keyClick(m, Qt::Key_Return);
    });
    ASSERT_EQ(server->control(QStringLiteral("clock 2024-01-11 10:00")), QStringLiteral("OK"));
    ClickControl(frame->Panel_4); // "更  新"
    EXPECT_TRUE(told);
}

// The history window left open while the viewer goes to the other monitor: its button brings it
// over the viewer's middle there, with the keyboard. Left open over the viewer, where the user put
// it, the button leaves it there.
TEST_P(ViewerDesktop, TheHistoryLeftOpenComesOverTheViewerWhereverItStands)
{
    ASSERT_NO_FATAL_FAILURE(openHistory());
    THistoryF* history = frame->History.data();
    const QRect left = TwoMonitors()[0];
    struct Case {
        const char* name;
        std::function<void()> move;
        bool centred; // else where it stood
    } cases[] = {
        {"the viewer on the other monitor", [&] { frame->move(left.topLeft() + QPoint(60, 30)); }, true},
        {"the history moved within the viewer",
         [&] { history->move(frame->frameGeometry().topLeft() + QPoint(20, 40)); }, false},
        {"the viewer back on its monitor", [&] { ASSERT_TRUE(MoveToSecondMonitor(frame.get())); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.move();
        const QPoint before = history->pos();
        ClickControl(frame->SpeedButton1);
        ASSERT_EQ(frame->History.data(), history) << "the open window, not a new one";
        EXPECT_TRUE(history->isVisible());
        if (c.centred)
            EXPECT_EQ(historyProblems(), "");
        else
            EXPECT_EQ(history->pos(), before);
        EXPECT_EQ(history->focusWidget(), history->ListBox1);
    }
}

// The viewer's main task by keys alone: Tab reaches a condition link of the start page, Enter
// opens its result, the arrows move the mark down the hits, Enter hands the marked stock to the
// main program (the double click's action: its daily chart); the history window opens from its
// button and closes with Escape.
TEST_F(Viewer, AResultAndItsHandOffByKeysAlone)
{
    QWidget mainWindow;
    BusEndpoint endpoint(&mainWindow, QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel Version 4.75"));
    ASSERT_TRUE(endpoint.Register());
    QList<std::array<int64_t, 3>> got;
    endpoint.OnMessage = [&](uint32_t msg, int64_t w, int64_t l) {
        got.push_back({msg, w, l});
        return 0;
    };
    frame->activateWindow();
    const auto focus = [this] { return QApplication::focusWidget() ? QApplication::focusWidget() : frame.get(); };
    const auto anchor = [this] { return frame->WebBrowser1->textCursor().charFormat().anchorHref(); };
    // Tab walks the page's links: the first condition's (a category's ends in blanks).
    const auto onCondition = [&] { return anchor().startsWith(QStringLiteral("page:")) && !anchor().endsWith(u' '); };
    for (int i = 0; i < 200 && !onCondition(); ++i)
        QTest::keyClick(focus(), Qt::Key_Tab);
    ASSERT_TRUE(onCondition()) << anchor().toStdString();
    QTest::keyClick(focus(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([this] { return resultShown() && frame->KekJknGrid->isEnabled(); }));
    ASSERT_GE(resultRows(), 3);
    for (int i = 0; i < 40 && focus() != frame->ResultGrid; ++i)
        QTest::keyClick(focus(), Qt::Key_Tab);
    ASSERT_EQ(focus(), frame->ResultGrid) << "Tab reaches the hits";
    ASSERT_EQ(frame->MarkedHits(), std::vector<int>{0});
    QTest::keyClick(focus(), Qt::Key_Down);
    QTest::keyClick(focus(), Qt::Key_Down);
    QTest::keyClick(focus(), Qt::Key_Up);
    EXPECT_EQ(frame->MarkedHits(), std::vector<int>{1}) << "the arrows move the mark";
    EXPECT_EQ(frame->ResultGrid->Row(), 5);
    // The menu key and Shift+F10 open the row menu under the marked row.
    const QStringList menuKeys = testsupport::RowMenuKeyProblems(frame->ResultGrid, frame->GridPopup);
    EXPECT_TRUE(menuKeys.isEmpty()) << menuKeys.join(u'\n').toStdString();
    EXPECT_EQ(frame->MarkedHits(), std::vector<int>{1});
    QTest::keyClick(focus(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return !got.isEmpty(); }, 10000));
    EXPECT_EQ(got[0][0], WM_QV_SHOWCHART);
    EXPECT_EQ(got[0][1] & 0xFFFF, frame->Result.Hits[1].Code) << "the marked stock";
    // The history window: its button by Tab and Space, Escape closes it.
    for (int i = 0; i < 40 && focus() != frame->SpeedButton1; ++i)
        QTest::keyClick(focus(), Qt::Key_Tab);
    ASSERT_EQ(focus(), frame->SpeedButton1);
    QTest::keyClick(focus(), Qt::Key_Space);
    ASSERT_TRUE(frame->History);
    // Its list holds the keyboard once the window is active (the offscreen platform never activates a
    // tool window: the keys go where the window manager would send them).
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame->History.data()));
    ASSERT_EQ(frame->History->focusWidget(), frame->History->ListBox1);
    QTest::keyClick(frame->History->focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(pumpUntil([this] { return !frame->History; }, 3000)) << "Escape closes the history";
    // Back to the condition list by its button; Enter on the next condition opens its result.
    // The keyboard goes back to the main window.
    ASSERT_TRUE(pumpUntil([this] { return QApplication::activeWindow() == frame.get(); }, 3000));
    for (int i = 0; i < 40 && focus() != frame->SpeedButton3; ++i)
        QTest::keyClick(focus(), Qt::Key_Tab);
    ASSERT_EQ(focus(), frame->SpeedButton3);
    QTest::keyClick(focus(), Qt::Key_Space);
    ASSERT_EQ(frame->DisplayState, 0);
    for (int i = 0; i < 40 && focus() != frame->KekJknGrid; ++i)
        QTest::keyClick(focus(), Qt::Key_Tab);
    ASSERT_EQ(focus(), frame->KekJknGrid) << "Tab reaches the conditions";
    QTest::keyClick(focus(), Qt::Key_Down);
    const int row = frame->KekJknGrid->Row();
    QTest::keyClick(focus(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([this] { return resultShown(); }));
    EXPECT_EQ(frame->ShownIndex, row);
    EXPECT_EQ(frame->OpenedFrom, 2);
}

namespace {

class ViewerStart : public test::CompanionStartTest {
protected:
    void SetUp() override
    {
        xkvTestApp();
        CompanionStartTest::SetUp();
        pointServerAt(*server);
    }
};

} // namespace

TEST_F(ViewerStart, LoginWithoutAReceptionNumber)
{
    // Three wrong passwords leave only cancel, which ends the program without its window.
    answerLogin({QStringLiteral("wrong1"), QStringLiteral("wrong2"), QStringLiteral("wrong3")});
    EXPECT_EQ(RunXKViewer({}, options()), 0) << tries << " " << versionText.toStdString();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(tries, 3);
    EXPECT_FALSE(okEnabledAtCancel) << tries << " [" << versionText.toStdString() << "]";
    EXPECT_EQ(versionText, QStringLiteral("Version 1.31"));
    EXPECT_TRUE(loggedInAs('2', "130")) << server->requestLog(QStringLiteral("login")).join("|").toStdString()
                                        << ReceptNo.toStdString();
    EXPECT_FALSE(Registry::currentUser().dump().contains(QStringLiteral("wrong")));
}

// Two monitors, the viewer last left on the second one: the login before it opens there too.
class ViewerStartOnTwoMonitors : public ViewerStart {
protected:
    void SetUp() override
    {
        UseOffscreenScreens(TwoMonitors());
        ViewerStart::SetUp();
    }
};

TEST_F(ViewerStartOnTwoMonitors, TheLoginOpensOnTheMonitorOfTheRestoredWindow)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    InstallWindowPlacement();
    viewer::TRegInfo kept;
    LoadViewerSettings(kept);
    kept.MainForm = QRect(TwoMonitors()[1].left() + 200, 100, 900, 650);
    kept.MainFormMaximize = false;
    ASSERT_TRUE(SaveViewerSettings(kept));
    answerLogin({server->demoPassword()});
    EXPECT_EQ(RunXKViewer({}, options()), 0);
    ASSERT_EQ(shown, QStringLiteral("qv::viewer::TForm1"));
    ASSERT_TRUE(TwoMonitors()[1].contains(windowFrame.center())) << windowFrame.x() << "," << windowFrame.y();
    EXPECT_EQ(OffWindowScreen(QStringLiteral("login"), loginFrame, windowFrame).join(u'\n').toStdString(), "");
}

// Two monitors, the primary on the right, and the first start (no place kept): the login and the
// window after it open on one monitor.
class ViewerFirstStartOnTwoMonitors : public ViewerStart {
protected:
    void SetUp() override
    {
        UseOffscreenScreens(TwoMonitorsPrimaryOnTheRight());
        ViewerStart::SetUp();
    }
};

TEST_F(ViewerFirstStartOnTwoMonitors, TheLoginOpensOnTheMonitorOfTheWindow)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    InstallWindowPlacement();
    viewer::TRegInfo fresh;
    LoadViewerSettings(fresh);
    fresh.MainForm = QRect(-1, -1, -1, -1); // never placed
    fresh.MainFormMaximize = false;
    ASSERT_TRUE(SaveViewerSettings(fresh));
    answerLogin({server->demoPassword()});
    EXPECT_EQ(RunXKViewer({}, options()), 0);
    ASSERT_EQ(shown, QStringLiteral("qv::viewer::TForm1"));
    EXPECT_EQ(OffWindowScreen(QStringLiteral("login"), loginFrame, windowFrame).join(u'\n').toStdString(), "");
}

TEST_F(ViewerStart, LoginResolvesTheHostAndOpensTheWindow)
{
    // The stored login host is a name: it is resolved before the login.
    Registry::currentUser().writeString(kMain, QStringLiteral("SL_Address"), QStringLiteral("localhost"));
    QString product;
    QStringList layout;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* f = qobject_cast<TAttestForm*>(QApplication::activeModalWidget());
        if (!f || !f->isVisible() || !product.isEmpty())
            return;
        product = f->Label9->isVisible() ? f->Label9->text() : QStringLiteral("(hidden)");
        layout = LayoutProblems(f);
    });
    look.start();
    answerLogin({server->demoPassword()});
    EXPECT_EQ(RunXKViewer({}, options()), 0);
    look.stop();
    EXPECT_EQ(shown, QStringLiteral("qv::viewer::TForm1"));
    EXPECT_EQ(product, QStringLiteral("Screening Viewer"));
    EXPECT_EQ(versionText, QStringLiteral("Version 1.31"));
    EXPECT_TRUE(layout.isEmpty()) << layout.join(u'\n').toStdString();
    EXPECT_EQ(qv::LoginServerAddress, QStringLiteral("127.0.0.1"));
    EXPECT_NE(ReceptNo, QStringLiteral("000000"));
    EXPECT_FALSE(LoginProfile().AskServerDate) << "nothing is asked of the data server after the login";
}

namespace {

QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Opens the submenu of a shown menu and clicks its item, both where they are drawn.
void clickSubItem(QMenu* menu, const QString& sub, const QString& item)
{
    QAction* s = actionNamed(menu, sub);
    ASSERT_TRUE(s && s->menu()) << sub.toStdString();
    ClickMenuItem(menu, s);
    ASSERT_TRUE(pumpUntil([s] { return s->menu()->isVisible(); }, 3000)) << sub.toStdString();
    ClickMenuItem(s->menu(), actionNamed(s->menu(), item));
}

} // namespace

TEST_F(Viewer, ConditionPagePopupAndTheColourDialog)
{
    ASSERT_NO_FATAL_FAILURE(showFirstList());
    ClickControl(frame->SpeedButton3);
    ASSERT_EQ(frame->DisplayState, 0);
    // Font size "最大": 13 points, rows of 23 pixels (row-height step 1).
    ClickAt(frame->KekJknGrid->viewport(), centre(frame->KekJknGrid->CellRect(1, 1)), Qt::RightButton);
    ASSERT_TRUE(pumpUntil([this] { return frame->GridPopup1->isVisible(); }, 3000));
    EXPECT_TRUE(frame->N1->isVisible());
    clickSubItem(frame->GridPopup1, QStringLiteral("ﾌｫﾝﾄｻｲｽﾞ変更"), QStringLiteral("最大"));
    EXPECT_EQ(settings.Grid[0].FontSizeNo, 2);
    EXPECT_EQ(frame->KekJknGrid->Font().Size(), 13);
    EXPECT_EQ(frame->KekJknGrid->DefaultRowHeight(), 23);

    // The colour dialog: "行背景1" of the condition pages picked red, then OK.
    int round = 0;
    bool askedOnClose = false, stayedOpen = false;
    QStringList layout;
    auto* t = new QTimer(qApp);
    t->setInterval(50);
    QObject::connect(t, &QTimer::timeout, [&] {
        auto* f = qobject_cast<TColorForm*>(QApplication::activeModalWidget());
        if (!f || !f->isVisible())
            return;
        f->PickColor = [](uint32_t& c) {
            c = 0x0000FF;
            return true;
        };
        if (round == 0) {
            ++round;
            layout = LayoutProblems(f);
            EXPECT_EQ(f->PageControl->currentIndex(), 0);
            ClickAt(f->Grids[0]->viewport(), centre(f->Grids[0]->CellRect(1, 2)));
            ClickControl(f->OKButton);
        } else if (round == 1) {
            ++round;
            // Changes without OK: "No" keeps the dialog, "Yes" discards them.
            ClickAt(f->Grids[0]->viewport(), centre(f->Grids[0]->CellRect(1, 1)));
            f->Ask = [&](const QString&, const QString& l1, const QString&) {
                askedOnClose = l1 == QStringLiteral("変更点があります");
                return false;
            };
            ClickControl(f->CancelButton);
            stayedOpen = f->isVisible();
            f->Ask = [](const QString&, const QString&, const QString&) { return true; };
            ClickControl(f->CancelButton);
            t->stop();
            t->deleteLater();
        }
    });
    t->start();
    for (int k = 0; k < 2; ++k) {
        ClickAt(frame->KekJknGrid->viewport(), centre(frame->KekJknGrid->CellRect(1, 1)), Qt::RightButton);
        ASSERT_TRUE(pumpUntil([this] { return frame->GridPopup1->isVisible(); }, 3000));
        ClickMenuItem(frame->GridPopup1, frame->N1);
        ASSERT_TRUE(pumpUntil([&] { return round > k && !QApplication::activeModalWidget(); }, 10000));
        if (k == 0) {
            EXPECT_TRUE(layout.isEmpty()) << layout.join(u'\n').toStdString();
            EXPECT_EQ(frame->StoredColors[0].c[clBGround1], 0x0000FFu);
            EXPECT_EQ(frame->KekJknGrid->Color(), TColor(0x0000FF));
        }
    }
    EXPECT_TRUE(askedOnClose);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(frame->StoredColors[0].c[clValueSameFont], 0u) << "the discarded base font";
    EXPECT_EQ(frame->WorkColors[0].c[clSelectSameFont], 0u);
    // Group 2 offers no colour dialog.
    ASSERT_TRUE(frame->PageLink(QStringLiteral("page:11      0")));
    ClickAt(frame->KekJknGrid->viewport(), centre(frame->KekJknGrid->CellRect(1, 1)), Qt::RightButton);
    ASSERT_TRUE(pumpUntil([this] { return frame->GridPopup1->isVisible(); }, 3000));
    EXPECT_FALSE(frame->N1->isVisible());
    frame->GridPopup1->close();
}

TEST_F(Viewer, ResultPopupDeletesMarkedHitsAndSetsTheDoubleClick)
{
    ASSERT_NO_FATAL_FAILURE(showFirstList());
    ASSERT_GE(resultRows(), 4);
    const int before = resultRows();
    const QString third = frame->ResultGrid->Cell(2, 6), secondName = frame->ResultGrid->Cell(3, 5);
    clickCell(frame->ResultGrid, 3, 6, Qt::LeftButton, Qt::ControlModifier); // rows 4 and 6 marked
    ClickAt(frame->ResultGrid->viewport(), centre(frame->ResultGrid->CellRect(3, 6)), Qt::RightButton);
    ASSERT_TRUE(pumpUntil([this] { return frame->GridPopup->isVisible(); }, 3000));
    EXPECT_EQ(frame->Delete2->text(), QStringLiteral("選択銘柄の消去"));
    ClickMenuItem(frame->GridPopup, frame->Delete2);
    EXPECT_EQ(resultRows(), before - 2);
    EXPECT_EQ(frame->ResultGrid->Cell(3, 4), secondName) << "codes and names stay together";
    EXPECT_NE(frame->ResultGrid->Cell(2, 4), third);
    // "何も表示しない": a double click hands nothing over.
    ClickAt(frame->ResultGrid->viewport(), centre(frame->ResultGrid->CellRect(3, 4)), Qt::RightButton);
    ASSERT_TRUE(pumpUntil([this] { return frame->GridPopup->isVisible(); }, 3000));
    clickSubItem(frame->GridPopup, QStringLiteral("ﾀﾞﾌﾞﾙｸﾘｯｸ時の動作設定"), QStringLiteral("何も表示しない"));
    EXPECT_EQ(settings.Grid[1].WCAction, kNoAction);
    // "初期状態に戻す" gives the default widths back.
    const int nameWidth = frame->ResultGrid->ColWidths(3);
    frame->ResultGrid->SetColWidths(3, 10);
    ClickAt(frame->ResultGrid->viewport(), centre(frame->ResultGrid->CellRect(0, 4)), Qt::RightButton);
    ASSERT_TRUE(pumpUntil([this] { return frame->GridPopup->isVisible(); }, 3000));
    ClickMenuItem(frame->GridPopup, actionNamed(frame->GridPopup, QStringLiteral("初期状態に戻す")));
    EXPECT_EQ(frame->ResultGrid->ColWidths(3), nameWidth);
}

TEST_F(Viewer, PrintingTheResult)
{
    ASSERT_NO_FATAL_FAILURE(showFirstList());
    const QString pdf = QDir(data.path()).filePath(QStringLiteral("result.pdf"));
    Printer().SetOutputFileName(pdf);
    int pages = 0;
    QStringList layout;
    auto* t = new QTimer(qApp);
    t->setInterval(50);
    QObject::connect(t, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TPrnGridForm*>(w); f && f->isVisible()) {
                t->stop();
                t->deleteLater();
                pages = f->PageCount();
                layout = LayoutProblems(f);
                ClickControl(f->PrintButton());
                return;
            }
    });
    t->start();
    ASSERT_NO_FATAL_FAILURE(popupItem(3, 4, QStringLiteral("印刷")));
    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(pdf) && pages > 0; }, 20000));
    EXPECT_TRUE(layout.isEmpty()) << layout.join(u'\n').toStdString();
    EXPECT_TRUE(frame->ResultGrid->isEnabled());
    const QString title = frame->PrintTitle(QDateTime(QDate(2024, 1, 10), QTime(16, 5)));
    EXPECT_EQ(title,
              QStringLiteral(
                  "印刷日[2024/01/10 16:05][2024年 01月10日 13:00の結果]番号[1111]条件名[上昇の勢い・条件1][日足]"));
    // "ﾌﾟﾘﾝﾀｰ設定": the dialog opens on the stored orientation; OK keeps the chosen one, cancel not.
    settings.Orientation = 1;
    int seen = -1;
    bool accept = true;
    frame->RunPrinterSetup = [&] {
        seen = Printer().Orientation() == poLandscape ? 1 : 0;
        Printer().SetOrientation(accept ? poPortrait : poLandscape);
        return accept;
    };
    for (bool ok : {true, false}) {
        accept = ok;
        ClickAt(frame->ResultGrid->viewport(), centre(frame->ResultGrid->CellRect(3, 4)), Qt::RightButton);
        ASSERT_TRUE(pumpUntil([this] { return frame->GridPopup->isVisible(); }, 3000));
        ClickMenuItem(frame->GridPopup, actionNamed(frame->GridPopup, QStringLiteral("ﾌﾟﾘﾝﾀｰ設定")));
        EXPECT_EQ(seen, ok ? 1 : 0);
        EXPECT_EQ(settings.Orientation, 0);
    }
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("番号[1111]")));
    EXPECT_EQ(text.count(QStringLiteral("銘柄数")), pages) << "rows 0-1 head every page";
    EXPECT_TRUE(text.contains(QStringLiteral("平均値")));
}

TEST_F(Viewer, SortingAndMarkingRows)
{
    ASSERT_NO_FATAL_FAILURE(showFirstList());
    ASSERT_GE(resultRows(), 5);
    auto column = [this](int col) {
        QStringList out;
        for (int r = 4; r < frame->ResultGrid->RowCount(); ++r)
            out << frame->ResultGrid->Cell(col, r);
        return out;
    };
    auto codes = [&] {
        QStringList out;
        for (const QString& c : column(2))
            out << c.mid(2);
        return out;
    };
    const QStringList byCode = codes();
    // The price column three times: ascending, reversed, then code order without a sort mark.
    QStringList prices;
    for (int k = 0; k < 3; ++k) {
        ClickAt(frame->ResultGrid->viewport(), centre(frame->ResultGrid->CellRect(5, 0)));
        QList<double> v;
        for (const QString& c : column(5))
            v << c.trimmed().toDouble();
        if (k == 0) {
            EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
            EXPECT_EQ(frame->Result.Header.SortColumn, 6);
        } else if (k == 1) {
            EXPECT_TRUE(std::is_sorted(v.rbegin(), v.rend()));
        }
    }
    EXPECT_EQ(frame->Result.Header.SortColumn, 0);
    const QStringList after = codes();
    EXPECT_TRUE(std::is_sorted(after.begin(), after.end())) << "code order";
    EXPECT_EQ(after.size(), byCode.size());
    // Rows: a click, a Shift-click range, Ctrl+A, and a Ctrl+Shift release clearing them all.
    clickCell(frame->ResultGrid, 3, 5);
    clickCell(frame->ResultGrid, 3, 7, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(frame->MarkedHits(), (std::vector<int>{1, 2, 3}));
    QTest::keyClick(frame->ResultGrid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(int(frame->MarkedHits().size()), resultRows());
    clickCell(frame->ResultGrid, 3, 6, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(frame->MarkedHits().empty());
    // The wheel moves a single mark down.
    clickCell(frame->ResultGrid, 3, 5);
    Wheel(frame->ResultGrid->viewport(), centre(frame->ResultGrid->CellRect(3, 5)), -1);
    EXPECT_EQ(frame->MarkedHits(), (std::vector<int>{2}));
}

TEST_F(Viewer, TheTableTakesTheScreeningFormatsAndItsColumnsMove)
{
    ASSERT_NO_FATAL_FAILURE(showFirstList());
    TStringGrid* g = frame->ResultGrid;
    ASSERT_GE(resultRows(), 3);
    // Close (1/1) by the hit's decimals (the server sends 0), change (1/2) two decimals, volume
    // (5/1) whole numbers; every cell 12 wide.
    const QRegularExpression whole(QStringLiteral("^ *-?\\d+$")), two(QStringLiteral("^ *-?\\d+\\.\\d\\d$"));
    double closeSum = 0;
    for (int r = 4; r < g->RowCount(); ++r) {
        EXPECT_TRUE(whole.match(g->Cell(5, r)).hasMatch()) << g->Cell(5, r).toStdString();
        EXPECT_TRUE(two.match(g->Cell(6, r)).hasMatch()) << g->Cell(6, r).toStdString();
        EXPECT_TRUE(whole.match(g->Cell(7, r)).hasMatch()) << g->Cell(7, r).toStdString();
        for (int c = 5; c <= 7; ++c)
            EXPECT_EQ(g->Cell(c, r).size(), 12) << c << "/" << r;
        closeSum += real48ToDouble(frame->Result.Hits[size_t(r - 4)].Values[0]);
    }
    // The averages row: the mean over all hits with two decimals; the hit count in row 1.
    EXPECT_EQ(g->Cell(5, 3), QString::asprintf("%12.2f", closeSum / resultRows()));
    EXPECT_EQ(g->Cell(0, 1), QString::asprintf("%6d", resultRows()));
    // The market column: market name and section mark, and each text fits its column.
    const TFont& f = g->Font();
    const QFontMetrics fm(MakeFont(f.Name, f.Height, f.Style & fsBold));
    for (int r = 4; r < g->RowCount(); ++r) {
        const QString m = g->Cell(4, r);
        EXPECT_TRUE(m.size() == 2 && QStringLiteral("東名").contains(m[0])) << m.toStdString();
        EXPECT_LE(fm.horizontalAdvance(m) + 2, g->ColWidths(4)) << m.toStdString() << " is cut";
    }
    EXPECT_LE(fm.horizontalAdvance(g->Cell(4, 0).trimmed()) + 2, g->ColWidths(4));

    // A title dragged to the left moves the column with its texts and width and does not sort.
    const QString volumeTitle = g->Cell(7, 0), volume = g->Cell(7, 4);
    const int volumeWidth = g->ColWidths(7);
    Drag(g->viewport(), centre(g->CellRect(7, 0)), centre(g->CellRect(1, 0)));
    EXPECT_EQ(frame->Result.Header.ColumnOrder[1], 8) << "id 8 at display position 2";
    EXPECT_EQ(frame->Result.Header.ColumnOrder[2], 2);
    EXPECT_EQ(g->Cell(1, 0), volumeTitle);
    EXPECT_EQ(g->Cell(1, 4), volume);
    EXPECT_EQ(g->ColWidths(1), volumeWidth);
    EXPECT_EQ(frame->Result.Header.SortColumn, 0);
    // A click on the moved title sorts by that column.
    ClickAt(g->viewport(), centre(g->CellRect(1, 0)));
    EXPECT_EQ(frame->Result.Header.SortColumn, 8);
    EXPECT_EQ(g->Cell(1, 0), volumeTitle);
    // Alt+click hides the column under the pointer, in the grid and the width table.
    const QString changeTitle = g->Cell(7, 0);
    ClickAt(g->viewport(), centre(g->CellRect(7, 0)), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(g->ColWidths(7), 0);
    EXPECT_EQ(frame->Result.Header.Widths[6], 0);
    EXPECT_EQ(frame->Result.Header.SortColumn, 8) << "Alt+click does not sort";
    // Reloading and another market filter keep the moved and the hidden column.
    ClickControl(frame->Panel_4);
    ASSERT_TRUE(pumpUntil([this] { return !frame->Busy; }));
    ClickControl(frame->MarketButtons[2]);
    EXPECT_EQ(g->Cell(1, 0), volumeTitle);
    EXPECT_EQ(g->Cell(7, 0), changeTitle);
    EXPECT_EQ(g->ColWidths(7), 0);
    for (int r = 4; r < g->RowCount(); ++r)
        EXPECT_TRUE(whole.match(g->Cell(1, r)).hasMatch()) << "volumes stay in the moved column";
    // "初期状態に戻す" puts the columns back in order with their widths.
    ClickAt(g->viewport(), centre(g->CellRect(3, 4)), Qt::RightButton);
    ASSERT_TRUE(pumpUntil([this] { return frame->GridPopup->isVisible(); }, 3000));
    ClickMenuItem(frame->GridPopup, actionNamed(frame->GridPopup, QStringLiteral("初期状態に戻す")));
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(frame->Result.Header.ColumnOrder[size_t(c)], c + 1);
    EXPECT_EQ(g->Cell(7, 0), volumeTitle);
    EXPECT_GT(g->ColWidths(6), 0);
}

TEST_F(Viewer, TheWindowTakesTheScreeningWindowsPlacement)
{
    // The platform may push a window at the screen's edge inside by its frame margin.
    auto near = [](QPoint got, QPoint want) {
        return got.x() >= want.x() && got.x() <= want.x() + 4 && got.y() >= want.y() && got.y() <= want.y() + 4;
    };
    EXPECT_EQ(frame->size(), QSize(1000, 700));
    EXPECT_TRUE(near(frame->pos(), QPoint(0, 0)));
    // A stored place above the screen starts at the top; no stored place gives the default size.
    struct Case {
        QRect stored;
        QRect want;
    };
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    const QSize fresh = screenWidth > 810 ? QSize(900, 670) : QSize(790, 590);
    const Case cases[] = {{QRect(30, -40, 700, 520), QRect(30, 0, 700, 520)},
                          {QRect(-1, -1, -1, -1), QRect(QPoint(), fresh)}};
    for (const Case& c : cases) {
        frame->close();
        frame.reset();
        settings.MainForm = c.stored;
        open();
        EXPECT_EQ(frame->size(), c.want.size());
        if (c.stored.width() > 0) {
            EXPECT_TRUE(near(frame->geometry().topLeft(), c.want.topLeft())) << frame->geometry().top();
        }
    }
}

TEST_F(Viewer, TheHomePageItemFollowsHomepageDat)
{
    ASSERT_NO_FATAL_FAILURE(showFirstList());
    ClickAt(frame->ResultGrid->viewport(), centre(frame->ResultGrid->CellRect(3, 4)), Qt::RightButton);
    ASSERT_TRUE(pumpUntil([this] { return frame->GridPopup->isVisible(); }, 3000));
    EXPECT_FALSE(frame->VHPItem->isEnabled()) << "no HOMEPAGE.DAT";
    const QString code = frame->ResultGrid->Cell(2, 4).mid(2);
    frame->GridPopup->close();
    frame->close();
    QFile f(QDir(data.path()).filePath(QStringLiteral("HOMEPAGE.DAT")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(code.toLatin1() + " https://example.invalid/ir\r\n");
    f.close();
    open();
    ASSERT_NO_FATAL_FAILURE(showFirstList());
    ClickAt(frame->ResultGrid->viewport(), centre(frame->ResultGrid->CellRect(3, 4)), Qt::RightButton);
    ASSERT_TRUE(pumpUntil([this] { return frame->GridPopup->isVisible(); }, 3000));
    EXPECT_TRUE(frame->VHPItem->isEnabled());
    EXPECT_EQ(frame->HomePageUrl, QStringLiteral("https://example.invalid/ir"));
    frame->GridPopup->close();
}

TEST_F(Viewer, MarkedHitsGoIntoANumberedStockList)
{
    ASSERT_NO_FATAL_FAILURE(showFirstList());
    ASSERT_GE(resultRows(), 2);
    clickCell(frame->ResultGrid, 3, 5, Qt::LeftButton, Qt::ShiftModifier); // rows 4-5
    const QString first = frame->ResultGrid->Cell(2, 4).mid(2), second = frame->ResultGrid->Cell(2, 5).mid(2);
    QStringList layout;
    auto* t = new QTimer(qApp);
    t->setInterval(50);
    QObject::connect(t, &QTimer::timeout, [&] {
        auto* f = qobject_cast<scr::TKekAddForm*>(QApplication::activeModalWidget());
        if (!f || !f->isVisible())
            return;
        t->stop();
        t->deleteLater();
        layout = LayoutProblems(f);
        ClickAt(f->AddRegListGrid->viewport(), centre(f->AddRegListGrid->CellRect(1, 1)));
        ClickControl(f->SaveBtn);
    });
    t->start();
    ClickAt(frame->ResultGrid->viewport(), centre(frame->ResultGrid->CellRect(3, 5)), Qt::RightButton);
    ASSERT_TRUE(pumpUntil([this] { return frame->GridPopup->isVisible(); }, 3000));
    ClickMenuItem(frame->GridPopup, frame->MTouItem);
    ASSERT_TRUE(
        pumpUntil([&] { return QFile::exists(QDir(data.path()).filePath(QStringLiteral("QVREG001.COD"))); }, 10000));
    QFile f(QDir(data.path()).filePath(QStringLiteral("QVREG001.COD")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains(first.toLatin1() + '1' + second.toLatin1() + '1')) << bytes.toStdString();
    EXPECT_TRUE(layout.isEmpty()) << layout.join(u'\n').toStdString();
}

// スクリーニング銘柄登録 opened from the result's menu: every column of its list shows its title and
// every cell whole (two-digit numbers, dates, counts), and ｷｬﾝｾﾙ closes it.
TEST_F(Viewer, TheListBoxShowsEveryColumnWhole)
{
    const std::vector<std::pair<QString, char>> entries = {{QStringLiteral("7203"), '1'},
                                                           {QStringLiteral("6758"), '1'}};
    for (const int n : {1, 10, 12})
        ASSERT_TRUE(WriteStockListText(QDir(data.path()).filePath(StockListFileName(n)),
                                       QStringLiteral("急騰銘柄リスト%1").arg(n), entries));
    ASSERT_NO_FATAL_FAILURE(showFirstList());
    QStringList layout;
    bool checked = false;
    auto* t = new QTimer(qApp);
    t->setInterval(50);
    QObject::connect(t, &QTimer::timeout, [&] {
        auto* f = qobject_cast<scr::TKekAddForm*>(QApplication::activeModalWidget());
        if (!f || !f->isVisible() || checked)
            return;
        t->stop();
        t->deleteLater();
        layout = LayoutProblems(f);
        checked = true;
        ClickControl(f->CloseBtn);
    });
    t->start();
    ClickAt(frame->ResultGrid->viewport(), centre(frame->ResultGrid->CellRect(3, 5)), Qt::RightButton);
    ASSERT_TRUE(pumpUntil([this] { return frame->GridPopup->isVisible(); }, 3000));
    ClickMenuItem(frame->GridPopup, frame->MTouItem);
    ASSERT_TRUE(pumpUntil([&] { return checked && !QApplication::activeModalWidget(); }, 10000));
    EXPECT_TRUE(layout.isEmpty()) << layout.join(u'\n').toStdString();
}

TEST_F(Viewer, TheColumnChooserHidesAColumn)
{
    ASSERT_NO_FATAL_FAILURE(showFirstList());
    ASSERT_GT(frame->ResultGrid->ColWidths(6), 0);
    QStringList layout;
    auto* t = new QTimer(qApp);
    t->setInterval(50);
    QObject::connect(t, &QTimer::timeout, [&] {
        auto* f = qobject_cast<scr::TColItmSelF*>(QApplication::activeModalWidget());
        if (!f || !f->isVisible())
            return;
        t->stop();
        t->deleteLater();
        layout = LayoutProblems(f);
        QListWidgetItem* it = f->ItemListBox->item(6);
        ClickAt(f->ItemListBox->viewport(), f->ItemListBox->visualItemRect(it).center());
        Key(f->ItemListBox, Qt::Key_Space);
        ClickControl(f->OrgSdButton2);
    });
    t->start();
    ASSERT_NO_FATAL_FAILURE(popupItem(3, 4, QStringLiteral("項目表示設定")));
    ASSERT_TRUE(pumpUntil([this] { return frame->ResultGrid->ColWidths(6) == 0; }, 10000));
    EXPECT_GT(frame->ResultGrid->ColWidths(5), 0);
    EXPECT_TRUE(layout.isEmpty()) << layout.join(u'\n').toStdString();
}
