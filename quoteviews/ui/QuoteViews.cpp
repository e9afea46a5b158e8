/*
 * Paints the stock board and the 225 board as pictures and turns mouse, wheel and keys on them,
 * and on other pictures handed in, into selection, scrolling, popups and actions. Rows received
 * into tables_ are painted cell by cell; a layout call comes first, because it replaces the
 * picture and the cell rectangles, then the frames, then the cells. Input passes through one event
 * filter, which names the picture by a tag: 0 is the board, 1 the 225 board, 2 to 5 are attached
 * pictures. Board cells count from 1 and 255 means no selection, and the menu actions read that
 * shared selection, so it must be set before an action runs.
 */
#include "quoteviews/ui/QuoteViews.h"

#include "platform/grid/StringGrid.h"
#include "quoteviews/engine/TableRows.h"
#include "quoteviews/ui/BackgroundSheet.h"
#include "quoteviews/ui/ListTable.h"
#include "quoteviews/ui/MultiChartView.h"
#include "quoteviews/ui/PictureScroll.h"

#include "chart/model/RirarDraw.h"
#include "core/vocabulary/ChartMode.h"
#include "core/numbers/NumberText.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/protocol/QVSockTrace.h"
#include "core/settings/RegInfo.h"
#include "core/vocabulary/ResultCode.h"
#include "core/codes/StockCodes.h"
#include "core/vocabulary/ViewNo.h"
#include "core/ui/MainStatus.h"
#include "core/ui/QVInfo.h"
#include "mainwin/engine/CodeListFile.h"
#include "mainwin/ui/ChartCodeSteps.h"
#include "mainwin/ui/MainFrameLink.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Image.h"
#include "platform/sys/Process.h"
#include "platform/sys/TickCount.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"
#include "core/vocabulary/MarketDigit.h"

#include <QBoxLayout>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// A dotted frame over a board's chosen cell: the picture under it keeps its pixels.
class TCellFocusMark : public QWidget {
public:
    // The mark is a child of the picture, so it scrolls along with the cell. It starts hidden;
    // placeCellMark decides when and where it shows.
    explicit TCellFocusMark(QWidget* picture) : QWidget(picture)
    {
        setObjectName(QStringLiteral("CellFocusMark"));
        // The mark lies on top of the chosen cell. Without this attribute it would take the
        // presses there, and the event filter on the picture would not see them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // The view's background rule names plain widgets; this one must not cover the cell.
        setStyleSheet(QStringLiteral("background: transparent;"));
        hide();
    }
    QColor Colour = Qt::white;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(Colour, 1, Qt::DotLine));
        // Leaves three pixels free on each side, so the cell's own two-pixel frame stays visible.
        // In a mark 100 wide the left edge falls on pixel 3, and the right edge on 3 + 93 = 96,
        // with 97 to 99 free.
        p.drawRect(rect().adjusted(3, 3, -4, -4));
    }
};

