// The result menus' actions: hits handed to a main window on the bus (kinds, mark counts, market
// digits, the list written first), copying and deleting numbered files with their questions, the
// print colours of a result and a condition's details.
#include "screening/ui/QVSResultMenus.h"

#include "core/ui/QVPrint.h"
#include "platform/grid/StringGrid.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "screening/ui/QVSInfo.h"
#include "screening/ui/tests/DialogTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

using namespace qv;
using namespace qv::scr;
using namespace qv::scr::test;

namespace {

// Shared ground for the menu tests: one temporary folder holds the numbered data files, a second
// one holds the bus, so lists written for a hand-off and the bus's own files stay apart. The
// answered question boxes are recorded in seen, which the tests read back.
class ResultMenusUi : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ensureOffscreenApp("qv_screen_ui_tests");
        UseScreeningInfoForm();
        // Both folders must exist before anything uses their paths; a fatal assertion in SetUp
        // also keeps the test body from running.
        ASSERT_TRUE(dir.isValid() && bus.isValid());
        qputenv("QV_BUS_DIR", bus.path().toLocal8Bit());
    }
    void TearDown() override
    {
        // Boxes still closing are waited for first, before the form style they were opened under
        // is put back.
        WaitBoxesGone();
        SetInfoFormStyle(InfoFormStyle::Quorvel);
        qunsetenv("QV_BUS_DIR");
    }
    void touch(const QString& name, const QByteArray& bytes = "x")
    {
        QFile f(data.path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir, bus;
    // Members are built in declaration order, so data has to stay below dir, whose path it takes.
    TScreenData data{dir.path()};
    std::shared_ptr<std::vector<BoxSeen>> seen = std::make_shared<std::vector<BoxSeen>>();
};

// Builds a hit with just the three fields the hand-off reads; the rest keep their defaults. The
// values are narrowed, so code must fit 16 bits and slot and market 8 bits.
THitRecord hit(int code, int slot, int market)
{
    THitRecord h;
    h.Code = uint16_t(code);
    h.MarketSlot = uint8_t(slot);
    h.Market = uint8_t(market);
    return h;
}

} // namespace

TEST_F(ResultMenusUi, MarkedHitsReachTheMainWindowAfterTheirList)
{
    struct Got {
        uint32_t msg;
        int64_t wp, lp;
        QByteArray file;
    };
    std::vector<Got> got;
    BusEndpoint main(nullptr, QStringLiteral("TQVMainFrame"), QStringLiteral("Quorvel Version 4.75"));
    // The handler reads the list file while the message is being delivered. The captured bytes
    // therefore prove that the list was on disk before the send. The board message uses a fixed
    // file name; the others name their result list by the number in the high half of lp.
    main.OnMessage = [&](uint32_t msg, int64_t wp, int64_t lp) {
        QFile f(
            data.path(msg == WM_QV_RELOADBOARD ? QStringLiteral("SCQVCODE.DAT") : ResultListFileName(HighHalf(lp))));
        got.push_back({msg, wp, lp, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray()});
        return int64_t(0);
    };
    ASSERT_TRUE(main.Register());
    const std::vector<THitRecord> hits = {hit(1301, 1, 1), hit(2222, 2, 5), hit(3333, 3, 9), hit(4444, 3, 3)};
    const QByteArray header = "20240301MA";
    // In these cases the low half of lp is 100 times the mark count plus the kind: one mark and
    // kind 2 give 102, two marks and kind 11 give 211. Kinds 2 and 4 write the whole list and kind
    // 11 just the marked hits. An entry is the code and a market digit, with market 9 written as
    // 4, so 3333 becomes 33334.
    struct C {
        std::vector<uint8_t> marks;
        int kind;
        int wpHigh, lpLow;
        QByteArray list;
    } cases[] = {
        {{0, 1, 0, 0}, 2, 5, 102, "20240301MA\r\n13011222253333444443"},
        {{0, 0, 1, 1}, 11, 4, 211, "20240301MA\r\n3333444443"},
        {{1, 0, 0, 0}, 4, 1, 104, "20240301MA\r\n13011222253333444443"},
    };
    for (const C& c : cases) {
        got.clear();
        EXPECT_EQ(DrawChartGo(data, hits, c.marks, c.kind, 7, header, {}), 1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].msg, WM_QV_SHOWCHART);
        EXPECT_EQ(HighHalf(got[0].wp), c.wpHigh);
        EXPECT_EQ(LowHalf(got[0].lp), c.lpLow);
        EXPECT_EQ(HighHalf(got[0].lp), 7);
        EXPECT_EQ(got[0].file, c.list);
    }
    got.clear();
    EXPECT_EQ(DrawCompGo(data, hits, {0, 1, 0, 0}, 7, header, {}), 1);
    ASSERT_EQ(got.size(), 1u);
    // The second half is 2, which is this hit's MarketSlot, while the chart message for the same
    // hit carried its Market, 5.
    EXPECT_EQ(got[0].wp, MakeParam(2222, 2)) << "the company page remaps only market 9";
    got.clear();
    EXPECT_EQ(QVBISendGo(data, hits, {1, 1, 1, 0}, 1, {}), 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wp, 1);
    // The board list has no header line and puts each marked hit on a line of its own, again with
    // 4 for market 9. The unmarked 4444 is absent.
    EXPECT_EQ(got[0].file, QByteArray("13011\r\n22225\r\n33334\r\n"));
    // Nothing marked: nothing sent.
    got.clear();
    EXPECT_EQ(DrawChartGo(data, hits, {0, 0, 0, 0}, 2, 7, header, {}), 0);
    EXPECT_EQ(QVBISendGo(data, hits, {0, 0, 0, 0}, 0, {}), 0);
    EXPECT_TRUE(got.empty());
}

