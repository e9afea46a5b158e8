// QVAdviser's main window against the local test server's scripted day, driven with real mouse
// and key events: the start-up chain, the file cycles at the update times, the advice refresh,
// the error limit, the refused close during a receive and the logout, the grids' sort,
// selection and colours, the hand-offs to a main program and a news reader on the message bus,
// the CSV export and the layout.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QStyleOptionComboBox>
#include <QTest>

#include <csignal>
#include <iostream>

#include "adviser/engine/AdviserSchedule.h"
#include "adviser/engine/AdviserSettings.h"
#include "adviser/tests/engine/AdviserClientAtServer.h"
#include "adviser/tests/ui/AdviserTestApp.h"
#include "adviser/ui/QVAMainUnit.h"
#include "core/login/AttestLogin.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/protocol/QVSockTrace.h"
#include "core/vocabulary/RecvMode.h"
#include "core/settings/RegInfo.h"
#include "platform/forms/Timer.h"
#include "platform/grid/StringGrid.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/settings/Registry.h"
#include "core/ui/SessionLogin.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/HandOffIntruder.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/Modal.h"
#include "platform/testsupport/Mouse.h"
#include "platform/sys/TickCount.h"
#include "platform/text/Sjis.h"
#include "platform/threads/ReceiveThread.h"
#include "platform/threads/WindowHandles.h"
#include "testserver/harness/ProgramRun.h"
#include "testserver/harness/TestServer.h"

using namespace qv;
using namespace qv::adv;
using qv::testsupport::pumpUntil;