// The lowest byte is red, the next green, the third blue: 0x00FF8000 gives red 0, green 128, blue
// 255.
QColor boardQColor(TBoardColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

constexpr const char* kBoardFont = "ＭＳ ゴシック";


// The colour is set as a style sheet, which can reach child widgets too. That is why the focus
// mark sets its own transparent background and the popup hangs on the page instead of the scroll
// box.
void paintBack(QWidget* w, TColor c)
{
    if (w)
        w->setStyleSheet(BackgroundSheet(c));
}

// A frame of a cell: the rectangle filled, and a second rectangle 1 pixel inside.
void frameCell(TCanvas& c, const TRect& r)
{
    c.Rectangle(r);
    c.Rectangle(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
}

// Leaves the font and brush colours set on the canvas. Code that calls TextOut directly afterwards
// draws with them unless it sets its own, which SetValueColor does only in part.
void text(TCanvas& c, int x, int y, TColor font, TColor brush, const QString& s)
{
    c.Font.Color = font;
    c.Brush.Color = brush;
    c.TextOut(x, y, s);
}

// A board's panel and image sized to its layout with a fresh black picture, whose canvas is set
// for the cells; its scroll box shows bars when the setting asks for them.
TCanvas& fitBoardPicture(QScrollArea* box, QWidget* panel, TImage* image, const TBoardLayout& layout, int fontHeight,
                         int style, bool scrollBars)
{
    panel->setFixedSize(layout.PanelWidth, layout.PanelHeight);
    image->setGeometry(0, 0, layout.PanelWidth, layout.PanelHeight);
    QImage pic(layout.PanelWidth, layout.PanelHeight, QImage::Format_RGB32);
    pic.fill(Qt::black);
    image->SetPicture(pic);
    // The canvas is fetched after SetPicture, so the font, pen and brush below are set for the new
    // picture. The solid brush matters later: new text paints its background and so covers the old
    // text under it.
    TCanvas& c = image->Canvas();
    SetCellFont(c, fontHeight, style);
    image->setCursor(ScreenCursor(crHand01));
    c.Pen.Style = psSolid;
    c.Pen.Mode = pmCopy;
    c.Brush.Style = bsSolid;
    // Hiding the bars does not stop scrolling: dragging and the wheel set the bars' values
    // directly, and that works with the bars switched off.
    const Qt::ScrollBarPolicy p = scrollBars ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    box->setHorizontalScrollBarPolicy(p);
    box->setVerticalScrollBarPolicy(p);
    box->horizontalScrollBar()->setSingleStep(10);
    box->verticalScrollBar()->setSingleStep(10);
    return c;
}

// A trade takes 11 bytes in LastTrades, and i counts from 0. The mark is the first two bytes, low
// byte first: for i = 2 bytes 22 and 23 are read, and 34 12 (hex) gives 0x1234. DrawBoardCell
// takes 0xFFFF as an unused entry.
uint16_t tradeMark(const TBoardRow& row, int i)
{
    return uint16_t(row.LastTrades[size_t(11 * i)] | (row.LastTrades[size_t(11 * i + 1)] << 8));
}
// Here o is a byte offset, not a trade number. The loop starts at the highest byte and shifts it
// up, so the bytes 10 27 00 00 (hex) give 0x2710 = 10000. Within a trade the price starts at
// offset 2 and the volume at offset 6.
int32_t tradeI32(const TBoardRow& row, int o)
{
    int32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | row.LastTrades[size_t(o + k)];
    return v;
}

// List 3 with the head "ボード" gives "ボード [ 3番]". A number outside 1 to 254, such as 0 or 255,
// leaves the head alone.
QString lastTitle(int listNo, const QString& head)
{
    return listNo >= 1 && listNo <= 254 ? head + u' ' + Format("[%2d番]", {listNo}) : head;
}

} // namespace

void SetCellFont(TCanvas& c, int height, int style)
{
    c.Font.Name = QString::fromUtf8(kBoardFont);
    // The height is stored negated, and DrawBoardCell counts on that sign: adding a positive
    // reduction makes the text smaller, as in -16 + 4 = -12.
    c.Font.Height = -height;
    c.Font.Style = style == 0 ? TFontStyles(0) : TFontStyles(fsBold);
    // Hard-edged below 14 pixels the gothic's slashed zero closes into a bar and reads as an 8.
    c.Font.Quality = height < 14 ? fqAntialiased : fqNonAntialiased;
}

// ---- construction ----

namespace {

// The quote views of each main window, for the views installed after them.
QHash<const TMainFrameLink*, TQuoteViews*>& installedViews()
{
    // Keyed by the address of the link and holding plain pointers that own nothing. The
    // constructor enters the views and the destructor takes them out, so a lookup does not return
    // views that are gone.
    static QHash<const TMainFrameLink*, TQuoteViews*> views;
    return views;
}

} // namespace

// The main window is the Qt parent and deletes the views with itself. The build steps have an
// order: the popup needs the board's page as its parent, and the first drawing at the end needs
// both pictures.
TQuoteViews::TQuoteViews(TMainFrameLink& frame) : QObject(frame.Window()), f_(frame), tables_(frame.Tables())
{
    // A second set of views for the same link replaces the first in the map, which is why the
    // destructor looks whose entry it is before removing it.
    installedViews().insert(&frame, this);
    Popup = [](QMenu* menu, const QPoint& screen) { menu->popup(screen); };
    buildBoard();
    build225();
    buildPopup();
    // Switching to a board view redraws it in full on the next reply (nothing flashes).
    f_.WatchViewPages(this, [this](int index) {
        if (index == 0)
            BoardFullRedraw = true;
        if (index == 6)
            Bd225FullRedraw = true;
    });
    // Both boards are laid out and framed once here, so the rectangles and canvases exist before
    // the first rows are drawn or the first mouse event comes.
    ShowBoard();
    Show225Board();
    // The chart screen's information image shares the handlers (tag 5).
    if (auto* box = f_.Window()->findChild<QScrollArea*>(QStringLiteral("ScrollBox7")))
        AttachPicture(5, box->widget(), box);
}

// Gives up the map entry and the global board services only while they still point to this object.
// Newer views may have taken either place, and clearing it then would cut those off.
TQuoteViews::~TQuoteViews()
{
    if (installedViews().value(&f_) == this)
        installedViews().remove(&f_);
    if (BoardServices() == this)
        SetBoardServices(nullptr);
}

void TQuoteViews::buildBoard()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("BoardBasePanel"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    BoardTitle = new QLabel(page);
    BoardTitle->setObjectName(QStringLiteral("BoardTitle"));
    BoardTitle->setFixedHeight(18);
    BoardTitle->hide();
    v->addWidget(BoardTitle);
    std::tie(ScrollBox, BoardPanel, BoardImage) = NewPictureScroll(page, "ScrollBox", "BoardPanel", "BoardImage");
    v->addWidget(ScrollBox, 1);
    // Page 0 of the view stack is the board.
    f_.InstallViewPage(0, page);
    // Three objects are filtered for one board: the picture for the mouse, the viewport for wheel
    // turns beside the picture, and the scroll box for keys and focus.
    BoardImage->installEventFilter(this);
    // The viewport and the box are also kept as plain addresses, so tagOf and eventFilter can
    // compare them without calling into a scroll area that is being destroyed.
    boardViewport_ = ScrollBox->viewport();
    boardViewport_->installEventFilter(this);
    boardBox_ = ScrollBox;
    ScrollBox->installEventFilter(this);
    cellMarks_[0] = new TCellFocusMark(BoardImage);
}

void TQuoteViews::build225()
{
    // Made on the window, then put under the page's title.
    std::tie(ScrollBox1, Bd225Panel, Bd225Image) =
        NewPictureScroll(f_.Window(), "ScrollBox1", "Bd225Panel", "Bd225Image");
    // Has to come after NewPictureScroll, which makes the box on the window; this call moves it to
    // its place on the 225 page.
    f_.Place225Board(ScrollBox1);
    Bd225Image->installEventFilter(this);
    bd225Viewport_ = ScrollBox1->viewport();
    bd225Viewport_->installEventFilter(this);
    bd225Box_ = ScrollBox1;
    ScrollBox1->installEventFilter(this);
    cellMarks_[1] = new TCellFocusMark(Bd225Image);
}

void TQuoteViews::buildPopup()
{
    // On the page, not on the scroll box: the view's background rule would reach the menu and
    // paint it in the board's colour under its black text.
    BoardPopup = new QMenu(ScrollBox->parentWidget());
    BoardPopup->setObjectName(QStringLiteral("BoardPopup"));
    // The object name given here is more than a label: code that finds items by name, as
    // SetBoardPopupItems does for the separator, depends on it.
    auto item = [this](const QString& caption, const char* name) {
        QAction* a = BoardPopup->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    NSwitch = item(QStringLiteral("表示切替"), "NSwitch");
    auto* modes = new QMenu(BoardPopup);
    const char* modeNames[3] = {"N1", "N2", "N3"};
    const QString modeCaptions[3] = {QStringLiteral("板表示"), QStringLiteral("詳細表示"), QStringLiteral("約定表示")};
    for (int m = 0; m < 3; ++m) {
        NInfoMode[size_t(m)] = modes->addAction(modeCaptions[m]);
        NInfoMode[size_t(m)]->setObjectName(QLatin1String(modeNames[m]));
        NInfoMode[size_t(m)]->setCheckable(true);
    }
    NSwitch->setMenu(modes);
    BoardPopup->addSeparator()->setObjectName(QStringLiteral("NSwitchSeparator"));
    GoChart0 = item(QStringLiteral("ﾁｬｰﾄ表示"), "GoChart0");
    GoRirar = item(QStringLiteral("新しいｳｨﾝﾄﾞｳでﾁｬｰﾄ表示"), "GoRirar");
    auto* kinds = new QMenu(BoardPopup);
    for (int k = 0; k < kChartModes; ++k) {
        QAction* a = kinds->addAction(ChartModeName(k));
        a->setObjectName(QStringLiteral("GoRirar%1").arg(k));
        // k is captured by value, so each action keeps its own chart mode after the loop has moved
        // on.
        connect(a, &QAction::triggered, this, [this, k] { GoRirarClick(k); });
    }
    GoRirar->setMenu(kinds);
    NCompany = item(QStringLiteral("企業情報表示"), "NCompany");
    BHomePage = item(QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞ表示"), "BHomePage");
    NNews = item(QStringLiteral("関連ﾆｭｰｽ表示"), "NNews");
    NAlarmStop = item(QStringLiteral("ｱﾗｰﾑ停止"), "NAlarmStop");
    NDelete = item(QStringLiteral("消去"), "NDelete");
    NAllClear = item(QStringLiteral("全銘柄消去"), "NAllClear");
    NPrint = item(QStringLiteral("印刷"), "NPrint");
    // A null item stands for the selected stock of the current view with the chart kind taken from
    // that view's double-click action; an item with data would choose them itself.
    connect(GoChart0, &QAction::triggered, this, [this] { GoChart0Click(nullptr); });
    connect(NCompany, &QAction::triggered, this, [this] { ShowCompanyOfView(); });
    connect(BHomePage, &QAction::triggered, this, [this] { BHomePageClick(nullptr); });
    connect(NNews, &QAction::triggered, this, [this] { NNewsClick(nullptr); });
    connect(NAlarmStop, &QAction::triggered, this, [this] { StopAlarmClick(0); });
    connect(NDelete, &QAction::triggered, this, [this] { Delete1Click(0); });
    connect(NAllClear, &QAction::triggered, this, [this] { NAllClearClick(0); });
    connect(NPrint, &QAction::triggered, this, [this] { PrintBoardView(); });
    for (int m = 0; m < 3; ++m)
        connect(NInfoMode[size_t(m)], &QAction::triggered, this, [this, m] { N1Click(m); });
    buildSettingItems();
}

// For tags 2 to 5 the box is null until AttachPicture has set it. That method stores the box
// before it installs the filter, so an event that arrives with such a tag finds its box.
QScrollArea* TQuoteViews::boxOf(int tag) const
{
    if (tag == 0 || tag == 1)
        return tag == 1 ? ScrollBox1 : ScrollBox;
    return tag >= 2 && tag <= 5 ? boxes_[size_t(tag)] : nullptr;
}

// The view's selection variable: the company page counts as cell 1 while it shows a company.
int TQuoteViews::selectionOf(int tag) const
{
    if (tag == 0)
        return SelectedBoardCell;
    if (tag == 1)
        return Selected225Cell;
    if (tag == 4) {
        const TMultiChartView* mc = multiChart();
        // The multi-chart counts cells from 0 with -1 for none, so the number is moved to the
        // board's counting: 0 becomes 1, 4 becomes 5, and -1 becomes 255. mouseUp takes 1 off
        // again when it selects.
        return mc && mc->Selected >= 0 ? mc->Selected + 1 : 255;
    }
    if (tag == 3) {
        return f_.Screens().Company().PageShown() ? 1 : 255;
    }
    return 255;
}

// ---- board ----

void TQuoteViews::ShowBoard()
{
    ScrollBox->horizontalScrollBar()->setValue(0);
    ScrollBox->verticalScrollBar()->setValue(0);
    // The colours come before the layout, because placing the focus mark reads them. The frames
    // come last, because the layout puts in a fresh black picture. No cell contents are drawn
    // here, and DrawBoardFrames drops the selection.
    SetBoardColors(BoardColors, RegInfo.BoardColorNo);
    SetBoardLayout(RegInfo.BoardSizeNo, RegInfo.BoardStyleNo);
    DrawBoardFrames(0);
}

// Works out the cell rectangles from the size and style, then makes a picture to fit them.
// Whatever was drawn before is gone afterwards, so frames and cells have to be drawn again.
void TQuoteViews::SetBoardLayout(int sizeNo, int style)
{
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    BoardCellMetrics = BoardMetrics(sizeNo, style);
    // The setting is held to 1 to 30, so 0 still lays out one cell and 50 gives 30. Thirty is also
    // the limit that BoardCellCount and BoardAlarm keep.
    const int slotCount = std::clamp(RegInfo.MaxDispBoardCount, 1, 30);
    BoardLayoutRects = LayoutBoard(BoardCellMetrics, RegInfo.BoardColLine, slotCount);
    TCanvas& c = fitBoardPicture(ScrollBox, BoardPanel, BoardImage, BoardLayoutRects, BoardCellMetrics.FontHeight,
                                 style, RegInfo.BoardScrVis != 0);
    // Measured after fitBoardPicture has set the cell font; with the earlier font the rows would
    // not fit the text. The extra pixel keeps lines apart.
    BoardLineHeight = c.TextHeight(QStringLiteral("0")) + 1;
    ScrollBoxResize(0);
    // The rectangles have changed, so the focus mark is moved to the selected cell's new place or
    // hidden.
    placeCellMark(0);
}

void TQuoteViews::SetBoardLayout(int capacity)
{
    (void)capacity; // the layout reads the capacity in force
    SetBoardLayout(RegInfo.BoardSizeNo, RegInfo.BoardStyleNo);
}

// With n = 0 the whole picture is cleared and all cells are framed; otherwise n is one cell
// counted from 1, and its contents are filled over. A number above the cell count draws nothing
// but still clears the selection.
void TQuoteViews::DrawBoardFrames(int n)
{
    TCanvas& c = BoardImage->Canvas();
    const int slotCount = int(BoardLayoutRects.Cells.size());
    c.Pen.Color = BoardColors[3];
    c.Brush.Color = BoardColors[0];
    if (n == 0) {
        paintBack(ScrollBox, BoardColors[0]);
        paintBack(BoardPanel, BoardColors[0]);
        c.Font.Color = BoardColors[1];
        c.FillRect(Rect(0, 0, c.Width(), c.Height()));
        for (int i = 1; i <= slotCount; ++i)
            frameCell(c, BoardLayoutRects.Cells[size_t(i - 1)]);
    } else if (n <= slotCount) {
        frameCell(c, BoardLayoutRects.Cells[size_t(n - 1)]);
    }
    // The frames were just drawn in the plain frame colour, so the selection is dropped to match
    // what is seen.
    SelectedBoardCell = 255;
}

// Clears the inside of one cell and writes the fixed captions, without values. The values are
// drawn over them by DrawBoardCell, so both must use the same line offsets: with Top 100 and a
// line height of 15 the price line is at 100 + 30 + 8 = 138 in both.
void TQuoteViews::DrawBoardLabels(int n)
{
    if (n < 1 || n > int(BoardLayoutRects.Cells.size()))
        return;
    TCanvas& c = BoardImage->Canvas();
    const TRect r = BoardLayoutRects.Cells[size_t(n - 1)];
    const int L = BoardLineHeight, x = r.Left + 4;
    const TColor bg = BoardColors[0], lab = BoardColors[7];
    c.Brush.Color = bg;
    // The whole inside of the cell: the substitute font's glyphs reach a pixel above their text
    // cell, which the text fills of a later draw would leave behind.
    c.FillRect(Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2));
    text(c, x, r.Top + 6, lab, bg, QStringLiteral("(  :  )            "));
    text(c, x, r.Top + 2 * L + 8, lab, bg, QStringLiteral("現在値                     "));
    text(c, x, r.Top + 3 * L + 8, lab, bg, QStringLiteral("前日比                     "));
    text(c, x, r.Top + 4 * L + 8, lab, bg, QStringLiteral("出来高                     "));
    text(c, x, r.Top + 5 * L + 8, lab, bg, QStringLiteral("売買代金           百万円  "));
    // The lower part has three forms: 1 is the detail list, 2 the list of trades, and anything
    // else the order book. DrawBoardCell picks the matching values by the same mode.
    const int mode = f_.BoardRowState(n).InfoMode;
    if (mode == 1) {
        const bool consolidated = n <= int(tables_.BoardRows.size()) && tables_.BoardRows[size_t(n - 1)].Bytes[0] == 1;
        const QString mark = consolidated ? QStringLiteral("(連)") : QStringLiteral(" 　 ");
        text(c, x, r.Top + 6 * L + 12, lab, bg, QStringLiteral("ＶＷＡＰ                   "));
        text(c, x, r.Top + 7 * L + 12, lab, bg, QStringLiteral("約定回数           回      "));
        // Written in two passes at the same height: first the line with a blank caption and the
        // unit at its end, then the caption with its mark over the blank part. In the other order
        // the first string would wipe out the caption.
        text(c, x, r.Top + 8 * L + 18, lab, bg, QStringLiteral("　　　                倍   "));
        text(c, x, r.Top + 8 * L + 18, lab, bg, QStringLiteral("ＰＥＲ") + mark);
        text(c, x, r.Top + 9 * L + 18, lab, bg, QStringLiteral("ＰＢＲ                倍   "));
        text(c, x, r.Top + 10 * L + 18, lab, bg, QStringLiteral("　　　                ％   "));
        text(c, x, r.Top + 10 * L + 18, lab, bg, QStringLiteral("ＲＯＥ") + mark);
        text(c, x, r.Top + 11 * L + 18, lab, bg, QStringLiteral("配当利回              ％   "));
        text(c, x, r.Top + 12 * L + 24, lab, bg, QStringLiteral("前日終値                   "));
        text(c, x, r.Top + 13 * L + 24, lab, bg, QStringLiteral("前日出来高                 "));
        text(c, x, r.Top + 14 * L + 30, lab, bg, QStringLiteral("単位株数                   "));
    } else if (mode == 2) {
        text(c, x, r.Top + 6 * L + 8, lab, bg, QStringLiteral("約定時刻    値段     出来高"));
    } else {
        text(c, x, r.Top + 6 * L + 8, lab, bg, QStringLiteral("売り数量      値段  買い数量"));
    }
}

// Prepares the canvas for one value; the caller then calls TextOut itself. kind is 1 for the
// price, 2 for the volume, and for the order book the value numbers worked out in DrawBoardCell.
void TQuoteViews::SetValueColor(TCanvas& c, const TBoardColorScheme& s, int slot, bool noFlash, int kind)
{
    // Set before the checks, so a slot out of range or a value without a colour of its own is
    // drawn on the plain background. In those cases the font colour stays as the previous call
    // left it.
    c.Brush.Color = s[0];
    if (slot < 1 || slot > int(tables_.BoardRows.size()))
        return;
    const TValueColor v =
        BoardValueColor(tables_.BoardRows[size_t(slot - 1)], tables_.BoardPrevRows[size_t(slot - 1)], noFlash, kind);
    if (!v.Set)
        return;
    c.Font.Color = s[size_t(v.Font)];
    c.Brush.Color = s[size_t(v.Brush)];
}

// Paints one cell from its row: header, alarm check, price, change, volume and trading value, then
// the part for the row's mode. The alarm mark comes last because it writes over the code line. Old
// values are not erased first unless the captions are redrawn; new text of the same width covers
// them.
void TQuoteViews::DrawBoardCell(int n)
{
    if (n < 1 || n > int(BoardLayoutRects.Cells.size()) || n > int(tables_.BoardRows.size()))
        return;
    TCanvas& c = BoardImage->Canvas();
    const TBoardColorScheme& s = BoardColors;
    const TRect r = BoardLayoutRects.Cells[size_t(n - 1)];
    const TBoardRow& row = tables_.BoardRows[size_t(n - 1)];
    const TBoardPrev& prev = tables_.BoardPrevRows[size_t(n - 1)];
    TBoardRowState state = f_.BoardRowState(n);
    const int L = BoardLineHeight, cw = BoardCellMetrics.CharWidth;
    // Distances from the left edge to the value columns, measured from runs of blanks in the
    // current font, so the values follow the captions at any font size. They must be taken before
    // the font height is changed for the price mark.
    const int W5 = c.TextWidth(QStringLiteral("　　　　 ")), W6 = c.TextWidth(QStringLiteral("　　　　　 ")),
              W7 = c.TextWidth(QStringLiteral("　　　　　  "));
    // A cell is empty when it lies beyond the code list or when its row has a blank code. It still
    // gets its header and code line further down, but no captions, alarm check or values.
    const bool empty = n > int(tables_.BoardCodes.size()) || row.CodeText.trimmed().isEmpty();

    // While the member flag is set, all values are drawn without flashing. The captions below can
    // also switch flashing off, for this cell alone.
    bool noFlash = BoardFullRedraw;
    // The qv:: is needed: inside the class the plain name means the bool member, not the function
    // that compares the row with its previous state.
    if (!empty && qv::BoardFullRedraw(row, prev)) {
        DrawBoardLabels(n);
        noFlash = true;
    }

    // Header and code line.
    const TBoardHeader h = BoardHeaderTexts(row);
    c.Brush.Color = s[0];
    if (h.Red) {
        text(c, r.Left + 4, r.Top + 6, RGB(255, 0, 0), s[0], h.Text);
    } else {
        // "(hh:mm) [" in the text colour, the market part in entry 5.
        const QString head = sjisMid(h.Text, 0, h.LabelStart);
        // The line is cut in two so that each part has its colour. If LabelStart is 9, the first
        // part takes 9 columns and the second 27 - 9 = 18, placed by the measured width of the
        // first.
        text(c, r.Left + 4, r.Top + 6, s[1], s[0], head);
        text(c, r.Left + 4 + c.TextWidth(head), r.Top + 6, s[5], s[0],
             sjisMid(h.Text, h.LabelStart, 27 - h.LabelStart));
    }
    text(c, r.Left + 4, r.Top + 6 + L, row.Bytes[1] == 1 ? s[5] : s[6], s[0], h.CodeLine);
    if (empty)
        return;

    const TAlarmOutcome alarm = EvaluateBoardAlarm(row, state, RegInfo.LimitShowMode == 1);
    // Stored before any notice opens, because a notice window may change the row state while it is
    // up. Storing the local copy afterwards would undo that change, which is also why the state is
    // read again below.
    f_.SetBoardRowState(n, state);
    for (const TAlarmNotice& a : alarm.Notices)
        ShowSettingNotice(row.CodeNo, BoardListNo(), state.AlarmRow, a.Side, h.NoticeTitle, a.Message);
    if (alarm.SoundRequest)
        BoardAlarmFired = true;
    // What the notices' windows changed meanwhile is drawn.
    state = f_.BoardRowState(n);

    // Price line.
    if (HasValue(row.Prices[3])) {
        // The mark beside the price uses a smaller font. The old height has to be back before the
        // price is drawn and measured, or the price would shrink and the time after it would move.
        const int saved = c.Font.Height;
        c.Font.Height = saved + BoardCellMetrics.MarkReduction; // a smaller (negative) height
        text(c, r.Left + 5 * cw + 4, r.Top + 2 * L + 9, s[1], s[0], BoardPriceMark(row));
        c.Font.Height = saved;
        SetValueColor(c, s, n, noFlash, 1);
        const QString price = BoardPriceText(row, 10);
        c.TextOut(r.Left + W5, r.Top + 2 * L + 8, price);
        // The time starts after the measured price and one blank, so a wider price pushes it to
        // the right instead of being written over.
        const int x = r.Left + W5 + c.TextWidth(price + u' ');
        text(c, x, r.Top + 2 * L + 8, s[1], s[0], u'(' + BoardTimeText(row.TradeTime) + u')');
    }

    // Change line.
    if (HasValue(row.PrevClose)) {
        if (!HasValue(row.Prices[3])) {
            // Without a current price this line shows the previous close with a "C" in front. The
            // caption is replaced here because DrawBoardLabels wrote the one for the change.
            text(c, r.Left + 4, r.Top + 3 * L + 8, s[7], s[0], QStringLiteral("前日終値                   "));
            text(c, r.Left + W5, r.Top + 3 * L + 8, s[1], s[0],
                 Format("C%9s", {FormatScaledPrice(row.DecimalsHeld, row.DecimalsShown, row.PrevClose)}));
        } else {
            // The caption is written again because the same line may have held the previous close
            // until the first price came in, and the captions are not redrawn for every update.
            text(c, r.Left + 4, r.Top + 3 * L + 8, s[7], s[0], QStringLiteral("前日比                    "));
            const TChangeText t = BoardChangeText(row);
            text(c, r.Left + W5, r.Top + 3 * L + 8, s[size_t(t.Entry)], s[0], t.Text);
        }
    }

    // Volume line.
    if (row.Volume >= 0) {
        text(c, r.Left + 4, r.Top + 4 * L + 8, s[7], s[0], QStringLiteral("出来高                     "));
        SetValueColor(c, s, n, noFlash, 2);
        c.TextOut(r.Left + W5, r.Top + 4 * L + 8, IntToStrWidth(10, row.Volume));
    } else if (row.PrevVolume >= 0) {
        // A negative volume means there is none yet. The line then shows the previous day's volume
        // under its own caption, and goes back to the normal one when a volume arrives.
        text(c, r.Left + 4, r.Top + 4 * L + 8, s[7], s[0], QStringLiteral("前日出来高                 "));
        text(c, r.Left + W6, r.Top + 4 * L + 8, s[1], s[0], IntToStrWidth(10, row.PrevVolume));
    }

    // Trading value; a code the server does not know has none (its record says 0).
    if (HasValue(row.Value89) && !NoDataName(row.Name))
        text(c, r.Left + W6, r.Top + 5 * L + 8, s[1], s[0], Format("%8d", {row.Value89}));

    const int mode = state.InfoMode;
    if (mode == 0) {
        // Draws the quantity and price of one book level. rowNo counts text lines from the top of
        // the cell; sell quantities go to the left of the price column and buy quantities to the
        // right.
        auto bookRow = [&](int level, bool sell, int rowNo) {
            const int y = r.Top + 8 + rowNo * L;
            // Each level has four consecutive value numbers: sell price, sell quantity, buy price,
            // buy quantity. Level 1 has 3, 4, 5 and 6, and level 5 has 19, 20, 21 and 22. The same
            // numbers choose the value in BookValue and its colour in SetValueColor.
            const int qtyKind = sell ? 4 * level : 4 * level + 2, priceKind = sell ? 4 * level - 1 : 4 * level + 1;
            const int32_t qty = BookValue(row.FourValues, row.QuoteValues, qtyKind);
            const int32_t price = BookValue(row.FourValues, row.QuoteValues, priceKind);
            const int qx = sell ? r.Left + 4 : r.Left + 16 * cw + 6, px = r.Left + 8 * cw + 4;
            if (row.ReplyMarket != TMarketDigit::Index && HasValue(price)) {
                SetValueColor(c, s, n, noFlash, qtyKind);
                c.TextOut(qx, y, HasValue(qty) ? Format("%9d", {qty}) : MakeSpaces(8));
                SetValueColor(c, s, n, noFlash, priceKind);
                c.TextOut(px, y, Format("%9s", {FormatScaledPrice(row.DecimalsHeld, row.DecimalsShown, price)}));
            } else {
                // A level without a price, or a row of the index market, is overwritten with
                // blanks, so figures from an earlier update do not remain.
                text(c, px, y, s[1], s[0], MakeSpaces(9));
                text(c, qx, y, s[1], s[0], MakeSpaces(8));
            }
        };
        for (int level = 5; level >= 1; --level)
            bookRow(level, true, 7 + (5 - level));
        for (int level = 1; level <= 5; ++level)
            bookRow(level, false, 11 + level);
    } else if (mode == 1) {
        c.Brush.Color = s[0];
        auto value = [&](int x, int y, const QString& t) { text(c, x, y, s[19], s[0], t); };
        // The fraction is cut off for this test, so a value between -1 and 1, such as 0.9, is not
        // drawn, while 1.5 is.
        if (std::trunc(row.SecondReal) != 0)
            value(r.Left + W6, r.Top + 6 * L + 12, Format("%13.4f", {row.SecondReal}));
        if (row.Amount != 0 && row.ReplyMarket != TMarketDigit::Index)
            value(r.Left + W6, r.Top + 7 * L + 12, Format("%8d", {row.Amount}));
        // The ratios are held in hundredths: 1525 is drawn as 15.25. A zero is replaced by the
        // text passed in, or printed as 0.00 when the caller passes none, as for ROE. Without a
        // value nothing is drawn.
        auto ratio = [&](int32_t v, int y, const QString& zero) {
            if (!HasValue(v))
                return;
            value(r.Left + W7, y, v == 0 && !zero.isEmpty() ? zero : Format("%10.2f", {v / 100.0}));
        };
        ratio(row.PER, r.Top + 8 * L + 18, QStringLiteral("        ∞"));
        ratio(row.PBR, r.Top + 9 * L + 18, QStringLiteral("        ∞"));
        ratio(row.ROE, r.Top + 10 * L + 18, QString());
        ratio(row.DividendYield, r.Top + 11 * L + 18, QStringLiteral("      無配"));
        if (HasValue(row.PrevClose))
            value(r.Left + W7, r.Top + 12 * L + 24,
                  Format("%10s", {FormatScaledPrice(row.DecimalsHeld, row.DecimalsShown, row.PrevClose)}));
        if (row.PrevVolume >= 0)
            value(r.Left + W7, r.Top + 13 * L + 24, IntToStrWidth(10, row.PrevVolume));
        // Both 0 and 65535 leave the line without a number.
        if (row.Value125 != 65535 && row.Value125 != 0)
            value(r.Left + W7, r.Top + 14 * L + 30, Format("%10d", {int(row.Value125)}));
    } else if (mode == 2) {
        // An index shows a dash instead of a volume in the list of trades.
        const bool index = IsRangeIndexCode(row.CodeNo, 0, row.MarketFlags) || row.ReplyMarket == TMarketDigit::Index;
        const bool wide = BoardCellMetrics.CharWidth > 0 && RegInfo.BoardStyleNo == 0 && RegInfo.BoardSizeNo >= 3;
        for (int i = 1; i <= 10; ++i) {
            // Unused entries are skipped one by one, and a used entry keeps the line of its own
            // position.
            if (tradeMark(row, i - 1) == 0xFFFF)
                continue;
            const int32_t price = tradeI32(row, 11 * (i - 1) + 2), volume = tradeI32(row, 11 * (i - 1) + 6);
            TColor font = s[1];
            // Only the first entry is coloured, by comparing its price with the second's, and only
            // when the second is in use. The second price is at 11 + 2 = 13. A first price of 500
            // against 498 takes entry 18, against 502 entry 17, and an equal price the normal text
            // colour.
            if (i == 1 && tradeMark(row, 1) != 0xFFFF) {
                const int32_t second = tradeI32(row, 11 + 2);
                font = price > second ? s[18] : price < second ? s[17] : s[1];
            }
            const int y = r.Top + 8 + (i + 6) * L;
            text(c, r.Left + 8, y, font, s[0], FormatInternalTime(row.TradeTimes[i - 1], true));
            const QString p = FormatScaledPrice(row.DecimalsHeld, row.DecimalsShown, price);
            const QString vol = index ? QStringLiteral("-") : QString::number(volume);
            text(c, r.Left + 8 * cw + 4, y, font, s[0], Format(wide ? "%9s%10s" : "%9s%9s", {p, vol}));
        }
    }

    // Marking the alarm in the cell only.
    if (RegInfo.LimitShowMode == 0) {
        // Here the alarm is shown by the code line alone: state 1 and state 2 have a background
        // each, and a mark goes in front. State 0 draws the line on the normal background, which
        // removes an earlier mark.
        const int st = state.LimitAlarmState;
        const TColor back = st == 1 ? s[20] : st == 2 ? s[21] : s[0];
        // Padded to 27 columns so that the coloured background fills the line and covers the
        // longer text of an earlier draw.
        const QString line = sjisPadRight(
            (st != 0 ? QStringLiteral("！") : QString()) + PadZeroLeft(row.CodeText, 4) + u' ' + row.Name, 27);
        text(c, r.Left + 4, r.Top + 6 + L, row.Bytes[1] == 1 ? s[5] : s[6], back, line);
    }
}

// ---- 225 board ----

void TQuoteViews::Show225Board()
{
    // Same order as for the board: colours, layout, frames. Here too the cell contents are not
    // drawn.
    SetBoardColors(Bd225Colors, RegInfo.Bd225ColorNo);
    Set225Layout(RegInfo.Bd225SizeNo, RegInfo.Bd225StyleNo);
    Draw225Frames(0);
}

void TQuoteViews::Set225Layout(int size, int style)
{
    Bd225CellMetrics = Board225Metrics(size, style, RegInfo.Bd225FontSmallEx != 0);
    Bd225LayoutRects = Layout225(Bd225CellMetrics, RegInfo.Bd225ColLine);
    TCanvas& c = fitBoardPicture(ScrollBox1, Bd225Panel, Bd225Image, Bd225LayoutRects, Bd225CellMetrics.FontHeight,
                                 style, RegInfo.Bd225ScrVis != 0);
    Bd225LineHeight = c.TextHeight(QStringLiteral("0")) + 1;
    // The line height and character width are measured on the canvas with the cell font set.
    // Paint225Cell places its second column by this width, so both must be taken again whenever
    // the font changes.
    Bd225CharWidth = c.TextWidth(QStringLiteral("0"));
    ScrollBoxResize(1);
    placeCellMark(1);
}

// Works like DrawBoardFrames: 0 clears the picture and frames all cells, another number frames one
// cell counted from 1, and the selection is dropped in either case.
void TQuoteViews::Draw225Frames(int n)
{
    TCanvas& c = Bd225Image->Canvas();
    c.Pen.Color = Bd225Colors[3];
    c.Brush.Color = Bd225Colors[0];
    if (n == 0) {
        paintBack(ScrollBox1, Bd225Colors[0]);
        paintBack(Bd225Panel, Bd225Colors[0]);
        c.Font.Color = Bd225Colors[1];
        c.FillRect(Rect(0, 0, c.Width(), c.Height()));
        for (const TRect& r : Bd225LayoutRects.Cells)
            frameCell(c, r);
    } else if (n <= int(Bd225LayoutRects.Cells.size())) {
        frameCell(c, Bd225LayoutRects.Cells[size_t(n - 1)]);
    }
    Selected225Cell = 255;
}

// Sets the font and brush for one cell's price. A cell number outside the rows gets the background
// brush and keeps the font colour that was set before.
void TQuoteViews::Set225CellColor(TCanvas& c, int cell, bool noFlash)
{
    c.Brush.Color = Bd225Colors[0];
    if (cell < 1 || cell > int(tables_.Board225Rows.size()))
        return;
    const TValueColor v =
        Board225PriceColor(tables_.Board225Rows[size_t(cell - 1)], tables_.Board225PrevRows[size_t(cell - 1)], noFlash);
    c.Font.Color = Bd225Colors[size_t(v.Font)];
    c.Brush.Color = Bd225Colors[size_t(v.Brush)];
}

// Paints one 225-style cell on any canvas from what it is passed, without touching the views'
// state. It has three lines: name, price with time, and change. The row's line height and
// character width must belong to the font set on that canvas. A row with a blank code paints
// nothing, so its cell must have been cleared before.
void Paint225Cell(TCanvas& c, const TBoardColorScheme& s, const TRect& r, int L, int cw, const TTickerRow& row,
                  const TTickerPrev& prev, bool noFlash)
{
    if (row.CodeText.trimmed().isEmpty())
        return;
    const int x = r.Left + 4;
    text(c, x, r.Top + 6, s[8], s[0], Board225NameLine(row));
    if (!HasValue(row.Price)) {
        // Blanks as wide as a price and as "(hh:mm)" clear what an earlier row left. The second
        // column starts at 10 characters, after nine for the price and one as a gap.
        text(c, x, r.Top + L + 8, s[1], s[0], MakeSpaces(9));
        text(c, r.Left + 10 * cw + 4, r.Top + L + 8, s[1], s[0], MakeSpaces(7));
    } else {
        const TValueColor v = Board225PriceColor(row, prev, noFlash);
        text(c, x, r.Top + L + 8, s[size_t(v.Font)], s[size_t(v.Brush)], Board225PriceText(row));
        text(c, r.Left + 10 * cw + 4, r.Top + L + 8, s[1], s[0], u'(' + BoardTimeText(row.Time) + u')');
    }
    const TChangeText t = Board225ChangeText(row);
    text(c, x, r.Top + 2 * L + 8, s[size_t(t.Entry)], s[0], t.Text);
}

// Does nothing for a number outside the layout or outside the rows, since the two can differ in
// length.
void TQuoteViews::Draw225Cell(int n)
{
    if (n < 1 || n > int(Bd225LayoutRects.Cells.size()) || n > int(tables_.Board225Rows.size()))
        return;
    Paint225Cell(Bd225Image->Canvas(), Bd225Colors, Bd225LayoutRects.Cells[size_t(n - 1)], Bd225LineHeight,
                 Bd225CharWidth, tables_.Board225Rows[size_t(n - 1)], tables_.Board225PrevRows[size_t(n - 1)],
                 Bd225FullRedraw);
}

// After a good reply the values may flash again; a failed one leaves the flag set, so the next
// good reply is still drawn without flashing. The drawing reads these flags, so a reply's cells
// must be painted before this call or they would flash.
void TQuoteViews::DataArrived(TRecvMode receiveMode, int result)
{
    const bool ok = result == TResultCode::Success;
    if (FamilyOf(receiveMode) == TRequestFamily::Board && ok)
        BoardFullRedraw = false;
    if (FamilyOf(receiveMode) == TRequestFamily::Board225 && ok)
        Bd225FullRedraw = false;
}

// ---- TBoardServices ----

int TQuoteViews::BoardListNo() const { return f_.BoardListNo(); }
// Counts the codes in the list and stops at 30, so a result is never above the number of alarm
// rows that BoardAlarm serves.
int TQuoteViews::BoardCellCount() const { return std::min<int>(int(tables_.BoardCodes.size()), 30); }
int TQuoteViews::CurrentView() const { return f_.CurrentViewNo(); }

// Returns a pointer into this object's own alarm rows, filled afresh on each call, or null for a
// cell outside 1 to 30. The caller may set Stopped through it; the change reaches the row state
// the next time copyAlarmFlagsBack runs.
TBoardAlarmRow* TQuoteViews::BoardAlarm(int cell)
{
    if (cell < 1 || cell > 30)
        return nullptr;
    // Must come before the row is filled, or flags that a caller set through an earlier pointer
    // would be overwritten by the older row state.
    copyAlarmFlagsBack();
    const TBoardRowState s = f_.BoardRowState(cell);
    TBoardAlarmRow& a = alarms_[size_t(cell - 1)];
    a.CodeNo = cell <= int(tables_.BoardRows.size()) ? tables_.BoardRows[size_t(cell - 1)].CodeNo : 0;
    a.LineNo = s.AlarmRow;
    a.AlarmItem = s.LimitAlarmState;
    a.Stopped[0] = s.UpperFiredCopy ? 1 : 0;
    a.Stopped[1] = s.LowerFiredCopy ? 1 : 0;
    return &a;
}

// What the message window and the alarm stop set in the alarm rows goes back into the row states.
void TQuoteViews::copyAlarmFlagsBack()
{
    for (size_t k = 0; k < alarms_.size(); ++k) {
        const int cell = int(k) + 1;
        TBoardRowState s = f_.BoardRowState(cell);
        // The two sources are joined with "or", so a flag that is set on either side stays set;
        // nothing is cleared here.
        s.UpperFiredCopy = s.UpperFiredCopy || alarms_[k].Stopped[0] != 0;
        s.LowerFiredCopy = s.LowerFiredCopy || alarms_[k].Stopped[1] != 0;
        f_.SetBoardRowState(cell, s);
    }
}

void TQuoteViews::MarkListAlarm(uint16_t codeNo, int listNo, uint8_t lineNo, uint8_t state)
{
    copyAlarmFlagsBack();
    if (listNo < 1 || listNo > kRegListCount || lineNo < 1 || (state != 1 && state != 2))
        return;
    const QString path = f_.DataFolderPath() + CodeListFileName(listNo);
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly) || in.size() > kMaxTextFileBytes)
        return;
    const QByteArray before = in.readAll();
    // Closed before the rewrite, because on Windows a file that is still open can block its own
    // replacement.
    in.close();
    // Only the stock's line changes; the others are copied as they are.
    const QString date = tables_.ServerDate.trimmed();
    const QByteArray after = MarkListAlarmBytes(before, NumberToCodeText(codeNo), lineNo, state,
                                                date.isEmpty() ? QString(8, u' ') : date.rightJustified(8, u' ', true));
    // The list is replaced only by a complete rewrite; a failed one leaves it whole.
    const TextFileResult written = writeFileAtomic(path, after);
    if (!written)
        f_.TellListFileUnwritten(written.message);
}

