#include "core/protocol/QVSockRequest.h"
#include "core/ui/MainStatus.h"

#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/tests/ui/CoreWinTestApp.h"
#include "core/ui/BoardServices.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Image.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace qv;

namespace {

class StatusDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        corewintest::ensureApp();
        RegInfo = TRegInfo{};
        ResetReplyTables(ReplyTables());
        TickScrollSwitch[0] = 0;
    }
};

TEST_F(StatusDrawing, ServerDateIsWrittenWithBlankPaddedMonthAndDay)
{
    EXPECT_EQ(ServerDateText(20240105), QStringLiteral("2024. 1. 5"));
    EXPECT_EQ(ServerDateText(20241231), QStringLiteral("2024.12.31"));
    EXPECT_EQ(ServerDateText(20241009), QStringLiteral("2024.10. 9"));

    QWidget info, menu2;
    info.resize(600, 22);
    TImage date;
    TMainStatus s;
    s.InfoPanel = &info;
    s.Menu2Panel = &menu2;
    s.DateImage = &date;
    DrawServerDate(s, 20240105);
    EXPECT_EQ(date.parentWidget(), &info);
    EXPECT_EQ(date.geometry(), QRect(0, 0, 127, 22));
    const QImage& pic = date.Picture();
    ASSERT_EQ(pic.size(), QSize(127, 22));
    int red = 0, other = 0;
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) {
            const TColor c = fromRgb32(pic.pixel(x, y));
            if (c == clRed) {
                ++red;
                EXPECT_GE(x, 12);
            } else if (c != clBlack) {
                ++other;
            }
        }
    EXPECT_GT(red, 20);
    EXPECT_EQ(other, 0);

    // In the menu bar the image is 125 x 18; toggling back and forth redraws from the server date.
    ReplyTables().ServerDate = QStringLiteral("20241231");
    ToggleDateImage(ReplyTables(), s);
    EXPECT_TRUE(s.DateInMenuBar);
    EXPECT_EQ(date.parentWidget(), &menu2);
    EXPECT_EQ(date.Picture().size(), QSize(125, 18));
    EXPECT_EQ(menu2.height(), 22);
    ToggleDateImage(ReplyTables(), s);
    EXPECT_EQ(date.parentWidget(), &info);
}

TEST_F(StatusDrawing, PanelsAndBannerTakeTheirColoursAndPieces)
{
    QWidget info, top, scroll, menu, menu2;
    QPalette p = menu.palette();
    p.setColor(QPalette::Window, toQColor(clTeal));
    menu.setPalette(p);
    TMainStatus s;
    s.InfoPanel = &info;
    s.TableTopPanel = &top;
    s.ScrollBox = &scroll;
    s.MenuPanel = &menu;
    s.Menu2Panel = &menu2;
    SetPanelColors(s);
    EXPECT_EQ(fromQColor(info.palette().color(QPalette::Window)), clBlack);
    EXPECT_EQ(fromQColor(top.palette().color(QPalette::Window)), clNavy);
    EXPECT_EQ(fromQColor(scroll.palette().color(QPalette::Window)), clTeal);
    EXPECT_EQ(fromQColor(menu2.palette().color(QPalette::Window)), clTeal);

    QImage left(30, 10, QImage::Format_RGB32), tile(7, 10, QImage::Format_RGB32), right(20, 10, QImage::Format_RGB32);
    left.fill(toQColor(clRed));
    tile.fill(toQColor(clLime));
    right.fill(toQColor(clBlue));
    for (bool logo : {true, false}) {
        SCOPED_TRACE(logo);
        TImage bg1, bg2;
        bg2.resize(20, 10);
        s.BGImage1 = &bg1;
        s.BGImage2 = &bg2;
        s.ShowBannerLogo = logo;
        DrawBannerImages(s, 1, left, tile, right);
        const QImage& pic = bg1.Picture();
        ASSERT_EQ(pic.height(), 10);
        EXPECT_EQ(pic.width(), QGuiApplication::primaryScreen()->geometry().width() - 20);
        EXPECT_EQ(fromRgb32(pic.pixel(0, 5)), logo ? clRed : clLime);
        EXPECT_EQ(fromRgb32(pic.pixel(pic.width() - 1, 5)), clLime); // tiles reach the right edge
        EXPECT_EQ(fromRgb32(bg2.Picture().pixel(5, 5)), clBlue);
    }
    EXPECT_EQ(ScreenCursor(crHand01).shape(), Qt::PointingHandCursor);
}

