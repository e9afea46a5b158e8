// The adviser's other windows and controls against the scripted day, with real input events: the
// time line with its groups, filters and settings dialog, the settings dialog's focus list and
// ratio switches, the stock search, the ticker, and the pages in both colour schemes (pictures
// written to $QV_SCREENSHOT_DIR when it is set).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QContextMenuEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

#include "adviser/engine/AdviserSchedule.h"
#include "adviser/engine/AdviserSettings.h"
#include "adviser/tests/engine/AdviserClientAtServer.h"
#include "adviser/tests/ui/AdviserTestApp.h"
#include "adviser/ui/AdviserTicker.h"
#include "adviser/ui/QVAMainUnit.h"
#include "adviser/ui/QVASearch.h"
#include "adviser/ui/QVASetting.h"
#include "adviser/ui/QVTimeLine.h"
#include "core/login/AttestLogin.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/protocol/QVSockTrace.h"
#include "core/settings/RegInfo.h"
#include "core/ui/DesktopSetup.h"
#include "core/ui/QVInfo.h"
#include "core/ui/QVTrace.h"
#include "platform/browser/BrowserView.h"
#include "platform/forms/Timer.h"
#include "platform/grid/StringGrid.h"
#include "platform/settings/Registry.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/testsupport/MainProgramStandIn.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/keys/FocusMarks.h"
#include "platform/testsupport/keys/EnterChecks.h"
#include "platform/testsupport/keys/BoxProblems.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/Modal.h"
#include "platform/testsupport/Mouse.h"
#include "platform/text/Sjis.h"
#include "platform/threads/ReceiveThread.h"
#include "testserver/harness/TestServer.h"

using namespace qv;
using namespace qv::adv;
using qv::testsupport::pumpUntil;

namespace {

class AdviserWindows : public AdviserServerSuite<&adviserTestApp> {
protected:
    void SetUp() override
    {
        AdviserServerSuite::SetUp();
        if (HasFatalFailure())
            return;
        server->control(QStringLiteral("clock 2024-01-10 11:05"));
        RegInfo = qv::TRegInfo{};
        ReplyTables().CodeNameCount = 0;
        settings = adv::TRegInfo{};
        SetAdviserClock([] { return QDateTime(QDate(2024, 1, 10), QTime(11, 5, 30)); });
    }
    void TearDown() override
    {
        if (frame) {
            pumpUntil([] { return !AnyAdviserBusy(); }, 20000);
            frame->close();
            frame.reset();
        }
        SetAdviserClock({});
        ASSERT_TRUE(ReceiveThread::WaitForAll(10000));
    }
    void open()
    {
        ApplyToClient(settings);
        frame = std::make_unique<TMainForm>(settings, store, data.path());
        frame->OnMessage = [](const QString&, const QStringList&) {};
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        // As wide as two grids' columns (the first show places it on the small offscreen screen).
        frame->resize(1850, 900);
        testsupport::SettleLayouts();
        ASSERT_TRUE(pumpUntil(
            [&] {
                for (int g = 1; g <= 4; ++g)
                    if (frame->View(0, g).TimePanel->text() != QStringLiteral("11:00"))
                        return false;
                return true;
            },
            40000));
        ASSERT_TRUE(pumpUntil([] { return !AnyAdviserBusy(); }, 10000));
    }
    QStringList layoutProblems(QWidget* w)
    {
        testsupport::JapaneseUiFont font;
        testsupport::SettleLayouts();
        QApplication::processEvents();
        return testsupport::LayoutProblems(w);
    }

    QTemporaryDir data;
    adv::TRegInfo settings;
    TAdviserStore store;
    std::unique_ptr<TMainForm> frame;
};

} // namespace

TEST_F(AdviserWindows, TheTimeLineGroupsAStocksEventsAndFilters)
{
    open();
    testsupport::Click(frame->TimeLineBtn);
    TTLForm* tl = frame->TimeLineForm();
    ASSERT_TRUE(pumpUntil([tl] { return tl->isVisible() && tl->Lines().LineCount > 0; }, 20000));
    TStringGrid* g = tl->TimeLineGrid;
    // Find a head with members, open it with a click on its time.
    int head = 0;
    for (int r = 1; r < g->RowCount() && head == 0; ++r)
        if (g->Cell(0, r).startsWith(QStringLiteral(" + ")))
            head = r;
    ASSERT_GT(head, 0);
    EXPECT_EQ(g->RowHeights(head + 1), 0);
    g->SetTopRow(head);
    testsupport::ClickAt(g->viewport(), centre(g->CellRect(0, head)));
    EXPECT_TRUE(g->Cell(0, head).startsWith(QStringLiteral(" - ")));
    EXPECT_GT(g->RowHeights(head + 1), 0);
    EXPECT_TRUE(g->Cell(0, head + 1).startsWith(QStringLiteral("         ")));
    EXPECT_EQ(g->Cell(2, head + 1), g->Cell(2, head)); // the same stock
    testsupport::ClickAt(g->viewport(), centre(g->CellRect(0, head)));
    EXPECT_EQ(g->RowHeights(head + 1), 0);

    // Removals only: every line is a removal.
    tl->DisplayBox1->setFocus();
    testsupport::Key(tl->DisplayBox1, Qt::Key_End);
    ASSERT_EQ(settings.TLDisplay1, 2);
    for (int r = 1; r < g->RowCount(); ++r) {
        if (!g->Cell(0, r).isEmpty()) {
            EXPECT_TRUE(g->Cell(0, r).contains(QStringLiteral(" 削"))) << r;
        }
    }
    EXPECT_TRUE(layoutProblems(tl).isEmpty()) << layoutProblems(tl).join(u'\n').toStdString();

    // The settings dialog: condition 2 off, "更新" rebuilds without it.
    testsupport::Key(tl->DisplayBox1, Qt::Key_Home);
    TQVTLSettingForm dialog(settings, frame->Index(), tl);
    bool rebuilt = false;
    dialog.OnChanged = [&] {
        tl->ResetLineCount();
        rebuilt = tl->BuildTimeLine();
    };
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.ItemsGrid->RowCount(), 12);
    // Condition 2 off; Space on condition 3's row unticks it and again ticks it, as its box does.
    testsupport::ClickAt(dialog.ItemsGrid->viewport(), centre(dialog.ItemsGrid->CellRect(0, 1)));
    testsupport::ClickAt(dialog.ItemsGrid->viewport(), centre(dialog.ItemsGrid->CellRect(1, 2)));
    ASSERT_EQ(dialog.ItemsGrid->Row(), 2);
    QTest::keyClick(dialog.ItemsGrid, Qt::Key_Space);
    EXPECT_EQ(dialog.ItemsGrid->Cell(0, 2), QStringLiteral("0")) << "Space left the tick";
    QTest::keyClick(dialog.ItemsGrid, Qt::Key_Space);
    EXPECT_EQ(dialog.ItemsGrid->Cell(0, 2), QStringLiteral("1"));
    testsupport::Click(dialog.SaveBtn);
    EXPECT_TRUE(rebuilt);
    EXPECT_EQ(settings.TLTitle[0], 1);
    EXPECT_EQ(settings.TLTitle[1], 0);
    int shownLines = 0;
    for (int r = 1; r < g->RowCount(); ++r)
        if (!g->Cell(4, r).isEmpty()) {
            ++shownLines;
            EXPECT_FALSE(g->Cell(4, r).startsWith(QStringLiteral("出来高急増"))) << r;
        }
    EXPECT_GT(shownLines, 0);
    // "更新" without a change does not rebuild.
    rebuilt = false;
    testsupport::Click(dialog.SaveBtn);
    EXPECT_FALSE(rebuilt);
    EXPECT_TRUE(layoutProblems(&dialog).isEmpty()) << layoutProblems(&dialog).join(u'\n').toStdString();
    tl->close();
}