void TQuoteViews::ScrollBoardIntoView()
{
    ScrollBox->horizontalScrollBar()->setValue(0);
    ScrollBox->verticalScrollBar()->setValue(0);
}

// An empty title hides the label, and the board takes over its space.
void TQuoteViews::SetBoardTitle(const QString& title)
{
    BoardTitle->setText(title);
    BoardTitle->setVisible(!title.isEmpty());
}

void TQuoteViews::Set225Title(const QString& title, bool builtIn)
{
    (void)builtIn;
    f_.Set225Title(title);
}

void TQuoteViews::Scroll225IntoView()
{
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
}

bool TQuoteViews::SelectedViewStock(int& codeNo, int& market, QString& codeText, QString& title)
{
    // This number asks GetSelectedViewStock to work out a chart kind itself. The kind is dropped
    // here, since the caller wants only the stock and the title.
    int kind = 2147483647;
    return GetSelectedViewStock(kind, codeNo, codeText, market, title);
}

// ---- interaction ----

int TQuoteViews::BoardCellAt(bool board225, int x, int y) const
{
    // The 225 board always tests with 225 cells, while the other board follows its setting up to
    // 30. The qv:: picks the free function, which the method of the same name would hide.
    if (board225)
        return qv::BoardCellAt(Bd225LayoutRects.Cells, 225, x, y);
    return qv::BoardCellAt(BoardLayoutRects.Cells, std::min(RegInfo.MaxDispBoardCount, 30), x, y);
}

