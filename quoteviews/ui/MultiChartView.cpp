/*
 * Draws a scrollable grid of small candlestick charts, one cell per index, with a strip of period
 * buttons above it and a popup menu for its settings. A button or menu choice is first stored in
 * RegInfo.MultiChart and then RedrawMultiChart runs, because the layout and drawing steps read
 * their settings from there. Each redraw asks source_ for the current indices, rebuilds Layout and
 * the picture when needed, paints the frames, and then adds candles, texts and, for sector data,
 * volume lines. Colors, Layout and Selected are shared by the drawing methods, so they must match
 * the picture now shown.
 */
#include "quoteviews/ui/MultiChartView.h"

#include "chart/model/RirarDraw.h"
#include "core/numbers/NumberText.h"
#include "core/settings/RegInfo.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Color.h"
#include "platform/canvas/Image.h"
#include "platform/forms/WidgetColour.h"
#include "quoteviews/engine/BoardRules.h"
#include "quoteviews/engine/IndexStore.h"
#include "quoteviews/ui/PictureScroll.h"
#include "quoteviews/ui/ViewStrip.h"

#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

// kNoIndexValue marks a missing value, which is not the same as zero. Test with this before using
// a field in arithmetic or in a minimum or maximum.
bool set(int32_t v) { return v != kNoIndexValue; }

} // namespace