namespace {

struct Message {
    QString title;
    QStringList lines;
};

class AdviserMainForm : public AdviserServerSuite<&adviserTestApp> {
protected:
    void SetUp() override
    {
        AdviserServerSuite::SetUp();
        if (HasFatalFailure())
            return;
        server->control(QStringLiteral("clock 2024-01-10 10:25"));
        Registry& reg = Registry::currentUser();
        const QString main = QString::fromLatin1(kMainDataKey);
        reg.writeDword(main, QStringLiteral("QVcomLoginPort"), server->loginPort());
        reg.writeDword(main, QStringLiteral("QVcomBalancerPort"), server->balancerPort());
        RegInfo = qv::TRegInfo{};
        ReplyTables().CodeNameCount = 0;
        LoginProfile().LoginKind = '2';
        LoginProfile().ProgramNo = 106;
        settings = adv::TRegInfo{};
        store = TAdviserStore{};
        LoginServerAddress = QStringLiteral("127.0.0.1");
        for (auto& b : BalancerAddresses)
            b = QStringLiteral("127.0.0.1");
        SetAdviserClock([] { return QDateTime(QDate(2024, 1, 10), QTime(10, 29, 59)); });
        SetTraceSink(&sink);
    }
    void TearDown() override
    {
        if (frame) {
            pumpUntil([] { return !AnyAdviserBusy(); }, 20000);
            frame->close();
            frame.reset();
        }
        SetTraceSink(nullptr);
        SetAdviserClock({});
        ASSERT_TRUE(ReceiveThread::WaitForAll(10000));
    }
    void open()
    {
        ApplyToClient(settings);
        frame = std::make_unique<TMainForm>(settings, store, data.path());
        frame->OnMessage = [this](const QString& t, const QStringList& l) { messages.push_back({t, l}); };
        frame->resize(1200, 800);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    // Until all four grids of page A show the file of the given data time.
    bool pageAShows(const QString& time, int ms = 40000)
    {
        return pumpUntil(
            [&] {
                for (int g = 1; g <= 4; ++g)
                    if (frame->View(0, g).TimePanel->text() != time)
                        return false;
                return true;
            },
            ms);
    }
    QStringList dataRequests()
    {
        QStringList out;
        for (const QByteArray& r : server->requestLog(QStringLiteral("data")))
            out << fromSjis(r);
        return out;
    }
    int count(const QStringList& list, const QString& part)
    {
        int n = 0;
        for (const QString& s : list)
            n += s.contains(part) ? 1 : 0;
        return n;
    }
    void clickCell(int grid, int col, int row, Qt::KeyboardModifiers mods = {})
    {
        TStringGrid* g = frame->View(0, grid).Grid;
        testsupport::ClickAt(g->viewport(), centre(g->CellRect(col, row)), Qt::LeftButton, mods);
    }
    void chooseFromGridMenu(int grid, int code, const QString& path)
    {
        ChooseFromGridMenu(*frame, 0, grid, code, path);
    }
    int column(int grid, const QString& title)
    {
        TStringGrid* g = frame->View(0, grid).Grid;
        for (int c = 0; c < g->ColCount(); ++c)
            if (g->Cell(c, 0).trimmed() == title)
                return c;
        return -1;
    }

    QTemporaryDir data;
    adv::TRegInfo settings;
    TAdviserStore store;
    std::unique_ptr<TMainForm> frame;
    std::vector<Message> messages;
    RecordingSink sink;
};

} // namespace

TEST_F(AdviserMainForm, RunsTheScriptedDayFromTheIndexToTheNextUpdate)
{
    settings.Interval = 1;
    const qsizetype before = server->requestLog(QStringLiteral("data")).size();
    open();
    ASSERT_TRUE(pageAShows(QStringLiteral("10:20")));
    // The chain: the index, the names, then the four page-A condition files.
    const QStringList sent = dataRequests().mid(before);
    const int index = int(sent.indexOf(QRegularExpression(QStringLiteral(".*Result/Index2\\.dat.*"))));
    const int names = int(sent.indexOf(QRegularExpression(QStringLiteral(".*mode105.*"))));
    const int first = int(sent.indexOf(QRegularExpression(QStringLiteral(".*ADV001\\.RSL.*"))));
    ASSERT_GE(index, 0);
    EXPECT_LT(index, names);
    EXPECT_LT(names, first);
    for (const char* f : {"ADV002.RSL", "ADV003.RSL", "ADV004.RSL"})
        EXPECT_GE(
            int(sent.indexOf(QRegularExpression(QStringLiteral(".*") + QString::fromLatin1(f) + QStringLiteral(".*")))),
            first);
    EXPECT_TRUE(frame->View(0, 1).TitlePanel->text().startsWith(QStringLiteral(" 001  寄付き後急騰    (")));
    EXPECT_GT(frame->Page(0).grid(1).Count, 0);
    EXPECT_EQ(frame->View(0, 1).TitleBox->count(), 4);

    // Prices come every Interval seconds.
    ASSERT_TRUE(pumpUntil([&] { return count(dataRequests().mid(before), QStringLiteral("mode75")) >= 2; }, 15000));
    const int row1 = 1;
    const int price = column(1, QStringLiteral("現在値"));
    ASSERT_GE(price, 0);
    EXPECT_NE(frame->View(0, 1).Grid->Cell(price, row1).trimmed(), QStringLiteral("--"));
    // The next update is 10:30 and the adviser's clock says 10:29:59: 1 s + 10 s.
    EXPECT_EQ(frame->FileTimer->Interval(), 11000);
    EXPECT_TRUE(frame->FileTimer->Enabled());

    // The service moves on; the next cycle brings the 10:30 files.
    server->control(QStringLiteral("clock 2024-01-10 10:30:30"));
    SetAdviserClock([] { return QDateTime(QDate(2024, 1, 10), QTime(10, 30, 31)); });
    ASSERT_TRUE(pageAShows(QStringLiteral("10:30"), 30000));
    EXPECT_EQ(frame->Page(0).Schedule[0], 1040);
    EXPECT_TRUE(sink.lines.contains(QStringLiteral("インデックスファイル2")));
    EXPECT_GT(count(sink.lines, QStringLiteral("∥Socket Open")), 5);
    EXPECT_GT(count(sink.lines, QStringLiteral("∥File [ADV001.RSL]  Grid [1]")), 1);
}

// Pages A, B, C, B and back to A, the last visit's cycle of page B ending on a failed file: the
// file is asked again a second later (the failure used to leave the cycle marked as running, so
// the retry was refused and the next try came a minute later), and page A takes up its cycles
// again at the next update time.
TEST_F(AdviserMainForm, PageAUpdatesAgainAfterARoundOfTheMarketPages)
{
    open(); // prices every 4 s, the default
    ASSERT_TRUE(pageAShows(QStringLiteral("10:20")));
    auto pageShows = [&](int page, const QString& time) {
        return pumpUntil(
            [&] {
                for (int g = 1; g <= 4; ++g)
                    if (frame->View(page, g).TimePanel->text() != time)
                        return false;
                return true;
            },
            40000);
    };
    // A page button does nothing while a receive of the page runs; the user clicks once it ends.
    auto clickWhenIdle = [&](QPushButton* b) {
        ASSERT_TRUE(pumpUntil([] { return !AnyAdviserBusy(); }, 20000));
        testsupport::Click(b);
    };
    clickWhenIdle(frame->PositionSPBtn);
    ASSERT_EQ(frame->PageKind(), 2);
    ASSERT_TRUE(pageShows(1, QStringLiteral("10:20")));
    clickWhenIdle(frame->MarketSpBtn[1]);
    ASSERT_EQ(frame->MarketPage(), 2);
    ASSERT_TRUE(pageShows(2, QStringLiteral("10:20")));
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=20 match=ADV008 times=1 answer=Error!")));
    const qsizetype failed = server->requestLog(QStringLiteral("data")).size();
    clickWhenIdle(frame->MarketSpBtn[0]);
    ASSERT_EQ(frame->MarketPage(), 1);
    EXPECT_TRUE(pumpUntil([&] { return count(dataRequests().mid(failed), QStringLiteral("ADV008.RSL")) >= 2; }, 10000))
        << "the failed file asked again";
    clickWhenIdle(frame->DayTraSPBtn);
    ASSERT_EQ(frame->PageKind(), 1);

    const qsizetype before = server->requestLog(QStringLiteral("data")).size();
    server->control(QStringLiteral("clock 2024-01-10 10:30:30"));
    SetAdviserClock([] { return QDateTime(QDate(2024, 1, 10), QTime(10, 30, 31)); });
    EXPECT_TRUE(pageAShows(QStringLiteral("10:30"), 40000));
    EXPECT_GE(count(dataRequests().mid(before), QStringLiteral("ADV001.RSL")), 1);
}

TEST_F(AdviserMainForm, TheTwentiethFailureStopsAutomaticUpdateAndNoDataIsNotCounted)
{
    settings.Interval = 2;
    open();
    ASSERT_TRUE(pageAShows(QStringLiteral("10:20")));
    frame->DataTimer->SetInterval(30);
    // "NoData" is neither counted nor reported.
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=75 answer=NoData")));
    const qsizetype before = server->requestLog(QStringLiteral("data")).size();
    ASSERT_TRUE(pumpUntil([&] { return count(dataRequests().mid(before), QStringLiteral("mode75")) >= 5; }, 20000));
    EXPECT_EQ(frame->AdviceErrors().count, 0);
    EXPECT_TRUE(messages.empty());

    server->clearFaults();
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=75 answer=Error!")));
    ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }, 60000));
    EXPECT_EQ(messages[0].title, QStringLiteral("受信エラー"));
    EXPECT_EQ(messages[0].lines.value(1), QStringLiteral("モード [アドバイザーデータ取得]"));
    EXPECT_EQ(count(sink.lines, QStringLiteral("データ取得エラー : 19 回目")), 1);
    EXPECT_EQ(count(sink.lines, QStringLiteral("データ取得エラー : 20 回目")), 0);
    EXPECT_FALSE(frame->DataTimer->Enabled());
    EXPECT_FALSE(frame->FileTimer->Enabled());
    for (int g = 1; g <= 4; ++g)
        EXPECT_FALSE(frame->View(0, g).AutoCheckBox->isChecked());
    server->clearFaults();
}

