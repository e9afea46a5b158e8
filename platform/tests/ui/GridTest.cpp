#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include "platform/grid/StringGrid.h"
#include "platform/tests/ui/CanvasTestApp.h"

using namespace qv;

namespace {

struct GridFixture : ::testing::Test {
    void SetUp() override { canvastest::ensureApp(); }

    // A shown grid with no frame, so viewport coordinates start at the widget's corner.
    static void show(TStringGrid& g, int w, int h)
    {
        g.setFrameShape(QFrame::NoFrame);
        g.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        g.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        g.resize(w, h);
        g.show();
        QCoreApplication::processEvents();
    }

    static void mouse(QWidget* vp, QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons held,
                      Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(t, QPointF(p), QPointF(vp->mapToGlobal(p)), b, held, mods);
        QCoreApplication::sendEvent(vp, &e);
    }
    static QPoint centre(const TRect& r) { return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); }
};

using Cells = std::set<std::pair<int, int>>;

} // namespace

// Only cells inside the viewport are drawn, hidden columns never, and writing a cell repaints that
// cell alone (a cell off screen costs no drawing).
TEST_F(GridFixture, DrawsOnlyVisibleCells)
{
    TStringGrid g;
    g.SetColCount(11);
    g.SetRowCount(65000);
    g.SetDefaultColWidth(40);
    g.SetDefaultRowHeight(20);
    g.SetColWidths(4, 0);
    g.SetColWidths(6, -1);
    Cells drawn;
    g.OnDrawCell = [&](int c, int r, const TRect&, TGridDrawState) { drawn.insert({c, r}); };
    show(g, 300, 200);

    for (int top : {1, 30000, 64999}) {
        g.SetTopRow(top);
        drawn.clear();
        g.viewport()->repaint();
        ASSERT_FALSE(drawn.empty());
        const int lastRow = g.TopRow() + g.VisibleRowCount(); // one partly shown row may follow
        for (auto [c, r] : drawn) {
            EXPECT_NE(c, 4);
            EXPECT_NE(c, 6);
            EXPECT_TRUE(r == 0 || (r >= g.TopRow() && r <= lastRow)) << "row " << r << " top " << g.TopRow();
            EXPECT_FALSE(g.CellRect(c, r).IsEmpty());
        }
        EXPECT_LE(drawn.size(), size_t(11 * 12));
    }
    EXPECT_EQ(g.TopRow(), 65000 - g.VisibleRowCount()); // scrolled to the end, last row fully shown

    // A visible cell's new text repaints that cell only; an invisible one repaints nothing.
    QCoreApplication::processEvents();
    drawn.clear();
    g.Cells[1][g.TopRow()] = QStringLiteral("銘柄");
    g.Cells[2][5] = QStringLiteral("off screen");
    g.Cells[1][g.TopRow() + 1] = QStringLiteral("");
    g.viewport()->repaint(g.CellRect(1, g.TopRow()).toQRect()); // what the update asked for
    QCoreApplication::processEvents();
    EXPECT_EQ(drawn, (Cells{{1, g.TopRow()}}));
    EXPECT_EQ(QString(g.Cells[2][5]), QStringLiteral("off screen"));
}

// What OnDrawCell paints on the grid's canvas is what the grid shows.
TEST_F(GridFixture, CellPaintingReachesTheScreen)
{
    TStringGrid g;
    g.SetDefaultDrawing(false);
    g.SetColor(clBlack);
    g.OnDrawCell = [&](int c, int r, const TRect& rect, TGridDrawState) {
        if (c == 2 && r == 3) {
            g.Canvas().Brush.Color = clRed;
            g.Canvas().FillRect(rect);
        }
    };
    show(g, 400, 200);
    const QImage shot = g.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint in = centre(g.CellRect(2, 3));
    const QPoint out = centre(g.CellRect(3, 3));
    EXPECT_EQ(fromRgb32(shot.pixel(in)), clRed);
    EXPECT_EQ(fromRgb32(shot.pixel(out)), clBlack);
}