// Redraws the frames, stores the selection, looks up the home page and moves the focus mark. The
// number 255 matches no cell, so all frames then get the plain colour.
void TQuoteViews::SelectBoardCell(bool board225, int cell)
{
    const TBoardLayout& l = board225 ? Bd225LayoutRects : BoardLayoutRects;
    const TBoardColorScheme& s = board225 ? Bd225Colors : BoardColors;
    TCanvas& c = (board225 ? Bd225Image : BoardImage)->Canvas();
    c.Brush.Color = s[3];
    // All frames are redrawn, so the previously selected one is reset without having to know which
    // it was. The two nested frames cover the same two pixels as frameCell.
    for (size_t i = 0; i < l.Cells.size(); ++i) {
        const TRect& r = l.Cells[i];
        c.Brush.Color = int(i + 1) == cell ? s[4] : s[3];
        c.FrameRect(r);
        c.FrameRect(Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1));
    }
    c.Brush.Color = s[0];
    if (board225) {
        Selected225Cell = cell;
        // The address is looked up on the first selection and kept, because the popup and the home
        // page action read it from there. An empty result is not remembered as such and is looked
        // up again next time.
        if (cell >= 1 && cell <= 225 && Homepage225[size_t(cell - 1)].isEmpty()) {
            QString code;
            // A numbered list from 1 to 254 takes the code from its code list; otherwise the code
            // comes from the received row.
            if (Board225ListNo >= 1 && Board225ListNo != 255 && cell <= int(tables_.Board225Codes.size()))
                code = tables_.Board225Codes[size_t(cell - 1)].Code;
            else if (cell <= int(tables_.Board225Rows.size()))
                code = tables_.Board225Rows[size_t(cell - 1)].CodeText;
            Homepage225[size_t(cell - 1)] = GetCompanyHomepage(code).left(128);
        }
    } else {
        SelectedBoardCell = cell;
        if (cell >= 1 && cell <= 30 && cell <= int(tables_.BoardCodes.size())) {
            TBoardRowState s = f_.BoardRowState(cell);
            if (s.Homepage.isEmpty()) {
                s.Homepage = GetCompanyHomepage(tables_.BoardCodes[size_t(cell - 1)].Code).left(128);
                // s is a local copy, so the address has to be stored back in the row state.
                f_.SetBoardRowState(cell, s);
            }
        }
    }
    placeCellMark(board225 ? 1 : 0);
}

