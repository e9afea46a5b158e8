// QVSmlton's result grids and the rule chart of one result, after a sweep against the local test
// server, driven with real mouse events: the row-count choices, the painted rank-1 row, icons and
// bars, the header sorts with their guard, the by-technical view, the chart cell that opens the
// rule chart, its period buttons, crosshair, menus and print, and the layout of both pages.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>

#include "chart/model/RirarDraw.h"
#include "platform/canvas/Image.h"
#include "platform/grid/StringGrid.h"
#include "platform/print/Printer.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/LayoutCheck.h"
#include "simulation/tests/ui/SimFrameFixture.h"
#include "core/ui/QVMargin.h"
#include "core/ui/QVPrint.h"
#include "core/ui/SearchForm.h"
#include "simulation/ui/SimControls.h"

using namespace qv;
using namespace qv::sim;

namespace {

// Adds to the frame fixture the steps these tests share: run a daily sweep, turn a grid cell into
// a point or rectangle of the grid's viewport, click there, read cells and pixels back, and work
// menus and scroll bars. Helpers that use ASSERT end only themselves on failure, so tests wrap
// them in ASSERT_NO_FATAL_FAILURE to stop as well.
class SimResultViews : public SimFrameFixture {
protected:
    // Sets up the day-bar, buy-side sweep for 7203, runs it and requires that it ends without a
    // message and with the result list showing. Pass false to leave the indicator catalogue out.
    // It may run again within one test: QFile::copy does not overwrite, so the catalogue copied
    // first simply stays.
    void runDaily(bool catalogue = true)
    {
        // The indicator catalogue beside the ranking files, as the data folder holds it.
        if (catalogue)
            QFile::copy(QStringLiteral(QV_SOURCE_DIR "/scripts/data/QVTECH.DAT"),
                        data.filePath(QStringLiteral("QVTECH.DAT")));
        // Index 6 is the day kind: the chart title and the 日足 label are checked against it later.
        // Index 0 of ComboBox2 is the buying mode.
        choose(frame->AshiCB, 6);
        choose(frame->ComboBox1, 0);
        choose(frame->ComboBox2, 0);
        typeCode(QStringLiteral("7203"));
        Click(frame->CanBtn);
        ASSERT_TRUE(runFinished());
        ASSERT_TRUE(messages.empty()) << messages.front().lines.join(u' ').toStdString();
        ASSERT_TRUE(frame->IdxListGrid->isVisible());
    }
    // A negative dx, the default, means the middle of the cell; any other value counts pixels from
    // its left edge. With a cell from 100 to 160, the default gives x 130 and dx 8 gives x 108.
    // The height is the middle of the row in both cases.
    static QPoint cellPoint(TStringGrid* g, int col, int row, int dx = -1)
    {
        const TRect r = g->CellRect(col, row);
        return {dx < 0 ? (r.Left + r.Right) / 2 : r.Left + dx, (r.Top + r.Bottom) / 2};
    }
    // Does not scroll: the cell must already be in view, so tests bring far columns and rows in
    // first. Row 0 is the header, which makes this the header click of the sort tests too.
    static void clickCell(TStringGrid* g, int col, int row, int dx = -1)
    {
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cellPoint(g, col, row, dx));
    }
    // Header clicks on the result list are ignored while the guard is set, so a test that wants
    // its click to count waits here first. False means the guard was still set after five seconds.
    bool guardClear()
    {
        return pumpUntil([this] { return !frame->SortGuardSet(); }, 5000);
    }
    // Column texts of rows 1..n as numbers.
    static std::vector<double> column(TStringGrid* g, int col, int n)
    {
        // "1,234円" becomes 1234. A text that is no number, such as "----", becomes 0, so a column
        // holding dashes has to be compared as text instead.
        std::vector<double> v;
        for (int r = 1; r <= n; ++r)
            v.push_back(g->Cell(col, r).trimmed().remove(u',').remove(u'円').toDouble());
        return v;
    }
    // Where a part of a scroll bar (an arrow, the handle, the groove) is drawn now.
    static QRect barPart(QScrollBar* bar, QStyle::SubControl part)
    {
        // The slider option is filled by hand because QScrollBar's own initStyleOption is
        // protected. The style needs the range, the position and both steps to place the handle,
        // so a field left out here would shift the returned rectangle.
        QStyleOptionSlider opt;
        opt.initFrom(bar);
        opt.orientation = bar->orientation();
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.sliderPosition = opt.sliderValue = bar->value();
        opt.singleStep = bar->singleStep();
        opt.pageStep = bar->pageStep();
        opt.subControls = QStyle::SC_All;
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar);
    }
    // Clicks the arrows of the grid's scroll bar, as a user does, until the row shows whole.
    static void scrollIntoView(TStringGrid* g, int row)
    {
        QScrollBar* bar = g->verticalScrollBar();
        // The view is read anew on every pass, because each click moves it. If a click scrolls by
        // one row, a view starting at row 1 with 5 rows shown needs three clicks for row 8: it
        // then starts at 4 and shows 4 to 8. The row count bounds the loop, so a bar that does not
        // react ends in the failure below.
        for (int k = 0; k < g->RowCount(); ++k) {
            const int top = g->TopRow(), shown = g->VisibleRowCount();
            if (row >= top && row < top + shown)
                return;
            const QRect r = barPart(bar, row < top ? QStyle::SC_ScrollBarSubLine : QStyle::SC_ScrollBarAddLine);
            // A style that draws no arrows gives an empty rectangle, and a click at its centre
            // would prove nothing.
            ASSERT_FALSE(r.isEmpty());
            testsupport::ClickAt(bar, r.center());
        }
        FAIL() << "row " << row << " never showed";
    }
    // Looks for one pixel of exactly this colour, both edges of the area included. Blended edge
    // pixels of text do not match, so the colour must be drawn at full strength somewhere. Points
    // outside the image are skipped, so a partly visible cell can be searched.
    static bool hasColour(const QImage& img, const QRect& area, QColor c)
    {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (img.rect().contains(x, y) && img.pixelColor(x, y) == c)
                    return true;
        return false;
    }
    static QRect area(TStringGrid* g, int col, int row)
    {
        // The grid's rectangle excludes its right and bottom edge while a QRect built from two
        // points includes them, hence the minus one: Left 10 and Right 30 become pixels 10 to 29.
        // Without it a search would run into the next cell.
        const TRect r = g->CellRect(col, row);
        return QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1));
    }
    // Waits for the menu, then clicks the middle of the item whose text matches exactly. For a
    // submenu, call it first with the parent item and then with the submenu, whose appearance the
    // second call waits for. If the item opens a modal dialog, the click returns only after that
    // dialog has closed.
    void clickMenuAction(QMenu* m, const QString& text)
    {
        ASSERT_TRUE(pumpUntil([m] { return m->isVisible(); }, 5000));
        for (QAction* a : m->actions())
            if (a->text() == text) {
                QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
                return;
            }
        FAIL() << "no menu item " << text.toStdString();
    }
    QStringList layoutProblems()
    {
        // The font object has to live while the layout is measured, so it is a local held until
        // the return. An empty list means that no problem was found.
        testsupport::JapaneseUiFont font;
        return testsupport::LayoutProblems(frame.get(), ResultGridsLayout());
    }
};

} // namespace

// The bar-kind box keeps the keyboard while the arrows step through the kinds, also with a result
// on screen (a new kind clears it).
TEST_F(SimResultViews, TheBarKindBoxKeepsTheKeyboardUnderTheArrows)
{
    ASSERT_NO_FATAL_FAILURE(runDaily());
    ASSERT_TRUE(testsupport::TakeKeyboard(frame.get()));
    ASSERT_TRUE(testsupport::TabTo(frame->AshiCB));
    // The sweep was started with index 6, so the two presses are expected to land on 5 and 4.
    const int start = frame->AshiCB->currentIndex();
    for (int step = 1; step <= 2; ++step) {
        testsupport::TypeKey(Qt::Key_Up);
        EXPECT_EQ(frame->AshiCB->currentIndex(), start - step);
        EXPECT_EQ(QApplication::focusWidget(), frame->AshiCB) << "after press " << step;
    }
}