// Builds the widgets and the menu but draws no chart and does not call source_, so the cells
// appear only once RedrawMultiChart is called.
TMultiChartView::TMultiChartView(QWidget* parent, std::function<TSource()> source)
    : QObject(parent), source_(std::move(source))
{
    Page = new QWidget(parent);
    Page->setObjectName(QStringLiteral("MultiChartPage"));
    auto* v = new QVBoxLayout(Page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* strip = new QWidget(Page);
    strip->setObjectName(QStringLiteral("MCKikanPanel"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(10);
    const char16_t* captions[5] = {u"30日", u"60日", u"90日", u"150日", u"250日"};
    for (int t = 0; t < 5; ++t) {
        auto* b = new QRadioButton(QString::fromUtf16(captions[t]), strip);
        b->setObjectName(QStringLiteral("MCKikanButton%1").arg(t + 1));
        LightIndicator(b); // on the page's dark strip
        // clicked comes from the user, not from setChecked, so SyncMultiChartMenu can check a
        // button without starting a redraw.
        connect(b, &QRadioButton::clicked, this, [this, t] { MCKikanButton1Click(t); });
        row->addWidget(b);
        MCKikanButton[size_t(t)] = b;
    }
    row->addStretch(1);
    v->addWidget(strip);
    std::tie(ScrollBox4, MultiCPanel, MultiCImage) = NewPictureScroll(Page, "ScrollBox4", "MultiCPanel", "MultiCImage");
    v->addWidget(ScrollBox4, 1);
    Popup = [](QMenu* menu, const QPoint& screen) { menu->popup(screen); };
    buildPopup();
    // Has to come last: it uses the five buttons and looks up the menu items that buildPopup
    // creates.
    SyncMultiChartMenu();
}

void TMultiChartView::buildPopup()
{
    MultiCPopup = new QMenu(Page);
    MultiCPopup->setObjectName(QStringLiteral("MultiCPopup"));
    NMChart = MultiCPopup->addAction(QStringLiteral("ﾁｬｰﾄ表示"));
    NMChart->setObjectName(QStringLiteral("NMChart"));
    // Selected is read when the item is triggered, not when the menu opens. A relayout in between
    // sets it to -1, and the action then does nothing.
    connect(NMChart, &QAction::triggered, this, [this] {
        if (OnCellAction && Selected >= 0)
            OnCellAction(Selected, 3); // daily chart in the chart screen
    });
    NMRirar = MultiCPopup->addAction(QStringLiteral("新しいｳｨﾝﾄﾞｳでﾁｬｰﾄ表示"));
    NMRirar->setObjectName(QStringLiteral("NMRirar"));
    connect(NMRirar, &QAction::triggered, this, [this] {
        if (OnCellAction && Selected >= 0)
            OnCellAction(Selected, 9); // daily chart in a new window
    });
    NMNews = MultiCPopup->addAction(QStringLiteral("関連ﾆｭｰｽ表示"));
    NMNews->setObjectName(QStringLiteral("NMNews"));
    connect(NMNews, &QAction::triggered, this, [this] {
        if (OnCellAction && Selected >= 0)
            OnCellAction(Selected, -1); // the news of the index
    });
    MultiCPopup->addSeparator();
    NMPrint = MultiCPopup->addAction(QStringLiteral("印刷"));
    NMPrint->setObjectName(QStringLiteral("NMPrint"));
    connect(NMPrint, &QAction::triggered, this, [this] {
        if (OnPrint)
            OnPrint();
    });
    // Adds a submenu of mutually exclusive items for setting number g. The object name, such as
    // MultiColor2_3 for group 2 and tag 3, is the key by which settingItem finds the item, and the
    // two properties tell MultiColor0Click what to store.
    auto group = [&](int g, const QString& caption, const char* name,
                     std::initializer_list<std::pair<int, QString>> items) {
        QMenu* m = MultiCPopup->addMenu(caption);
        m->menuAction()->setObjectName(QLatin1String(name));
        auto* ag = new QActionGroup(m);
        for (const auto& [tag, text] : items) {
            QAction* a = m->addAction(text);
            a->setObjectName(QStringLiteral("MultiColor%1_%2").arg(g).arg(tag));
            a->setCheckable(true);
            a->setProperty("group", g);
            a->setProperty("tag", tag);
            ag->addAction(a);
            connect(a, &QAction::triggered, this, [this, a] { MultiColor0Click(a); });
        }
    };
    group(1, QStringLiteral("背景色の設定"), "MCColorMenu",
          {{0, QStringLiteral("背景を暗くする")}, {1, QStringLiteral("背景を明るくする")}});
    group(2, QStringLiteral("表示サイズ"), "MCSizeMenu",
          {{5, QStringLiteral("最大")},
           {4, QStringLiteral("大")},
           {3, QStringLiteral("中")},
           {2, QStringLiteral("小")},
           {1, QStringLiteral("最小")}});
    std::initializer_list<std::pair<int, QString>> cols = {{3, QStringLiteral("３列")}, {4, QStringLiteral("４列")},
                                                           {5, QStringLiteral("５列")}, {6, QStringLiteral("６列")},
                                                           {7, QStringLiteral("７列")}, {8, QStringLiteral("８列")},
                                                           {9, QStringLiteral("９列")}, {10, QStringLiteral("10列")}};
    group(3, QStringLiteral("表示列数"), "MCColMenu", cols);
    std::vector<std::pair<int, QString>> actions;
    for (const TActionCaption& a : kDoubleClickActions)
        actions.push_back({a.Code, QString::fromUtf16(a.Caption)});
    {
        // Built by hand because these items are collected at run time in a vector, which cannot be
        // passed as the initializer_list that the group lambda takes. Names and properties must
        // follow the same pattern as there.
        QMenu* m = MultiCPopup->addMenu(QStringLiteral("ﾀﾞﾌﾞﾙｸﾘｯｸ時の動作設定"));
        m->menuAction()->setObjectName(QStringLiteral("MCWAMenu"));
        auto* ag = new QActionGroup(m);
        for (const auto& [tag, text] : actions) {
            QAction* a = m->addAction(text);
            a->setObjectName(QStringLiteral("MultiColor4_%1").arg(tag));
            a->setCheckable(true);
            a->setProperty("group", 4);
            a->setProperty("tag", tag);
            ag->addAction(a);
            connect(a, &QAction::triggered, this, [this, a] { MultiColor0Click(a); });
        }
    }
    group(5, QStringLiteral("ｽｸﾛｰﾙﾊﾞｰの設定"), "MCScrollMenu",
          {{1, QStringLiteral("表示する")}, {0, QStringLiteral("表示しない")}});
}

// Searches the submenus too, since findChild is recursive by default. Returns null when the group
// has no item with that tag, so callers must check.
QAction* TMultiChartView::settingItem(int group, int tag) const
{
    return MultiCPopup->findChild<QAction*>(QStringLiteral("MultiColor%1_%2").arg(group).arg(tag));
}

// Shows or hides the three items that act on the selected cell; printing and the settings stay as
// they are.
void TMultiChartView::SyncMultiChartPopup(bool visible)
{
    NMChart->setVisible(visible);
    NMRirar->setVisible(visible);
    NMNews->setVisible(visible);
}

// Stores the item's tag as the setting of its group and redraws. A null item changes no setting
// and only redraws.
void TMultiChartView::MultiColor0Click(QAction* item)
{
    if (!item) {
        RedrawMultiChart(false);
        return;
    }
    const int group = item->property("group").toInt(), tag = item->property("tag").toInt();
    // Indexed by group number, with slot 0 unused. For example, the item with group 3 and tag 5
    // sets ColLine to 5.
    int32_t* setting[6] = {nullptr,
                           &RegInfo.MultiChart.ColorNo,
                           &RegInfo.MultiChart.Size,
                           &RegInfo.MultiChart.ColLine,
                           &RegInfo.MultiChart.WCAction,
                           &RegInfo.MultiChart.ScrVis};
    // The range test must stand first, as it keeps the dereference away from the null slot and
    // from indexes past the end.
    if (group < 1 || group > 5 || *setting[group] == tag)
        return; // already the setting
    *setting[group] = tag;
    item->setChecked(true);
    // Colours (1) and the double-click action (4) leave the geometry alone, so the selection can
    // survive. Size, columns and scroll bars need the relayout branch, which is also where the
    // scroll bar policy is applied.
    RedrawMultiChart(group != 1 && group != 4);
}

// Brings the buttons and menu checks in line with the stored settings without changing those
// settings.
void TMultiChartView::SyncMultiChartMenu()
{
    // A stored period outside 0 to 4 is shown as the first button.
    const int k = RegInfo.MultiChart.KikanNo >= 0 && RegInfo.MultiChart.KikanNo <= 4 ? RegInfo.MultiChart.KikanNo : 0;
    for (int t = 0; t < 5; ++t)
        SetRoleColour(MCKikanButton[size_t(t)], QPalette::WindowText, t == k ? Qt::red : Qt::cyan);
    MCKikanButton[size_t(k)]->setChecked(true);
    // Indexed by group like the table in MultiColor0Click. On/off values are reduced to 0 or 1 to
    // match the item tags; a size or column count without an item leaves that group's checks
    // untouched.
    const int32_t values[6] = {0,
                               RegInfo.MultiChart.ColorNo == 0 ? 0 : 1,
                               RegInfo.MultiChart.Size,
                               RegInfo.MultiChart.ColLine,
                               EffectiveAction(RegInfo.MultiChart.WCAction),
                               RegInfo.MultiChart.ScrVis != 0 ? 1 : 0};
    for (int g = 1; g <= 5; ++g)
        if (QAction* a = settingItem(g, values[g]))
            a->setChecked(true);
}

void TMultiChartView::MCKikanButton1Click(int tag)
{
    // Must be stored before the redraw, since drawCandles and drawVolume take the number of bars
    // from it.
    RegInfo.MultiChart.KikanNo = tag;
    RedrawMultiChart(false);
    for (int t = 0; t < 5; ++t)
        SetRoleColour(MCKikanButton[size_t(t)], QPalette::WindowText,
                      MCKikanButton[size_t(t)]->isChecked() ? Qt::red : Qt::cyan);
}

// Repaints the whole picture from fresh source data. With relayout it also rebuilds cell
// positions, picture, font and scroll bars; without it the existing picture is painted over and
// the selection is kept.
void TMultiChartView::RedrawMultiChart(bool relayout)
{
    const TSource src = source_();
    const int count = int(src.Indices.size());
    Colors = MultiChartColors(RegInfo.MultiChart.ColorNo);
    // A changed cell count needs a new layout too.
    if (relayout || count != LaidOutCount) {
        // Also set when only the count changed, so that the selection is dropped below: the old
        // cell number may now belong to another index.
        relayout = true;
        Layout = SetMultiChartLayout(RegInfo.MultiChart.Size, RegInfo.MultiChart.ColLine, count);
        LaidOutCount = count;
        // At least 1 by 1, because with no cells the panel size could be 0 and a QImage of zero
        // size is null and cannot be painted on.
        MultiCPanel->setFixedSize(std::max(Layout.PanelWidth, 1), std::max(Layout.PanelHeight, 1));
        MultiCImage->setGeometry(0, 0, std::max(Layout.PanelWidth, 1), std::max(Layout.PanelHeight, 1));
        QImage pic(std::max(Layout.PanelWidth, 1), std::max(Layout.PanelHeight, 1), QImage::Format_RGB32);
        MultiCImage->SetPicture(pic);
        // Taken after SetPicture so that the font settings go to the canvas of the new picture.
        TCanvas& c = MultiCImage->Canvas();
        c.Font.Name = QStringLiteral("ＭＳ ゴシック");
        c.Font.SetSize(MultiChartFontPoints(RegInfo.MultiChart.Size));
        c.Font.Style = MultiChartFontBold(RegInfo.MultiChart.Size) ? fsBold : 0;
        lineHeight_ = c.TextHeight(QStringLiteral("0")) + 1;
        const Qt::ScrollBarPolicy p = RegInfo.MultiChart.ScrVis != 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        ScrollBox4->setHorizontalScrollBarPolicy(p);
        ScrollBox4->setVerticalScrollBarPolicy(p);
    }
    // Saved before drawFrames, which resets Selected to -1.
    const int keep = relayout ? -1 : Selected;
    drawFrames();
    if (keep >= 0)
        SelectMultiChartCell(keep);
    if (!src.Group)
        return;
    for (int i = 0; i < count; ++i) {
        // Indices count from 1. One outside the group leaves its cell as an empty frame, and the
        // later cells keep their places.
        const int index = src.Indices[size_t(i)];
        if (index < 1 || index > src.Group->Count)
            continue;
        drawCandles(i, src, index);
        if (src.Sector)
            drawVolume(i, src, index);
    }
}

// Clears the picture and draws each cell with an unselected border, which is why Selected is reset
// at the end. Anything drawn earlier is lost, so candles and texts must follow.
void TMultiChartView::drawFrames()
{
    TCanvas& c = MultiCImage->Canvas();
    c.Brush.Style = bsSolid;
    c.Brush.Color = Colors[0];
    c.FillRect(TRect{0, 0, MultiCImage->Picture().width(), MultiCImage->Picture().height()});
    for (const TRect& r : Layout.Cells) {
        c.Brush.Color = Colors[0];
        c.FillRect(r);
        c.Brush.Color = Colors[2];
        c.FrameRect(r);
        // A second frame one pixel further in makes the border two pixels thick.
        c.FrameRect(TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1});
    }
    c.Brush.Color = Colors[0];
    Selected = -1;
}

// Recolours every border, which also removes the highlight of the previous cell. Only border
// pixels are touched, so the charts stay. A cell number out of range highlights nothing and sets
// Selected to -1.
void TMultiChartView::SelectMultiChartCell(int cell)
{
    TCanvas& c = MultiCImage->Canvas();
    c.Brush.Style = bsSolid;
    for (int i = 0; i < int(Layout.Cells.size()); ++i) {
        const TRect& r = Layout.Cells[size_t(i)];
        c.Brush.Color = i == cell ? Colors[3] : Colors[2];
        c.FrameRect(r);
        c.FrameRect(TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1});
    }
    c.Brush.Color = Colors[0];
    Selected = cell >= 0 && cell < int(Layout.Cells.size()) ? cell : -1;
}

// Draws one index's candles and texts. Slot p = 1 is the newest. With a current value, slot p
// shows stored day p; without one the days move back a slot and slot 1 gets a flat candle. With n
// = 30 and no current value, slot 30 shows day 29 and slot 2 shows day 1.
void TMultiChartView::drawCandles(int cell, const TSource& src, int index)
{
    const TIndexStoreRec& rec = src.Group->Recs[size_t(index - 1)];
    const TRect& r = Layout.Cells[size_t(cell)];
    const int n = MultiChartPeriodBars(RegInfo.MultiChart.KikanNo);
    const bool today = set(rec.Current);
    const int m = today ? n : n - 1;
    // Bar b (1 = the newest stored day); 0 stands for a flat candle at bar 1's close.
    auto bar = [&](int b) -> TIndexDay {
        if (b <= 0) {
            const int32_t close = rec.Days[0].Close;
            return {close, close, close, close, 0};
        }
        return b <= 250 ? rec.Days[size_t(b - 1)] : TIndexDay{};
    };
    // The start values double as "nothing found" marks. If no usable high or low turns up, the
    // method returns before drawing, and the cell gets no texts either.
    double hi = 0, lo = 2147483647;
    for (int b = 1; b <= m && b <= 250; ++b) {
        const TIndexDay d = bar(b);
        if (set(d.High))
            hi = std::max<double>(hi, d.High);
        if (d.Low > 0 && set(d.Low))
            lo = std::min<double>(lo, d.Low);
    }
    if (hi == 0 || lo == 2147483647)
        return;
    WidenPriceRange(hi, lo, 10);
    const TMultiChartBars bars = LayoutMultiChartBars(r, n);
    TCanvas& c = MultiCImage->Canvas();
    c.Pen.Style = psSolid;
    c.Pen.Mode = pmCopy;
    c.Brush.Style = bsSolid;
    const int mode = src.Sector ? 1 : 0;
    const int h = Layout.CellHeight;
    for (int p = n; p >= 1; --p) {
        TIndexDay d = bar(today ? p : p - 1);
        if (!set(d.Close))
            continue;
        // Missing fields fall back to the close, so a day with only a close of 500 becomes a flat
        // line at 500. This must precede the max and min below, or the missing-value mark would
        // enter them.
        if (!set(d.Open))
            d.Open = d.Close;
        if (!set(d.High))
            d.High = d.Close;
        if (!set(d.Low))
            d.Low = d.Close;
        d.High = std::max(d.High, d.Close);
        d.Low = std::min(d.Low, d.Close);
        if (d.Open <= 0 || d.High <= 0 || d.Low <= 0 || d.Close <= 0)
            continue;
        const int yo = MultiChartY(r, h, d.Open, mode, lo, hi), yc = MultiChartY(r, h, d.Close, mode, lo, hi);
        const int yh = MultiChartY(r, h, d.High, mode, lo, hi), yl = MultiChartY(r, h, d.Low, mode, lo, hi);
        const int left = bars.Left[size_t(p)], mid = bars.Middle[size_t(p)], right = bars.Right[size_t(p)];
        // Rising and unchanged days get a hollow body, so the wicks are drawn in two parts that
        // stop at its edges. The newest slot has its own colour.
        if (d.Close >= d.Open) {
            const TColor col = p == 1 ? Colors[10] : d.Open == d.Close ? Colors[9] : Colors[7];
            c.Pen.Color = col;
            c.Brush.Color = col;
            // Compares pixels, not prices: a small price difference can round to the same height,
            // and the body is then drawn as a line.
            if (yc == yo) {
                c.MoveTo(left, yo);
                c.LineTo(right, yc);
            } else {
                c.FrameRect(TRect{left, yc, right, yo});
            }
            c.MoveTo(mid, yc);
            c.LineTo(mid, yh);
            c.MoveTo(mid, yo);
            c.LineTo(mid, yl);
        } else {
            const TColor col = p == 1 ? Colors[11] : Colors[8];
            c.Pen.Color = col;
            c.Brush.Color = col;
            if (yc == yo) {
                c.MoveTo(left, yo);
                c.LineTo(right, yc);
            } else {
                // The open is the upper edge here because y grows downwards. The body is filled in
                // the wick's colour, so one line from high to low is enough.
                c.FillRect(TRect{left, yo, right, yc});
            }
            c.MoveTo(mid, yh);
            c.LineTo(mid, yl);
        }
    }
    // Texts.
    c.Brush.Color = Colors[0];
    c.Font.Color = Colors[1];
    const QString head = QString::asprintf("%.4d", int(rec.CodeNo)) + u' ' + rec.Name;
    c.TextOut(r.Left + 10, r.Top + 7, head);
    // Placed after the width of a sample text rather than of the actual name, so the times line up
    // across cells. A Time of 65535 is passed on as 2147483647.
    c.TextOut(r.Left + 10 + c.TextWidth(QStringLiteral("0000 日経平均株価　")), r.Top + 7,
              u'(' + FormatInternalTime(rec.Time == 65535 ? 2147483647 : rec.Time, false) + u')');
    const int32_t close1 = rec.Days[0].Close;
    if (set(close1) && set(rec.PrevClose)) {
        c.Font.Color = Colors[6];
        if (!today) {
            c.TextOut(r.Left + 10, r.Top + 23, QStringLiteral("       ---- (----)"));
        } else {
            const QString value = FormatScaledPrice(rec.Held, rec.Shown, close1).rightJustified(8, u' ');
            c.TextOut(r.Left + 10, r.Top + 23,
                      (rec.Time != 65535 && rec.Time < 32400 ? QStringLiteral("P  ") : QStringLiteral("C  ")) + value);
            // Widened to 64 bits so that the subtraction cannot overflow. A close of 105 after 100
            // gives 5, which gets a plus sign and Colors[4]; zero gets no sign and Colors[6].
            const int64_t change = int64_t(close1) - rec.PrevClose;
            const QString t = FormatScaledPrice(rec.Held, rec.Shown, change);
            c.Font.Color = change > 0 ? Colors[4] : change < 0 ? Colors[5] : Colors[6];
            // Eleven characters are the three of the "P  " or "C  " prefix plus the eight to which
            // the value is padded.
            c.TextOut(r.Left + 10 + c.TextWidth(QString(11, u' ')), r.Top + 23,
                      change > 0 ? QStringLiteral(" (+") + t + u')' : QStringLiteral(" (") + t + u')');
        }
    }
}

// Draws a vertical line per day, scaled to the largest volume in the period. Slots map to days as
// in drawCandles, so each line sits under its candle.
void TMultiChartView::drawVolume(int cell, const TSource& src, int index)
{
    const TIndexStoreRec& rec = src.Group->Recs[size_t(index - 1)];
    const TRect& r = Layout.Cells[size_t(cell)];
    const int n = MultiChartPeriodBars(RegInfo.MultiChart.KikanNo);
    const bool today = set(rec.Current);
    const int m = today ? n : n - 1;
    double vmax = 0;
    for (int b = 1; b <= m && b <= 250; ++b)
        vmax = std::max<double>(vmax, double(rec.Days[size_t(b - 1)].Volume));
    const TMultiChartBars bars = LayoutMultiChartBars(r, n);
    TCanvas& c = MultiCImage->Canvas();
    c.Pen.Color = TColor(0x00FF00);
    for (int p = n; p >= 1; --p) {
        const int b = today ? p : p - 1;
        // Without a current value slot 1 gives b = 0, the flat placeholder candle, which has no
        // volume to draw.
        if (b < 1 || b > 250)
            continue;
        const int64_t v = rec.Days[size_t(b - 1)].Volume;
        // Besides leaving out empty lines, this keeps MultiChartY from being called with a range
        // of 0 to 0 when every volume is zero.
        if (v == 0)
            continue;
        // Starts four pixels above the cell's bottom edge, clear of the two-pixel border.
        c.MoveTo(bars.Middle[size_t(p)], r.Bottom - 4);
        c.LineTo(bars.Middle[size_t(p)], MultiChartY(r, Layout.CellHeight, double(v), 2, 0, vmax));
    }
}

} // namespace qv