// Shows the mark on the selected cell of tag 0 or 1 while the scroll box has the focus, and hides
// it otherwise. It has to be called after a change of layout, selection or focus, as the mark does
// not follow these by itself.
void TQuoteViews::placeCellMark(int tag)
{
    if (tag != 0 && tag != 1)
        return;
    auto* mark = static_cast<TCellFocusMark*>(cellMarks_[size_t(tag)].data());
    QScrollArea* box = boxOf(tag);
    if (!mark || !box)
        return;
    const TBoardLayout& l = tag == 1 ? Bd225LayoutRects : BoardLayoutRects;
    const int cell = selectionOf(tag);
    if (!box->hasFocus() || cell < 1 || cell > int(l.Cells.size())) {
        mark->hide();
        return;
    }
    const TRect& r = l.Cells[size_t(cell - 1)];
    mark->Colour = boardQColor((tag == 1 ? Bd225Colors : BoardColors)[4]);
    mark->setGeometry(r.Left, r.Top, r.Width(), r.Height());
    mark->show();
    mark->raise();
    mark->update();
}

// Handles one key for a board and returns true when the key is used up. With false the scroll area
// gets the key as usual.
bool TQuoteViews::boardKey(int tag, int key, Qt::KeyboardModifiers mods)
{
    const TBoardLayout& l = tag == 1 ? Bd225LayoutRects : BoardLayoutRects;
    const int count = std::min(int(l.Cells.size()), tag == 1 ? 225 : std::min(RegInfo.MaxDispBoardCount, 30));
    if (count <= 0)
        return false;
    const int selected = selectionOf(tag);
    // With nothing selected the movement starts from cell 1, so the first press of the right arrow
    // selects cell 2, and the first press of the left arrow selects cell 1.
    const int cur = selected >= 1 && selected <= count ? selected : 1;
    const int filled = tag == 1 ? int(tables_.Board225Codes.size()) : BoardCellCount();
    QScrollArea* box = boxOf(tag);
    const TRect& at = l.Cells[size_t(cur - 1)];
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        // The popup's actions work on the stored selection, so the cell has to be selected before
        // the menu opens.
        if (cur != selected)
            SelectBoardCell(tag == 1, cur);
        QWidget* picture = tag == 1 ? Bd225Image : BoardImage;
        preparePopup(tag, cur, picture->mapToGlobal(QPoint(at.Left + std::min(at.Width(), 24), at.Bottom)));
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Runs the action only on a cell that was really selected and holds a code. The key counts
        // as used even when nothing happens.
        if (cur == selected && cur <= filled)
            doubleClickAction(tag);
        return true;
    }
    int next = cur;
    if (key == Qt::Key_Left)
        next = cur - 1;
    else if (key == Qt::Key_Right)
        next = cur + 1;
    else if (key == Qt::Key_Home)
        next = 1;
    else if (key == Qt::Key_End)
        next = count;
    else if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // The nearest row of cells above or below, the cell there nearest the current one's left.
        long best = -1;
        // Looks at the cells strictly above or below the current one and keeps the lowest score.
        // If there is none, next stays on the current cell.
        for (int k = 1; k <= count; ++k) {
            const TRect& r = l.Cells[size_t(k - 1)];
            const int dy = r.Top - at.Top;
            if (key == Qt::Key_Up ? dy >= 0 : dy <= 0)
                continue;
            // The vertical distance weighs so much that the nearer row wins: 60 pixels down and
            // 200 across gives 6,000,200, while 120 straight down gives 12,000,000. Within a row
            // the horizontal distance decides.
            const long score = long(std::abs(dy)) * 100000 + std::abs(r.Left - at.Left);
            if (best < 0 || score < best) {
                best = score;
                next = k;
            }
        }
    } else {
        return false;
    }
    // Left on the first cell and right on the last one stay where they are.
    next = std::clamp(next, 1, count);
    if (next != selected)
        SelectBoardCell(tag == 1, next);
    const TRect& r = l.Cells[size_t(next - 1)];
    // Scrolls around the cell's centre with half its size and two pixels as margin, so the whole
    // cell with its frame comes into view.
    box->ensureVisible((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2, r.Width() / 2 + 2, r.Height() / 2 + 2);
    (tag == 1 ? Bd225Image : BoardImage)->update();
    return true;
}