TEST_F(AdviserWindows, TheSettingsDialogKeepsFocusStocksAndSwitchesRatios)
{
    open();
    ASSERT_GT(ReplyTables().CodeNameCount, 0);
    const QString focusCode = frame->Page(0).grid(1).Rows[0].Code;
    bool shown = false;
    frame->OnDialog = [&](QDialog* d) {
        auto* f = static_cast<TSettingForm*>(d);
        f->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
        shown = true;
        EXPECT_TRUE(layoutProblems(f).isEmpty()) << layoutProblems(f).join(u'\n').toStdString();
        testsupport::TypeInto(f->CodeEdit, focusCode + QStringLiteral("1"));
        EXPECT_EQ(f->CodeListGrid->Cell(0, 1), focusCode);
        testsupport::TypeInto(f->CodeEdit, QStringLiteral("72036"));
        EXPECT_TRUE(f->CodeListGrid->Cell(0, 2).isEmpty()); // digit 6 refused
        testsupport::TypeInto(f->CodeEdit, focusCode);
        EXPECT_TRUE(f->CodeListGrid->Cell(0, 2).isEmpty()); // twice refused
        // A code the server does not quote is refused with the main program's words.
        QStringList notices;
        f->Notify = [&](const QString& t, const QString& l1, const QString&, int) { notices << t + u'|' + l1; };
        for (const char* unknown : {"9998", "4502"}) {
            ASSERT_FALSE(IsKnownCode(ReplyTables(), QString::fromLatin1(unknown), 1)) << unknown;
            notices.clear();
            testsupport::TypeInto(f->CodeEdit, QString::fromLatin1(unknown));
            EXPECT_EQ(notices, QStringList{QStringLiteral("確認|該当する銘柄がありません")}) << unknown;
            EXPECT_TRUE(f->CodeListGrid->Cell(0, 2).isEmpty()) << unknown;
            EXPECT_EQ(f->CodeEdit->selectedText(), QString::fromLatin1(unknown));
        }
        // A second code, moved up, then deleted: the first stays alone in row 1.
        const QString other = frame->Page(0).grid(1).Rows[1].Code;
        testsupport::TypeInto(f->CodeEdit, other);
        ASSERT_EQ(f->CodeListGrid->Cell(0, 2), other);
        testsupport::ClickAt(f->CodeListGrid->viewport(), centre(f->CodeListGrid->CellRect(0, 2)));
        testsupport::Click(f->UpButton);
        EXPECT_EQ(f->CodeListGrid->Cell(0, 1), other);
        EXPECT_EQ(f->CodeListGrid->Cell(0, 2), focusCode);
        testsupport::ClickAt(f->CodeListGrid->viewport(), centre(f->CodeListGrid->CellRect(0, 1)));
        testsupport::Click(f->DelButton);
        EXPECT_EQ(f->CodeListGrid->Cell(0, 1), focusCode);
        EXPECT_EQ(f->ListRows(), 20);
        // The search window's "ｾｯﾄ" adds a code as Enter does.
        const QString third = frame->Page(0).grid(2).Rows[0].Code;
        f->OnSearchDialog = [&](QDialog* d) {
            auto* s = static_cast<TSearchForm*>(d);
            s->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(s));
            testsupport::TypeInto(s->SearchEdit, third);
            EXPECT_EQ(s->ResultGrid->Cell(0, 1), third);
            EXPECT_TRUE(layoutProblems(s).isEmpty()) << layoutProblems(s).join(u'\n').toStdString();
            testsupport::Click(s->SetButton);
            s->close();
        };
        testsupport::Click(f->CodeSearchBtn);
        EXPECT_EQ(f->CodeListGrid->Cell(0, 2), third);
        testsupport::ClickAt(f->CodeListGrid->viewport(), centre(f->CodeListGrid->CellRect(0, 2)));
        testsupport::Click(f->DelButton);
        testsupport::Click(f->FocusCheckBox);
        testsupport::Click(f->RatioChkBox[0]);
        testsupport::Click(f->SaveButton);
    };
    testsupport::Click(frame->QVSettingButton);
    ASSERT_TRUE(shown);
    EXPECT_EQ(settings.FocusFlag, 1);
    EXPECT_EQ(settings.RatioInfo[0], 1);
    QFile file(data.filePath(QStringLiteral("FocusCode.dat")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(file.readAll()), focusCode + QStringLiteral("0"));
    EXPECT_EQ(frame->Page(0).grid(1).Rows[0].Focus, 1);
    TStringGrid* g = frame->View(0, 1).Grid;
    bool ratioTitle = false;
    for (int c = 0; c < g->ColCount(); ++c)
        ratioTitle = ratioTitle || g->Cell(c, 0) == QStringLiteral("前日比率");
    EXPECT_TRUE(ratioTitle);
}

