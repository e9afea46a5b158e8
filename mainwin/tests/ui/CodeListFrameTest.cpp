// The code-list window's frame (sizing zones and cursors) and its selection following the
// chart's next/back steps with a line of context at the visible edges.
#include "mainwin/tests/ui/MainShellTestEnv.h"

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "mainwin/ui/QVCodeList.h"

#include <QListWidget>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace mainshelltest;

TEST(CodeListFrame, LinesTagNameAndSessionKind)
{
    ensureApp();
    RegInfo = TRegInfo{};
    ResetReplyTables(ReplyTables());
    // One all-names record: its short name and code.
    TCodeNameRec& rec = ReplyTables().CodeNameTable[0];
    rec.b.fill(' ');
    rec.setName("KYOKUYO     ");
    rec.setCodeText("1301");
    ReplyTables().CodeNameCount = 1;
    struct Case {
        const char* entry;
        QString line;
    } cases[] = {
        {"13011", QStringLiteral("[東証] 1301 KYOKUYO     ")},
        {"13016", QStringLiteral("[福証] 1301 KYOKUYO     ")},
        {"72038", QStringLiteral("[札証] 7203 ")}, // no name record
        {"99842", QStringLiteral("[優先] 9984 ")},
        {"1303", QStringLiteral("[優先] 0130 ")},  // padded to 5: "01303"
        {"01303", QStringLiteral("[優先] 0130 ")}, // session kind 3: read as market 0
        {"01203", QStringLiteral("[優先] 0120 ")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeListLine(ReplyTables(), QString::fromLatin1(c.entry)), c.line) << c.entry;
}

TEST(CodeListFrame, SizingZonesAndCursors)
{
    // 256 x 317 with a 2-pixel border: the zones end 22 pixels in from each side.
    struct Case {
        int x, y;
        Qt::Edges edges;
        Qt::CursorShape cursor;
    } cases[] = {
        {1, 100, Qt::LeftEdge, Qt::SizeHorCursor},
        {22, 100, Qt::LeftEdge, Qt::SizeHorCursor},
        {1, 1, Qt::TopEdge | Qt::LeftEdge, Qt::SizeFDiagCursor},
        {1, 310, Qt::BottomEdge | Qt::LeftEdge, Qt::SizeBDiagCursor},
        {254, 100, Qt::RightEdge, Qt::SizeHorCursor},
        {234, 100, Qt::RightEdge, Qt::SizeHorCursor},
        {254, 1, Qt::TopEdge | Qt::RightEdge, Qt::SizeBDiagCursor},
        {254, 310, Qt::BottomEdge | Qt::RightEdge, Qt::SizeFDiagCursor},
        {100, 1, Qt::TopEdge, Qt::SizeVerCursor},
        {100, 22, Qt::TopEdge, Qt::SizeVerCursor},
        {100, 314, Qt::BottomEdge, Qt::SizeVerCursor},
        {100, 10, Qt::TopEdge, Qt::ArrowCursor}, // the strip along the title keeps the arrow
        {100, 100, Qt::Edges(), Qt::ArrowCursor},
        {233, 292, Qt::Edges(), Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeListSizeEdges(c.x, c.y, 256, 317, 2), c.edges) << c.x << "," << c.y;
        EXPECT_EQ(CodeListCursor(c.x, c.y, 256, 317, 2), c.cursor) << c.x << "," << c.y;
    }
}

TEST(CodeListFrame, SelectionFollowsStepsWithContextLines)
{
    ensureApp();
    ReplyTables().CodeNameCount = 0;
    QStringList entries;
    for (int i = 0; i < 20; ++i)
        entries << QStringLiteral("%1").arg(1301 + i) + QLatin1Char('1');
    auto* form = new TCodeListForm(ReplyTables());
    form->Fill(QStringLiteral("list"), entries, 1);
    form->show();
    QScrollBar* bar = form->ListBox1->verticalScrollBar();
    auto top = [&] { return bar->value(); };
    ASSERT_GE(form->ListBox1->viewport()->height(), kCodeListLines * 18) << "fifteen lines show";
    struct Step {
        int pos, row, top;
    } steps[] = {
        {2, 1, 0},   {14, 13, 0}, {15, 14, 1}, // the 15th visible line: one line down
        {16, 15, 2}, {3, 2, 1},                // back at the top line: one line up
        {1, 0, 0},   {20, 19, 5},              // the last entry: no extra line
    };
    for (const Step& s : steps) {
        form->SelectPos(s.pos);
        EXPECT_EQ(form->ListBox1->currentRow(), s.row) << s.pos;
        EXPECT_EQ(top(), s.top) << s.pos;
    }
    form->close();
    EXPECT_EQ(CodeListForm(), nullptr);
}

} // namespace
} // namespace qv