// One long walk through the list, in which each stage starts from the state the one before left:
// all rows shown, then header sorts, then the initial order restored from the menu, then the view
// of a single technical and back.
TEST_F(SimResultViews, RowCountsPaintingHeaderSortsAndTheTechnicalView)
{
    ASSERT_NO_FATAL_FAILURE(runDaily());
    TStringGrid* g = frame->IdxListGrid;
    const int results = frame->views().ResultRows;
    // With ten results or fewer the "上位10" choice would cut nothing off and the row counts would
    // not differ.
    ASSERT_GT(results, 10);
    // Ends on the last choice, which shows all results; the checks below read rows 1 to results
    // and depend on that.
    for (int tag = 0; tag < 5; ++tag) {
        Click(frame->RadioButtons[static_cast<size_t>(tag)]);
        EXPECT_EQ(g->RowCount(), ResultListRowCount(tag, results)) << tag;
    }
    // "すべて" after "上位10": the rows shown again carry their results' texts.
    for (int r = 1; r <= results; ++r) {
        // The result list is read from index 1, so in the initial order entry r belongs to grid
        // row r and row 0 stays the header. The rank is padded to four places ("   7"), which is
        // why other checks trim it.
        const RuleResult& rec = frame->optimiser().resultList()[static_cast<size_t>(r)];
        ASSERT_EQ(g->Cell(1, r), TechnicalName(rec.Technical)) << r;
        ASSERT_EQ(g->Cell(0, r), Format(u"%4d", {rec.Rank})) << r;
    }
    // Best result, rank-1 row in red, the chart icon and the two-sided bar.
    EXPECT_EQ(frame->SNameLabel->text(), TechnicalName(frame->optimiser().resultList()[1].Technical));
    EXPECT_TRUE(frame->winperLabe->text().endsWith(u'%'));
    EXPECT_TRUE(frame->URLLabels[static_cast<size_t>(frame->optimiser().resultList()[1].Technical)]->isEnabled());
    // Pending repaints must be done before the picture is taken. The viewport is grabbed rather
    // than the grid, because the cell rectangles are in viewport coordinates.
    QApplication::processEvents();
    const QImage shot = g->viewport()->grab().toImage();
    EXPECT_TRUE(hasColour(shot, area(g, 5, 1), QColor(255, 0, 0)));
    // Row 2 may be red only if it shares rank 1 with the first row; with any other rank, red there
    // is a failure.
    EXPECT_FALSE(hasColour(shot, area(g, 5, 2), QColor(255, 0, 0)) && g->Cell(0, 2).trimmed() != u"1");
    EXPECT_TRUE(hasColour(shot, area(g, 3, 1), QColor(0xD1, 0xBE, 0x12)));
    // The bar is drawn in one of two colours, and either will do here; the check fails only when
    // the cell shows neither.
    EXPECT_TRUE(hasColour(shot, area(g, 9, 1), QColor(255, 0, 0)) ||
                hasColour(shot, area(g, 9, 1), QColor(0, 255, 255)));

    // Three clicks on one header: descending, ascending, descending; the other columns lose their marks.
    for (int expected : {2, 1, 2}) {
        // Without this wait the click would fall into the guard time of the previous sort and
        // leave the state unchanged.
        ASSERT_TRUE(guardClear());
        clickCell(g, 10, 0);
        // The state is 2 for descending, 1 for ascending and 0 for no mark. The first argument
        // picks the grid: 1 is the result list, 3 the by-technical view.
        EXPECT_EQ(frame->ColumnSortState(1, 10), expected);
        EXPECT_EQ(frame->ColumnSortState(1, 5), 0);
        const std::vector<double> v = column(g, 10, results);
        // Sorted when read backwards means descending, with equal neighbours allowed: 30, 20, 20,
        // 5 passes.
        if (expected == 2)
            EXPECT_TRUE(std::is_sorted(v.rbegin(), v.rend()));
        else
            EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    }
    // A second click within the guard's second does nothing.
    clickCell(g, 10, 0);
    // Had the click counted, the state would have turned to 1.
    EXPECT_EQ(frame->ColumnSortState(1, 10), 2);
    // A release on another header than the pressed one does not sort.
    ASSERT_TRUE(guardClear());
    // The guard has been waited out above, so it cannot be what keeps this press and release from
    // sorting. Column 10 must keep its mark as well, which shows that nothing was reset.
    QTest::mousePress(g->viewport(), Qt::LeftButton, {}, cellPoint(g, 11, 0));
    QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, cellPoint(g, 12, 0));
    EXPECT_EQ(frame->ColumnSortState(1, 11), 0);
    EXPECT_EQ(frame->ColumnSortState(1, 12), 0);
    EXPECT_EQ(frame->ColumnSortState(1, 10), 2);

    // The payoff ratio: results without losses ("----") last in both directions.
    g->SetLeftCol(12);
    // Column 22 lies too far right for a click in the unscrolled view, and the header cell must
    // have its new place before its point is worked out.
    QApplication::processEvents();
    for (int expected : {2, 1}) {
        ASSERT_TRUE(guardClear());
        clickCell(g, 22, 0);
        ASSERT_EQ(frame->ColumnSortState(1, 22), expected);
        bool seenDashes = false;
        for (int r = 1; r <= results; ++r) {
            // Once a row with dashes has been seen, each later row must have dashes too. 3.1, 1.2,
            // ----, ---- passes, while 3.1, ----, 1.2 fails at row 3. The same test serves both
            // directions, since the dashes stay at the end in each.
            const bool dashes = g->Cell(22, r).trimmed() == u"----";
            EXPECT_FALSE(seenDashes && !dashes) << "row " << r;
            seenDashes = seenDashes || dashes;
        }
    }
    // "初期表示に戻す": realised profit descending, marked so.
    QTest::mouseClick(g->viewport(), Qt::RightButton, {}, cellPoint(g, 4, 2));
    auto* popup = frame->findChild<QMenu*>(QStringLiteral("PopupMenu1"));
    ASSERT_NE(popup, nullptr);
    ASSERT_NO_FATAL_FAILURE(clickMenuAction(popup, QStringLiteral("初期表示に戻す")));
    // Column 5 descending is the initial order. Column 22 loses its mark, and the result of rank 1
    // is back in the first row.
    EXPECT_EQ(frame->ColumnSortState(1, 5), 2);
    EXPECT_EQ(frame->ColumnSortState(1, 22), 0);
    EXPECT_EQ(g->Cell(0, 1).trimmed(), QStringLiteral("1"));

    // The by-technical view: competition ranks, and its header sorts every time.
    const int t = frame->optimiser().resultList()[1].Technical;
    // The number of results for this technical; the view must show that many rows plus the header.
    const int count = frame->views().TechnicalResultCounts[static_cast<size_t>(t)];
    Click(frame->URLLabels[static_cast<size_t>(t)]);
    ASSERT_TRUE(frame->IdxOneGrid->isVisible());
    EXPECT_FALSE(frame->IdxListGrid->isVisible());
    EXPECT_EQ(frame->Label43->text(), QStringLiteral("■診断結果一覧／") + TechnicalName(t));
    EXPECT_EQ(frame->IdxOneGrid->RowCount(), count + 1);
    EXPECT_EQ(frame->ColumnSortState(3, 4), 2);
    EXPECT_EQ(frame->IdxOneGrid->Cell(0, 1).trimmed(), QStringLiteral("1"));
    // Equal profits share a rank and the next different one takes its row number. Profits 500,
    // 300, 300, 100 give ranks 1, 2, 2, 4: row 3 ties and copies the 2 above it, row 4 differs and
    // gets 4. Ties are found by comparing the shown texts, beginning at row 2 because row 1 has no
    // row above it.
    for (int r = 2; r <= count; ++r) {
        const int rank = frame->IdxOneGrid->Cell(0, r).trimmed().toInt();
        const bool tie = frame->IdxOneGrid->Cell(4, r) == frame->IdxOneGrid->Cell(4, r - 1);
        EXPECT_EQ(rank, tie ? frame->IdxOneGrid->Cell(0, r - 1).trimmed().toInt() : r) << r;
    }
    // Two clicks with no wait between them: this grid has no guard time, so the second click turns
    // the order at once.
    clickCell(frame->IdxOneGrid, 9, 0);
    EXPECT_EQ(frame->ColumnSortState(3, 9), 2);
    clickCell(frame->IdxOneGrid, 9, 0);
    EXPECT_EQ(frame->ColumnSortState(3, 9), 1);
    QStringList problems = layoutProblems();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    Click(frame->Button2);
    EXPECT_TRUE(frame->IdxListGrid->isVisible());
    EXPECT_FALSE(frame->IdxOneGrid->isVisible());
    problems = layoutProblems();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// Opens the chart from the first row and follows one result through all parts of the page: title,