// Shows or hides all the items that need a stock. It sets them the same for both boards, so
// preparePopup has to hide the ones that do not suit the 225 board after this call.
void TQuoteViews::SetBoardPopupItems(bool v)
{
    // The separator is not kept in a member and is found by the object name that buildPopup gave
    // it.
    for (QAction* a : BoardPopup->actions())
        if (a->objectName() == QLatin1String("NSwitchSeparator"))
            a->setVisible(v);
    for (QAction* a : {GoChart0, GoRirar, BHomePage, NDelete, NAllClear, NPrint, NCompany})
        a->setVisible(v);
    NNews->setVisible(v && !f_.NewsButtonHidden());
    NAlarmStop->setVisible(v);
    NSwitch->setVisible(v);
}

// Answers which stock the current view has selected, with its market and a title. kind goes both
// ways: 2147483647 asks for a kind from the view's double-click action, and another value is left
// alone. On false the outputs may be partly filled and must not be used.
bool TQuoteViews::GetSelectedViewStock(int& kind, int& codeNo, QString& codeText, int& market, QString& title)
{
    const int view = f_.CurrentViewNo();
    int action = 4;
    bool found = false;
    codeNo = -1;
    if (view == TViewNo::Board) {
        const int cell = SelectedBoardCell;
        // Tested against the codes and the rows, because both lists are read below and may differ
        // in length.
        if (cell >= 1 && cell <= BoardCellCount() && cell <= int(tables_.BoardRows.size())) {
            const TBoardRow& r = tables_.BoardRows[size_t(cell - 1)];
            codeNo = r.CodeNo;
            codeText = tables_.BoardCodes[size_t(cell - 1)].Code;
            market = r.ListMarket;
            found = true;
        }
        action = EffectiveAction(RegInfo.BoardWCAction);
        title = lastTitle(BoardListNo(), QStringLiteral("ボード"));
    } else if (view == TViewNo::Board225) {
        const int cell = Selected225Cell;
        if (cell >= 1 && cell <= int(tables_.Board225Codes.size()) && cell <= int(tables_.Board225Rows.size())) {
            const TTickerRow& r = tables_.Board225Rows[size_t(cell - 1)];
            codeNo = r.CodeNo;
            codeText = r.CodeText;
            market = tables_.Board225Codes[size_t(cell - 1)].Market;
            found = !codeText.trimmed().isEmpty();
        }
        action = EffectiveAction(RegInfo.Bd225WCAction);
        title = QStringLiteral("225ボード ");
        if (Board225ListNo == 0)
            title += QStringLiteral("[日経225]");
        else if (Board225ListNo >= 1 && Board225ListNo <= 254)
            title += Format("[%2d番]", {Board225ListNo});
    } else if (view == TViewNo::Chart) {
        codeNo = f_.ChartCode().CodeNo;
        codeText = f_.ChartCode().Text;
        market = f_.ChartCode().Market;
        action = 1;
        found = !codeText.isEmpty();
    } else if (view == TViewNo::Company) {
        codeText = f_.CompanyCodeText();
        codeNo = codeText.isEmpty() ? -1 : f_.CompanyCodeNo();
        market = f_.CompanyMarket();
        action = EffectiveAction(RegInfo.Company.WCAction);
        found = codeNo != -1;
    } else {
        return false; // the table views answer through their own screens
    }
    if (!found)
        return false;
    // Markets that the chart is not asked for by number are passed on as 0; the two derivative
    // sessions keep theirs although they lie above the limit.
    if (market == TMarketDigit::Jasdaq || (market > TMarketDigit::Nagoya && market != TMarketDigit::DerivativeDay &&
                                           market != TMarketDigit::DerivativeEvening))
        market = 0;
    // Turns an action code into a chart kind. Actions 1, 2 and 3 give 0, 1 and 2; actions 4 and 5
    // both give 3; action 6 gives 4.
    if (kind == 2147483647)
        kind = (action == 5 || action == 6) ? action - 2 : action - 1;
    return true;
}

// Shows the selected stock in the main chart view. An item's data gives the chart kind; without an
// item the kind comes from the view's double-click action.
void TQuoteViews::GoChart0Click(QAction* item)
{
    if (!f_.SearchEnabled(4))
        return;
    int kind = item ? item->data().toInt() : 2147483647;
    int codeNo = 0, market = 0;
    QString code, title;
    if (!GetSelectedViewStock(kind, codeNo, code, market, title))
        return;
    if (IsStockCode(code) && (market == TMarketDigit::Fukuoka || market == TMarketDigit::Sapporo))
        market = 0;
    // A kind outside 0 to 4 becomes 2. With the company page (7) as double-click action, the
    // popup's chart item gets 7 - 1 = 6 from GetSelectedViewStock and so opens kind 2.
    if (kind < 0 || kind > 4)
        kind = 2;
    ShowInChartView(f_, codeNo, code, market, kind, 0, title);
}

void TQuoteViews::GoRirarClick(int kind) { OpenChartFromView(kind); }

// Opens the selected stock in a separate chart window. The code is turned into a chart kind first,
// so both the popup's modes and a double-click action can be passed. The board, the 225 board and
// the company page are served; another view or a blank code does nothing.
void TQuoteViews::OpenChartFromView(int code)
{
    const int kind = ChartKindOfCode(code);
    int codeNo = 0, market = 0;
    QString text;
    const int view = f_.CurrentViewNo();
    if (view == TViewNo::Board) {
        const int cell = SelectedBoardCell;
        if (cell < 1 || cell > BoardCellCount() || cell > int(tables_.BoardRows.size()))
            return;
        codeNo = tables_.BoardRows[size_t(cell - 1)].CodeNo;
        market = tables_.BoardRows[size_t(cell - 1)].ListMarket;
        text = tables_.BoardCodes[size_t(cell - 1)].Code;
    } else if (view == TViewNo::Board225) {
        const int cell = Selected225Cell;
        if (cell < 1 || cell > int(tables_.Board225Codes.size()))
            return;
        codeNo = tables_.Board225Rows[size_t(cell - 1)].CodeNo;
        market = tables_.Board225Codes[size_t(cell - 1)].Market;
        text = tables_.Board225Rows[size_t(cell - 1)].CodeText;
    } else if (view == TViewNo::Company) {
        codeNo = f_.CompanyCodeNo();
        market = f_.CompanyMarket();
        text = f_.CompanyCodeText();
    } else {
        return;
    }
    if (text.trimmed().isEmpty())
        return;
    if (market == TMarketDigit::Jasdaq || (market > TMarketDigit::Nagoya && market != TMarketDigit::DerivativeDay &&
                                           market != TMarketDigit::DerivativeEvening))
        market = 0;
    f_.OpenChartWindowFor(codeNo, market, kind, text);
}

