/*
 * Drives a search form over a small in-memory table, checking how a typed pattern becomes a hit
 * list and how a chosen hit leaves the form. The tests set Table, Targets and CallerKind before
 * the first search; CallerKind picks the target that receives a code. Receivers append to local
 * string lists, so a repeated hand-over would show as an extra entry.
 */
#include "core/protocol/QVSockRequest.h"
#include "core/ui/SearchForm.h"
#include "core/tests/CodeNameRecords.h"
#include "mainwin/tests/ui/UiTestApp.h"

#include "platform/grid/StringGrid.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/keys/FocusMarks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qv;

namespace {

using qv::test::CodeNameRecord;

} // namespace

TEST(SearchFormUi, EnterSearchesAndTheHitGoesToTheCallerUnlessBusy)
{
    uitest::ensureApp();
    const std::vector<TCodeNameRec> table = {
        CodeNameRecord(7203, "7203", QStringLiteral("トヨタ"), 3), CodeNameRecord(7310, "7310", "B", 2),
        CodeNameRecord(7201, "7201", QStringLiteral("日産"), 2), CodeNameRecord(7302, "7302", "C", 8)};
    TSearchForm form(ReplyTables());
    form.Table = table;
    bool busy = false;
    QStringList board, list;
    // A target pairs a busy query with a receiver. Target 2 has no query, and its hand-over still
    // goes through.
    form.Targets[1] = {[&] { return busy; }, [&](const QString& c) { board << c; }};
    form.Targets[2] = {{}, [&](const QString& c) { list << c; }};
    form.CallerKind = 1;
    form.show();

    testsupport::TypeInto(form.CodeEdit, QStringLiteral("7*0"));
    // The star stands for one character and more may follow the pattern: 7203, 7201 and 7302 match
    // as 720, 720 and 730, while 7310 fails as 731.
    EXPECT_EQ(form.HitCount(), 3);
    EXPECT_EQ(form.Panel6->text(), QStringLiteral(" 該当銘柄数 3銘柄"));
    // Hits keep the table's order, not code order: 7203 is row 0, 7201 row 1. The code is padded
    // with leading blanks.
    EXPECT_EQ(form.StringGrid1->Cell(0, 1), "  7201");
    EXPECT_TRUE(form.SpeedButton1->isEnabled());

    form.StringGrid1->SetRow(1);
    busy = true;
    // A click while busy is dropped, not queued: the board later holds 7201 once.
    testsupport::ClickControl(form.SpeedButton1);
    EXPECT_TRUE(board.isEmpty());
    busy = false;
    testsupport::ClickControl(form.SpeedButton1);
    EXPECT_EQ(board, QStringList{"7201"});
    form.CallerKind = 2;
    testsupport::ClickControl(form.SpeedButton1);
    EXPECT_EQ(list, QStringList{"7201"});
    EXPECT_TRUE(form.isVisible()); // the search stays open after a hand-over

    testsupport::TypeInto(form.CodeEdit, QStringLiteral("99"), false);
    // The button runs the search here. No code starts with 99, so there is nothing to hand over.
    testsupport::ClickControl(form.QVSearch1);
    EXPECT_EQ(form.HitCount(), 0);
    EXPECT_FALSE(form.SpeedButton1->isEnabled());
}

// The hit list at the keyboard and the mouse: 72 and Enter search (the first hit marked), Tab takes the
// focus to the list, whose current row stays marked; Down moves the marked row, Enter puts that hit
// on the board; a click on a row marks it.
TEST(SearchFormUi, TheHitListShowsItsCurrentRowToTheKeysAndTheMouse)
{
    uitest::ensureApp();
    const std::vector<TCodeNameRec> table = {CodeNameRecord(7203, "7203", QStringLiteral("トヨタ"), 3),
                                             CodeNameRecord(7250, "7250", QStringLiteral("太平洋"), 3),
                                             CodeNameRecord(7201, "7201", QStringLiteral("日産"), 2)};
    TSearchForm form(ReplyTables());
    form.Table = table;
    QStringList board;
    form.Targets[1] = {{}, [&](const QString& c) { board << c; }};
    form.CallerKind = 1;
    form.show();
    ASSERT_TRUE(testsupport::TakeKeyboard(&form));
    TStringGrid* list = form.StringGrid1;
    testsupport::ClickControl(form.CodeEdit);
    for (const Qt::Key k : {Qt::Key_7, Qt::Key_2})
        testsupport::TypeKey(k);
    testsupport::TypeKey(Qt::Key_Return);
    ASSERT_EQ(form.HitCount(), 3);
    ASSERT_TRUE(testsupport::TabTo(list));
    EXPECT_EQ(list->Row(), 0);
    EXPECT_EQ(testsupport::FocusMarkProblem(list).toStdString(), "") << "the list has the focus";
    testsupport::TypeKey(Qt::Key_Down);
    ASSERT_EQ(list->Row(), 1);
    EXPECT_EQ(testsupport::FocusMarkProblem(list).toStdString(), "") << "after Down";
    // The row shows as chosen: its cells differ from an unchosen row's background.
    const QImage shot = list->viewport()->grab().toImage();
    // Both samples lie two pixels inside the right edge of the same column, so they compare the
    // current row 1 with the unchosen row 2 at matching spots.
    const QRect second = list->CellRect(1, 1).toQRect(), third = list->CellRect(1, 2).toQRect();
    EXPECT_NE(shot.pixel(second.right() - 2, second.center().y()), shot.pixel(third.right() - 2, third.center().y()));
    testsupport::TypeKey(Qt::Key_Return);
    // A single entry also shows that the earlier Return, typed in the edit field, only searched.
    // HitCellToCode turns the padded cell text into the bare code.
    EXPECT_EQ(board, QStringList{HitCellToCode(list->Cell(0, 1))});
    const QRect first = list->CellRect(1, 0).toQRect();
    testsupport::ClickAt(list->viewport(), first.center());
    EXPECT_EQ(list->Row(), 0);
    EXPECT_EQ(testsupport::FocusMarkProblem(list).toStdString(), "") << "after a click on the first row";
}