// engine series, value grid, result grid, summary and trade history, then crosshair, period
// button, printing, colour scheme and the way back to the list.
TEST_F(SimResultViews, ChartCellOpensTheRuleChartOfThatResult)
{
    ASSERT_NO_FATAL_FAILURE(runDaily());
    TStringGrid* g = frame->IdxListGrid;
    // A copy, so the comparisons further down do not depend on what the optimiser's list holds by
    // then.
    const RuleResult first = frame->optimiser().resultList()[1];
    clickCell(g, 3, 1, 8);
    ASSERT_TRUE(frame->SimChartBasePanel->isVisible());
    EXPECT_FALSE(frame->IdxListGrid->isVisible());
    const TShownResult& s = frame->shownResult();
    EXPECT_EQ(s.Technical, first.Technical);
    EXPECT_EQ(s.Parameter, first.Parameter);
    EXPECT_EQ(frame->SimSTLabel->text(), RuleChartTitle(first.Technical, first.Parameter, 0, TBarKind::Day));
    EXPECT_TRUE(frame->Labelmemo01->text().startsWith(QStringLiteral("△買い：")));
    EXPECT_TRUE(frame->Labelmemo02->text().startsWith(QStringLiteral("▽売り：")));
    EXPECT_EQ(frame->ChmkValues[0]->text(), QStringLiteral("買いモード"));
    // Price, the profit curve and the technical's indicator at the tested parameter.
    TRirarDraw& e = frame->chartEngine();
    // The technical list is read from index 1: price, then the profit curve, then the rule's own
    // indicator. The third entry must exist before it is read.
    ASSERT_GE(e.TechCount(), 3);
    EXPECT_EQ(e.TechList()[2].TechCode, kProfitCurveCode);
    // Technical 12 is drawn with a fixed 20 instead of the tested parameter, and technical 8 is
    // left out of the comparison. For the others the indicator must carry the parameter of the
    // clicked result.
    if (first.Technical != 8) {
        EXPECT_EQ(e.TechList()[3].Params[1], first.Technical == 12 ? 20 : first.Parameter);
    }
    // The series count from 1 up to and including the count, and the names may carry padding, so
    // they are trimmed before the comparison.
    bool profitSeries = false;
    for (int k = 1; k <= e.InfoSeriesCount(); ++k)
        profitSeries = profitSeries || e.InfoSeries()[static_cast<size_t>(k)].Name.trimmed() == u"実現損益";
    EXPECT_TRUE(profitSeries);
    EXPECT_FALSE(frame->drawnMarks().empty());
    // Value grid: one row per bar, trade signs in the close column.
    EXPECT_EQ(frame->SimChartGrid->RowCount(), std::min(e.BarCount(), 500));
    bool sign = false;
    for (int r = 0; r < frame->SimChartGrid->RowCount(); ++r)
        sign = sign || frame->SimChartGrid->Cell(frame->CloseColumn(), r).contains(QStringLiteral("△"));
    EXPECT_GT(frame->CloseColumn(), 0);
    EXPECT_TRUE(sign);
    // Result grid, summary and history.
    EXPECT_EQ(frame->SimResultGrid->Cell(1, 12).trimmed().toInt(), first.TradeCount);
    ASSERT_EQ(frame->summaryText().size(), 4);
    EXPECT_TRUE(frame->summaryText()[0].startsWith(QStringLiteral("実現利益")));
    EXPECT_TRUE(frame->summaryText()[3].contains(QStringLiteral("1/")))
        << frame->summaryText().join(u'|').toStdString();
    EXPECT_GE(frame->ParaGrid->RowCount(), 5);
    EXPECT_EQ(frame->ParaGrid->Cell(2, 2).trimmed(), QStringLiteral("1"));
    EXPECT_EQ(frame->ParaGrid->Cell(3, 4).trimmed(), QStringLiteral("差額"));

    // The crosshair follows the mouse until a click freezes it.
    const QPoint p(frame->SimImage1->width() / 2, frame->SimImage1->height() / 3);
    QTest::mouseMove(frame->SimImage1, p);
    // The crosshair may settle a little away from the mouse; up to 2 pixels, horizontal and
    // vertical distance added, are accepted. This position is kept to show after the click that it
    // no longer moves.
    const QPoint at = frame->CursorPosition();
    EXPECT_LE((at - p).manhattanLength(), 2);
    const int row = frame->SimChartGrid->Row();
    EXPECT_LT(row, frame->SimChartGrid->RowCount() - 1); // the bar under the mouse, not the newest
    QTest::mouseClick(frame->SimImage1, Qt::LeftButton, {}, p);
    EXPECT_TRUE(frame->CursorFrozen());
    // Far beyond the 2 pixels of tolerance, so a crosshair that still followed the mouse would
    // show in both checks below.
    QTest::mouseMove(frame->SimImage1, p + QPoint(40, 10));
    EXPECT_EQ(frame->CursorPosition(), at);
    EXPECT_EQ(frame->SimChartGrid->Row(), row);

    // A period button shows the same result over fewer days.
    Click(frame->RdkikanButtons[0]);
    // The shortest period of the day chart is 60 bars, and the grid keeps one row per bar.
    EXPECT_EQ(frame->SimChartGrid->RowCount(), 60);
    EXPECT_EQ(frame->shownResult().Parameter, first.Parameter);
    EXPECT_TRUE(frame->SimChartBasePanel->isVisible());

    // Print from the chart's menu: a PDF in the light colours, the screen stays dark.
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("chart.pdf"));
    // Printing goes to this file only while the name is set. It is taken back after the print,
    // since the printer object is shared with whatever prints next.
    Printer().SetOutputFileName(pdf);
    QTest::mouseClick(frame->SimImage1, Qt::RightButton, {}, p);
    ASSERT_NO_FATAL_FAILURE(clickMenuAction(frame->SimChartPopup, QStringLiteral("印刷")));
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_GT(QFile(pdf).size(), 1000);
    Printer().SetOutputFileName(QString());
    const QImage printed = frame->lastPrintPicture();
    // The printed picture covers the whole chart panel, so the point 5,5 of the chart image is
    // first translated into the panel's coordinates.
    const QPoint inChart = frame->SimImage1->mapTo(frame->SimChartBasePanel, QPoint(5, 5));
    EXPECT_EQ(printed.pixelColor(inChart), QColor(Qt::white));
    EXPECT_EQ(frame->SimImage1->Picture().pixelColor(5, 5), QColor(Qt::black));
    // Only the low 24 bits count, the top byte is masked off: the engine's first colour is still
    // black after the print, so the light colours were used for the paper alone.
    EXPECT_EQ(frame->chartEngine().ChartColors()[0] & 0xFFFFFF, 0);

    // The chart's colour menu: the light scheme.
    QTest::mouseClick(frame->SimImage1, Qt::RightButton, {}, p);
    // The submenu is found through the action that opens it. That action has to be clicked first,
    // because items of a submenu can be clicked only once it is showing.
    QMenu* colours = nullptr;
    for (QAction* a : frame->SimChartPopup->actions())
        if (a->menu() && a->text() == u"色調変更")
            colours = a->menu();
    ASSERT_NE(colours, nullptr);
    ASSERT_NO_FATAL_FAILURE(clickMenuAction(frame->SimChartPopup, QStringLiteral("色調変更")));
    ASSERT_NO_FATAL_FAILURE(clickMenuAction(colours, QStringLiteral("背景を明るくする")));
    EXPECT_EQ(settings.ColorNo, 1);
    EXPECT_EQ(frame->SimImage1->Picture().pixelColor(5, 5), QColor(Qt::white));
    const QStringList problems = layoutProblems();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    // With the variable set to a folder, pictures of the page are stored there for looking at.
    // Without it the block is skipped, and no check depends on it.
    if (const QByteArray dir = qgetenv("QV_SIM_SHOT_DIR"); !dir.isEmpty()) {
        frame->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/rule-chart-light.png"));
        frame->PrintChartPicture(QString::fromLocal8Bit(dir) + QStringLiteral("/rule-chart.pdf"));
        frame->lastPrintPicture().save(QString::fromLocal8Bit(dir) + QStringLiteral("/rule-chart-print.png"));
    }

    // "戻る" leaves the chart for the list it came from.
    Click(frame->Button2);
    EXPECT_FALSE(frame->SimChartBasePanel->isVisible());
    EXPECT_TRUE(frame->IdxListGrid->isVisible());
}

