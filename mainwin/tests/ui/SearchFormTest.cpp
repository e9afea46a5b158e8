#include "core/protocol/QVSockRequest.h"
#include "core/ui/SearchForm.h"
#include "core/tests/CodeNameRecords.h"
#include "mainwin/tests/ui/UiTestApp.h"

#include "platform/grid/StringGrid.h"
#include "platform/testsupport/ControlInput.h"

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
    form.Targets[1] = {[&] { return busy; }, [&](const QString& c) { board << c; }};
    form.Targets[2] = {{}, [&](const QString& c) { list << c; }};
    form.CallerKind = 1;
    form.show();

    testsupport::TypeInto(form.CodeEdit, QStringLiteral("7*0"));
    EXPECT_EQ(form.HitCount(), 3);
    EXPECT_EQ(form.Panel6->text(), QStringLiteral(" 該当銘柄数 3銘柄"));
    EXPECT_EQ(form.StringGrid1->Cell(0, 1), "  7201");
    EXPECT_TRUE(form.SpeedButton1->isEnabled());

    form.StringGrid1->SetRow(1);
    busy = true;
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
    testsupport::ClickControl(form.QVSearch1);
    EXPECT_EQ(form.HitCount(), 0);
    EXPECT_FALSE(form.SpeedButton1->isEnabled());
}