// A hidden column (width 0 or -1) takes no width, no grid line, and cannot be hit.
TEST_F(GridFixture, HiddenColumnsTakeNoWidth)
{
    TStringGrid g;
    g.SetColCount(5);
    g.SetFixedCols(0);
    const int widths[] = {50, 0, 60, -1, 70};
    for (int c = 0; c < 5; ++c)
        g.SetColWidths(c, widths[c]);
    show(g, 400, 200);
    const int line = g.GridLineWidth();
    EXPECT_TRUE(g.CellRect(1, 1).IsEmpty());
    EXPECT_TRUE(g.CellRect(3, 1).IsEmpty());
    EXPECT_EQ(g.CellRect(2, 1).Left, g.CellRect(0, 1).Right + line);
    EXPECT_EQ(g.CellRect(4, 1).Left, g.CellRect(2, 1).Right + line);
    for (int x = 0; x < 400; ++x) {
        int c, r;
        g.MouseToCell(x, 30, c, r);
        EXPECT_TRUE(c != 1 && c != 3) << "x " << x;
    }
}

// MouseToCell and CellRect name the same cells, with fixed cells, lines, scrolling and odd heights.
TEST_F(GridFixture, MouseToCellAgreesWithCellRect)
{
    struct Case {
        int fixedCols, fixedRows, line, topRow, leftCol, tallRow;
    };
    const Case cases[] = {
        {1, 1, 1, 1, 1, -1},
        {0, 0, 0, 0, 0, -1},
        {2, 1, 3, 40, 3, -1},
        {1, 2, 1, 10, 2, 12},
    };
    for (const Case& k : cases) {
        TStringGrid g;
        g.SetColCount(12);
        g.SetRowCount(200);
        g.SetFixedCols(k.fixedCols);
        g.SetFixedRows(k.fixedRows);
        g.SetGridLineWidth(k.line);
        g.SetDefaultColWidth(45);
        g.SetDefaultRowHeight(18);
        if (k.tallRow >= 0)
            g.SetRowHeights(k.tallRow, 41);
        show(g, 360, 240);
        g.SetTopRow(k.topRow);
        g.SetLeftCol(k.leftCol);
        ASSERT_EQ(g.TopRow(), k.topRow);
        ASSERT_EQ(g.LeftCol(), k.leftCol);
        int checked = 0;
        for (int r = 0; r < g.RowCount(); ++r)
            for (int c = 0; c < g.ColCount(); ++c) {
                const TRect rc = g.CellRect(c, r);
                if (rc.IsEmpty())
                    continue;
                for (QPoint p : {QPoint(rc.Left, rc.Top), centre(rc), QPoint(rc.Right - 1, rc.Bottom - 1)}) {
                    if (p.x() >= 360 || p.y() >= 240)
                        continue;
                    int hc, hr;
                    g.MouseToCell(p.x(), p.y(), hc, hr);
                    EXPECT_EQ(hc, c) << "case line " << k.line << " at " << p.x() << "," << p.y();
                    EXPECT_EQ(hr, r) << "case line " << k.line << " at " << p.x() << "," << p.y();
                    ++checked;
                }
                // The grid line right of a cell belongs to that cell.
                if (k.line > 0 && rc.Right < 360) {
                    int hc, hr;
                    g.MouseToCell(rc.Right, rc.Top, hc, hr);
                    EXPECT_EQ(hc, c);
                }
            }
        EXPECT_GT(checked, 30);
        int hc, hr;
        g.MouseToCell(-1, 5, hc, hr);
        EXPECT_EQ(hc, -1);
    }
}