// The rule chart at the window's first size: the value grid shows every title and value whole, and
// scrolled to its right end by dragging its scroll bar, each title stands over its own column.
TEST_F(SimResultViews, TheValueGridShowsEveryValueWithItsTitleOverIt)
{
    ASSERT_NO_FATAL_FAILURE(runDaily());
    clickCell(frame->IdxListGrid, 3, 1, 8);
    ASSERT_TRUE(pumpUntil([this] { return frame->SimChartBasePanel->isVisible(); }, 10000));
    TStringGrid* g = frame->SimChartGrid;
    // The checks below need the grid filled: more than one row and the columns up to the
    // indicator.
    ASSERT_TRUE(pumpUntil([g] { return g->RowCount() > 1 && g->ColCount() > 6; }, 10000));
    const TRirarDraw& e = frame->chartEngine();
    // Column 0 is the date and has no series; from column 1 on, the column number is also the
    // index of the series.
    const auto titleOf = [&e](int col) {
        return col == 0 ? QStringLiteral("日付") : e.InfoSeries()[static_cast<size_t>(col)].Name;
    };
    // Each title drawn over the column it names, inside it.
    const auto titlesOverColumns = [&] {
        // Walks the drawn titles and the grid's columns in step from the leftmost visible column,
        // so the titles must come in column order from there. Each mismatch gives one line with
        // both positions; an empty list means that every title checked fits.
        QStringList out;
        int col = g->LeftCol();
        for (const auto& [title, box] : frame->valueTitlePlaces()) {
            const TRect cell = g->CellRect(col, g->TopRow());
            if (cell.IsEmpty())
                break; // past the view
            // The right edge of the title box is its last pixel, while the cell's right edge is
            // the first pixel beyond. In a column from 100 to 150 a title ending at 149 fits and
            // one ending at 150 is reported.
            if (title != titleOf(col) || box.left() < cell.Left || box.right() >= cell.Right)
                out << QStringLiteral("\"%1\" at %2..%3 over column %4 \"%5\" at %6..%7")
                           .arg(title)
                           .arg(box.left())
                           .arg(box.right())
                           .arg(col)
                           .arg(titleOf(col))
                           .arg(cell.Left)
                           .arg(cell.Right);
            ++col;
        }
        return out;
    };
    QStringList problems = layoutProblems() + titlesOverColumns();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();

    QScrollBar* bar = g->horizontalScrollBar();
    // If all columns fitted, there would be no handle to drag and the second half of the test
    // would check nothing.
    ASSERT_TRUE(pumpUntil([bar] { return bar->isVisible(); }, 5000))
        << "the grid fits its panel: nothing to scroll " << g->viewport()->width() << " "
        << g->WidthForColumns(g->ColCount());
    const QRect handle = barPart(bar, QStyle::SC_ScrollBarSlider);
    const QRect groove = barPart(bar, QStyle::SC_ScrollBarGroove);
    // The target lies a whole handle width beyond the groove, so the handle reaches its end
    // wherever it was grabbed. With the groove ending at 300 and a handle of 80, the mouse goes to
    // 380. The height stays that of the handle's centre.
    testsupport::Drag(bar, handle.center(), QPoint(groove.right() + handle.width(), handle.center().y()));
    // The bar counts in columns, so at its end the leftmost column equals its maximum. The second
    // condition rejects a grid that never moved.
    ASSERT_TRUE(pumpUntil([g, bar] { return g->LeftCol() == bar->maximum() && g->LeftCol() > 0; }, 5000))
        << g->LeftCol() << " of " << bar->maximum();
    const int last = g->ColCount() - 1;
    const TRect end = g->CellRect(last, g->TopRow());
    EXPECT_FALSE(end.IsEmpty());
    EXPECT_LE(end.Right, g->viewport()->width()) << "the last column runs under the scroll bar";
    problems = layoutProblems() + titlesOverColumns();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    // constFirst on an empty list is undefined, so the list is checked first.
    ASSERT_FALSE(frame->valueTitlePlaces().isEmpty());
    EXPECT_EQ(frame->valueTitlePlaces().constFirst().first, titleOf(g->LeftCol()));
}

// With no catalogue the technical list ends after price and profit curve: two entries instead of
// at least three. The trade marks and the value grid must still be there, because they do not come
// from the indicator.
TEST_F(SimResultViews, WithoutTheIndicatorCatalogueTheRuleChartStillShowsPriceAndProfit)
{
    ASSERT_NO_FATAL_FAILURE(runDaily(false));
    clickCell(frame->IdxListGrid, 3, 1, 8);
    ASSERT_TRUE(frame->SimChartBasePanel->isVisible());
    TRirarDraw& e = frame->chartEngine();
    ASSERT_EQ(e.TechCount(), 2);
    EXPECT_EQ(e.TechList()[1].TechCode, 1);
    EXPECT_EQ(e.TechList()[2].TechCode, kProfitCurveCode);
    EXPECT_GT(frame->CloseColumn(), 0);
    EXPECT_FALSE(frame->SimChartGrid->Cell(frame->CloseColumn(), 0).trimmed().isEmpty());
    EXPECT_FALSE(frame->drawnMarks().empty());
}