TEST_F(AdviserWindows, SearchTheTickerAndThePagesInBothSchemes)
{
    open();
    const TAdviserStockDataRec first = frame->Page(0).grid(2).Rows[0];
    testsupport::TypeInto(frame->SearchEdit, first.Code);
    EXPECT_TRUE(frame->SearchInfoLabel->text().startsWith(QStringLiteral("検索結果 ")));
    EXPECT_NE(frame->SearchInfoLabel->text(), QStringLiteral("検索結果 0件の一致"));
    EXPECT_EQ(frame->Page(0).grid(2).Rows[0].SearchHit, 1);
    testsupport::TypeInto(frame->SearchEdit, QStringLiteral("ZZZZ"));
    EXPECT_EQ(frame->SearchInfoLabel->text(), QStringLiteral("検索結果 0件の一致"));
    testsupport::Click(frame->ClearBtn);
    EXPECT_EQ(frame->Page(0).grid(2).Rows[0].SearchHit, 0);

    // The ticker holds the default indices with 0000 first.
    ASSERT_TRUE(pumpUntil([&] { return !frame->Ticker().Rows.empty(); }, 15000));
    EXPECT_EQ(frame->Ticker().Rows[0].Quote.CodeNo, 0);
    // Every code of the default list is one the server quotes, none comes back unknown.
    for (const auto& row : frame->Ticker().Rows) {
        EXPECT_NE(row.Quote.Name, QStringLiteral("該当無し")) << row.Quote.CodeNo;
    }
    EXPECT_TRUE(frame->ScrImage->HasCodes());
    // A click without a move holds it.
    testsupport::ClickAt(frame->ScrImage, QPoint(50, 10));
    EXPECT_FALSE(frame->ScrImage->Running());

    const QString dir = QString::fromLocal8Bit(qgetenv("QV_SCREENSHOT_DIR"));
    for (int scheme = 0; scheme < 2; ++scheme) {
        // The scheme from the grid menu of the page shown.
        const int shown = frame->PageKind() == 1 ? 0 : frame->MarketPage();
        ChooseFromGridMenu(
            *frame, shown, 1, 3,
            scheme == 0 ? QStringLiteral("色調変更/背景を暗くする") : QStringLiteral("色調変更/背景を明るくする"));
        EXPECT_EQ(settings.ColorNo, scheme);
        for (int page = 0; page < 3; ++page) {
            if (page == 0 && frame->PageKind() != 1)
                testsupport::Click(frame->DayTraSPBtn);
            if (page > 0) {
                if (frame->PageKind() == 1)
                    testsupport::Click(frame->PositionSPBtn);
                testsupport::Click(frame->MarketSpBtn[size_t(page - 1)]);
                ASSERT_TRUE(pumpUntil([&] { return frame->View(page, 4).TimePanel->text() == QStringLiteral("11:00"); },
                                      30000));
                ASSERT_TRUE(pumpUntil([] { return !AnyAdviserBusy(); }, 10000));
            }
            const QImage shot = frame->grab().toImage();
            EXPECT_FALSE(shot.isNull());
            if (!dir.isEmpty())
                shot.save(QDir(dir).filePath(QStringLiteral("adviser-page%1-scheme%2.png").arg(page).arg(scheme)));
        }
    }
}