// Dragging a header cell to another column moves texts and width and reports (from, to).
TEST_F(GridFixture, ColumnMovingReportsFromAndTo)
{
    TStringGrid g;
    g.SetColCount(5);
    g.SetRowCount(3);
    g.SetOptions(goDefault | goColMoving | goRowSelect);
    for (int c = 0; c < 5; ++c) {
        g.Cells[c][0] = QString(QChar('A' + c));
        g.Cells[c][2] = QString::number(c);
    }
    g.SetColWidths(1, 90);
    std::vector<std::pair<int, int>> moved;
    g.OnColumnMoved = [&](int from, int to) { moved.push_back({from, to}); };
    show(g, 500, 120);

    QWidget* vp = g.viewport();
    const QPoint start = centre(g.CellRect(1, 0));
    const QPoint target = centre(g.CellRect(3, 0));
    mouse(vp, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    mouse(vp, QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton);
    mouse(vp, QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(moved, (std::vector<std::pair<int, int>>{{1, 3}}));
    EXPECT_EQ(QString(g.Cells[3][0]), "B");
    EXPECT_EQ(QString(g.Cells[1][0]), "C");
    EXPECT_EQ(QString(g.Cells[3][2]), "1");
    EXPECT_EQ(g.ColWidths(3), 90);

    // Back to the left; a press and release on the same column moves nothing.
    const QPoint back = centre(g.CellRect(1, 0));
    mouse(vp, QEvent::MouseButtonPress, centre(g.CellRect(3, 0)), Qt::LeftButton, Qt::LeftButton);
    mouse(vp, QEvent::MouseMove, back, Qt::NoButton, Qt::LeftButton);
    mouse(vp, QEvent::MouseButtonRelease, back, Qt::LeftButton, Qt::NoButton);
    mouse(vp, QEvent::MouseButtonPress, back, Qt::LeftButton, Qt::LeftButton);
    mouse(vp, QEvent::MouseButtonRelease, back, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(moved, (std::vector<std::pair<int, int>>{{1, 3}, {3, 1}}));
    EXPECT_EQ(QString(g.Cells[1][0]), "B");

    // With sizing on, a drag at a header border sizes that column instead of moving it.
    g.SetOptions(g.Options() | goColSizing);
    const TRect c2 = g.CellRect(2, 0);
    const int before = g.ColWidths(2);
    mouse(vp, QEvent::MouseButtonPress, QPoint(c2.Right, c2.Top + 5), Qt::LeftButton, Qt::LeftButton);
    mouse(vp, QEvent::MouseMove, QPoint(c2.Right + 25, c2.Top + 5), Qt::NoButton, Qt::LeftButton);
    mouse(vp, QEvent::MouseButtonRelease, QPoint(c2.Right + 25, c2.Top + 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(g.ColWidths(2), before + 25);
    EXPECT_EQ(moved.size(), 2u);
}

// Clicks, keys and the wheel move the current row through OnSelectCell, which can refuse;
// handlers see the new row; a row-select grid selects whole rows.
TEST_F(GridFixture, CurrentRowFollowsInputAndOnSelectCell)
{
    TStringGrid g;
    g.SetColCount(4);
    g.SetRowCount(50);
    g.SetOptions(goDefault | goRowSelect);
    int refused = -1, clicks = 0, downRow = -1;
    g.OnSelectCell = [&](int, int r, bool& can) { can = r != refused; };
    g.OnClick = [&] { ++clicks; };
    g.OnMouseDown = [&](TMouseButton b, TShiftState s, int, int) {
        EXPECT_EQ(b, mbLeft);
        EXPECT_TRUE(s & ssLeft);
        downRow = g.Row();
    };
    show(g, 300, 200);
    QWidget* vp = g.viewport();

    const QPoint p = centre(g.CellRect(2, 4));
    mouse(vp, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    mouse(vp, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(g.Row(), 4);
    EXPECT_EQ(downRow, 4);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(g.Selection(), (TGridRect{1, 4, 3, 4}));

    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&g, &down);
    EXPECT_EQ(g.Row(), 5);
    EXPECT_EQ(clicks, 2);

    refused = 6;
    QCoreApplication::sendEvent(&g, &down);
    EXPECT_EQ(g.Row(), 5);

    // A key handler that swallows the key stops the grid's own move.
    g.OnKeyDown = [](uint16_t& key, TShiftState) {
        if (key == VK_DOWN)
            key = 0;
    };
    refused = -1;
    QCoreApplication::sendEvent(&g, &down);
    EXPECT_EQ(g.Row(), 5);

    QWheelEvent wheel(QPointF(10, 10), QPointF(vp->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(vp, &wheel);
    EXPECT_EQ(g.Row(), 7);

    // Shrinking the grid below the current row moves the current row and the selection inside.
    g.SetRowCount(3);
    EXPECT_EQ(g.Row(), 2);
    EXPECT_EQ(g.Selection(), (TGridRect{1, 2, 3, 2}));
    EXPECT_EQ(g.TopRow(), 1);
}

// A cell its handler painted shows where the keys act with a dotted frame in the text colour that
// reads on the cell, the one rule of the suite's own colours: black on white and on red, white on
// navy and on green; a cell alone and a row chosen whole alike.
TEST_F(GridFixture, TheFocusMarkOnAPaintedCellReadsOnIt)
{
    struct Case {
        const char* name;
        TColor cell, ink;
    } cases[] = {
        {"white", clWhite, clBlack},
        {"navy", clNavy, clWhite},
        {"red", clRed, clBlack},
        {"green", clGreen, clWhite},
    };
    for (const bool rows : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (rows ? ", whole rows" : ", one cell"));
            TStringGrid g;
            g.SetColCount(3);
            g.SetRowCount(4);
            g.SetFixedCols(0);
            g.SetFixedRows(0);
            if (rows)
                g.SetOptions(g.Options() | goRowSelect);
            g.SetDefaultDrawing(false);
            g.OnDrawCell = [&](int, int, const TRect& rect, TGridDrawState) {
                g.Canvas().Brush.Color = c.cell;
                g.Canvas().FillRect(rect);
            };
            show(g, 300, 120);
            g.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&g));
            const TRect cell = g.CellRect(1, 2);
            QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, centre(cell));
            // The top edge of the chosen cell once framed: the frame's dots, all in the one ink.
            int inked = 0, otherwise = 0;
            const auto framed = [&] {
                const QImage shot = g.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
                inked = otherwise = 0;
                for (int x = cell.Left + 1; x < cell.Right - 1; ++x) {
                    const TColor p = fromRgb32(shot.pixel(x, cell.Top));
                    inked += p == c.ink;
                    otherwise += p != c.ink && p != c.cell;
                }
                return g.hasFocus() && g.Row() == 2 && inked + otherwise > 0;
            };
            ASSERT_TRUE(testsupport::pumpUntil(framed, 5000)) << "row " << g.Row();
            EXPECT_GE(inked, (cell.Right - cell.Left) / 4);
            EXPECT_EQ(otherwise, 0) << "dots in another colour";
        }
    }
}

namespace {

// The text revision grows with every change a text may have seen and stays put otherwise.
TEST_F(GridFixture, TextRevisionGrowsOnlyWhenTextsMayChange)
{
    TStringGrid g;
    g.SetColCount(4);
    g.SetRowCount(4);
    g.SetCell(1, 1, QStringLiteral("a"));
    struct Step {
        const char* what;
        std::function<void()> act;
        bool grows;
    } steps[] = {
        {"same text", [&] { g.SetCell(1, 1, QStringLiteral("a")); }, false},
        {"other text", [&] { g.SetCell(1, 1, QStringLiteral("b")); }, true},
        {"same row count", [&] { g.SetRowCount(4); }, false},
        {"row count", [&] { g.SetRowCount(6); }, true},
        {"column count", [&] { g.SetColCount(3); }, true},
        {"row cleared", [&] { g.ClearRow(1); }, true},
        {"column moved", [&] { g.MoveColumn(1, 2); }, true},
        {"rows shifted", [&] { g.ShiftRowsDown(1, 3, 1); }, true},
        {"rows shifted by none", [&] { g.ShiftRowsDown(1, 3, 0); }, false},
        {"current row", [&] { g.SetRow(2); }, false},
    };
    for (const Step& s : steps) {
        const uint64_t before = g.TextRevision();
        s.act();
        EXPECT_EQ(g.TextRevision() > before, s.grows) << s.what;
    }
}

// A list growing at its top moves its rows down: the texts below the new rows are the old rows'
// texts, the new rows are empty, the rows past the range and the row count stay.
TEST_F(GridFixture, ShiftRowsDownMovesTextsBelowTheNewRows)
{
    struct Case {
        int first, last, by;
        const char* rows; // the first column of rows 0-6 afterwards ("." empty)
    } cases[] = {
        {1, 6, 2, "h..abcd"},   // the two bottom rows go
        {1, 4, 1, "h.abcef"},   // rows past the range stay
        {1, 6, 9, "h......"},   // more than the range empties it
        {1, 6, 0, "habcdef"},   // nothing to move
        {-3, 99, 1, ".habcde"}, // the range is held to the rows
        {5, 2, 1, "habcdef"},   // an empty range
    };
    for (const Case& c : cases) {
        TStringGrid g;
        g.SetColCount(3);
        g.SetRowCount(7);
        const QString start = QStringLiteral("habcdef");
        for (int r = 0; r < 7; ++r) {
            g.SetCell(0, r, start.mid(r, 1));
            g.SetCell(2, r, start.mid(r, 1) + QStringLiteral("2"));
        }
        g.ShiftRowsDown(c.first, c.last, c.by);
        QString got;
        for (int r = 0; r < 7; ++r) {
            const QString t = g.Cell(0, r);
            got += t.isEmpty() ? QStringLiteral(".") : t;
            EXPECT_EQ(g.Cell(2, r), t.isEmpty() ? QString() : t + QStringLiteral("2")) << c.rows << " row " << r;
        }
        EXPECT_EQ(got, QString::fromLatin1(c.rows)) << c.first << " " << c.last << " " << c.by;
        EXPECT_EQ(g.RowCount(), 7);
    }
}

} // namespace

namespace {

// Rows left to a writer: a shown grid of 65,000 such rows runs the writer for the rows it draws
// only; any read, write or move of a waiting row sees the writer's texts; rows cut off, cleared or
// dropped from the wait never reach it.
TEST_F(GridFixture, DeferredRowsAreWrittenWhenFirstNeeded)
{
    TStringGrid g;
    g.SetColCount(3);
    g.SetRowCount(65000);
    g.SetDefaultColWidth(40);
    g.SetDefaultRowHeight(20);
    std::set<int> written;
    auto writer = [&](int row) {
        written.insert(row);
        g.SetCell(0, row, QString::number(row));
        g.SetCell(1, row, QStringLiteral("w"));
    };
    g.DeferRows(1, 64999, writer);
    EXPECT_EQ(g.DeferredRowCount(), 64999);
    show(g, 200, 200);
    g.viewport()->repaint();
    ASSERT_FALSE(written.empty());
    EXPECT_LE(written.size(), size_t(g.VisibleRowCount() + 1));
    for (int r : written)
        EXPECT_LE(r, g.VisibleRowCount() + 1);

    // A read comes back with the writer's text, and only once through the writer; no text
    // changed for a filler's memo.
    const uint64_t revision = g.TextRevision();
    written.clear();
    EXPECT_TRUE(g.RowDeferred(40000));
    EXPECT_FALSE(g.RowDeferred(0));
    EXPECT_FALSE(g.RowDeferred(65000)); // past the last row
    EXPECT_EQ(g.Cell(0, 40000), QStringLiteral("40000"));
    EXPECT_FALSE(g.RowDeferred(40000));
    EXPECT_EQ(g.Cell(1, 40000), QStringLiteral("w"));
    EXPECT_EQ(written, std::set<int>{40000});
    EXPECT_EQ(g.TextRevision(), revision);

    struct Step {
        const char* what;
        std::function<void()> act;
        int row;          // the row looked at afterwards
        const char* col0; // its first column then
    } steps[] = {
        {"a set cell keeps the row's other texts", [&] { g.SetCell(0, 50000, QStringLiteral("x")); }, 50000, "x"},
        {"a cleared row is empty", [&] { g.ClearRow(50001); }, 50001, ""},
        // Moved while waiting: the writer is asked at the row's new place.
        {"rows moved down still wait", [&] { g.ShiftRowsDown(50010, 50020, 2); }, 50012, "50012"},
        {"written rows moved down carry their texts",
         [&] {
             (void)g.Cell(0, 49980);
             g.ShiftRowsDown(49980, 49990, 1);
         },
         49981, "49980"},
        {"the rows emptied by the move", [] {}, 50010, ""},
        {"a row kept by a smaller count still waits", [&] { g.SetRowCount(60000); }, 59999, "59999"},
        {"a row cut off comes back empty", [&] { g.SetRowCount(65000); }, 64000, ""},
        {"a moved column keeps its texts", [&] { g.MoveColumn(0, 2); }, 50030, "w"},
    };
    for (const Step& s : steps) {
        written.clear();
        s.act();
        EXPECT_EQ(g.Cell(0, s.row), QString::fromLatin1(s.col0)) << s.what;
    }
    EXPECT_EQ(g.Cell(0, 50000), QStringLiteral("w")); // the writer ran before the set
    EXPECT_EQ(g.Cell(2, 50000), QStringLiteral("x"));
    EXPECT_EQ(g.Cell(2, 50030), QStringLiteral("50030"));
    EXPECT_EQ(g.Cell(2, 50012), QStringLiteral("50012"));
    EXPECT_EQ(g.Cell(0, 50001), QString());
    EXPECT_EQ(g.Cell(2, 64000), QString());
    EXPECT_EQ(g.DeferredRowCount(), 0); // the column move wrote them all

    // Dropped rows keep what they hold and the writer no longer runs for them.
    g.SetRowCount(65100);
    g.DeferRows(65000, 65010, writer);
    g.SetCell(0, 65005, QStringLiteral("kept")); // written first, then set
    g.DeferRows(65020, 65030, writer);
    g.DropDeferredRows();
    EXPECT_EQ(g.DeferredRowCount(), 0);
    written.clear();
    EXPECT_EQ(g.Cell(0, 65005), QStringLiteral("kept"));
    EXPECT_EQ(g.Cell(1, 65005), QStringLiteral("w"));
    EXPECT_EQ(g.Cell(0, 65025), QString());
    EXPECT_TRUE(written.empty());
}

} // namespace