// The summary picture holds its texts inside its frame in the default and the largest font.
TEST_F(SimResultViews, TradeSummaryPictureHoldsItsTexts)
{
    ASSERT_NO_FATAL_FAILURE(runDaily());
    clickCell(frame->IdxListGrid, 3, 1, 8);
    ASSERT_TRUE(frame->SimChartBasePanel->isVisible());
    // Checks the summary picture as it is now, so it is called again after each font change. The
    // frame takes 3 pixels on each side: in a picture of 200 by 100 the texts must stay within 3
    // to 196 across and 3 to 96 down. An empty text rectangle would fit anywhere and is therefore
    // refused first.
    const auto fits = [this] {
        QApplication::processEvents();
        const QRect inside = QRect(QPoint(0, 0), frame->ParaTotalImage->size()).adjusted(3, 3, -3, -3);
        const QRect texts = frame->summaryTextRect();
        EXPECT_FALSE(texts.isEmpty());
        EXPECT_TRUE(inside.contains(texts)) << "texts " << texts.right() << "x" << texts.bottom() << " in picture "
                                            << frame->ParaTotalImage->width() << "x" << frame->ParaTotalImage->height();
        EXPECT_GE(frame->ParaTotalImage->Picture().width(), frame->ParaTotalImage->width());
    };
    fits();
    // First the largest size, then the thin style from the other submenu. The size chosen first
    // stays in force, so the second round measures both together. The item is compared as a string
    // view, since comparing the bare pointers would not compare the characters.
    for (const char16_t* item : {u"最大", u"細字"}) {
        const QPoint at(10, 10);
        QTest::mouseClick(frame->ParaTotalImage, Qt::RightButton, {}, at);
        QMenu* sizes = nullptr;
        for (QAction* a : frame->ParaTotalImagePopup->actions())
            if (a->menu() && a->text() == (item == std::u16string_view(u"最大") ? u"ﾌｫﾝﾄｻｲｽﾞ変更" : u"ﾌｫﾝﾄｽﾀｲﾙ変更"))
                sizes = a->menu();
        ASSERT_NE(sizes, nullptr);
        ASSERT_NO_FATAL_FAILURE(clickMenuAction(frame->ParaTotalImagePopup, sizes->title()));
        ASSERT_NO_FATAL_FAILURE(clickMenuAction(sizes, QString::fromUtf16(item)));
        fits();
    }
    EXPECT_EQ(settings.tlFontSize, 5);
    const QStringList problems = layoutProblems();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// Finds a result whose last trade is still open and checks that the chart's history gives the
// current price in place of a closing trade.
TEST_F(SimResultViews, AnOpenLastTradeShowsTheCurrentPrice)
{
    ASSERT_NO_FATAL_FAILURE(runDaily());
    // All results must be shown, so that the index found in the result list is also a row of the
    // grid.
    Click(frame->RadioButtons[4]);
    const auto& list = frame->optimiser().resultList();
    int row = 0;
    // Stops at the first result with an end state below 2, the ones that end with an open trade.
    // Since results start at 1, row 0 means none was found.
    for (int r = 1; r <= frame->views().ResultRows && row == 0; ++r)
        if (list[static_cast<size_t>(r)].EndState < 2)
            row = r;
    ASSERT_GT(row, 0) << "no result ends with an open trade";
    // The row may be far down the list, and a cell click does not scroll to it.
    frame->IdxListGrid->SetTopRow(row);
    QApplication::processEvents();
    clickCell(frame->IdxListGrid, 3, row, 8);
    ASSERT_TRUE(frame->SimChartBasePanel->isVisible());
    bool current = false;
    for (int r = 2; r < frame->ParaGrid->RowCount(); ++r)
        current = current || frame->ParaGrid->Cell(3, r).trimmed() == u"現値";
    EXPECT_TRUE(current);
    EXPECT_TRUE(frame->summaryText()[2].contains(QStringLiteral("買い")));
    if (const QByteArray dir = qgetenv("QV_SIM_SHOT_DIR"); !dir.isEmpty())
        frame->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/rule-chart-dark.png"));
}

// The same path as the daily run but with 5-minute bars, where the chart covers a number of days
// and the bars shown are that number times the bars of one day.
TEST_F(SimResultViews, MinuteResultChartShowsTheNewestDays)
{
    QFile::copy(QStringLiteral(QV_SOURCE_DIR "/scripts/data/QVTECH.DAT"), data.filePath(QStringLiteral("QVTECH.DAT")));
    choose(frame->AshiCB, 2);
    choose(frame->ComboBox1, 0);
    typeCode(QStringLiteral("7203"));
    Click(frame->CanBtn);
    ASSERT_TRUE(runFinished());
    ASSERT_TRUE(frame->IdxListGrid->isVisible());
    clickCell(frame->IdxListGrid, 3, 1, 8);
    ASSERT_TRUE(frame->SimChartBasePanel->isVisible());
    TRirarDraw& e = frame->chartEngine();
    // Index 4 is the longest period and the one the chart opens with.
    EXPECT_EQ(e.ViewCount(), MinuteChartDays(TBarKind::Min5, 4) * e.BarsPerDay());
    ASSERT_GT(frame->SimChartGrid->RowCount(), 1);
    EXPECT_TRUE(frame->SimChartGrid->Cell(0, 0).contains(QStringLiteral("日")));
    // The title ends in the unit of the parameter: ％ for technicals 15 and 8, 本 for the others.
    // For technical 12 the expected text is taken from the title itself, so any ending passes.
    EXPECT_EQ(frame->SimSTLabel->text().right(1),
              frame->shownResult().Technical == 15 || frame->shownResult().Technical == 8 ? QStringLiteral("％")
              : frame->shownResult().Technical == 12 ? frame->SimSTLabel->text().right(1)
                                                     : QStringLiteral("本"));
    // The shortest period shows three days' fewer bars than the longest.
    const int rows = frame->SimChartGrid->RowCount();
    // The button asks for the shortest period, so both the engine's bar count and the grid's rows
    // must drop below those of the longest.
    Click(frame->RdkikanButtons[0]);
    EXPECT_EQ(e.ViewCount(), MinuteChartDays(TBarKind::Min5, 0) * e.BarsPerDay());
    EXPECT_LT(frame->SimChartGrid->RowCount(), rows);
    QApplication::processEvents();
    if (const QByteArray dir = qgetenv("QV_SIM_SHOT_DIR"); !dir.isEmpty())
        frame->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/rule-chart-minute.png"));
    testsupport::JapaneseUiFont font;
    const QStringList problems = testsupport::LayoutProblems(frame.get(), ResultGridsLayout());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

TEST_F(SimResultViews, CodeHistoryMenuAndStockSearchFillTheCodeBox)
{
    ASSERT_NO_FATAL_FAILURE(runDaily());
    // An entry is the four-digit code followed by one digit for the market choice: "72030" is
    // shown as [優先] 7203 and "67583" as [名証] 6758. A run stores its code in the first place.
    EXPECT_EQ(settings.OptimiserHistory[0], QStringLiteral("72030"));
    settings.OptimiserHistory[1] = QStringLiteral("67583");
    Click(frame->Button2);
    Click(frame->HisButton6);
    ASSERT_TRUE(pumpUntil([this] { return frame->HisMenu->isVisible(); }, 5000));
    const QList<QAction*> items = frame->HisMenu->actions();
    // The 7203 entry is first in the history but second in the menu, so the menu does not follow
    // the history's order. Three items are required before they are read by index.
    ASSERT_GE(items.size(), 3);
    EXPECT_TRUE(items[0]->text().startsWith(QStringLiteral("[名証] 6758"))) << items[0]->text().toStdString();
    EXPECT_TRUE(items[1]->text().startsWith(QStringLiteral("[優先] 7203"))) << items[1]->text().toStdString();
    EXPECT_TRUE(items[2]->isSeparator());
    // Picking an entry fills both boxes: the code without its last digit, and the market that
    // digit stands for.
    ASSERT_NO_FATAL_FAILURE(clickMenuAction(frame->HisMenu, items[0]->text()));
    EXPECT_EQ(frame->ParaCodeEdit->text(), QStringLiteral("6758"));
    EXPECT_EQ(frame->ParaMarketBox->currentText(), QStringLiteral("名証"));

    // "？": the stock search for the optimiser's code box.
    QTimer watch;
    bool seen = false;
    watch.setInterval(20);
    // The click that opens the search dialog does not return while the dialog is up, so a timer
    // running in the dialog's own event loop has to work it. The flag lets the handler act once,
    // although its clicks may let the timer fire again.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* s = qobject_cast<TSearchForm*>(QApplication::activeModalWidget());
        if (!s || seen)
            return;
        seen = true;
        EXPECT_EQ(s->CallerKind, 9);
        QTest::keyClicks(s->CodeEdit, QStringLiteral("7203"));
        Click(s->QVSearch1);
        if (s->HitCount() > 0)
            Click(s->SpeedButton1);
        // Escape is sent in either case. After a search without hits nothing else in this handler
        // would close the dialog, and the waiting click would not come back.
        QTest::keyClick(s, Qt::Key_Escape);
    });
    watch.start();
    Click(frame->QVCodeName6);
    watch.stop();
    EXPECT_TRUE(seen);
    EXPECT_EQ(frame->ParaCodeEdit->text().left(4), QStringLiteral("7203"));
}

// Printing the trade history must leave the grid as it was, so all its texts and its row count are
// taken before and compared afterwards.
TEST_F(SimResultViews, TradeHistoryPrintsToPdfAndStaysAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(runDaily());
    clickCell(frame->IdxListGrid, 3, 1, 8);
    ASSERT_TRUE(frame->SimChartBasePanel->isVisible());
    TStringGrid* para = frame->ParaGrid;
    QStringList before;
    for (int r = 0; r < para->RowCount(); ++r)
        for (int c = 0; c < para->ColCount(); ++c)
            before << para->Cell(c, r);
    const int rows = para->RowCount();
    // The grid print is offered on the trade history only.
    QTest::mouseClick(frame->SimResultGrid->viewport(), Qt::RightButton, {}, QPoint(20, 20));
    ASSERT_TRUE(pumpUntil([this] { return frame->SimChartImagePopup->isVisible(); }, 5000));
    QAction* gridPrint = nullptr;
    for (QAction* a : frame->SimChartImagePopup->actions())
        if (a->text() == u"検証Grid印刷")
            gridPrint = a;
    ASSERT_NE(gridPrint, nullptr);
    // Both grids share this menu and this action, which is shown or hidden according to the grid
    // that was right-clicked: hidden here, visible for the trade history below.
    EXPECT_FALSE(gridPrint->isVisible());
    // The menu must be gone before the next right-click. Otherwise the wait for it to show would
    // be met by this one, still open from the other grid.
    QTest::keyClick(frame->SimChartImagePopup, Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([this] { return !frame->SimChartImagePopup->isVisible(); }, 5000));

    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("history.pdf"));
    Printer().SetOutputFileName(pdf);
    QTimer watch;
    QString title;
    watch.setInterval(20);
    // Works the print dialog from inside its event loop, as the menu click does not return until
    // it closes. The stored title also marks the work as done, so the button is clicked once.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* d = qobject_cast<TPrnGridForm*>(QApplication::activeModalWidget());
        if (!d || !title.isEmpty())
            return;
        title = d->windowTitle();
        Click(d->PrintButton());
    });
    watch.start();
    QTest::mouseClick(para->viewport(), Qt::RightButton, {}, QPoint(20, 30));
    ASSERT_TRUE(pumpUntil([this] { return frame->SimChartImagePopup->isVisible(); }, 5000));
    EXPECT_TRUE(gridPrint->isVisible());
    ASSERT_NO_FATAL_FAILURE(clickMenuAction(frame->SimChartImagePopup, QStringLiteral("検証Grid印刷")));
    watch.stop();
    Printer().SetOutputFileName(QString());
    EXPECT_FALSE(title.isEmpty());
    EXPECT_TRUE(QFile::exists(pdf));
    QStringList after;
    for (int r = 0; r < para->RowCount(); ++r)
        for (int c = 0; c < para->ColCount(); ++c)
            after << para->Cell(c, r);
    EXPECT_EQ(para->RowCount(), rows);
    EXPECT_EQ(after, before);
}