// Takes the selected stock to the company page. Codes that are not stock codes, such as those of
// an index, end it before anything is changed.
void TQuoteViews::ShowCompanyOfView()
{
    int kind = 2147483647, codeNo = 0, market = 0;
    QString code, title;
    if (!GetSelectedViewStock(kind, codeNo, code, market, title) || !IsStockCode(code))
        return;
    // Code, list and title are handed over while the old view is still current. The search comes
    // last, after the switch, and works with the code set here.
    f_.SetCompanyCode(codeNo, code, market);
    // The page's stepping buttons walk the view's codes.
    SetChartCodeList(f_, codeNo, market, code, 0);
    f_.SetChartCodeListTitle(title);
    f_.MainMenuButtonClick(TViewNo::Company);
    f_.Screens().Company().Search();
}

// Opens the news for a stock. An item with data other than 0 means the main chart's stock;
// otherwise the board's selection or that of the current view is used.
void TQuoteViews::NNewsClick(QAction* item)
{
    if (!f_.IsViewIdle())
        return;
    int codeNo = 0, market = 0;
    QString code;
    if (item && item->data().toInt() != 0) {
        code = f_.ChartCode().Text;
        market = f_.ChartCode().Market;
    } else if (f_.CurrentViewNo() == TViewNo::Board) {
        const int cell = SelectedBoardCell;
        if (cell < 1 || cell > BoardCellCount())
            return;
        code = tables_.BoardCodes[size_t(cell - 1)].Code;
        market = tables_.BoardCodes[size_t(cell - 1)].Market;
    } else {
        int kind = f_.ChartCode().Kind;
        QString title;
        if (!GetSelectedViewStock(kind, codeNo, code, market, title))
            return;
    }
    // The number is worked out from the code text, so all three ways above give a number that
    // agrees with their text.
    codeNo = CodeTextToNumber(code);
    f_.ActivateNewsReader(1, codeNo, market);
}

// The boards' addresses are those that SelectBoardCell kept, so no lookup takes place here. With
// no selection or no known address nothing happens.
void TQuoteViews::BHomePageClick(QAction* item)
{
    QString address;
    const int view = f_.CurrentViewNo();
    if (item && item->data().toInt() != 0)
        address = f_.MainChartHomePage();
    else if (view == TViewNo::Board && SelectedBoardCell >= 1 && SelectedBoardCell <= 30)
        address = f_.BoardRowState(SelectedBoardCell).Homepage;
    else if (view == TViewNo::Board225 && Selected225Cell >= 1 && Selected225Cell <= 225)
        address = Homepage225[size_t(Selected225Cell - 1)];
    else if (view == TViewNo::Company)
        address = f_.Screens().Company().HomepageUrl();
    if (address.isEmpty())
        return;
    // Only an absolute web address with a host is opened.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!IsWebUrl(url)) {
        TraceLog(QStringLiteral("ホームページのアドレスが正しくありません: ") + address);
        return;
    }
    OpenUrl(url);
}

void TQuoteViews::ScrollBoxResize(int tag)
{
    // The scroll area keeps the panel inside its limits; the picture repaints at its new place.
    QScrollArea* box = boxOf(tag);
    box->widget()->update();
}

TMultiChartView* TQuoteViews::multiChart() const
{
    // Once its screen is detached (the window shutting down) the multi-chart's actions, which
    // call into that screen, are no longer reached from here.
    return &f_.Screens().Market() == multiChartScreen_ ? multiChart_.data() : nullptr;
}

// Remembers the screen by address, so multiChart() can tell whether it is still the window's
// market screen, and puts the chart's picture under tag 4 of the shared handlers.
void TQuoteViews::AttachMultiChart(const TMarketScreen& screen, TMultiChartView& chart, QWidget* keyTarget)
{
    multiChartScreen_ = &screen;
    multiChart_ = &chart;
    multiChartKeys_ = keyTarget;
    AttachPicture(4, chart.MultiCImage, chart.ScrollBox4);
}

int TQuoteViews::tagOf(const QObject* o) const
{
    // Compared by address only: the viewports' events also come while their scroll areas are
    // being destroyed, when no member of those may be called.
    if (o == BoardImage || o == boardViewport_)
        return 0;
    if (o == Bd225Image || o == bd225Viewport_)
        return 1;
    // -1 marks an object without a tag, and eventFilter passes its events on untouched.
    return pictureTags_.value(o, -1);
}

// Puts another picture under the shared mouse handlers. Tags 0 and 1 are refused, because the two
// boards are recognised by their own members.
void TQuoteViews::AttachPicture(int tag, QWidget* w, QScrollArea* box)
{
    if (!w || !box || tag < 2 || tag > 5)
        return;
    boxes_[size_t(tag)] = box;
    pictureTags_.insert(w, tag);
    w->installEventFilter(this);
    // The object is half destroyed at this point, so its address serves only as a key. A leftover
    // entry could give the old tag to a new widget that happens to get the same address.
    connect(w, &QObject::destroyed, this, [this](QObject* gone) { pictureTags_.remove(gone); });
}