// The " (New!)" and " (達成!)" marks in red after the name, and the rows' backgrounds, on the
// three pages in both schemes chosen from the grid menu. Page A keeps its 11:00 files while the
// prices reach 14:50, so some of its stocks pass their condition's target.
TEST_F(AdviserWindows, NewAndAchievedMarksAreRedOnEveryPageInBothSchemes)
{
    open();
    frame->FileTimer->SetEnabled(false);
    const qsizetype before = server->requestLog(QStringLiteral("data")).size();
    server->control(QStringLiteral("clock 2024-01-10 14:50"));
    ASSERT_TRUE(pumpUntil(
        [&] {
            for (const QByteArray& r : server->requestLog(QStringLiteral("data")).mid(before))
                if (r.contains("mode75"))
                    return !AnyAdviserBusy();
            return false;
        },
        20000));

    const QString marks[] = {QStringLiteral(" (達成!)"), QStringLiteral(" (New!)")};
    int seen[2] = {0, 0};
    auto isRed = [](QColor c) { return c.red() >= 200 && c.green() <= 80 && c.blue() <= 80; };
    for (int page = 0; page < 3; ++page) {
        if (page > 0) {
            // A page button does nothing while a receive runs; the user clicks once it ends.
            ASSERT_TRUE(pumpUntil([] { return !AnyAdviserBusy(); }, 20000));
            testsupport::Click(page == 1 ? frame->PositionSPBtn : frame->MarketSpBtn[1]);
            ASSERT_EQ(frame->MarketPage(), page);
            ASSERT_TRUE(pumpUntil([] { return !AnyAdviserBusy(); }, 20000));
        }
        frame->DataTimer->SetEnabled(false);
        frame->TickTimer->SetEnabled(false);
        for (const int scheme : {0, 1}) {
            // Odd and even rows: black and dark grey, or cream and white.
            const QColor odd = scheme == 0 ? QColor(0, 0, 0) : QColor(255, 255, 208);
            const QColor even = scheme == 0 ? QColor(54, 54, 54) : QColor(255, 255, 255);
            for (int grid = 1; grid <= 4; ++grid) {
                SCOPED_TRACE(QStringLiteral("page %1 scheme %2 grid %3").arg(page).arg(scheme).arg(grid).toStdString());
                TStringGrid* g = frame->View(page, grid).Grid;
                int name = -1;
                for (int c = 0; c < g->ColCount(); ++c)
                    if (g->Cell(c, 0).trimmed() == QStringLiteral("銘柄名"))
                        name = c;
                ASSERT_GE(name, 0);
                if (grid == 1) // the scheme of all twelve grids
                    ChooseFromGridMenu(*frame, page, grid, name,
                                       scheme == 0 ? QStringLiteral("色調変更/背景を暗くする")
                                                   : QStringLiteral("色調変更/背景を明るくする"));
                const TGridRows& rows = frame->Page(page).grid(grid);
                ASSERT_GT(rows.Count, 0);
                g->SetLeftCol(0);
                for (int top = 1; top <= rows.Count; top += std::max(1, g->VisibleRowCount())) {
                    g->SetTopRow(top);
                    QApplication::processEvents();
                    const QImage shot = g->viewport()->grab().toImage();
                    for (int row = top; row < top + g->VisibleRowCount() && row <= rows.Count; ++row) {
                        const TRect r = g->CellRect(name, row);
                        if (r.IsEmpty())
                            continue;
                        const TAdviserStockDataRec& rec = rows.Rows[size_t(row - 1)];
                        if (!rec.Selected && !rec.SearchHit) {
                            EXPECT_EQ(shot.pixelColor(r.Left + 1, r.Top + 1), row % 2 ? odd : even) << row;
                        }
                        // Red only in the mark, which follows the name and its first blank.
                        const QString text = g->Cell(name, row);
                        int markAt = -1;
                        for (int m = 0; m < 2 && markAt < 0; ++m)
                            if ((markAt = int(text.indexOf(marks[m]))) >= 0)
                                ++seen[m];
                        TCanvas& cv = g->Canvas();
                        cv.Font = g->Font();
                        const int from = markAt < 0 ? r.Right : r.Left + 2 + cv.TextWidth(text.left(markAt + 1));
                        int redBefore = 0, redAfter = 0;
                        for (int y = r.Top; y < r.Bottom; ++y)
                            for (int x = r.Left; x < std::min(r.Right, shot.width()); ++x)
                                if (isRed(shot.pixelColor(x, y)))
                                    ++(x < from - 1 ? redBefore : redAfter);
                        EXPECT_EQ(redBefore, 0) << row << " " << text.toStdString();
                        if (markAt >= 0 && from + 8 < r.Right) {
                            EXPECT_GT(redAfter, 0) << row << " " << text.toStdString();
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(seen[0], 0) << "an achieved mark";
    EXPECT_GT(seen[1], 0) << "a new mark";
}

TEST_F(AdviserWindows, APriceThatMovedFlashesAndTheTraceSaveMasksTheReceptionNumber)
{
    settings.Interval = 1;
    open();
    const qsizetype before = server->requestLog(QStringLiteral("data")).size();
    auto adviceReplies = [&] {
        int n = 0;
        for (const QByteArray& r : server->requestLog(QStringLiteral("data")).mid(before))
            n += r.contains("mode75") ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(pumpUntil([&] { return adviceReplies() >= 1; }, 15000));
    server->control(QStringLiteral("clock 2024-01-10 11:09"));
    const int seen = adviceReplies();
    // Wait for a refresh that moved a price of grid 1.
    int row = 0, col = -1;
    TStringGrid* g = frame->View(0, 1).Grid;
    ASSERT_TRUE(pumpUntil(
        [&] {
            if (adviceReplies() <= seen || AnyAdviserBusy())
                return false;
            const TGridRows& rows = frame->Page(0).grid(1);
            for (int i = 0; i < rows.Count && row == 0; ++i) {
                const TRowQuoteTrailRec& t = rows.Trail[size_t(i)];
                if (!t.empty() && t.Previous[3] != kEmpty && t.Latest[3] != kEmpty && t.Previous[3] != t.Latest[3])
                    row = i + 1;
            }
            return row > 0;
        },
        20000));
    frame->DataTimer->SetEnabled(false);
    for (int c = 0; c < g->ColCount(); ++c)
        if (g->Cell(c, 0) == QStringLiteral("現在値"))
            col = c;
    ASSERT_GE(col, 0);
    g->SetTopRow(std::max(1, row - 1));
    g->SetLeftCol(col);
    QApplication::processEvents();
    const TRowQuoteTrailRec& t = frame->Page(0).grid(1).Trail[size_t(row - 1)];
    const TRect r = g->CellRect(col, row);
    ASSERT_FALSE(r.IsEmpty());
    const QImage shot = g->viewport()->grab().toImage();
    // The cell is filled with the rise or fall colour of the light scheme (the price drawn in the
    // row's background colour): its left edge shows it.
    const QColor edge = shot.pixelColor(r.Left + 1, (r.Top + r.Bottom) / 2);
    EXPECT_EQ(edge, t.Latest[3] > t.Previous[3] ? QColor(255, 0, 0) : QColor(0, 0, 255));

    TTraceForm trace;
    trace.MaskReceptionNumber = true;
    trace.SetStatusLabel(103, QStringLiteral("123456"));
    EXPECT_TRUE(trace.SaveLines().contains(QStringLiteral("****56")));
}

TEST_F(AdviserWindows, TheSettingsDialogResetsFontsAndThePlacement)
{
    settings.FontSize = 5;
    settings.NewFlag = 0;
    open();
    int dialogs = 0;
    frame->OnDialog = [&](QDialog* d) {
        auto* f = static_cast<TSettingForm*>(d);
        f->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
        ++dialogs;
        EXPECT_FALSE(f->InitializeBtn->isEnabled());
        if (dialogs == 1) {
            testsupport::Click(f->InitializeChkBox1);
            EXPECT_TRUE(f->InitializeBtn->isEnabled());
            testsupport::Click(f->InitializeChkBox1);
            EXPECT_FALSE(f->InitializeBtn->isEnabled());
            testsupport::Click(f->InitializeChkBox1);
        } else {
            testsupport::Click(f->InitializeChkBox2);
        }
        testsupport::Click(f->InitializeBtn);
        EXPECT_FALSE(f->InitializeChkBox1->isChecked());
        EXPECT_FALSE(f->InitializeChkBox2->isChecked());
        EXPECT_FALSE(f->InitializeBtn->isEnabled());
        testsupport::Click(f->CancelButton);
    };
    // Fonts and columns back to their defaults, the marks on again.
    testsupport::Click(frame->QVSettingButton);
    ASSERT_EQ(dialogs, 1);
    EXPECT_EQ(settings.FontSize, 2);
    EXPECT_EQ(settings.NewFlag, 1);
    EXPECT_EQ(settings.TasseiFlag, 1);
    const int fontHeight = frame->View(0, 1).Grid->Font().Height;
    // The placement alone leaves the fonts as they are.
    settings.FontSize = 4;
    testsupport::Click(frame->QVSettingButton);
    ASSERT_EQ(dialogs, 2);
    EXPECT_EQ(settings.FontSize, 4);
    EXPECT_EQ(frame->View(0, 1).Grid->Font().Height, fontHeight);
    EXPECT_EQ(settings.FormLeft, -1);
}

// Debug mode: the caption mark, the debug panel shown by a double click on "銘柄検索", the time
// line's "受信" button with its lamps and count, its own font menu, the history fetched again
// 5 s after a new update time, and the extra trace lines.
TEST_F(AdviserWindows, DebugModeShowsTheTimeLinesReceiveButtonLampsAndMessages)
{
    QTemporaryDir cwd;
    QFile marker(QDir(cwd.path()).filePath(QStringLiteral("デバッグモード.txt")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));
    struct Back {
        QString dir;
        ~Back() { QDir::setCurrent(dir); }
    } back{oldCwd};
    struct Sink : RecordingSink {
        Sink() { SetTraceSink(this); }
        ~Sink() override { SetTraceSink(nullptr); }
    } sink;
    open();
    EXPECT_TRUE(frame->windowTitle().endsWith(QStringLiteral("【デバッグモード】")));
    EXPECT_FALSE(frame->DebugPanel->isVisible());
    QTest::mouseDClick(frame->SearchLabel, Qt::LeftButton, {}, frame->SearchLabel->rect().center());
    EXPECT_TRUE(pumpUntil([&] { return frame->DebugPanel->isVisible(); }, 3000));

    testsupport::Click(frame->TimeLineBtn);
    TTLForm* tl = frame->TimeLineForm();
    ASSERT_TRUE(pumpUntil([tl] { return tl->isVisible() && tl->Lines().LineCount > 0; }, 20000));
    EXPECT_TRUE(tl->TLBtn->isVisible());
    EXPECT_TRUE(tl->DebugPanel->isVisible());
    EXPECT_EQ(tl->CountPanel->text(), QStringLiteral("GridCount = %1").arg(tl->TimeLineGrid->RowCount() - 1));
    const QColor blue(0, 0, 255);
    for (QLabel* lamp : tl->Lamps)
        EXPECT_EQ(lamp->palette().color(QPalette::Window), blue) << lamp->objectName().toStdString();
    EXPECT_TRUE(layoutProblems(tl).isEmpty()) << layoutProblems(tl).join(u'\n').toStdString();

    // "受信" fetches the history again; the same lines change nothing.
    ASSERT_TRUE(pumpUntil([] { return !AnyAdviserBusy(); }, 10000));
    const auto historyRequests = [] {
        int n = 0;
        for (const QByteArray& r : server->requestLog(QStringLiteral("data")))
            n += fromSjis(r).contains(QStringLiteral("XKB0000000000ADV2.TIM")) ? 1 : 0;
        return n;
    };
    int before = historyRequests();
    testsupport::Click(tl->TLBtn);
    ASSERT_TRUE(
        pumpUntil([&] { return tl->CountPanel->text() == QStringLiteral("前回と同じ為データセット不要"); }, 20000));
    EXPECT_GT(historyRequests(), before);
    EXPECT_EQ(tl->Lamps[0]->palette().color(QPalette::Window), blue);
    EXPECT_NE(tl->Lamps[1]->palette().color(QPalette::Window), blue);

    // Its font menu is the main window's: "最大" renews both.
    const int oldHeight = tl->TimeLineGrid->Font().Height;
    {
        const QPoint at = tl->TimeLineGrid->viewport()->rect().center();
        QTest::mouseClick(tl->TimeLineGrid->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent ev(QContextMenuEvent::Mouse, at, tl->TimeLineGrid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tl->TimeLineGrid->viewport(), &ev);
        QMenu* menu = tl->TLPopupMenu;
        ASSERT_TRUE(pumpUntil([menu] { return menu->isVisible(); }, 3000));
        QAction* sizes = menu->actions().value(0);
        ASSERT_NE(sizes, nullptr);
        ASSERT_EQ(sizes->text(), QStringLiteral("ﾌｫﾝﾄｻｲｽﾞ変更"));
        testsupport::ClickMenuItem(menu, sizes);
        QMenu* sub = sizes->menu();
        ASSERT_TRUE(pumpUntil([sub] { return sub->isVisible(); }, 3000));
        testsupport::ClickMenuItem(sub, sub->actions().value(0));
        EXPECT_EQ(settings.FontSize, 5);
        EXPECT_TRUE(sub->actions().value(0)->isChecked());
        EXPECT_NE(tl->TimeLineGrid->Font().Height, oldHeight);
        EXPECT_EQ(frame->View(0, 1).Grid->Font().Height, tl->TimeLineGrid->Font().Height);
    }

    // A new update time of page A: the history is fetched again 5 s later.
    ASSERT_TRUE(pumpUntil([] { return !AnyAdviserBusy(); }, 10000));
    frame->DataTimer->SetEnabled(false);
    frame->TickTimer->SetEnabled(false);
    before = historyRequests();
    testsupport::Click(frame->GetFileBtn);
    ASSERT_TRUE(pumpUntil([&] { return frame->TimeLineTimer->Enabled(); }, 20000));
    EXPECT_EQ(frame->TimeLineTimer->Interval(), 5000);
    ASSERT_TRUE(pumpUntil([&] { return historyRequests() > before; }, 15000));

    // The history reply adds its count to the trace.
    EXPECT_TRUE(
        sink.lines.indexOf(QRegularExpression(QStringLiteral("^【デバッグ】抽出履歴カウント.*\\( \\d+ \\)$"))) >= 0)
        << sink.lines.join(u'\n').toStdString();
    tl->close();
}

// The market pages' web page "厳選銘柄": the service's page in a pane, automatic update stopped
// while it shows and taken up again on leaving, the ticker kept running.
TEST_F(AdviserWindows, TheWebPageShowsTheServicesPageAndStopsTheGridsWhileItShows)
{
    const QString base = QStringLiteral("http://127.0.0.1:%1/quorvel/").arg(server->httpPort());
    for (const char* name : {"WebBaseAddress1", "WebBaseAddress2"})
        ASSERT_TRUE(Registry::currentUser().writeString(qv::kMainKey, QString::fromLatin1(name), base));
    open();
    QStringList opened;
    frame->OpenAddress = [&](const QString& url) { opened << url; };
    testsupport::Click(frame->PositionSPBtn);
    ASSERT_EQ(frame->PageKind(), 2);
    ASSERT_TRUE(pumpUntil([] { return !AnyAdviserBusy(); }, 20000));
    // Hidden at creation; shown here so that a click reaches it.
    EXPECT_FALSE(frame->MarketSpBtn[2]->isVisible());
    frame->MarketSpBtn[2]->show();
    testsupport::Click(frame->MarketSpBtn[2]);
    ASSERT_EQ(frame->MarketPage(), 3);
    EXPECT_TRUE(frame->MenuPanel->isVisible());
    EXPECT_FALSE(frame->DataTimer->Enabled());
    EXPECT_FALSE(frame->FileTimer->Enabled());
    EXPECT_TRUE(frame->TickTimer->Enabled());
    ASSERT_TRUE(
        pumpUntil([&] { return frame->MenuBrowser->toPlainText().contains(QStringLiteral("厳選銘柄")); }, 10000));
    EXPECT_EQ(frame->MenuBrowser->LocationURL().toString(), base + QStringLiteral("advpick/"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(layoutProblems(frame.get()).isEmpty()) << layoutProblems(frame.get()).join(u'\n').toStdString();
    // Its red button does nothing; the search has nothing to look at.
    testsupport::Click(frame->MarketSpBtn[2]);
    EXPECT_EQ(frame->MarketPage(), 3);
    const QString searchInfo = frame->SearchInfoLabel->text();
    testsupport::TypeInto(frame->SearchEdit, frame->Page(1).grid(1).Rows[0].Code);
    EXPECT_EQ(frame->SearchInfoLabel->text(), searchInfo);
    testsupport::Click(frame->ClearBtn);

    // Page A takes up automatic update again; the market pages come back to the web page.
    ASSERT_TRUE(pumpUntil([] { return !AnyAdviserBusy(); }, 20000));
    testsupport::Click(frame->DayTraSPBtn);
    ASSERT_EQ(frame->PageKind(), 1);
    EXPECT_FALSE(frame->MenuPanel->isVisible());
    EXPECT_TRUE(frame->FileTimer->Enabled());
    ASSERT_TRUE(pumpUntil([] { return !AnyAdviserBusy(); }, 20000));
    testsupport::Click(frame->PositionSPBtn);
    ASSERT_TRUE(pumpUntil([&] { return frame->PageKind() == 2; }, 20000));
    EXPECT_EQ(frame->MarketPage(), 3);
    EXPECT_TRUE(frame->MenuPanel->isVisible());
    // Page B again: the grids and automatic update.
    ASSERT_TRUE(pumpUntil([] { return !AnyAdviserBusy(); }, 20000));
    testsupport::Click(frame->MarketSpBtn[0]);
    EXPECT_EQ(frame->MarketPage(), 1);
    EXPECT_FALSE(frame->MenuPanel->isVisible());
    EXPECT_TRUE(frame->FileTimer->Enabled());
    EXPECT_TRUE(frame->View(1, 1).Grid->isVisible());
}

// 抽出履歴 opens over the adviser on its screen, names every stock (an alphabetic code by the
// table of all names, as the main program and the screening program do), pressed again from the
// adviser takes the keys, and closes on Escape.
TEST_F(AdviserWindows, TheTimeLineOpensOverTheAdviserNamesEveryCodeTakesTheKeysAgainAndClosesOnEscape)
{
    open();
    frame->resize(600, 500);
    frame->move(150, 200);
    testsupport::SettleLayouts();
    testsupport::Click(frame->TimeLineBtn);
    TTLForm* tl = frame->TimeLineForm();
    ASSERT_TRUE(pumpUntil([tl] { return tl->isVisible() && tl->Lines().LineCount > 0; }, 20000));
    const QRect work = tl->screen()->availableGeometry();
    EXPECT_TRUE(work.contains(tl->frameGeometry())) << "outside the screen";
    EXPECT_TRUE(tl->frameGeometry().contains(frame->frameGeometry().center()))
        << "not over the adviser: at " << tl->x() << "," << tl->y();

    TStringGrid* g = tl->TimeLineGrid;
    int alphabetic = 0;
    for (int r = 1; r < g->RowCount(); ++r) {
        const QString code = g->Cell(2, r).trimmed();
        if (code.isEmpty())
            continue;
        EXPECT_FALSE(g->Cell(3, r).trimmed().isEmpty()) << "no name for " << code.toStdString();
        if (std::any_of(code.begin(), code.end(), [](QChar c) { return c.isLetter(); })) {
            ++alphabetic;
            uint8_t market = 1;
            EXPECT_EQ(g->Cell(3, r).trimmed(), GetCodeName(ReplyTables(), code, market).trimmed());
        }
    }
    EXPECT_GT(alphabetic, 0) << "the day has no alphabetic code in its history";

    // The user goes back to the adviser and presses 抽出履歴 again: the open box comes forward
    // with the keys on its list, where a row key moves the current row and Escape closes it.
    ASSERT_TRUE(testsupport::TakeKeyboard(frame.get()));
    testsupport::Click(frame->TimeLineBtn);
    ASSERT_TRUE(pumpUntil([tl] { return tl->isActiveWindow(); }, 5000)) << "the adviser kept the keyboard";
    EXPECT_EQ(QApplication::focusWidget(), g);
    ASSERT_GT(g->RowCount(), 2);
    const int row = g->Row();
    testsupport::TypeKey(row + 1 < g->RowCount() ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_NE(g->Row(), row) << "the row key did not reach the list";
    testsupport::TypeKey(Qt::Key_Escape);
    EXPECT_FALSE(tl->isVisible());
}

// From the adviser's window by keys alone: Tab reaches the first list with its focus shown, Down
// marks the next stock and Enter hands it to the main program as a double click does.
TEST_F(AdviserWindows, AStockIsHandedOnByKeysAlone)
{
    testsupport::MainProgramStandIn mainProgram(QStringLiteral("Quorvel[Version 4.75]"));
    const std::vector<testsupport::BusMessage>& toMain = mainProgram.Got;
    ASSERT_TRUE(mainProgram.Register());
    open();
    frame->TickTimer->SetEnabled(false);
    frame->DataTimer->SetEnabled(false);
    frame->FileTimer->SetEnabled(false);
    TGridRows& rows = frame->Page(0).grid(1);
    ASSERT_GE(rows.Count, 3);
    TStringGrid* g = frame->View(0, 1).Grid;
    ASSERT_TRUE(testsupport::TakeKeyboard(frame.get()));
    testsupport::ExpectTabReaches(g, "the first list");
    testsupport::TypeKey(Qt::Key_Home);
    testsupport::TypeKey(Qt::Key_Down);
    const int row = g->Row();
    ASSERT_GE(row, 1);
    EXPECT_EQ(rows.Rows[size_t(row - 1)].Selected, 1);
    testsupport::TypeKey(Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return !toMain.empty(); }, 5000));
    EXPECT_EQ(toMain[0].msg, WM_QV_SHOWCHART);
    EXPECT_EQ(LowHalf(toMain[0].w), rows.Rows[size_t(row - 1)].CodeNo);
}

// The chart hand-off brings a minimised main window back: the chart it changed is seen.
TEST_F(AdviserWindows, AChartHandOffRestoresAMinimisedMainWindow)
{
    QWidget mainWindow;
    testsupport::MainProgramStandIn mainProgram(QStringLiteral("Quorvel Version 4.75"), &mainWindow);
    ASSERT_TRUE(mainProgram.Register());
    mainWindow.showMinimized();
    open();
    frame->TickTimer->SetEnabled(false);
    frame->DataTimer->SetEnabled(false);
    frame->FileTimer->SetEnabled(false);
    ASSERT_TRUE(mainWindow.isMinimized());
    TStringGrid* g = frame->View(0, 1).Grid;
    ASSERT_TRUE(testsupport::TakeKeyboard(frame.get()));
    testsupport::ExpectTabReaches(g, "the first list");
    testsupport::TypeKey(Qt::Key_Home);
    testsupport::TypeKey(Qt::Key_Down);
    testsupport::TypeKey(Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return !mainProgram.Got.empty(); }, 5000));
    EXPECT_EQ(mainProgram.Got[0].msg, WM_QV_SHOWCHART);
    EXPECT_TRUE(pumpUntil([&] { return !mainWindow.isMinimized(); }, 5000)) << "the main window stayed minimised";
}

namespace {

// Under the light colours (false) and a dark desktop's (true), set before the windows are made.
// The users' two monitors, the window moved onto the second one.
class AdviserWindowsOnEveryDesktop : public AdviserWindows, public ::testing::WithParamInterface<bool> {
protected:
    static void SetUpTestSuite()
    {
        testsupport::UseOffscreenScreens(testsupport::TwoMonitors());
        AdviserWindows::SetUpTestSuite();
    }
};
INSTANTIATE_TEST_SUITE_P(Desktop, AdviserWindowsOnEveryDesktop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Dark" : "Light"; });

void expectReadable(QWidget* w, const char* name)
{
    testsupport::SettleLayouts();
    QApplication::processEvents();
    const QStringList problems = testsupport::WindowProblems(w);
    EXPECT_TRUE(problems.isEmpty()) << name << ":\n  " << problems.join(QStringLiteral("\n  ")).toStdString();
}

} // namespace

TEST_P(AdviserWindowsOnEveryDesktop, TheWindowAndItsDialogsRead)
{
    std::optional<testsupport::DarkDesktopPalette> dark;
    if (GetParam())
        dark.emplace();
    testsupport::JapaneseUiFont font;
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    open();
    InstallWindowPlacement(); // as the program: every window inside the screen
    ASSERT_TRUE(testsupport::MoveToSecondMonitor(frame.get()));
    SetHomeWindow(frame.get()); // as the program's start does once its window shows
    expectReadable(frame.get(), "adviser window");
    // Every stop of a Tab round shows that it has the focus.
    EXPECT_EQ(testsupport::UnmarkedStopsOf(frame.get()).join(u'\n').toStdString(), "");
    // The row menus, by a right press and by the keys.
    const auto expectRowMenu = [](TStringGrid* g, QMenu* menu, const char* name) {
        ASSERT_GT(g->RowCount(), 1) << name;
        const QStringList problems = testsupport::RowMenuProblems(g, menu, g->CellRect(1, 1).toQRect().center());
        EXPECT_TRUE(problems.isEmpty()) << name << ":\n  " << problems.join(QStringLiteral("\n  ")).toStdString();
    };
    expectRowMenu(frame->View(0, 1).Grid, frame->GridPopup, "first list");
    // Its dialogs open over it, on its monitor.
    frame->resize(780, 700);
    ASSERT_TRUE(testsupport::MoveToSecondMonitor(frame.get()));
    testsupport::SettleLayouts();
    testsupport::Click(frame->TimeLineBtn);
    TTLForm* tl = frame->TimeLineForm();
    ASSERT_TRUE(pumpUntil([tl] { return tl->isVisible() && tl->Lines().LineCount > 0; }, 20000));
    expectReadable(tl, "抽出履歴");
    expectRowMenu(tl->TimeLineGrid, tl->TLPopupMenu, "抽出履歴");
    {
        TQVTLSettingForm dialog(settings, frame->Index(), tl);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        expectReadable(&dialog, "抽出履歴 表示設定");
        EXPECT_EQ(testsupport::UnmarkedStopsOf(&dialog).join(u'\n').toStdString(), "") << "抽出履歴 表示設定";
    }
    bool seen = false, told = false;
    frame->OnDialog = [&](QDialog* d) {
        seen = true;
        d->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        expectReadable(d, "settings dialog");
        EXPECT_EQ(testsupport::OffOwnerScreen(d, frame.get()).join(u'\n').toStdString(), "") << "settings dialog";
        // Enter at the opening (on 注目銘柄表示) and on each choice presses 保存, never "？".
        EXPECT_EQ(testsupport::EnterAtEachStop(d).join(u'\n').toStdString(), "") << "settings dialog";
        // A code the server does not quote is told in a box.
        testsupport::onModal<TInfoForm>([&](TInfoForm* box) {
            told = true;
            EXPECT_EQ(testsupport::BoxProblems(box, frame.get()).join(u'\n').toStdString(), "") << "unknown code";
            QTest::keyClick(box, Qt::Key_Return);
        });
        testsupport::TypeInto(static_cast<TSettingForm*>(d)->CodeEdit, QStringLiteral("9998"));
    };
    testsupport::Click(frame->QVSettingButton);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(told);
}

// Enter by keys at the control with the focus, in 抽出履歴 and the boxes it and 設定 open:
// 表示設定 and Close, framed, are pressed by Return, the keypad's Enter and Space; in 表示設定
// Enter on the list takes the ticks (更新, drawn as the default there) and leaves the box open,
// never ticking every row again (全て表示).
TEST_F(AdviserWindows, EnterInTheTimeLineAndItsSettingsPressesTheFramedButtonOrTheAnswer)
{
    open();
    testsupport::Click(frame->TimeLineBtn);
    TTLForm* tl = frame->TimeLineForm();
    ASSERT_TRUE(pumpUntil([tl] { return tl->isVisible() && tl->Lines().LineCount > 0; }, 20000));
    ASSERT_TRUE(testsupport::TakeKeyboard(tl));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* name;
    } keys[] = {{Qt::Key_Return, Qt::NoModifier, "Return"},
                {Qt::Key_Enter, Qt::KeypadModifier, "the keypad's Enter"},
                {Qt::Key_Space, Qt::NoModifier, "Space"}};
    int opened = 0;
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(testsupport::TabTo(tl->TLSettingBtn));
        bool seen = false;
        testsupport::onModal<TQVTLSettingForm>([&](TQVTLSettingForm* d) {
            seen = true;
            ++opened;
            TStringGrid* items = d->ItemsGrid;
            if (opened == 1) {
                // Condition 1 unticked with the mouse, then Enter on the list: 更新 takes it.
                testsupport::ClickAt(items->viewport(), centre(items->CellRect(0, 0)));
                ASSERT_EQ(items->Cell(0, 0), QStringLiteral("0"));
                ASSERT_TRUE(testsupport::TabTo(items));
                EXPECT_TRUE(d->SaveBtn->isDefault());
                EXPECT_FALSE(d->AllButton->isDefault());
                QTest::keyClick(QApplication::focusWidget(), k.key, k.mods);
                EXPECT_EQ(items->Cell(0, 0), QStringLiteral("0")) << "全て表示 ticked every row again";
                EXPECT_EQ(settings.TLTitle[0], 0) << "更新 did not take the ticks";
                EXPECT_TRUE(d->isVisible());
            }
            // 閉じる, framed, answers to the same key.
            ASSERT_TRUE(testsupport::TabTo(d->CloseBtn));
            QTest::keyClick(d->CloseBtn, k.key, k.mods);
            EXPECT_FALSE(d->isVisible()) << "閉じる, framed, left the box open";
            if (d->isVisible())
                d->reject();
        });
        QTest::keyClick(tl->TLSettingBtn, k.key, k.mods);
        EXPECT_TRUE(pumpUntil([&] { return seen; }, 5000)) << "表示設定, framed, opened nothing";
        ASSERT_TRUE(pumpUntil([] { return !QApplication::activeModalWidget(); }, 5000));
        ASSERT_TRUE(testsupport::TakeKeyboard(tl));
    }
    ASSERT_TRUE(testsupport::TabTo(tl->CloseButton));
    QTest::keyClick(tl->CloseButton, Qt::Key_Return);
    EXPECT_TRUE(pumpUntil([tl] { return !tl->isVisible(); }, 5000)) << "Close, framed, left 抽出履歴 open";
}

// 設定 › 銘柄検索: the search runs on Enter in its box (検索, drawn as the default there); Enter on
// the hits picks the framed hit as ｾｯﾄ does, never searching again. In 設定, 実行 of 初期化
// pressed by Enter turns itself off: Enter on a check box then presses 保存 again.
TEST_F(AdviserWindows, EnterInTheSearchPicksTheHitAndTheSettingsAnswerComesBackAfterInitialising)
{
    open();
    ASSERT_GT(ReplyTables().CodeNameCount, 0);
    bool shown = false;
    frame->OnDialog = [&](QDialog* d) {
        auto* f = static_cast<TSettingForm*>(d);
        f->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
        ASSERT_TRUE(testsupport::TakeKeyboard(f));
        shown = true;
        QString picked;
        f->OnSearchDialog = [&](QDialog* sd) {
            auto* s = static_cast<TSearchForm*>(sd);
            s->show();
            ASSERT_TRUE(testsupport::TakeKeyboard(s));
            ASSERT_TRUE(testsupport::TabTo(s->SearchEdit));
            QTest::keyClicks(s->SearchEdit, QStringLiteral("72"));
            EXPECT_TRUE(s->SearchButton->isDefault());
            QTest::keyClick(s->SearchEdit, Qt::Key_Return);
            ASSERT_GT(s->ResultGrid->RowCount(), 2);
            ASSERT_TRUE(testsupport::TabTo(s->ResultGrid));
            EXPECT_FALSE(s->SearchButton->isDefault());
            QTest::keyClick(s->ResultGrid, Qt::Key_Down);
            picked = s->ResultGrid->Cell(0, s->ResultGrid->Row()).trimmed();
            ASSERT_FALSE(picked.isEmpty());
            // A search again would put the first hit back as the current row.
            QTest::keyClick(s->ResultGrid, Qt::Key_Return);
            EXPECT_EQ(s->ResultGrid->Cell(0, s->ResultGrid->Row()).trimmed(), picked);
            s->close();
        };
        testsupport::Click(f->CodeSearchBtn);
        EXPECT_EQ(f->CodeListGrid->Cell(0, 1), picked) << "Enter on the hit did not pick it";

        // 初期化: a check box ticked by Space, 実行 by Enter, which turns itself off.
        ASSERT_TRUE(testsupport::TakeKeyboard(f));
        ASSERT_TRUE(testsupport::TabTo(f->InitializeChkBox2));
        QTest::keyClick(f->InitializeChkBox2, Qt::Key_Space);
        ASSERT_TRUE(f->InitializeBtn->isEnabled());
        ASSERT_TRUE(testsupport::TabTo(f->InitializeBtn));
        QTest::keyClick(f->InitializeBtn, Qt::Key_Return);
        EXPECT_FALSE(f->InitializeBtn->isEnabled());
        EXPECT_EQ(settings.FormLeft, -1);
        ASSERT_TRUE(testsupport::TabTo(f->InitializeChkBox1));
        EXPECT_TRUE(f->SaveButton->isDefault()) << "no default once 実行 turned itself off";
        QTest::keyClick(f->InitializeChkBox1, Qt::Key_Return);
        EXPECT_FALSE(f->isVisible()) << "Enter on a check box did not press 保存";
        EXPECT_FALSE(f->InitializeChkBox1->isChecked());
    };
    testsupport::Click(frame->QVSettingButton);
    ASSERT_TRUE(shown);
}