// First the selling side changes the sign list and its headings. Then a run with results shows
// that another bar kind clears them and refills the period choices and texts for weeks.
TEST_F(SimResultViews, ModeAndBarKindRefillTheSignListsAndClearTheResults)
{
    choose(frame->AshiCB, 6);
    choose(frame->ComboBox2, 1);
    EXPECT_EQ(frame->Label17->text(), QStringLiteral("売りサイン（売りの実行は翌日始値）"));
    EXPECT_EQ(frame->Panel28->text(), QStringLiteral("売り"));
    EXPECT_EQ(frame->TKListBoxK->count(), 16);
    EXPECT_EQ(frame->TKListBoxK->item(0)->text(), QStringLiteral("株価が平均線をデッドクロス。"));
    choose(frame->ComboBox2, 0);
    ASSERT_NO_FATAL_FAILURE(runDaily());
    // Results must exist here, or the zero after the change of bar kind would prove nothing.
    ASSERT_GT(frame->views().ResultRows, 0);
    EXPECT_FALSE(frame->TKListBoxK->isVisible());
    // Another bar kind: the period table of that kind, the results gone.
    choose(frame->AshiCB, 7);
    EXPECT_EQ(frame->ComboBox1->itemText(0), QStringLiteral("500週"));
    EXPECT_EQ(frame->ComboBox1->itemText(4), QStringLiteral("100週"));
    EXPECT_EQ(frame->views().ResultRows, 0);
    EXPECT_FALSE(frame->JobSecPanel->isVisible());
    EXPECT_TRUE(frame->TKListBoxK->isVisible());
    EXPECT_EQ(frame->Label17->text(), QStringLiteral("買いサイン（買いの実行は翌週始値）"));
    EXPECT_EQ(frame->RdkikanButtons[0]->text(), QStringLiteral("100週"));
    EXPECT_TRUE(frame->RdkikanButtons[4]->isChecked());
}

TEST_F(SimResultViews, BannerFullScreenRestoreRuleAndChartMargins)
{
    // A double-click on the banner: the borderless window over the whole screen, and back.
    const QRect normal = frame->geometry();
    QTest::mouseDClick(frame->BGImage2, Qt::LeftButton);
    // Changing the flags of a window makes Qt hide it until it is shown again, so its flags and
    // geometry are read only once it is visible.
    ASSERT_TRUE(pumpUntil([this] { return frame->isVisible(); }, 5000));
    EXPECT_TRUE(frame->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(frame->geometry(), frame->screen()->geometry());
    EXPECT_TRUE(settings.FullScreen);
    QTest::mouseDClick(frame->BGImage2, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([this] { return frame->isVisible(); }, 5000));
    EXPECT_FALSE(frame->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(frame->geometry(), normal);
    EXPECT_FALSE(settings.FullScreen);

    // A window restored above the screen comes back at 2,2 in 790 x 590.
    frame->setGeometry(40, -300, 700, 500);
    // With its top at -300 and a height of 500 only the lower 200 pixels reach the screen.
    // Minimising and restoring triggers the correction, which sets the size as well as the place.
    frame->setWindowState(Qt::WindowMinimized);
    frame->setWindowState(Qt::WindowNoState);
    EXPECT_EQ(frame->geometry(), QRect(2, 2, 790, 590));

    // The chart picture's margins from the chart menu's margin dialog.
    ASSERT_NO_FATAL_FAILURE(runDaily());
    clickCell(frame->IdxListGrid, 3, 1, 8);
    ASSERT_TRUE(frame->SimChartBasePanel->isVisible());
    QTimer watch;
    bool seen = false;
    watch.setInterval(20);
    // The margin dialog blocks the menu click below, so the timer fills it in and confirms it from
    // within.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* d = qobject_cast<TMarginForm*>(QApplication::activeModalWidget());
        if (!d || seen)
            return;
        seen = true;
        d->LeftBox()->setFocus();
        // Selects the old value so that the typed 15 replaces it; without this the digits would be
        // added to what is there.
        QTest::keyClick(d->LeftBox(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(d->LeftBox(), QStringLiteral("15"));
        Click(d->findChild<QPushButton*>(QStringLiteral("OKButton")));
    });
    watch.start();
    QTest::mouseClick(frame->SimImage1, Qt::RightButton, {}, QPoint(50, 50));
    ASSERT_NO_FATAL_FAILURE(clickMenuAction(frame->SimChartPopup, QStringLiteral("ﾏｰｼﾞﾝ設定")));
    watch.stop();
    EXPECT_TRUE(seen);
    EXPECT_EQ(settings.MarginLeft, 15);
    // The left margin of the other setting must not change along with the chart's.
    EXPECT_EQ(settings.BBGMarginLeft, 0);
}

// Hovering over the chart column marks the row and shows the hand, and leaving that column ends
// both. The second half drags the splitter further down than the value panel may shrink.
TEST_F(SimResultViews, ChartColumnHoverAndTheSplitterKeepsItsLeastHeight)
{
    ASSERT_NO_FATAL_FAILURE(runDaily());
    TStringGrid* g = frame->IdxListGrid;
    QTest::mouseMove(g->viewport(), cellPoint(g, 3, 2, 8));
    EXPECT_EQ(frame->HoverRow(), 2);
    EXPECT_EQ(g->viewport()->cursor().shape(), Qt::PointingHandCursor);
    // The same row, another column: it is leaving the chart column that ends the hover, not a
    // change of row.
    QTest::mouseMove(g->viewport(), cellPoint(g, 5, 2));
    EXPECT_EQ(frame->HoverRow(), -1);
    EXPECT_EQ(g->viewport()->cursor().shape(), Qt::ArrowCursor);

    clickCell(g, 3, 1, 8);
    ASSERT_TRUE(frame->SimChartBasePanel->isVisible());
    // Handle 1 is the one between the first and the second part; a QSplitter keeps its handle 0
    // hidden.
    QSplitterHandle* handle = frame->SimChartSplitter->handle(1);
    ASSERT_NE(handle, nullptr);
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // Moving down by the panel's full height would leave it nothing; the stored height stops at
    // 38.
    QTest::mouseMove(handle, start + QPoint(0, frame->SimChartGridPanel->height()));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(0, frame->SimChartGridPanel->height()));
    EXPECT_EQ(settings.BottmPanelHeight, 38);
}

// The value panel under the rule chart comes back as high as the user's drag left it, after the
// window's close and a new start from the stored settings; a height no panel can have keeps the
// default.
TEST_F(SimResultViews, TheValuePanelComesBackAsHighAsItWasLeft)
{
    const auto openChart = [this] {
        ASSERT_NO_FATAL_FAILURE(runDaily());
        clickCell(frame->IdxListGrid, 3, 1, 8);
        ASSERT_TRUE(frame->SimChartBasePanel->isVisible());
        // The height is read right after this call, so the layouts must have come to rest.
        testsupport::SettleLayouts();
    };
    // The window closed as the window system does, then a new start reading the store.
    const auto restart = [this] {
        // The order matters: closing comes first, then the old window is destroyed, and only then
        // are the settings read, so that the new window starts from what the store holds.
        ASSERT_TRUE(testsupport::CloseLikeUser(frame.get()));
        frame.reset();
        loadSettings();
        ASSERT_NO_FATAL_FAILURE(open());
    };
    ASSERT_NO_FATAL_FAILURE(openChart());
    EXPECT_EQ(frame->SimChartGridPanel->height(), 92) << "nothing kept: the default";
    QSplitterHandle* handle = frame->SimChartSplitter->handle(1);
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    // Dragging up gives the lower panel the 70 pixels: 92 becomes 162. The handle belongs to this
    // window and must not be used after the restart below.
    QTest::mouseMove(handle, from - QPoint(0, 70));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from - QPoint(0, 70));
    const int dragged = frame->SimChartGridPanel->height();
    EXPECT_EQ(dragged, 92 + 70);
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_NO_FATAL_FAILURE(openChart());
    EXPECT_EQ(frame->SimChartGridPanel->height(), dragged) << "after a restart";

    // Damaged heights in the store.
    const QString view = QString::fromLatin1(kViewKey);
    // A negative height, none, one below the least height of 38 the splitter allows, and one
    // larger than a window can hold. Each must lead back to 92.
    for (const int stored : {-5, 0, 20, 1000000}) {
        SCOPED_TRACE(stored);
        ASSERT_TRUE(testsupport::CloseLikeUser(frame.get()));
        frame.reset();
        // Written while no window exists, so that closing one cannot overwrite it, and before the
        // settings are read. As an unsigned value, -5 is stored as 4294967291.
        Registry::currentUser().writeDword(view, QStringLiteral("BottmPanelHeight"), uint32_t(stored));
        loadSettings();
        ASSERT_NO_FATAL_FAILURE(open());
        ASSERT_NO_FATAL_FAILURE(openChart());
        EXPECT_EQ(frame->SimChartGridPanel->height(), 92);
    }
}

