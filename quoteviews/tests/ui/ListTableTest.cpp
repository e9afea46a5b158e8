// The list table against the local test server: rows after each board reply, header sorting,
// marks by real clicks and keys, the CSV output and the page layout.
#include "quoteviews/ui/ListTable.h"

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/grid/StringGrid.h"
#include "platform/sys/TickCount.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Image.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/text/Sjis.h"
#include "platform/threads/ReceiveThread.h"
#include "quoteviews/engine/TableColumns.h"
#include "quoteviews/tests/ui/QuoteViewCase.h"
#include "quoteviews/ui/QuoteViews.h"

#include <QFile>
#include <QKeyEvent>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace qv {
namespace {

using namespace mainshelltest;

using testsupport::ClickAt;
using testsupport::ClickMenuItem;
using testsupport::TypeInto;


class ListTableCase : public BoardCase {
protected:
    void SetUp() override
    {
        startBoardServer();
        frame = std::make_unique<TQVMainFrame>();
        reports.attach(*frame);
        InstallQuoteViews(*frame);
        list = InstallListTable(*frame);
        showOnBoard();
    }
    TStringGrid* grid() const { return list->TableGrid0; }
    int column(const QString& title) const { return columnTitled(grid(), title); }
    QPoint cellCentre(int col, int row) const
    {
        const TRect r = grid()->CellRect(col, row);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    QStringList codes() const
    {
        QStringList out;
        for (int r = 1; r <= 3; ++r)
            out << grid()->Cell(0, r);
        return out;
    }

    TListTable* list = nullptr;
};

TEST_F(ListTableCase, ShowsTheRegisteredStocksSortsByHeaderAndMarksByClicks)
{
    addCodes({QStringLiteral("7203"), QStringLiteral("8306"), QStringLiteral("1301")});
    ASSERT_EQ(ReplyTables().BoardCodes.size(), 3u);
    ClickAt(frame->ViewButtons[1], QPoint(6, 6));
    ASSERT_EQ(frame->CurrentViewNo(), 1);
    ASSERT_TRUE(nextBoardReply());
    QWidget* vp = grid()->viewport();

    // Every registered stock with every visible column; the board adds at the head.
    EXPECT_EQ(codes(), (QStringList{u"1301"_qs, u"8306"_qs, u"7203"_qs}));
    const int price = column(u"現在値"_qs), status = column(u"項 番"_qs), name = column(u"銘柄名"_qs);
    ASSERT_GE(price, 0);
    for (int r = 1; r <= 3; ++r) {
        EXPECT_FALSE(grid()->Cell(name, r).trimmed().isEmpty()) << r;
        EXPECT_NE(grid()->Cell(price, r).trimmed(), u"----"_qs) << r;
        EXPECT_EQ(list->Rows[size_t(r - 1)].FillPosition, r);
    }
    EXPECT_EQ(grid()->Cell(status, 1), u"板寄せ／中断売り特別気配連続約定気配"_qs) << "1301: sell-side special quote";
    EXPECT_EQ(grid()->Cell(status, 2), u"一時停止連続約定気配"_qs) << "8306: halted";

    // Header clicks: ascending, descending, then the fill order.
    auto prices = [&] {
        std::vector<int> v;
        for (int r = 1; r <= 3; ++r)
            v.push_back(grid()->Cell(price, r).trimmed().toInt());
        return v;
    };
    ClickAt(vp, cellCentre(price, 0));
    EXPECT_EQ(list->SortDirections[size_t(price)], 1);
    const auto up = prices();
    EXPECT_TRUE(std::is_sorted(up.begin(), up.end())) << "ascending";
    ClickAt(vp, cellCentre(price, 0));
    EXPECT_EQ(list->SortDirections[size_t(price)], 2);
    auto down = prices();
    EXPECT_TRUE(std::is_sorted(down.rbegin(), down.rend())) << "descending";
    ClickAt(vp, cellCentre(price, 0));
    EXPECT_EQ(list->SortDirections[size_t(price)], 0);
    EXPECT_EQ(codes(), (QStringList{u"1301"_qs, u"8306"_qs, u"7203"_qs})) << "fill order";

    // Marks: plain click, Ctrl+click adds, Shift+click ranges from the anchor, arrow keys move.
    ClickAt(vp, cellCentre(1, 1));
    EXPECT_EQ(list->SelectedRows(), (std::vector<int>{1}));
    ClickAt(vp, cellCentre(1, 3), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(list->SelectedRows(), (std::vector<int>{1, 3}));
    ClickAt(vp, cellCentre(1, 1));
    ClickAt(vp, cellCentre(1, 3), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(list->SelectedRows(), (std::vector<int>{1, 2, 3}));
    // Alt+click on a header hides the column.
    ClickAt(vp, cellCentre(name, 0), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(grid()->ColWidths(name), 0);

    // A picture of the window for the record, when asked for.
    if (const QString shot = qEnvironmentVariable("QV_LIST_SCREENSHOT"); !shot.isEmpty())
        frame->grab().save(shot);

    // The page's layout.
    testsupport::LayoutCheckOptions opt;
    opt.skip << QStringLiteral("TableImage");
    // The list scrolls sideways: at this window width the code up to the quotes show whole.
    opt.gridColumns.insert(QStringLiteral("TableGrid0"), 12);
    opt.titledGrids << QStringLiteral("TableGrid0");
    const QStringList faults = testsupport::LayoutProblems(frame->ViewStack->currentWidget(), opt);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// Every header and every cell shows whole at 96 DPI in the Japanese grid font: a clear pixel
// between each title and its column's line, and the status texts of the last column in full.
TEST_F(ListTableCase, HeadersAndCellsShowWholeInTheirColumns)
{
    FlagItemDispMethod = 2;
    addCodes({QStringLiteral("8306"), QStringLiteral("7203")});
    ClickAt(frame->ViewButtons[1], QPoint(6, 6));
    ASSERT_TRUE(nextBoardReply());
    TStringGrid* g = grid();
    ASSERT_GT(g->Cell(column(u"項 番"_qs), 1).trimmed().size(), 4) << "the status as text";
    TCanvas& cv = g->Canvas();
    const TFont keep = cv.Font;
    cv.Font = g->Font();
    const QImage shot = g->viewport()->grab().toImage();
    const QRgb face = shot.pixel(g->CellRect(0, 0).Left + 1, g->CellRect(0, 0).Top + 1);
    for (int c = 0; c < g->ColCount(); ++c) {
        if (g->ColWidths(c) <= 0)
            continue;
        const QString title = g->Cell(c, 0).trimmed();
        SCOPED_TRACE(title.toStdString());
        const TRect head = g->CellRect(c, 0);
        if (head.Left >= 0 && head.Right > head.Left && head.Right <= shot.width()) {
            // The title's ink ends before the last pixel ahead of the column's line.
            int lastInk = head.Left;
            for (int x = head.Left; x < head.Right - 1; ++x)
                for (int y = head.Top; y < head.Bottom; ++y)
                    if (shot.pixel(x, y) != face)
                        lastInk = x;
            EXPECT_LT(lastInk, head.Right - 2) << "title touches its line";
        }
        EXPECT_GE(g->ColWidths(c), cv.TextWidth(title) + 8) << "title";
        for (int r = 1; r <= 2; ++r) {
            const QString text = g->Cell(c, r).trimmed();
            EXPECT_GE(g->ColWidths(c), cv.TextWidth(text) + 8) << "cell \"" << text.toStdString() << "\"";
        }
    }
    cv.Font = keep;
    testsupport::LayoutCheckOptions opt;
    opt.skip << QStringLiteral("TableImage");
    opt.gridColumns.insert(QStringLiteral("TableGrid0"), 12);
    opt.titledGrids << QStringLiteral("TableGrid0");
    const QStringList faults = testsupport::LayoutProblems(frame->ViewStack->currentWidget(), opt);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

TEST_F(ListTableCase, ItemNumberColumnSwitchesBetweenDigitsAndTexts)
{
    FlagItemDispMethod = 2;
    addCodes({QStringLiteral("8306")});
    ClickAt(frame->ViewButtons[1], QPoint(6, 6));
    ASSERT_TRUE(nextBoardReply());
    const int status = column(u"項 番"_qs);
    ASSERT_GE(status, 0);
    EXPECT_EQ(grid()->Cell(status, 1), u"一時停止連続約定気配"_qs);

    QWidget* vp = grid()->viewport();
    for (const auto& [tag, text] : {std::pair{0, u"401"_qs}, std::pair{1, u"一時停止連続約定気配"_qs}}) {
        ClickAt(vp, cellCentre(1, 1), Qt::RightButton);
        ClickMenuItem(list->GridPopup, list->ItemNumberMenu->menuAction());
        ClickMenuItem(list->ItemNumberMenu, list->ItemNumberItems[size_t(tag)]);
        EXPECT_EQ(FlagItemDispMethod, tag + 1);
        EXPECT_EQ(grid()->Cell(status, 1), text) << tag;
        EXPECT_TRUE(list->ItemNumberItems[size_t(tag)]->isChecked());
        list->GridPopup->hide();
    }
}

// The detail block of a code the server does not know ("該当無し") shows its header and code lines
// and no values: no "売買代金 0 百万円", no empty "約定回数 回". A known stock shows them.
TEST_F(ListTableCase, AnUnknownCodesDetailShowsNoValues)
{
    addCodes({QStringLiteral("7203"), QStringLiteral("1234")});
    ClickAt(frame->ViewButtons[1], QPoint(6, 6));
    ASSERT_TRUE(nextBoardReply());
    ASSERT_EQ(codes().mid(0, 2), (QStringList{u"1234"_qs, u"7203"_qs}));
    TCanvas& c = list->TableImage->Canvas();
    const int w = c.TextWidth(QStringLiteral("0")), h = c.TextHeight(QStringLiteral("0"));
    // Whether anything but the background shows in a rectangle of the detail picture.
    auto drawn = [&](QRect r) {
        const QImage& p = list->TableImage->Picture();
        const QRgb bg = p.pixel(r.topLeft());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (p.pixel(x, y) != bg)
                    return true;
        return false;
    };
    const QRect header(12, 12, 20 * w, 2 * h), leftColumn(12, 2 * h + 12, 26 * w, 11 * h);
    for (const auto& [row, values] : {std::pair{1, false}, std::pair{2, true}}) {
        ClickAt(grid()->viewport(), cellCentre(1, row));
        ASSERT_EQ(grid()->Row(), row);
        EXPECT_TRUE(drawn(header)) << row;
        EXPECT_EQ(drawn(leftColumn), values) << row;
    }
}

// A keyboard user opens the row popup with the menu key, on the current row. (Shift+F10 stays
// with the function keys' own assignments.)
TEST_F(ListTableCase, MenuKeyOpensThePopupOnTheCurrentRow)
{
    addCodes({QStringLiteral("7203"), QStringLiteral("9984")});
    ClickAt(frame->ViewButtons[1], QPoint(6, 6));
    ASSERT_TRUE(nextBoardReply());
    ClickAt(grid()->viewport(), cellCentre(1, 1));
    std::fill(list->RowMarks.begin(), list->RowMarks.end(), false);
    QTest::keyClick(grid(), Qt::Key_Down);
    ASSERT_EQ(grid()->Row(), 2);
    QTest::keyClick(grid(), Qt::Key_Menu);
    EXPECT_TRUE(list->GridPopup->isVisible());
    EXPECT_FALSE(list->RowMarks[1]);
    EXPECT_TRUE(list->RowMarks[2]);
    list->GridPopup->hide();
}

TEST_F(ListTableCase, ViewSwitchesKeepTheRowRecordsInSwapFilesThatGoAtExit)
{
    addCodes({QStringLiteral("7203"), QStringLiteral("9984")});
    ClickAt(frame->ViewButtons[1], QPoint(6, 6));
    ASSERT_TRUE(nextBoardReply());
    ASSERT_EQ(list->TableState, 0);
    const QByteArray before = SerialiseTableRow(list->Rows[0]) + SerialiseTableRow(list->Rows[1]);
    EXPECT_EQ(list->Rows[0].CodeText, u"9984"_qs);

    const QString folder = RegInfo.INSTALLDATADIR + u'/';
    ClickAt(frame->ViewButtons[3], QPoint(6, 6)); // the ranking
    ASSERT_EQ(list->TableState, 1);
    EXPECT_TRUE(QFile::exists(folder + u"TableGridInfo00.Swp"_qs));
    EXPECT_TRUE(list->Rows[0].IsEmpty()) << "the ranking has no rows of its own yet";

    ClickAt(frame->ViewButtons[1], QPoint(6, 6));
    ASSERT_EQ(list->TableState, 0);
    EXPECT_TRUE(QFile::exists(folder + u"TableGridInfo01.Swp"_qs));
    EXPECT_EQ(SerialiseTableRow(list->Rows[0]) + SerialiseTableRow(list->Rows[1]), before);

    ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
    frame.reset();
    EXPECT_FALSE(QFile::exists(folder + u"TableGridInfo00.Swp"_qs));
    EXPECT_FALSE(QFile::exists(folder + u"TableGridInfo01.Swp"_qs));
}

TEST_F(ListTableCase, CsvOmitsHiddenColumnsAndAnUnwritablePathReportsIoError)
{
    addCodes({QStringLiteral("7203")});
    ClickAt(frame->ViewButtons[1], QPoint(6, 6));
    ASSERT_TRUE(nextBoardReply());
    QTemporaryDir dir;
    const QString name = dir.path() + u"/list.csv"_qs;
    ASSERT_TRUE(list->SaveTableCsv(name));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    const QString header = fromSjis(lines[0]).trimmed();
    EXPECT_TRUE(header.startsWith(u"ｺｰﾄﾞ,銘柄名,市場,時刻,"_qs)) << header.toStdString();
    EXPECT_FALSE(header.contains(u"時価総額"_qs)) << "hidden by default";
    EXPECT_TRUE(lines[0].endsWith("\r"));
    EXPECT_TRUE(fromSjis(lines[1]).startsWith(u"7203,"_qs));

    EXPECT_FALSE(list->SaveTableCsv(dir.path() + u"/missing/x.csv"_qs));
    ASSERT_EQ(reports.lines.size(), 1);
    EXPECT_TRUE(reports.lines[0].startsWith(u"ＩＯエラー|"_qs + dir.path() + u"/missing/x.csvの保存に失敗しました"_qs));
}

// The Nikkei 225 future in the list: its exchange, its prices and its change, in the day part and
// in the evening.
TEST_F(ListTableCase, TheFutureShowsItsPricesInTheDayPartAndTheEvening)
{
    ASSERT_EQ(server->control("clock 2024-01-10 10:30"), "OK");
    addCodes({QStringLiteral("0850")});
    ClickAt(frame->ViewButtons[1], QPoint(6, 6));
    ASSERT_TRUE(nextBoardReply());
    const int market = column(u"市場"_qs), price = column(u"現在値"_qs), change = column(u"前日比"_qs);
    ASSERT_GE(market, 0);
    ASSERT_GE(price, 0);
    ASSERT_GE(change, 0);
    auto row = [&] {
        return QStringLiteral("%1|%2|%3|%4")
            .arg(grid()->Cell(0, 1), grid()->Cell(market, 1), grid()->Cell(price, 1), grid()->Cell(change, 1));
    };
    // The change as shown, and as the price less the base of the board row.
    auto shownRight = [&](uint8_t session) {
        const TBoardRow& b = ReplyTables().BoardRows[0];
        const QString p = grid()->Cell(price, 1).remove(u',').trimmed();
        const QString c = grid()->Cell(change, 1).remove(u',').remove(u'+').trimmed();
        bool okP = false, okC = false;
        const int now = p.toInt(&okP), diff = c.toInt(&okC);
        return b.Kind == session && okP && okC && now == b.Prices[3] && diff == b.Prices[3] - b.PrevClose &&
               grid()->Cell(market, 1).trimmed() == u"大証"_qs;
    };
    EXPECT_TRUE(pumpUntil([&] { return shownRight(15); }, 15000)) << row().toStdString();
    ASSERT_EQ(server->control("clock 2024-01-10 17:00"), "OK");
    EXPECT_TRUE(pumpUntil([&] { return shownRight(22); }, 20000)) << row().toStdString();
}

// The list left running over a change of trading day: the change from the previous close
// (前日比) of the new day is measured from the day before's close, the last price the list showed
// that day. Loaded after the day before's close, or before 08:00 of the new day, while the server
// still serves the day before.
class ListOverTheDayChange : public ListTableCase {
protected:
    void passTheDay(const char* loadedAt)
    {
        ASSERT_EQ(server->control(QStringLiteral("clock %1").arg(QLatin1String(loadedAt))), "OK");
        addCodes({QStringLiteral("6758"), QStringLiteral("7203")});
        ClickAt(frame->ViewButtons[1], QPoint(6, 6));
        ASSERT_TRUE(nextBoardReply());
        ASSERT_EQ(ReplyTables().ServerDate, QStringLiteral("20240110"));
        struct Shown {
            QString code;
            int32_t close, staleBase;
        };
        std::vector<Shown> rows;
        for (int i = 0; i < 2; ++i) {
            const TBoardRow& r = ReplyTables().BoardRows[size_t(i)];
            ASSERT_NE(r.Prices[3], kEmptyField) << r.CodeText.toStdString();
            ASSERT_EQ(r.DecimalsHeld, 0);
            rows.push_back({r.CodeText, r.Prices[3], r.PrevClose});
            ASSERT_NE(r.PrevClose, r.Prices[3]) << "the day before's base tells the days apart";
        }

        ASSERT_EQ(server->control("clock 2024-01-11 10:30"), "OK");
        setTickCountOffset(tickCountOffset() + kServerDateRecheckMs); // the client's clock runs on too
        const int change = column(u"前日比"_qs), price = column(u"現在値"_qs);
        ASSERT_GE(change, 0);
        // Row r of the list: its code, its price and its change as numbers.
        auto shownRight = [&] {
            for (int r = 1; r <= 2; ++r) {
                const auto it = std::find_if(rows.begin(), rows.end(),
                                             [&](const Shown& s) { return s.code == grid()->Cell(0, r).trimmed(); });
                if (it == rows.end())
                    return false;
                const int now = grid()->Cell(price, r).remove(u',').trimmed().toInt();
                const QString c = grid()->Cell(change, r).remove(u',').remove(u'+').trimmed();
                bool ok = false;
                if (c.toInt(&ok) != now - it->close || !ok)
                    return false;
            }
            return true;
        };
        const bool right = pumpUntil([&] { return ReplyTables().ServerDate == u"20240111"_qs && shownRight(); }, 20000);
        QString seen;
        for (int r = 1; r <= 2; ++r)
            seen += grid()->Cell(0, r) + u' ' + grid()->Cell(price, r) + u' ' + grid()->Cell(change, r) + u'\n';
        for (const Shown& s : rows)
            seen +=
                QStringLiteral("%1: close of 01-10 %2, base of 01-10 %3\n").arg(s.code).arg(s.close).arg(s.staleBase);
        EXPECT_TRUE(right) << seen.toStdString();
        for (int i = 0; i < 2; ++i) {
            const TBoardRow& r = ReplyTables().BoardRows[size_t(i)];
            const auto it =
                std::find_if(rows.begin(), rows.end(), [&](const Shown& s) { return s.code == r.CodeText; });
            ASSERT_NE(it, rows.end());
            EXPECT_EQ(r.PrevClose, it->close) << r.CodeText.toStdString();
        }
        EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(u'\n').toStdString();
    }
};

TEST_F(ListOverTheDayChange, LoadedAfterTheDayBeforesClose) { passTheDay("2024-01-10 15:30"); }

TEST_F(ListOverTheDayChange, LoadedBeforeTheNewDaysEightOClock) { passTheDay("2024-01-11 07:55"); }

} // namespace
} // namespace qv