TEST_F(StatusDrawing, MessageTagsPickColoursAndAtMost16Pieces)
{
    struct Case {
        QString text;
        std::vector<std::pair<QString, TColor>> expected;
    } cases[] = {
        {QStringLiteral("<C5>急騰銘柄</C>のお知らせ"),
         {{QStringLiteral("急騰銘柄"), clRed}, {QStringLiteral("のお知らせ"), clYellow}}},
        {QStringLiteral("<C9>範囲外</C>"), {{QStringLiteral("範囲外"), clYellow}}},
        {QStringLiteral("前<C1>a</C><C2>b</C><C3>c</C><C4>d</C><C6>e</C>"),
         {{QStringLiteral("前"), clYellow},
          {QStringLiteral("a"), clLime},
          {QStringLiteral("b"), clAqua},
          {QStringLiteral("c"), clFuchsia},
          {QStringLiteral("d"), clWhite},
          {QStringLiteral("e"), clYellow}}},
        {QStringLiteral("<C2>閉じない"), {{QStringLiteral("閉じない"), clAqua}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto segs = ParseMessageLine(c.text);
        ASSERT_EQ(segs.size(), c.expected.size());
        for (size_t i = 0; i < segs.size(); ++i) {
            EXPECT_EQ(segs[i].Text, c.expected[i].first);
            EXPECT_EQ(segs[i].Color, c.expected[i].second);
        }
    }
    QString twenty;
    for (int i = 1; i <= 20; ++i)
        twenty += QStringLiteral("<C1>%1</C>").arg(i);
    const auto segs = ParseMessageLine(twenty);
    ASSERT_EQ(segs.size(), 16u);
    EXPECT_EQ(segs.back().Text, QStringLiteral("16"));
}

TEST_F(StatusDrawing, MessageLineDrawsItsColoursAndFlashesForANewNotice)
{
    TMainStatus s;
    int button = -1, paints = 0;
    std::vector<unsigned> waits;
    s.SetNewsButtonImage = [&](int i) { button = i; };
    s.PaintMessageTicker = [&] { ++paints; };
    s.Wait = [&](unsigned ms) { waits.push_back(ms); };
    s.MessageScrollPos = 300;

    DrawMessageLine(ReplyTables(), s, QStringLiteral("  <C5>ABC</C>def  "));
    EXPECT_EQ(button, 0);
    EXPECT_EQ(paints, 0);
    EXPECT_EQ(s.MessageScrollPos, 300);
    EXPECT_EQ(s.MessageTickerText, QStringLiteral("ABCdef"));
    TCanvas m(1, 1);
    m.Font.Name = QStringLiteral("ＭＳ ゴシック");
    m.Font.Height = -12;
    EXPECT_EQ(s.MessageTickerBitmap.width(), m.TextWidth(QStringLiteral("ABCdef")));
    const int split = m.TextWidth(QStringLiteral("ABC"));
    ASSERT_EQ(s.MessageSegments.size(), 2u);
    EXPECT_EQ(s.MessageSegments[1].X, split);
    int redLeft = 0, yellowRight = 0, wrong = 0;
    const QImage& bmp = s.MessageTickerBitmap;
    for (int y = 0; y < bmp.height(); ++y)
        for (int x = 0; x < bmp.width(); ++x) {
            const TColor c = fromRgb32(bmp.pixel(x, y));
            if (c == clRed && x < split)
                ++redLeft;
            else if (c == clYellow && x >= split)
                ++yellowRight;
            else if (c != clBlack)
                ++wrong;
        }
    EXPECT_GT(redLeft, 10);
    EXPECT_GT(yellowRight, 10);
    EXPECT_EQ(wrong, 0);

    // An empty message changes nothing.
    DrawMessageLine(ReplyTables(), s, QStringLiteral("   "));
    EXPECT_EQ(s.MessageTickerText, QStringLiteral("ABCdef"));

    // Both stamp fields of the news block filled: a new notice flashes three times.
    std::memcpy(ReplyTables().NewsBlock.b.data() + 11, "20240110", 8);
    std::memcpy(ReplyTables().NewsBlock.b.data() + 19, "0001", 4);
    DrawMessageLine(ReplyTables(), s, QStringLiteral("<C1>新着</C>ニュース"));
    EXPECT_EQ(button, 1);
    EXPECT_EQ(s.MessageScrollPos, 0);
    EXPECT_EQ(s.MessageWrapPos, -1);
    EXPECT_EQ(paints, 5);
    EXPECT_EQ(waits, (std::vector<unsigned>{200, 100, 200, 100, 200}));
    // It ends showing the coloured pieces, lime first.
    bool lime = false;
    for (int x = 0; x < s.MessageSegments[1].X && !lime; ++x)
        for (int y = 0; y < bmp.height(); ++y)
            lime = lime || fromRgb32(s.MessageTickerBitmap.pixel(x, y)) == clLime;
    EXPECT_TRUE(lime);
    // Only one stamp field: no notice.
    std::memset(ReplyTables().NewsBlock.b.data() + 19, ' ', 4);
    EXPECT_FALSE(NewNoticePresent(ReplyTables()));
}

TEST_F(StatusDrawing, TickerItemTexts)
{
    RegInfo.EveningSessionMode = 0;
    struct Case {
        const char* what;
        TTickerRow row;
        int32_t widthBefore;
        QString text;
        int32_t widthAfter;
    };
    auto row = [](uint16_t code, const char* codeText, const QString& name, int32_t price, int32_t base, int32_t time) {
        TTickerRow r;
        r.CodeNo = code;
        r.CodeText = QString::fromLatin1(codeText);
        r.Name = name;
        r.Price = price;
        r.BasePrice = base;
        r.Time = time;
        r.Market = 1;
        r.SplitRatio = 1;
        return r;
    };
    const Case cases[] = {
        {"stock, first drawing", row(7203, "7203", QStringLiteral("トヨタ　　  "), 2500, 2450, 16200), kEmptyField,
         QStringLiteral("7203トヨタ 2500 +50 (10:30)    "), 4},
        {"stock, known width, fall", row(7203, "7203", QStringLiteral("トヨタ"), 2400, 2450, 16200), 6,
         QStringLiteral("7203トヨタ   2400   -50 (10:30)    "), 6},
        {"no price, width 9", row(7203, "7203", QStringLiteral("トヨタ"), kEmptyField, 2450, kEmptyField), 9,
         QStringLiteral("7203トヨタ        --  (--:--)    "), 9},
        {"no price, no base, first", row(7203, "7203", QStringLiteral("トヨタ"), kEmptyField, kEmptyField, 16200),
         kEmptyField, QStringLiteral("7203トヨタ        --  (--:--)    "), 9},
        {"no price, base, first", row(7203, "7203", QStringLiteral("トヨタ"), kEmptyField, 50, 16200), kEmptyField,
         QStringLiteral("7203トヨタ  50  (--:--)    "), 3},
        {"session index in its day session", row(120, "0120", QStringLiteral("日経平均"), 3500000, kEmptyField, 16200),
         kEmptyField, QStringLiteral("0120日経平均 日中 3500000  (10:30)    "), 7},
        {"index: no code in front", row(101, "0101", QStringLiteral("ＴＯＰＩＸ"), 250000, kEmptyField, 16200),
         kEmptyField, QStringLiteral("ＴＯＰＩＸ 250000  (10:30)    "), 6},
        {"short code text gets zeros", row(1301, "13", QStringLiteral("極洋"), 100, 100, 64800 + 3600), kEmptyField,
         QStringLiteral("0013極洋 100  0 (01:00)    "), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMainStatus s;
        ReplyTables().TickerRows[0] = c.row;
        s.PriceWidth[0] = c.widthBefore;
        EXPECT_EQ(TickerItemText(ReplyTables(), s, 1), c.text);
        EXPECT_EQ(s.PriceWidth[0], c.widthAfter);
    }
}

TEST_F(StatusDrawing, TickerItemColourAndCopyWhenScrollingStops)
{
    ReplyTables().TickerRows[0].Price = 110;
    ReplyTables().TickerRows[0].Time = 100;
    ReplyTables().TickerPrevRows[0].Price = kEmptyField;
    EXPECT_EQ(TickerItemColor(ReplyTables(), 1), clLime);
    ReplyTables().TickerPrevRows[0].Price = 100;
    EXPECT_EQ(TickerItemColor(ReplyTables(), 1), clRed);
    ReplyTables().TickerPrevRows[0].Price = 120;
    EXPECT_EQ(TickerItemColor(ReplyTables(), 1), clAqua);
    ReplyTables().TickerRows[0].Time = kEmptyField;
    EXPECT_EQ(TickerItemColor(ReplyTables(), 1), clLime);

    TMainStatus s;
    s.QuoteTickerBitmap = QImage(400, 24, QImage::Format_RGB32);
    s.QuoteTickerBitmap.fill(Qt::black);
    int starts = 0;
    s.StartTicker = [&] { ++starts; };
    DrawTickerItem(ReplyTables(), s, 1);
    EXPECT_EQ(starts, 1);
    TImage scr;
    scr.SetPicture(QImage(800, 24, QImage::Format_RGB32));
    s.ScrImage = &scr;
    s.QuoteScrollPos = {0, 400};
    TickScrollSwitch[0] = 2;
    DrawTickerItem(ReplyTables(), s, 1);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(scr.Picture().copy(0, 0, 400, 24), s.QuoteTickerBitmap);
    EXPECT_EQ(scr.Picture().copy(400, 0, 400, 24), s.QuoteTickerBitmap);
}

class TestBoard : public TBoardServices {
public:
    std::vector<TBoardAlarmRow> cells;
    std::vector<TListRowLink> rows = std::vector<TListRowLink>(31);
    std::vector<std::tuple<int, int, int, int>> marks;
    std::vector<int> drawn, filled;
    int sounds = 0, state = 255, view = 5, gridRow = 2, infoSelects = 0, refreshes = 0;
    int BoardListNo() const override { return 4; }
    int BoardCellCount() const override { return int(cells.size()); }
    TBoardAlarmRow* BoardAlarm(int k) override
    {
        return k >= 1 && k <= int(cells.size()) ? &cells[size_t(k - 1)] : nullptr;
    }
    void MarkListAlarm(uint16_t code, int list, uint8_t line, uint8_t st) override
    {
        marks.emplace_back(code, list, line, st);
    }
    void PlayAlarmSound() override { ++sounds; }
    void DrawBoardCell(int k) override { drawn.push_back(k); }
    int ListTableState() const override { return state; }
    void SetListTableState(int s) override { state = s; }
    int CurrentView() const override { return view; }
    TListRowLink* ListRow(int r) override { return r >= 1 && r <= 30 ? &rows[size_t(r)] : nullptr; }
    void FillListRow(int r) override { filled.push_back(r); }
    void RefreshTableGrid() override { ++refreshes; }
    int TableGridRow() const override { return gridRow; }
    void GridInfoSelect() override { ++infoSelects; }
};

TEST_F(StatusDrawing, StopBoardAlarmRecordsEachCellAndSoundsOnce)
{
    TestBoard board;
    for (int k = 1; k <= 12; ++k)
        board.cells.push_back({uint16_t(1300 + k), k + 1, k % 2 ? 1 : 2, {}});
    SetBoardServices(&board);
    StopBoardAlarm(255);
    EXPECT_EQ(board.marks.size(), 12u);
    EXPECT_EQ(board.sounds, 1);
    EXPECT_EQ(board.cells[0].Stopped[0], 1);
    EXPECT_EQ(board.cells[1].Stopped[1], 1);
    EXPECT_EQ(board.marks[1], std::make_tuple(1302, 4, 3, 2));

    board.marks.clear();
    StopBoardAlarm(5);
    ASSERT_EQ(board.marks.size(), 1u);
    EXPECT_EQ(board.marks[0], std::make_tuple(1305, 4, 6, 1));
    EXPECT_EQ(board.sounds, 2);
    SetBoardServices(nullptr);
}

TEST_F(StatusDrawing, ListTableFollowsTheBoard)
{
    TestBoard board;
    board.cells.resize(3);
    RegInfo.MaxDispBoardCount = 2;
    for (int k = 0; k < 3; ++k) {
        ReplyTables().BoardRows[size_t(k)].CodeNo = uint16_t(7201 + k);
        ReplyTables().BoardRows[size_t(k)].CodeText = QString::number(7201 + k);
        ReplyTables().BoardRows[size_t(k)].ListMarket = 1;
        ReplyTables().BoardRows[size_t(k)].Kind = 1;
    }
    board.rows[2].TakeOver = 1;  // kept: a take-over row
    board.rows[3].CodeNo = 9984; // kept: already filled
    board.rows[4].CodeNo = 1301; // past the board's count: cleared
    board.rows[4].CodeText = QStringLiteral("1301");
    SetBoardServices(&board);
    SyncListTableWithBoard(ReplyTables());
    EXPECT_EQ(board.state, 0);
    EXPECT_EQ(board.rows[1].CodeNo, 7201);
    EXPECT_EQ(board.rows[1].CodeText, QStringLiteral("7201"));
    EXPECT_EQ(board.rows[1].BoardIndex, 0);
    EXPECT_EQ(board.rows[2].CodeNo, -1);
    EXPECT_EQ(board.rows[3].CodeNo, 9984);
    EXPECT_EQ(board.rows[4].CodeNo, -1);
    EXPECT_TRUE(board.rows[4].CodeText.isEmpty());
    EXPECT_EQ(board.drawn, (std::vector<int>{1, 2}));
    EXPECT_EQ(board.filled, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(board.refreshes, 1);
    EXPECT_EQ(board.infoSelects, 1);

    // A list view showing rankings, with another view current: the list rows stay as they are.
    TestBoard other;
    other.cells.resize(1);
    other.state = 1;
    other.rows[5].CodeNo = 1301;
    SetBoardServices(&other);
    SyncListTableWithBoard(ReplyTables());
    EXPECT_EQ(other.rows[1].CodeNo, -1);
    EXPECT_EQ(other.rows[5].CodeNo, 1301);
    EXPECT_TRUE(other.filled.empty());
    SetBoardServices(nullptr);
}

} // namespace