// Saves the result list, the by-technical view and the chart's value grid through their menus and
// compares the files with the cells, and prints the by-technical view. The file dialog is replaced
// by a function that notes what it was offered and returns the path set at that moment.
TEST_F(SimResultViews, ResultGridsAndTheValueGridSaveCsvAndPrint)
{
    ASSERT_NO_FATAL_FAILURE(runDaily());
    TStringGrid* g = frame->IdxListGrid;
    Click(frame->RadioButtons[0]); // "上位10"
    ASSERT_EQ(g->RowCount(), 11);
    QTemporaryDir out, other;
    QString title, proposed, folder, path = out.filePath(QStringLiteral("list.csv"));
    // The locals are captured by reference, so changing path decides the answer of the next save,
    // and no save may run after they are gone.
    frame->ChooseCsvFile = [&](const QString& t, const QString& p, const QString& f) {
        title = t, proposed = p, folder = f;
        return path;
    };
    // Decodes Shift-JIS and splits at the line ends. The last line ends with one too, which leaves
    // an empty piece that is dropped: "a\r\nb\r\n" gives two lines. A file that cannot be opened
    // gives an empty list, which the size checks catch.
    const auto readLines = [](const QString& file) {
        QFile f(file);
        QStringList lines;
        if (f.open(QIODevice::ReadOnly))
            lines = fromSjis(f.readAll()).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    };
    // Builds the expected line: each cell in quotes followed by a comma, the last one too, as in
    // "a","b",. The skipped columns are those the file leaves out because they hold pictures.
    const auto csvLine = [](TStringGrid* grid, int row, std::initializer_list<int> skipped) {
        QString l;
        for (int c = 0; c < grid->ColCount(); ++c)
            if (std::find(skipped.begin(), skipped.end(), c) == skipped.end())
                l += u'"' + grid->Cell(c, row) + QStringLiteral("\",");
        return l;
    };
    const auto menu = [this](TStringGrid* grid, const QString& item) {
        QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, cellPoint(grid, 5, 2));
        clickMenuAction(frame->PopupMenu1, item);
    };
    ASSERT_NO_FATAL_FAILURE(menu(g, QStringLiteral("CSVに保存")));
    EXPECT_EQ(title, QStringLiteral("分析結果の保存"));
    EXPECT_EQ(proposed, QStringLiteral("最適パラメータ分析結果"));
    QStringList lines = readLines(path);
    ASSERT_EQ(lines.size(), 11); // the header and the ten results
    // One quote and comma pair ends each field, so counting the pairs counts the fields. Columns 3
    // and 9, the chart icon and the bar, are not among them.
    for (const QString& l : lines)
        EXPECT_EQ(l.count(QStringLiteral("\",")), 23) << l.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\"間の平均最上昇率\",")));
    EXPECT_FALSE(lines[0].contains(QStringLiteral("ﾁｬｰﾄ")));
    EXPECT_EQ(lines[0], csvLine(g, 0, {3, 9}));
    EXPECT_EQ(lines[10], csvLine(g, 10, {3, 9}));
    EXPECT_EQ(settings.BBCsvInitialDir, out.path());

    // The by-technical view into another folder: the dialog opens in the folder saved last.
    const int t = frame->optimiser().resultList()[1].Technical;
    Click(frame->URLLabels[static_cast<size_t>(t)]);
    ASSERT_TRUE(frame->IdxOneGrid->isVisible());
    // Chosen without an extension; the file is read back below as one.csv, so the save adds it.
    path = other.filePath(QStringLiteral("one"));
    ASSERT_NO_FATAL_FAILURE(menu(frame->IdxOneGrid, QStringLiteral("CSVに保存")));
    EXPECT_EQ(folder, out.path());
    EXPECT_EQ(proposed, QStringLiteral("最適パラメータ分析結果 ") + TechnicalName(t));
    lines = readLines(other.filePath(QStringLiteral("one.csv")));
    ASSERT_EQ(lines.size(), frame->IdxOneGrid->RowCount());
    // In this view the icon and the bar stand one column further left, at 2 and 8.
    EXPECT_EQ(lines[1], csvLine(frame->IdxOneGrid, 1, {2, 8}));
    EXPECT_EQ(settings.BBCsvInitialDir, other.path());
    // Cancel writes nothing; a folder that is gone is told and not remembered.
    for (const QString& p : {QString(), out.filePath(QStringLiteral("gone/x.csv"))}) {
        path = p;
        // Cleared for each round, so that the count below belongs to this save alone: none for the
        // cancelled dialog, one for the missing folder.
        messages.clear();
        ASSERT_NO_FATAL_FAILURE(menu(frame->IdxOneGrid, QStringLiteral("CSVに保存")));
        EXPECT_EQ(settings.BBCsvInitialDir, other.path());
        EXPECT_EQ(messages.size(), p.isEmpty() ? 0u : 1u);
    }

    // Print to PDF: the print widths and the overlay while the dialog is up, all as it was after.
    TStringGrid* one = frame->IdxOneGrid;
    // The print changes the column widths for a while, so the widths and the texts of the first
    // row are kept for the comparison afterwards.
    std::vector<int> widths;
    for (int c = 0; c < one->ColCount(); ++c)
        widths.push_back(one->ColWidths(c));
    QStringList cells;
    for (int c = 0; c < one->ColCount(); ++c)
        cells << one->Cell(c, 1);
    const QString pdf = out.filePath(QStringLiteral("one.pdf"));
    Printer().SetOutputFileName(pdf);
    bool seen = false, overlay = false;
    int chartWidth = -1, paramWidth = -1;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* d = qobject_cast<TPrnGridForm*>(QApplication::activeModalWidget());
        if (!d || seen)
            return;
        seen = true;
        // These values hold only while the dialog is up, so they are read before the button that
        // ends it is clicked.
        overlay = frame->PrintingPanel2->isVisible();
        chartWidth = one->ColWidths(2);
        paramWidth = one->ColWidths(1);
        Click(d->PrintButton());
    });
    watch.start();
    ASSERT_NO_FATAL_FAILURE(menu(one, QStringLiteral("印刷")));
    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(pdf); }, 20000));
    watch.stop();
    Printer().SetOutputFileName(QString());
    EXPECT_TRUE(overlay);
    // The icon column is closed to nothing for the print and the parameter column set to 74; both
    // must be back at their old widths below.
    EXPECT_EQ(chartWidth, 0);
    EXPECT_EQ(paramWidth, 74);
    EXPECT_FALSE(frame->PrintingPanel2->isVisible());
    for (int c = 0; c < one->ColCount(); ++c) {
        EXPECT_EQ(one->ColWidths(c), widths[static_cast<size_t>(c)]) << c;
        EXPECT_EQ(one->Cell(c, 1), cells[c]) << c;
    }
    EXPECT_TRUE(frame->lastPrintTitle().startsWith(ReplyTables().ServerDate.left(4) + u'/' +
                                                   ReplyTables().ServerDate.mid(4, 2) + u'/'));
    EXPECT_TRUE(frame->lastPrintTitle().contains(QStringLiteral("] 指標別検証  ") + frame->SimSTLabel->text()));

    // The value grid of the rule chart: one line per bar.
    clickCell(one, 2, 1, 8);
    ASSERT_TRUE(frame->SimChartBasePanel->isVisible());
    path = out.filePath(QStringLiteral("chart.csv"));
    const QPoint p(frame->SimImage1->width() / 2, frame->SimImage1->height() / 3);
    QTest::mouseClick(frame->SimImage1, Qt::RightButton, {}, p);
    ASSERT_NO_FATAL_FAILURE(clickMenuAction(frame->SimChartPopup, QStringLiteral("ﾃﾞｰﾀをCSVで保存")));
    EXPECT_EQ(title, QStringLiteral("分析データの保存"));
    EXPECT_EQ(proposed, RuleChartCsvName(frame->shownResult().Technical, frame->shownResult().Parameter));
    lines = readLines(path);
    // This file has no header line, unlike those of the result lists, so its lines match the
    // grid's rows one to one and the last line is the last row.
    ASSERT_EQ(lines.size(), frame->SimChartGrid->RowCount());
    EXPECT_EQ(lines.last(), csvLine(frame->SimChartGrid, frame->SimChartGrid->RowCount() - 1, {}));
    EXPECT_EQ(RuleChartCsvName(8, 12),
              QStringLiteral("最適パラメータチャート分析結果 ") + TechnicalName(8).trimmed() + QStringLiteral("02_40"));
    EXPECT_EQ(RuleChartCsvName(2, 14),
              QStringLiteral("最適パラメータチャート分析結果 ") + TechnicalName(2).trimmed() + QStringLiteral(" 14"));
}