// Entry point for all input. The scroll boxes bring keys and focus changes, the pictures the
// mouse, and pictures and viewports the wheel. Returning true ends the event here; a break hands
// it to the default handling.
bool TQuoteViews::eventFilter(QObject* o, QEvent* e)
{
    if (o == boardBox_ || o == bd225Box_) {
        // The board's own keys; the focus shows on its chosen cell, the first when none is.
        const int tag = o == bd225Box_ ? 1 : 0;
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (boardKey(tag, k->key(), k->modifiers()))
                return true;
        } else if (e->type() == QEvent::FocusIn) {
            const TBoardLayout& l = tag == 1 ? Bd225LayoutRects : BoardLayoutRects;
            const int cell = selectionOf(tag);
            if ((cell < 1 || cell > int(l.Cells.size())) && !l.Cells.empty())
                SelectBoardCell(tag == 1, 1);
            placeCellMark(tag);
        } else if (e->type() == QEvent::FocusOut) {
            placeCellMark(tag);
        }
        return QObject::eventFilter(o, e);
    }
    const int tag = tagOf(o);
    if (tag < 0)
        return QObject::eventFilter(o, e);
    // The viewports pass only their wheel turns; the pictures take the mouse.
    const bool picture = o == BoardImage || o == Bd225Image || tag >= 2;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends a double-click event in place of the second press. It is treated as a press, so the
    // release after it finds a fresh start point, and mouseUp recognises the double click by time.
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (!picture || (tag == 5 && m->button() != Qt::LeftButton))
            break; // the information image's right button is its own popup's
        pressed_ = static_cast<QWidget*>(o);
        mouseDown(tag, m->button(), m->position().toPoint());
        return true;
    }
    case QEvent::MouseMove: {
        if (!picture)
            break;
        mouseMove(tag, static_cast<QMouseEvent*>(e)->position().toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (!picture || (tag == 5 && m->button() != Qt::LeftButton))
            break;
        mouseUp(tag, m->button(), m->position().toPoint());
        return true;
    }
    case QEvent::Wheel: {
        if (tag >= 2 && tag != 4)
            break; // no wheel rule of these pictures' own
        auto* w = static_cast<QWheelEvent*>(e);
        // A wheel notch counts 120, and the division drops the rest: 120 gives 1, -240 gives -2,
        // and a small turn of 60 gives 0. That one moves nothing but is still used up, so the
        // scroll area does not scroll by its own rule.
        const int notches = w->angleDelta().y() / 120;
        if (notches != 0)
            wheel(tag, notches);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(o, e);
}

// Notes where and with which button the press began; mouseMove and mouseUp measure from there.
// Buttons other than the right one count as the left.
void TQuoteViews::mouseDown(int tag, Qt::MouseButton button, QPoint p)
{
    pressedButton_ = button == Qt::RightButton ? 1 : 0;
    buttonDown_ = true;
    press_ = p;
    if (tag == 0 || tag == 1)
        pressed_ = tag == 1 ? Bd225Image : BoardImage;
    if (pressed_)
        pressed_->setCursor(ScreenCursor(6));
    // The multi-chart hands the keyboard to the list/chart selector.
    if (tag == 4 && multiChart() && multiChartKeys_)
        multiChartKeys_->setFocus(Qt::MouseFocusReason);
}

// Scrolls the picture while the left button is held. A right drag is left to mouseUp, which moves
// to the end in one go.
void TQuoteViews::mouseMove(int tag, QPoint p)
{
    if (!buttonDown_ || pressedButton_ != 0)
        return;
    // The picture follows the pointer; the scroll bars keep it inside the box.
    QScrollArea* box = boxOf(tag);
    QScrollBar* h = box->horizontalScrollBar();
    QScrollBar* v = box->verticalScrollBar();
    // press_ stays unchanged on purpose, since p is measured on the picture, which moves too.
    // Press at 100 and go 10 to the right: p is 110, the bar goes from 50 to 40, the picture
    // shifts by 10, and the pointer is over 100 again.
    h->setValue(h->value() - (p.x() - press_.x()));
    v->setValue(v->value() - (p.y() - press_.y()));
    box->widget()->update();
}

// Decides on release what the gesture was: a click that selects, a second click that runs the
// action, a right click that opens a popup, or a right drag that slides the picture.
void TQuoteViews::mouseUp(int tag, Qt::MouseButton button, QPoint p)
{
    const int dx = p.x() - press_.x(), dy = p.y() - press_.y();
    buttonDown_ = false;
    if (pressed_)
        pressed_->setCursor(ScreenCursor(crHand01));
    pressed_ = nullptr;
    // Up to 3 pixels of movement each way is still a click; 4 in either direction makes it a drag.
    const bool click = std::abs(dx) < 4 && std::abs(dy) < 4;
    const bool board = tag == 0 || tag == 1;
    TMultiChartView* const mc = tag == 4 ? multiChart() : nullptr;
    const int previous = selectionOf(tag);
    int cell = previous;
    if (click && board) {
        cell = BoardCellAt(tag == 1, p.x(), p.y());
    } else if (click && mc) {
        const int hit = MultiChartCellAt(mc->Layout, p.x(), p.y());
        cell = hit >= 0 ? hit + 1 : 255;
    }
    // The number of cells that hold something. A double click beyond it does nothing, so an empty
    // cell can be selected but not opened.
    const int filled = tag == 1   ? int(tables_.Board225Codes.size())
                       : tag == 0 ? BoardCellCount()
                       : mc       ? int(mc->Layout.Cells.size())
                                  : 1;
    if (click && cell != 255 && tag != 2) {
        // A first click on another cell selects it and starts the clock. Another left click on
        // that cell within 1000 ms runs the action; a later one just starts the clock again.
        if (cell != previous) {
            if (mc)
                mc->SelectMultiChartCell(cell - 1);
            else
                SelectBoardCell(tag == 1, cell);
            lastClick_ = GetTickCount();
        } else if (cell <= filled && button == Qt::LeftButton && GetTickCount() - lastClick_ < 1000) {
            doubleClickAction(tag);
        } else {
            lastClick_ = GetTickCount();
        }
    }
    if (button == Qt::RightButton && !click) {
        // A right drag: to the far end in the drag's direction, in steps of 24 pixels.
        QScrollArea* box = boxOf(tag);
        // The longer direction chooses the bar, and a tie goes to the horizontal one. Dragging
        // left or up leads to the bar's end, right or down to its start.
        QScrollBar* bar = std::abs(dx) >= std::abs(dy) ? box->horizontalScrollBar() : box->verticalScrollBar();
        const bool towardsEnd = std::abs(dx) >= std::abs(dy) ? dx < 0 : dy < 0;
        const int target = towardsEnd ? bar->maximum() : bar->minimum();
        // The last step is cut to fit, so the loop lands exactly on the target: from 10 to 100 it
        // goes 34, 58, 82, 100. repaint draws at once, which makes the slide visible; update would
        // wait until the loop is over.
        while (bar->value() != target) {
            const int step = std::clamp(target - bar->value(), -24, 24);
            bar->setValue(bar->value() + step);
            box->widget()->repaint();
        }
    } else if (button == Qt::RightButton && board) {
        preparePopup(tag, cell, QCursor::pos());
    } else if (button == Qt::RightButton && tag == 2) {
        // The list's detail image: the board popup without its stock items.
        SetBoardPopupItems(false);
        if (Popup)
            Popup(BoardPopup, QCursor::pos());
    } else if (button == Qt::RightButton && tag == 3) {
        // The company page's own popup, while it shows a company.
        f_.Screens().Company().OpenCompanyPopup(QCursor::pos());
    } else if (button == Qt::RightButton && mc) {
        // The multi-chart's popup, with its index items when a cell was hit.
        const bool hit = cell != 255 && cell <= filled;
        mc->SyncMultiChartMenu();
        mc->SyncMultiChartPopup(hit);
        if (hit) {
            // The popup works on the cell from 1, the index list on positions from 0. A cell
            // without an entry gets -1, which switches the news item off.
            const std::vector<int32_t> codes = f_.Screens().Market().MarketChartIndices();
            const int32_t code = cell - 1 < int(codes.size()) ? codes[size_t(cell - 1)] : -1;
            mc->NMNews->setEnabled(code >= 0 && IsStockCode(NumberToCodeText(code)));
            mc->NMRirar->setEnabled(f_.ChartWindowCount() < 4);
        }
        if (mc->Popup)
            mc->Popup(mc->MultiCPopup, mc->MultiCImage->mapToGlobal(p));
    }
    if (mc && click && cell == 255)
        mc->SelectMultiChartCell(-1);
    if (tag == 1)
        Selected225Cell = click && cell == 255 ? 255 : (click ? cell : Selected225Cell);
    else if (tag == 0)
        SelectedBoardCell = click && cell == 255 ? 255 : (click ? cell : SelectedBoardCell);
    placeCellMark(tag);
}

// Runs the action configured for the picture under the tag. The callers have made sure that a cell
// is selected.
void TQuoteViews::doubleClickAction(int tag)
{
    if (tag == 4) {
        // The selected index, by the multi-chart's own action.
        if (TMultiChartView* mc = multiChart(); mc && mc->Selected >= 0 && mc->OnCellAction)
            mc->OnCellAction(mc->Selected, EffectiveAction(RegInfo.MultiChart.WCAction));
        return;
    }
    if (tag != 0 && tag != 1 && tag != 3)
        return; // the information image has no action
    // Each view has its own setting. GoChart0Click reads the setting of the current view again to
    // find the chart kind, so no kind is passed on here.
    const int stored = tag == 1 ? RegInfo.Bd225WCAction : tag == 3 ? RegInfo.Company.WCAction : RegInfo.BoardWCAction;
    const int action = EffectiveAction(stored);
    if (ActionOpensWindow(action))
        OpenChartFromView(action);
    else if (action == 1 || action == 2 || action == 3 || action == 5 || action == 6)
        GoChart0Click(nullptr);
    else if (action == 7)
        ShowCompanyOfView();
}

// Sets the popup up for one cell and opens it at the screen point. With no cell, an empty one or a
// list that is busy, the items that need a stock are hidden.
void TQuoteViews::preparePopup(int tag, int cell, QPoint screen)
{
    const int filled = tag == 1 ? int(tables_.Board225Codes.size()) : BoardCellCount();
    const bool busy = tag == 1 ? Board225Busy.load() : BoardBusy.load();
    const bool stock = cell != 255 && cell <= filled && !busy;
    SetBoardPopupItems(stock);
    if (stock) {
        QString home, name, code;
        if (tag == 1) {
            home = Homepage225[size_t(cell - 1)];
            name = tables_.Board225Rows[size_t(cell - 1)].Name;
            code = tables_.Board225Rows[size_t(cell - 1)].CodeText;
        } else {
            home = f_.BoardRowState(cell).Homepage;
            name = tables_.BoardRows[size_t(cell - 1)].Name;
            code = tables_.BoardCodes[size_t(cell - 1)].Code;
        }
        // A new chart window is offered while fewer than four are open.
        GoRirar->setEnabled(f_.ChartWindowCount() < 4);
        BHomePage->setEnabled(!home.isEmpty());
        NCompany->setEnabled(IsStockCode(code));
        NNews->setEnabled(IsStockCode(code));
        // The caption names the stock to be removed: code 1234 with the name ABC gives "[1234 ABC]
        // 消去 ". The trim drops the blank when there is no name.
        NDelete->setText(u'[' + (PadZeroLeft(code, 4) + u' ' + name).trimmed() + QStringLiteral("] 消去 "));
        if (tag == 0) {
            const TBoardRowState s = f_.BoardRowState(cell);
            for (int m = 0; m < 3; ++m)
                NInfoMode[size_t(m)]->setChecked(s.InfoMode == m);
            // The alarm can be stopped only if sound is on, the cell is in an alarm state, and
            // that side has not been stopped already: state 1 looks at the upper flag and state 2
            // at the lower.
            NAlarmStop->setEnabled(RegInfo.PlayAlarm != 0 && ((s.LimitAlarmState == 1 && !s.UpperFiredCopy) ||
                                                              (s.LimitAlarmState == 2 && !s.LowerFiredCopy)));
        }
        // The 225 board has neither alarms nor display modes, and its cells can be removed only
        // when the list choice is not 0. This has to follow SetBoardPopupItems, which has just
        // shown these items.
        if (tag == 1) {
            NAlarmStop->setVisible(false);
            NSwitch->setVisible(false);
            NDelete->setVisible(f_.Board225ListChoice() != 0);
        }
    }
    BoardPopupPopup();
    if (Popup)
        Popup(BoardPopup, screen);
}

void TQuoteViews::wheel(int tag, int notches)
{
    QScrollBar* v = boxOf(tag)->verticalScrollBar();
    const int step = tag == 4   ? RegInfo.WheelSpeedMultiChart
                     : tag == 1 ? RegInfo.WheelSpeed225Borad
                                : RegInfo.WheelSpeedBorad;
    // A positive turn moves the view up: from 200 with two notches of 40 the bar goes to 120. The
    // scroll bar itself stops at its ends.
    v->setValue(v->value() - notches * step);
}

// ---- the list-table part of the board services ----

int TQuoteViews::ListTableState() const { return List ? List->TableState : 255; }
void TQuoteViews::SetListTableState(int state)
{
    if (List)
        List->SetTableState(state);
}
TListRowLink* TQuoteViews::ListRow(int row)
{
    // Links is indexed by the row number itself, so rows 1 to 30 use places 1 to 30. Another row,
    // or no list table yet, gives null, which the caller must expect.
    return List && row >= 1 && row <= 30 ? &List->Links[size_t(row)] : nullptr;
}
void TQuoteViews::FillListRow(int row)
{
    if (List)
        List->FillListRow(row);
}
void TQuoteViews::RefreshTableGrid()
{
    if (List)
        List->TableGrid0->InvalidateGrid();
}
int TQuoteViews::TableGridRow() const { return List ? List->TableGrid0->Row() : 0; }
void TQuoteViews::ClearTableRow(int row)
{
    if (List)
        List->ClearTableRow(row);
}
void TQuoteViews::GridInfoSelect()
{
    if (List)
        List->GridInfoSelect();
}
void TQuoteViews::ResetListTable()
{
    if (List)
        List->ResetListTable();
}

// Makes the views and announces them. The returned pointer is not for deleting, as the main window
// owns the object.
TQuoteViews* InstallQuoteViews(TMainFrameLink& frame)
{
    auto* v = new TQuoteViews(frame);
    // The object is both kinds of screen, so the cast says which one is being attached. The board
    // services are set afterwards and are shared by the program, so the views installed last serve
    // them.
    frame.AttachScreen(static_cast<TBoardScreen*>(v));
    frame.AttachScreen(static_cast<TBoard225Screen*>(v));
    SetBoardServices(v);
    return v;
}

TQuoteViews* QuoteViewsOf(const TMainFrameLink& frame) { return installedViews().value(&frame, nullptr); }

TSharedTablePopup* SharedTablePopup(const TMainFrameLink& frame)
{
    TQuoteViews* v = QuoteViewsOf(frame);
    // List is null until the list table is there, so a caller has to expect null even when the
    // quote views exist.
    return v ? v->List : nullptr;
}

void ShareMultiChart(const TMainFrameLink& frame, const TMarketScreen& screen, TMultiChartView& chart,
                     QWidget* keyTarget)
{
    if (TQuoteViews* v = QuoteViewsOf(frame))
        v->AttachMultiChart(screen, chart, keyTarget);
}

} // namespace qv