TEST_F(ResultMenusUi, CopyAndDeleteNumberedFiles)
{
    touch(ConditionFileName(3), "condition three");
    touch(ConditionFileName(4), "condition four");
    touch(ResultFileName(4), "result four");
    // Onto itself: the warning, nothing copied.
    AnswerNextBox(seen);
    // The answer has to be queued before the call, because the question box opens inside it. Kind
    // 1 works on condition files, kind 2 on stock lists.
    EXPECT_FALSE(CopyNumberedFile(data, QStringLiteral("T"), 3, 3, 1));
    ASSERT_EQ(seen->size(), 1u);
    EXPECT_EQ(seen->back().line1, QStringLiteral("複写先と複写元が同一です。"));
    // Onto an existing number: asked; No keeps it, Yes copies and drops its result.
    AnswerNextBox(seen, Answer::No);
    EXPECT_FALSE(CopyNumberedFile(data, QStringLiteral("T"), 3, 4, 1));
    EXPECT_TRUE(QFile::exists(data.path(ResultFileName(4))));
    EXPECT_EQ(seen->back().line1, QStringLiteral("003番 [ T ] の内容を004番へ複写します。"));
    AnswerNextBox(seen, Answer::Yes);
    EXPECT_TRUE(CopyNumberedFile(data, QStringLiteral("T"), 3, 4, 1));
    // The result of number 4 belonged to the condition just overwritten, so it must not survive
    // the copy.
    EXPECT_FALSE(QFile::exists(data.path(ResultFileName(4))));
    QFile copy(data.path(ConditionFileName(4)));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("condition three"));
    // A free number: no question.
    const size_t asked = seen->size();
    // A missing source gives false without opening a box, which the unchanged count of seen boxes
    // confirms further down.
    EXPECT_TRUE(CopyNumberedFile(data, QStringLiteral("T"), 3, 9, 2) == false) << "no stock list 3 to copy";
    touch(StockListFileName(3), "list");
    EXPECT_TRUE(CopyNumberedFile(data, QStringLiteral("L"), 3, 9, 2));
    EXPECT_EQ(seen->size(), asked);

    // Deleting: asked only when a file exists.
    EXPECT_FALSE(DeleteNumberedFiles(data, {500}, 1));
    EXPECT_EQ(seen->size(), asked);
    AnswerNextBox(seen, Answer::Yes);
    EXPECT_TRUE(DeleteNumberedFiles(data, {3, 4}, 1));
    EXPECT_FALSE(QFile::exists(data.path(ConditionFileName(3))));
    EXPECT_FALSE(QFile::exists(data.path(ConditionFileName(4))));
    EXPECT_EQ(seen->back().line1, QStringLiteral("選択されたファイルは削除されます。"));
}