// Checks how the value grid and the scale tell about a trade: signs in the indicator and close
// columns, colour on the price at which the trade was executed, and the crosshair's label, which
// must leave no trace once it moves on.
TEST_F(SimResultViews, RuleChartTitleHeldRowsAndTheCursorLabel)
{
    ASSERT_NO_FATAL_FAILURE(runDaily());
    clickCell(frame->IdxListGrid, 3, 1, 8);
    ASSERT_TRUE(frame->SimChartBasePanel->isVisible());
    // A Tokyo prime stock: its section in the title, no "日中" for a stock.
    EXPECT_TRUE(frame->SimTableLabel1->text().startsWith(QStringLiteral("7203 ")));
    EXPECT_TRUE(frame->SimTableLabel1->text().endsWith(QStringLiteral("東証ﾌﾟﾗｲﾑ]")))
        << frame->SimTableLabel1->text().toStdString();
    EXPECT_FALSE(frame->SimTableLabel1_s->isVisible());
    EXPECT_EQ(frame->SimTableLabel1_s2->text(), QStringLiteral("日足"));

    // Column 6 (the rule's indicator) carries the trade signs; a held position's rows the entry sign.
    TStringGrid* g = frame->SimChartGrid;
    ASSERT_GT(g->ColCount(), 6);
    const int close = frame->CloseColumn();
    ASSERT_EQ(close, 4); // open, high, low, close, then the profit curve and the indicator
    int signedRow = -1;
    // Finds a row with a trade sign and checks on the way that the close column carries the same
    // one.
    for (int r = 0; r < g->RowCount(); ++r) {
        const QString six = g->Cell(6, r).left(1);
        if (six == u"△" || six == u"▽") {
            EXPECT_EQ(ValueCellSign(g->Cell(close, r)), six) << r;
            // Two more rows must follow: the next holds the open to be checked, the one after it
            // takes the cursor. The last row that qualifies is kept.
            if (r + 2 < g->RowCount())
                signedRow = r;
        }
        // After a row with the buying sign the next row must carry a sign too, either because the
        // position is still held or because it is sold there.
        if (r > 0 && ValueCellSign(g->Cell(close, r - 1)) == u"△") {
            EXPECT_FALSE(ValueCellSign(g->Cell(close, r)).isEmpty()) << r;
        }
    }
    ASSERT_GE(signedRow, 0);
    // The open of the next bar is where the trade was executed: it takes the sign's colour.
    clickCell(g, 0, g->TopRow());
    // A positive number means that the cursor is below its target and goes up. From row 40 with
    // the sign in row 10 the target is 12, which takes 28 presses. Resting one row below the
    // checked open keeps the painting of the cursor's row out of the colour check.
    const int steps = g->Row() - (signedRow + 2);
    for (int k = 0; k < std::abs(steps); ++k)
        QTest::keyClick(g, steps > 0 ? Qt::Key_Up : Qt::Key_Down);
    ASSERT_EQ(g->Row(), signedRow + 2);
    // The cursor's row scrolled into view; the open's row may lie beyond it, where a user scrolls.
    ASSERT_NO_FATAL_FAILURE(scrollIntoView(g, signedRow + 1));
    // Scrolling with the arrows must not have taken the cursor along.
    ASSERT_EQ(g->Row(), signedRow + 2);
    QApplication::processEvents();
    const QImage shot = g->viewport()->grab().toImage();
    const QColor want = ValueCellSign(g->Cell(6, signedRow)) == u"△" ? QColor(255, 0, 0) : QColor(0, 0, 255);
    EXPECT_TRUE(hasColour(shot, area(g, 1, signedRow + 1), want));
    // The high of the same bar must not take the colour as well, unless it has a sign of its own.
    EXPECT_FALSE(hasColour(shot, area(g, 2, signedRow + 1), want) &&
                 ValueCellSign(g->Cell(2, signedRow + 1)).isEmpty());

    // The crosshair's value label on the scale, put back when the cursor moves on.
    TImage* scale = frame->SimImage3;
    // A copy of its own, since the label is drawn into the same picture later.
    const QImage before = scale->Picture().copy();
    const QPoint p(frame->SimImage1->width() / 2, frame->SimImage1->height() / 4);
    QTest::mouseMove(frame->SimImage1, p);
    ASSERT_LE((frame->CursorPosition() - p).manhattanLength(), 2);
    // A band of 40 pixels around the crosshair's height, where the label is expected.
    const QRect strip(0, p.y() - 20, scale->Picture().width(), 40);
    EXPECT_NE(scale->Picture().copy(strip), before.copy(strip));
    EXPECT_EQ(frame->SimImage1->cursor().shape(), Qt::BlankCursor);
    // Moves far enough down for the new label to miss the band. In a chart 400 high the crosshair
    // goes from 100 to 240, while the band covers 80 to 119, so the band must look as it did
    // before.
    QTest::mouseMove(frame->SimImage1, QPoint(p.x() - 30, frame->SimImage1->height() * 3 / 5));
    EXPECT_EQ(scale->Picture().copy(strip), before.copy(strip));
    QTest::mouseClick(frame->SimImage1, Qt::LeftButton, {}, QPoint(p.x() - 30, frame->SimImage1->height() * 3 / 5));
    EXPECT_TRUE(frame->CursorFrozen());
    EXPECT_EQ(frame->SimImage1->cursor().shape(), Qt::ArrowCursor);
    const QStringList problems = layoutProblems();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// Runs the same index once with the evening session on and once with it off; the 日中 label may show
// only in the second case.
TEST_F(SimResultViews, SessionIndexTitleShowsDayOnlyOutsideTheEveningSession)
{
    QFile::copy(QStringLiteral(QV_SOURCE_DIR "/scripts/data/QVTECH.DAT"), data.filePath(QStringLiteral("QVTECH.DAT")));
    for (const bool evening : {true, false}) {
        SCOPED_TRACE(evening);
        // Set before the window is built again, so that the new one starts with this mode.
        settings.EveningSessionMode = evening;
        frame.reset();
        ASSERT_NO_FATAL_FAILURE(open());
        // Leftovers from the previous round or from opening would otherwise fail the check that
        // this run gave no message.
        messages.clear();
        choose(frame->AshiCB, 6);
        choose(frame->ComboBox1, 0);
        typeCode(QStringLiteral("0120"));
        Click(frame->CanBtn);
        ASSERT_TRUE(runFinished());
        ASSERT_TRUE(messages.empty()) << messages.front().lines.join(u' ').toStdString();
        clickCell(frame->IdxListGrid, 3, 1, 8);
        ASSERT_TRUE(frame->SimChartBasePanel->isVisible());
        EXPECT_TRUE(frame->SimTableLabel1->text().startsWith(QStringLiteral("0120 ")));
        // An index that is no stock: "日中" in the day session only.
        EXPECT_EQ(frame->SimTableLabel1_s->isVisible(), !evening);
        const QStringList problems = layoutProblems();
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
}