// The ticker left running after the close over the change of trading day: the new day's change
// is measured from the day before's close, the last price it showed that day. The day changes
// before the open, while only the ticker asks (the advice data, which bring full quotes, wait for
// the market), and the ticker asks by then for updates, which carry no base.
TEST_F(AdviserMainForm, TheTickerTakesTheNewDaysBaseOverTheChangeOfDay)
{
    settings.Interval = 1;
    server->control(QStringLiteral("clock 2024-01-10 15:30"));
    SetAdviserClock([] { return QDateTime(QDate(2024, 1, 10), QTime(15, 30)); });
    {
        // 日経平均 leads; a night-session code keeps the ticker running after the close.
        QFile f(QDir(data.path()).filePath(QStringLiteral("TICKCODE.DAT")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("08507\r\n");
    }
    open();
    const auto nikkei = [&]() -> const TTickerQuote* {
        for (const auto& r : frame->Ticker().Rows)
            if (r.Quote.Code == QLatin1String("0000"))
                return &r.Quote;
        return nullptr;
    };
    ASSERT_TRUE(pumpUntil(
        [&] {
            const TTickerQuote* q = nikkei();
            return q && q->Price != kEmptyField && q->PrevClose != kEmptyField;
        },
        30000));
    const int32_t close = nikkei()->Price;
    ASSERT_NE(nikkei()->PrevClose, close) << "the day before's base tells the days apart";
    ASSERT_TRUE(pumpUntil([&] { return count(dataRequests(), QStringLiteral("mode106")) > 0; }, 30000));

    server->control(QStringLiteral("clock 2024-01-11 08:30"));
    SetAdviserClock([] { return QDateTime(QDate(2024, 1, 11), QTime(8, 30)); });
    setTickCountOffset(tickCountOffset() + kServerDateRecheckMs); // the client's clock runs on too
    const bool taken = pumpUntil(
        [&] {
            const TTickerQuote* q = nikkei();
            return q && q->PrevClose == close;
        },
        30000);
    EXPECT_TRUE(taken) << "base " << (nikkei() ? nikkei()->PrevClose : -1) << " for the close " << close;
    setTickCountOffset(0);
}

TEST_F(AdviserMainForm, CloseDuringAFileReceiveIsRefusedAndTheLogoutGoesOnce)
{
    ASSERT_TRUE(server->fault(QStringLiteral("data mode=20 match=Index2 delay=2500 times=1")));
    const qsizetype loginBefore = server->requestLog(QStringLiteral("login")).size();
    open();
    ASSERT_TRUE(pumpUntil([] { return IsBusy(TAdvFamily::F184); }, 10000));
    testsupport::Click(frame->CloseButton);
    QApplication::processEvents();
    EXPECT_TRUE(frame->isVisible());
    ASSERT_TRUE(pumpUntil([] { return !AnyAdviserBusy(); }, 10000));
    testsupport::Click(frame->CloseButton);
    EXPECT_TRUE(pumpUntil([&] { return !frame->isVisible(); }, 5000));
    frame->close(); // a second close sends nothing more
    int e1 = 0;
    ASSERT_TRUE(pumpUntil(
        [&] {
            e1 = 0;
            for (const QByteArray& m : server->requestLog(QStringLiteral("login")).mid(loginBefore))
                e1 += m.mid(1, 2) == "E1" ? 1 : 0;
            return e1 > 0;
        },
        5000));
    EXPECT_EQ(e1, 1);
}

TEST_F(AdviserMainForm, HeaderClicksSortAndSelectionAndTheLayout)
{
    open();
    ASSERT_TRUE(pageAShows(QStringLiteral("10:20")));
    TGridRows& rows = frame->Page(0).grid(1);
    ASSERT_GE(rows.Count, 3);
    const int code = column(1, QStringLiteral("ｺｰﾄﾞ"));
    TStringGrid* g = frame->View(0, 1).Grid;
    auto codes = [&] {
        QStringList out;
        for (int r = 1; r <= rows.Count; ++r)
            out << g->Cell(code, r);
        return out;
    };
    const QStringList server0 = codes();
    QStringList sorted = server0;
    std::sort(sorted.begin(), sorted.end());
    clickCell(1, code, 0);
    EXPECT_EQ(codes(), sorted);
    EXPECT_EQ(settings.Layout[0][0].SortInfo[size_t(code)], 1);
    clickCell(1, code, 0);
    QStringList descending = sorted;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(codes(), descending);
    EXPECT_EQ(g->Cell(column(1, QStringLiteral("No")), 1), QStringLiteral("01")); // renumbered
    clickCell(1, code, 0);
    EXPECT_EQ(codes(), server0);
    // The "No" header does not sort.
    clickCell(1, column(1, QStringLiteral("No")), 0);
    EXPECT_EQ(settings.Layout[0][0].SortInfo[size_t(column(1, QStringLiteral("No")))], 0);

    clickCell(1, code, 1);
    clickCell(1, code, 3, Qt::ControlModifier);
    EXPECT_EQ(rows.Rows[0].Selected, 1);
    EXPECT_EQ(rows.Rows[1].Selected, 0);
    EXPECT_EQ(rows.Rows[2].Selected, 1);
    clickCell(1, code, 2, Qt::ShiftModifier);
    EXPECT_EQ(rows.Rows[0].Selected, 1);
    EXPECT_EQ(rows.Rows[1].Selected, 1);
    EXPECT_EQ(rows.Rows[2].Selected, 0);

    // A header dragged to another place moves its column and does not sort; the layout follows.
    const int name = column(1, QStringLiteral("銘柄名"));
    testsupport::Drag(g->viewport(), centre(g->CellRect(code, 0)), centre(g->CellRect(name, 0)));
    EXPECT_EQ(column(1, QStringLiteral("ｺｰﾄﾞ")), name);
    const TGridLayout& lay = settings.Layout[0][0];
    for (int c = 0; c < g->ColCount(); ++c) {
        EXPECT_EQ(lay.SortInfo[size_t(c)], 0) << c;
        EXPECT_EQ(KindTitle(lay.DispPointNo[size_t(c)], 0), g->Cell(c, 0)) << c;
    }
    // The wheel leaves the selection where it is.
    testsupport::Wheel(g->viewport(), centre(g->CellRect(name, 2)), -1);
    EXPECT_EQ(rows.Rows[0].Selected, 1);

    // The window as wide as two grids' columns, as the default placement makes it, and a
    // 1280-pixel screen's: every condition chooser shows its chosen entry whole.
    testsupport::JapaneseUiFont font;
    for (const int width : {1850, 1280}) {
        frame->resize(width, 900);
        testsupport::SettleLayouts();
        QApplication::processEvents();
        testsupport::LayoutCheckOptions opt;
        for (int g = 1; g <= 4 && width < 1850; ++g)
            opt.gridColumns.insert(QStringLiteral("TableGrid%1").arg(g), 4); // the narrower one scrolls
        const QStringList problems = testsupport::LayoutProblems(frame.get(), opt);
        EXPECT_TRUE(problems.isEmpty()) << width << "\n" << problems.join(u'\n').toStdString();
        for (int grid = 1; grid <= 4; ++grid) {
            QComboBox* box = frame->View(0, grid).TitleBox;
            ASSERT_EQ(box->count(), 4);
            QStyleOptionComboBox o;
            o.initFrom(box);
            const QRect field =
                box->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, box);
            for (int i = 0; i < box->count(); ++i)
                EXPECT_LE(box->fontMetrics().horizontalAdvance(box->itemText(i)), field.width() - 2)
                    << width << " grid " << grid << " \"" << box->itemText(i).toStdString() << '"';
        }
    }

    // An 800-pixel window: the button bar, the search count and the grids' title bars keep
    // their texts whole (the grids scroll).
    frame->resize(800, 600);
    testsupport::SettleLayouts();
    QApplication::processEvents();
    EXPECT_LE(frame->width(), 800) << "the button bar fits";
    testsupport::LayoutCheckOptions opt;
    for (int g = 1; g <= 4; ++g)
        opt.gridColumns.insert(QStringLiteral("TableGrid%1").arg(g), 4); // through the name
    const QStringList narrow = testsupport::LayoutProblems(frame.get(), opt);
    EXPECT_TRUE(narrow.isEmpty()) << narrow.join(u'\n').toStdString();
}

TEST_F(AdviserMainForm, HandsStocksToTheMainProgramAndTheReader)
{
    struct Got {
        uint32_t msg;
        int64_t w, l;
    };
    std::vector<Got> toMain, toReader;
    BusEndpoint mainProgram(nullptr, QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel[Version 4.75]"));
    mainProgram.OnMessage = [&](uint32_t m, int64_t w, int64_t l) {
        toMain.push_back({m, w, l});
        return int64_t(0);
    };
    ASSERT_TRUE(mainProgram.Register());
    BusEndpoint reader(nullptr, QStringLiteral("TQVNMainForm"), QStringLiteral("Quorvel ニュースリーダー"));
    reader.OnMessage = [&](uint32_t m, int64_t w, int64_t l) {
        toReader.push_back({m, w, l});
        return int64_t(0);
    };
    ASSERT_TRUE(reader.Register());
    open();
    ASSERT_TRUE(pageAShows(QStringLiteral("10:20")));
    TGridRows& rows = frame->Page(0).grid(1);
    ASSERT_GE(rows.Count, 3);
    ASSERT_TRUE(pumpUntil([] { return !AnyAdviserBusy(); }, 10000));
    frame->TickTimer->SetEnabled(false);
    frame->DataTimer->SetEnabled(false);
    frame->FileTimer->SetEnabled(false);
    const int code = column(1, QStringLiteral("ｺｰﾄﾞ"));
    TStringGrid* g = frame->View(0, 1).Grid;
    auto chooseFromMenu = [&](const QString& path) { chooseFromGridMenu(1, code, path); };
    // One selected row and 日足: kind 102 with the list of all rows.
    clickCell(1, code, 1);
    chooseFromMenu(QStringLiteral("ﾁｬｰﾄ表示/日足"));
    ASSERT_TRUE(pumpUntil([&] { return !toMain.empty(); }, 5000));
    EXPECT_EQ(toMain[0].msg, WM_QV_SHOWCHART);
    EXPECT_EQ(LowHalf(toMain[0].l), 102);
    EXPECT_EQ(HighHalf(toMain[0].l), 1);
    EXPECT_EQ(LowHalf(toMain[0].w), rows.Rows[0].CodeNo);
    QFile list(data.filePath(QStringLiteral("QVRES001.COD")));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray bytes = list.readAll();
    list.close();
    EXPECT_TRUE(bytes.startsWith("V0205 20240110"));
    const qsizetype body = bytes.indexOf("\r\n") + 2;
    EXPECT_EQ(bytes.size() - body, 5 * rows.Count);

    // Three selected rows: kind 202, only those three in the list.
    clickCell(1, code, 1);
    clickCell(1, code, 2, Qt::ControlModifier);
    clickCell(1, code, 3, Qt::ControlModifier);
    toMain.clear();
    chooseFromMenu(QStringLiteral("ﾁｬｰﾄ表示/日足"));
    ASSERT_TRUE(pumpUntil([&] { return !toMain.empty(); }, 5000));
    EXPECT_EQ(LowHalf(toMain[0].l), 202);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray three = list.readAll();
    list.close();
    EXPECT_EQ(three.size() - (three.indexOf("\r\n") + 2), 15);

    toMain.clear();
    chooseFromMenu(QStringLiteral("企業情報表示"));
    ASSERT_TRUE(pumpUntil([&] { return !toMain.empty(); }, 5000));
    EXPECT_EQ(toMain[0].msg, WM_QV_SHOWCOMPANY);
    EXPECT_EQ(LowHalf(toMain[0].l), 200);
    toMain.clear();
    chooseFromMenu(QStringLiteral("ボード表示"));
    ASSERT_TRUE(pumpUntil([&] { return !toMain.empty(); }, 5000));
    EXPECT_EQ(toMain[0].msg, WM_QV_RELOADBOARD);
    EXPECT_EQ(LowHalf(toMain[0].w), 0);
    QFile board(data.filePath(QStringLiteral("SCQVCODE.DAT")));
    ASSERT_TRUE(board.open(QIODevice::ReadOnly));
    EXPECT_EQ(board.readAll().count("\r\n"), 3);
    board.close();
    // A board file that cannot be written is told, and nothing goes to the main program.
    ASSERT_TRUE(board.remove());
    ASSERT_TRUE(QDir(data.path()).mkdir(QStringLiteral("SCQVCODE.DAT")));
    toMain.clear();
    messages.clear();
    chooseFromMenu(QStringLiteral("ボード表示"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].lines.value(0), QStringLiteral("【ＩＯエラー】") + board.fileName() +
                                              QStringLiteral("\r上記の書き込みモードオープンに失敗しました"));
    QApplication::processEvents();
    EXPECT_TRUE(toMain.empty());
    ASSERT_TRUE(QDir(data.path()).rmdir(QStringLiteral("SCQVCODE.DAT")));

    clickCell(1, code, 1);
    chooseFromMenu(QStringLiteral("関連ﾆｭｰｽ表示"));
    ASSERT_TRUE(pumpUntil([&] { return !toReader.empty(); }, 5000));
    EXPECT_EQ(toReader[0].msg, WM_QV_READERCODE);
    EXPECT_EQ(LowHalf(toReader[0].w), rows.Rows[0].CodeNo);

    // A hand-off asked while a ticker receive runs goes out when the receive has ended.
    clickCell(1, code, 1);
    toMain.clear();
    SetBusy(TAdvFamily::T, true);
    chooseFromMenu(QStringLiteral("ﾁｬｰﾄ表示/週足"));
    QApplication::processEvents();
    EXPECT_TRUE(toMain.empty());
    SetBusy(TAdvFamily::T, false);
    SendMessage(frame->Handle(), WM_QV_DATAREADY, amTickerUpdate, 107);
    ASSERT_TRUE(pumpUntil([&] { return !toMain.empty(); }, 5000));
    EXPECT_EQ(LowHalf(toMain[0].l), 103);

    // The double click does the page's action (daily chart by default).
    toMain.clear();
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, centre(g->CellRect(code, 1)));
    ASSERT_TRUE(pumpUntil([&] { return !toMain.empty(); }, 5000));
    EXPECT_EQ(LowHalf(toMain[0].l), 102);

    // Help opens the service's adviser page; only http(s) addresses are opened.
    QStringList opened;
    frame->OpenAddress = [&](const QString& url) { opened << url; };
    testsupport::Click(frame->QVAHelpButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("/quorvel/advhelp/")));

    // CSV with the last column hidden: every line ends with ",". The dialog proposes the grid's
    // condition by number and name; a name typed without an extension gets ".csv".
    store.CsvInitialDir = data.path();
    g->SetColWidths(g->ColCount() - 1, 0);
    QString title, proposed;
    testsupport::onModal<QFileDialog>([&](QFileDialog* d) {
        title = d->windowTitle();
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        proposed = name->text();
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, QStringLiteral("mine"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    chooseFromMenu(QStringLiteral("ﾃﾞｰﾀをCSVで保存"));
    ASSERT_TRUE(pumpUntil([] { return !QApplication::activeModalWidget(); }, 20000));
    EXPECT_EQ(title, QStringLiteral("株価データの保存"));
    EXPECT_EQ(proposed, QStringLiteral("001寄付き後急騰"));
    EXPECT_EQ(store.CsvInitialDir, data.path());
    QFile f(data.filePath(QStringLiteral("mine.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GT(lines.size(), 2);
    for (const QByteArray& l : lines)
        if (!l.isEmpty()) {
            EXPECT_TRUE(l.endsWith(",\r")) << l.toStdString();
        }
}

// The main program as its own process, on the adviser's message folder and data folder: a chart
// in new windows for three marked rows opens exactly those three, the main chart shows the stock
// of the current row, and the company page and the board ask the server for the handed stocks.
TEST_F(AdviserMainForm, HandsStocksToTheRealMainProgramInItsOwnProcess)
{
    const QString program = test::ProgramBesideTests(QStringLiteral("quorvel"));
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    QTemporaryDir mainSettings;
    ASSERT_TRUE(test::WriteMainProgramSettings(mainSettings.path(), *server, data.path()));
    const QString recept = test::LoginReceptNo(*server);
    ASSERT_EQ(recept.size(), 6);
    test::ProgramRun quorvel; // on the test's message folder
    ASSERT_TRUE(quorvel.start(program, {recept}, mainSettings.path()));
    auto requested = [&](qsizetype from, const QByteArray& head, const QByteArray& part) {
        const QList<QByteArray> log = server->requestLog(QStringLiteral("data"));
        for (qsizetype i = from; i < log.size(); ++i)
            if (log[i].startsWith(head) && log[i].contains(part))
                return true;
        return false;
    };
    ASSERT_TRUE(pumpUntil([&] { return requested(0, "-DATA7-", "Homepage.inf"); }, 30000)) << "its start chain ran";
    QList<BusWindow> mains;
    ASSERT_TRUE(pumpUntil(
        [&] { return !(mains = FindWindows(QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel"))).isEmpty(); },
        10000));
    ASSERT_EQ(mains[0].pid, quorvel.process.processId());

    open();
    ASSERT_TRUE(pageAShows(QStringLiteral("10:20")));
    TGridRows& rows = frame->Page(0).grid(1);
    ASSERT_GE(rows.Count, 4);
    ASSERT_TRUE(pumpUntil([] { return !AnyAdviserBusy(); }, 10000));
    frame->TickTimer->SetEnabled(false);
    frame->DataTimer->SetEnabled(false);
    frame->FileTimer->SetEnabled(false);
    const int code = column(1, QStringLiteral("ｺｰﾄﾞ"));
    const QByteArray dayBars = "-DATA7-mode" + QByteArray::number(ServerModeOf(TRecvMode::DayBars)) + "\\code";
    auto code4 = [&](int row) { return rows.Rows[size_t(row)].Code.trimmed().toLatin1(); };
    ASSERT_NE(code4(0), code4(3));

    // Three marked rows, daily charts in new windows: one window (one request) per marked stock.
    clickCell(1, code, 1);
    clickCell(1, code, 2, Qt::ControlModifier);
    clickCell(1, code, 3, Qt::ControlModifier);
    qsizetype before = server->requestLog(QStringLiteral("data")).size();
    chooseFromGridMenu(1, code, QStringLiteral("新しいｳｨﾝﾄﾞｳでﾁｬｰﾄ表示/日足"));
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(pumpUntil([&] { return requested(before, dayBars + code4(r), "*ashi1"); }, 20000)) << r;
    EXPECT_FALSE(requested(before, dayBars + code4(3), "*ashi1")) << "an unmarked row stays out";

    // One row: the main chart shows it.
    clickCell(1, code, 4);
    before = server->requestLog(QStringLiteral("data")).size();
    chooseFromGridMenu(1, code, QStringLiteral("ﾁｬｰﾄ表示/日足"));
    EXPECT_TRUE(pumpUntil([&] { return requested(before, dayBars + code4(3), "*ashi1"); }, 20000));

    before = server->requestLog(QStringLiteral("data")).size();
    chooseFromGridMenu(1, code, QStringLiteral("企業情報表示"));
    const QByteArray company = "-DATA7-mode" + QByteArray::number(ServerModeOf(TRecvMode::CompanyInfo)) + "\\code";
    EXPECT_TRUE(pumpUntil([&] { return requested(before, company + code4(3), "/sijyou"); }, 20000));

    // The board: the marked stocks in its next request (the adviser's own requests are stopped).
    auto listed = [&](const QByteArray& request, int row) {
        return request.contains(" " + code4(row)) || request.contains("\\code" + code4(row));
    };
    clickCell(1, code, 1);
    clickCell(1, code, 2, Qt::ControlModifier);
    before = server->requestLog(QStringLiteral("data")).size();
    chooseFromGridMenu(1, code, QStringLiteral("ボード表示"));
    EXPECT_TRUE(pumpUntil(
        [&] {
            const QList<QByteArray> log = server->requestLog(QStringLiteral("data"));
            for (qsizetype i = before; i < log.size(); ++i)
                if ((log[i].contains("/class") || log[i].contains("/next2+radio")) && listed(log[i], 0) &&
                    listed(log[i], 1))
                    return true;
            return false;
        },
        20000));

    ASSERT_TRUE(PostBusMessage(mains[0], 0x0010, 0, 0)); // the close request
    EXPECT_TRUE(pumpUntil([&] { return quorvel.process.state() == QProcess::NotRunning; }, 20000));
}

// 関連ﾆｭｰｽ表示 starts the real news reader built beside the adviser with the stock's code, joining
// the adviser's session with its login; once it runs, the next stock goes to it as a message, and
// it shows that stock's news. A process of the user watching from the reader's first moment and
// reopening every /proc/<pid>/fd/<n> of it (HandOffIntruder.h) never gets the login.
TEST_F(AdviserMainForm, RelatedNewsStartsTheRealReaderAndThenSendsItTheNextStock)
{
    const QString program = test::ProgramBesideTests(QStringLiteral("qvreader"));
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    // The reader shares the test's settings store: its news service is the test server.
    Registry& reg = Registry::currentUser();
    const QString readerKey = QStringLiteral("SOFTWARE\\DWL\\QVREADER\\");
    const QString news = QStringLiteral("127.0.0.1:%1").arg(server->httpPort());
    for (const char* n : {"NewsServer", "ReplaceServer1", "ReplaceServer2"})
        reg.writeString(readerKey, QString::fromLatin1(n), news);
    ASSERT_TRUE(server->writeDeploymentFile(qEnvironmentVariable("QV_SETTINGS_DIR")));
    ASSERT_EQ(server->control(QStringLiteral("news rep 1")), QStringLiteral("OK"));

    open();
    ASSERT_TRUE(pageAShows(QStringLiteral("10:20")));
    TGridRows& rows = frame->Page(0).grid(1);
    ASSERT_GE(rows.Count, 2);
    ASSERT_TRUE(pumpUntil([] { return !AnyAdviserBusy(); }, 10000));
    frame->TickTimer->SetEnabled(false);
    frame->DataTimer->SetEnabled(false);
    frame->FileTimer->SetEnabled(false);
    const int code = column(1, QStringLiteral("ｺｰﾄﾞ"));
    auto codeListAsked = [&](int row) {
        const QByteArray part = "mode=list&code=" + rows.Rows[size_t(row)].Code.trimmed().toLatin1() + "&";
        for (const QByteArray& r : server->requestLog(QStringLiteral("http")))
            if (r.contains(part))
                return true;
        return false;
    };

    // The adviser on a session with the whole login, which it hands to the reader.
    ReceptNo = test::LoginReceptNo(*server);
    ASSERT_EQ(ReceptNo.size(), 6);
    RegInfo.UserId = server->demoLoginText().trimmed();
    ASSERT_EQ(SessionLoginToHand(ReceptNo), RegInfo.UserId);
    // The reader runs as the user's programs do: the watcher reaches it until it is private.
    const testsupport::ScopedStartsWithoutTraceRight asTheUsersPrograms;
    testsupport::HandOffIntruder intruder(RegInfo.UserId.toLatin1());

    clickCell(1, code, 1);
    chooseFromGridMenu(1, code, QStringLiteral("関連ﾆｭｰｽ表示"));
    QList<BusWindow> readers;
    ASSERT_TRUE(pumpUntil(
        [&] {
            return !(readers = FindWindows(QStringLiteral("TQVNMainForm"), QStringLiteral("ニュースリーダー")))
                        .isEmpty();
        },
        20000));
    const qint64 pid = readers[0].pid;
    ASSERT_GT(pid, 0);
    struct PidGuard {
        qint64 pid;
        ~PidGuard() { ::kill(pid_t(pid), SIGTERM); }
    } end{pid};
    EXPECT_TRUE(pumpUntil([&] { return codeListAsked(0); }, 30000)) << "started with code:<code>";
    intruder.Stop();
    EXPECT_FALSE(intruder.GotSecret()) << "the watcher got the login";
    EXPECT_EQ(intruder.TakenFromHanding(pid), QByteArray());
    std::cout << "the watcher " << (intruder.HasReached(pid) ? "reached" : "did not reach")
              << " the reader before its lock\n";

    clickCell(1, code, 2);
    chooseFromGridMenu(1, code, QStringLiteral("関連ﾆｭｰｽ表示"));
    EXPECT_TRUE(pumpUntil([&] { return codeListAsked(1); }, 30000)) << "the running reader took the message";
    EXPECT_EQ(FindWindows(QStringLiteral("TQVNMainForm"), QStringLiteral("ニュースリーダー")).size(), 1);
    EXPECT_TRUE(messages.empty());
}