TEST_F(ResultMenusUi, PrintColoursTitleAndConditionDetails)
{
    TStringGrid grid;
    grid.SetColCount(8);
    grid.SetRowCount(7);
    // Display order as the ids: id i in column i - 1.
    auto columnOfId = [](int id) { return id - 1; };
    // Data rows start at grid row 4, so row r shows hits[r - 4]: row 4 is hits[0] and row 5 is
    // hits[1].
    grid.SetCell(2, 4, QStringLiteral("*1301"));
    grid.SetCell(2, 5, QStringLiteral("7203"));
    TSearchHeader h;
    // The two conditions become column ids 6 and 7, which columnOfId puts in columns 5 and 6. The
    // first is on indicator 1, the close, and the second on indicator 4, the low.
    h.IndicatorIds[0] = 1;
    h.CriterionIds[0] = 1;
    h.Highlight[0] = 1;
    h.IndicatorIds[1] = 4;
    h.CriterionIds[1] = 1;
    h.Highlight[1] = 1;
    std::vector<THitRecord> hits(3);
    hits[0].LimitMark = 1;
    hits[0].CloseAtLimit = 1;
    hits[1].LimitMark = 2;
    // A different value in each slot makes a wrong colour index visible: slot 24 holds 0x118 and
    // slot 25 holds 0x119.
    std::array<TColor, 26> colours{};
    for (size_t k = 0; k < colours.size(); ++k)
        colours[k] = TColor(0x100 + k);
    FillResultPrintColors(&grid, hits, h, true, columnOfId, colours);
    EXPECT_EQ(PrintCellColors(2, 4)->FontColor, 0xFF0000) << "a starred code is blue";
    EXPECT_EQ(PrintCellColors(3, 4)->FontColor, 0xFF0000);
    EXPECT_EQ(PrintCellColors(2, 5)->FontColor, 0);
    EXPECT_EQ(PrintCellColors(5, 4)->FontColor, int32_t(colours[24])) << "close at its upper limit";
    EXPECT_EQ(PrintCellColors(6, 5)->FontColor, int32_t(colours[25])) << "the low at its lower limit";
    // The second hit touched its lower limit but did not close there, so its close column gets no
    // colour of its own.
    EXPECT_EQ(PrintCellColors(5, 5)->FontColor, kNoPrintColor);
    // The colours live in a table shared by PrintCellColors, so it is released before the test
    // goes on.
    FreePrintCellColors();
    EXPECT_EQ(ResultPrintTitle(QStringLiteral(" 全銘柄 "), 7, QStringLiteral("MA "), 20240301),
              QStringLiteral("対象[全銘柄]条件[(  7)MA]検索日[20240301]"));

    TConditionRecord rec;
    rec.RowCount = 2;
    rec.Rows[0].IndicatorId = 9;
    rec.Rows[0].CriterionId = 6;
    rec.Rows[1].IndicatorId = 27;
    rec.Rows[1].CriterionId = 1;
    TStringGrid details;
    details.SetColCount(10);
    FillConditionDetails(&details, rec);
    // One title row plus the record's two condition rows.
    EXPECT_EQ(details.RowCount(), 3);
    EXPECT_EQ(details.Cell(1, 1), QStringLiteral("株価移動平均"));
    EXPECT_EQ(details.Cell(1, 2), QStringLiteral("Ｒ　Ｓ　Ｉ"));
}
