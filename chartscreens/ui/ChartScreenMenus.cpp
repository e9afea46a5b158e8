/*
 * Fills the chart popup, the value grids' popup and the side panes' popup with items and carries
 * out what is chosen there, including CSV files, pictures and printing. The starting check marks
 * come from RegInfo.Chart, apart from one toggle read from the engine. A handler typically stores
 * the choice in RegInfo.Chart, passes it to the engine where needed, and then has the view lay
 * out, fill or paint again. Printing borrows the two colour handlers to show the light schemes
 * while the page is captured. The page's own menus and the items used as insertion points must
 * exist before this object is built.
 */
#include "chartscreens/ui/ChartScreenMenus.h"

#include <optional>

#include "chart/model/RirarDraw.h"
#include "chartscreens/engine/ChartCsv.h"
#include "chartscreens/engine/ValueGrid.h"
#include "chartscreens/ui/ChartDetailPanel.h"
#include "chartscreens/ui/ChartMouse.h"
#include "chartscreens/ui/ChartPictureFile.h"
#include "core/ui/QVPrint.h"
#include "chartscreens/ui/ChartSliderView.h"
#include "chartscreens/ui/ChartView.h"
#include "core/settings/RegInfo.h"
#include "core/codes/StockCodes.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/MainFrameLink.h"
#include "mainwin/ui/ViewSwitch.h"
#include "platform/canvas/Image.h"
#include "platform/grid/StringGrid.h"
#include "platform/print/Printer.h"
#include "platform/sys/Process.h"
#include "platform/text/Sjis.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDate>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QUrl>

#include <algorithm>
#include <tuple>
#include <utility>

namespace qv {

namespace {

// The group is exclusive, so setChecked(true) on one item clears the others; the handlers rely on
// that to keep the marks right when they are called from code.
QAction* radio(QMenu* menu, QActionGroup* group, const QString& caption, const char* name, bool checked)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(true);
    a->setChecked(checked);
    group->addAction(a);
    return a;
}

QString stockName(const TRirarDraw& e)
{
    return fromSjisZ(reinterpret_cast<const char*>(e.HeadAt(ChartHeadAt::Name)), 12).trimmed();
}

// A check item that toggles as a click on it does; the handler sees the toggled state.
QAction* checkItem(QObject* owner, QMenu* menu, const QString& caption, const char* name, bool checked,
                   std::function<void()> click)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(true);
    a->setChecked(checked);
    QObject::connect(a, &QAction::triggered, owner, [a, click = std::move(click)] {
        // Qt has already toggled the item when triggered arrives. This puts the old state back,
        // because the handlers toggle the item themselves: one that is off goes on by Qt, off here
        // and on again in the handler. Without this step a click would end where it began.
        a->setChecked(!a->isChecked());
        click();
    });
    return a;
}

// Two exclusive items of a menu; the handler gets 0 for the first, 1 for the second.
std::pair<QAction*, QAction*> radioPair(QObject* owner, QMenu* menu, const char16_t* const (&captions)[2],
                                        const char* const (&names)[2], int current,
                                        const std::function<void(int)>& click)
{
    auto* group = new QActionGroup(owner);
    QAction* a[2];
    // A stored value other than 0 or 1 leaves both items unchecked.
    for (int i = 0; i < 2; ++i)
        a[i] = radio(menu, group, QString::fromUtf16(captions[i]), names[i], current == i);
    for (int i = 0; i < 2; ++i)
        QObject::connect(a[i], &QAction::triggered, owner, [click, i] { click(i); });
    return {a[0], a[1]};
}

// The position of a caption is the value kept in the settings: scheme 0 is dark and 1 light, style
// 0 is bold and 1 thin. Sizes run from 1 to 5, so the first size caption is an unused filler.
const char16_t* const kSchemeCaptions[2] = {u"背景を暗くする", u"背景を明るくする"};
const char16_t* const kStyleCaptions[2] = {u"太字", u"細字"};
const char16_t* const kSizeCaptions[6] = {u"", u"最小", u"小", u"中", u"大", u"最大"};

// The font size items, largest first; each named after its size.
void sizeItems(QObject* owner, QMenu* menu, const char* name, int current, std::array<QAction*, 6>& items,
               const std::function<void(int)>& click)
{
    auto* group = new QActionGroup(owner);
    // items is indexed by the size itself, so slot 0 is left alone and a handler finds its item
    // without a search.
    for (int n = 5; n >= 1; --n) {
        items[size_t(n)] = radio(menu, group, QString::fromUtf16(kSizeCaptions[n]), name, current == n);
        items[size_t(n)]->setObjectName(QStringLiteral("%1%2").arg(QString::fromLatin1(name)).arg(n));
        QObject::connect(items[size_t(n)], &QAction::triggered, owner, [click, n] { click(n); });
    }
}

// "ﾌﾟﾘﾝﾀｰ設定" and "ﾏｰｼﾞﾝ設定": the main window's printer set-up and print margins.
std::pair<QAction*, QAction*> printSetupItems(QMenu* menu, TMainFrameLink& frame, const char* setupName,
                                              const char* marginName)
{
    QAction* setup = menu->addAction(QStringLiteral("ﾌﾟﾘﾝﾀｰ設定"));
    setup->setObjectName(QString::fromLatin1(setupName));
    // The item is its own receiver, so moving it to another place in the menu does not cut the
    // connection. The frame is captured by reference and must outlive the item.
    QObject::connect(setup, &QAction::triggered, setup, [&frame] { frame.PrinterSetting(); });
    QAction* margins = menu->addAction(QStringLiteral("ﾏｰｼﾞﾝ設定"));
    margins->setObjectName(QString::fromLatin1(marginName));
    QObject::connect(margins, &QAction::triggered, margins, [&frame] { frame.Print3Click(); });
    return {setup, margins};
}

// The chart popup's display toggles: the setting each keeps and the engine flag it sets.
struct TDisplayToggle {
    // Both the index into Toggles and the argument of Rirar1Click, so it must be unique in the
    // table and lie between 0 and 10. No row uses 2.
    int tag;
    const char16_t* caption;
    const char* name;
    int32_t TChartRegInfo::*setting;         // none: not kept
    std::optional<TRirarDraw::TSwitch> flag; // none: the quotes, which also need the item enabled
};
// The rows stand in menu order, since the constructor inserts them one after another before the
// same item. A row without a setting must have a flag: its starting check mark is read from the
// engine through that flag.
const TDisplayToggle kDisplayToggles[] = {
    {6, u"網掛け表示", "Amikake", &TChartRegInfo::AmikakeMode, TRirarDraw::TSwitch::Hatching},
    {10, u"GDクロス表示位置変更", "GDX", nullptr, TRirarDraw::TSwitch::GdCrossAltPosition},
    {0, u"気配値表示", "Rirar1", &TChartRegInfo::KehaiDrawMode, std::nullopt},
    {1, u"最高安値ライン表示", "Rirar2", &TChartRegInfo::HiLowLineMode, TRirarDraw::TSwitch::HighLowLines},
    {5, u"前日終値ライン表示", "Rirar4", &TChartRegInfo::BValueMode, TRirarDraw::TSwitch::PrevCloseLine},
    {8, u"VWapライン表示 ※ﾃｨｯｸ", "VWap1", &TChartRegInfo::VWapLineMode, TRirarDraw::TSwitch::TickVwap},
    {9, u"VWapライン表示 ※分足", "VWap2", &TChartRegInfo::VWapLineMode2, TRirarDraw::TSwitch::MinuteVwap},
    {7, u"出来高累計ラインの表示", "Rirar6", &TChartRegInfo::VTotalLineMode, TRirarDraw::TSwitch::CumulativeVolume},
    {3, u"高安値数値表示", "ViewHiLow", &TChartRegInfo::KoyamaMode, TRirarDraw::TSwitch::HighLowValues},
    {4, u"直近値表示", "ViewValueMode", &TChartRegInfo::ViewValueMode, TRirarDraw::TSwitch::LatestValues},
};

// Moves items added at the end of a menu to their place before another item of it. A menu drops
// every connection to itself from an item that leaves it, so no handler here has the menu as its
// receiver.
void moveBefore(QMenu* menu, QAction* before, std::initializer_list<QAction*> items)
{
    // Inserting before the same item one after another keeps the order of the list. With before
    // null the items go to the end of the menu.
    for (QAction* a : items) {
        menu->removeAction(a);
        menu->insertAction(before, a);
    }
}

} // namespace

// Builds the three popups. New items land at the end of a menu, so in the chart popup moveBefore
// then brings them to their places among the page's own items: the toggles before MemoriLine, CSV,
// colours, tick mode, margin and trend reset before LineToolsSep, and the print items before
// JPEGLine.
TChartScreenMenus::TChartScreenMenus(TChartView& view, TMainFrameLink& frame)
    : QObject(&view), view_(view), frame_(frame), e_(view.Engine())
{
    TChartPage& m = view_.Page;
    TChartRegInfo& c = RegInfo.Chart;
    QMenu* p = m.ChartPopup;
    // Display toggles, before the scale and period lines.
    for (const TDisplayToggle& t : kDisplayToggles) {
        const int tag = t.tag;
        Toggles[size_t(tag)] =
            checkItem(this, p, QString::fromUtf16(t.caption), t.name,
                      t.setting ? c.*t.setting != 0 : e_.Switch(*t.flag), [this, tag] { Rirar1Click(tag); });
        moveBefore(p, m.MemoriLine, {Toggles[size_t(tag)]});
    }
    SaveCSV = p->addAction(QStringLiteral("ﾃﾞｰﾀをCSVで保存"));
    SaveCSV->setObjectName(QStringLiteral("SaveCSV"));
    connect(SaveCSV, &QAction::triggered, this, [this] { SaveCSVClick(0); });
    QMenu* colour = p->addMenu(QStringLiteral("色調変更"));
    std::tie(ColorBk, ColorWh) =
        radioPair(this, colour, kSchemeCaptions, {"ColorBk", "ColorWh"}, c.ColorNo, [this](int i) { ColorBkClick(i); });
    QMenu* ticks = p->addMenu(QStringLiteral("株価ﾄﾚﾝﾄﾞ設定"));
    ticks->setObjectName(QStringLiteral("Rirar5"));
    std::tie(Agreement1, Agreement2) =
        radioPair(this, ticks, {u"約定のみ表示する", u"気配値も表示する"}, {"Agreement1", "Agreement2"},
                  c.RecvRirarMode != 0 ? 1 : 0, [this](int i) { Agreement1Click(i); });
    QMenu* margin = p->addMenu(QStringLiteral("右空け設定"));
    margin->setObjectName(QStringLiteral("RightOpen"));
    auto* g6r = new QActionGroup(this);
    const char16_t* const margins[3] = {u"縮小", u"標準", u"拡大"};
    const char* const marginNames[3] = {"RightOpenSmall", "RightOpenDefault", "RightOpenLarge"};
    for (int t = 0; t < 3; ++t) {
        // The stored mode is clamped so that one of the three is checked whatever the settings
        // hold: a 7 checks the third item.
        RightOpen[size_t(t)] =
            radio(margin, g6r, QString::fromUtf16(margins[t]), marginNames[t], std::clamp(c.RightMode, 0, 2) == t);
        connect(RightOpen[size_t(t)], &QAction::triggered, this, [this, t] { RightOpenDefaultClick(t); });
    }
    Trend = p->addAction(QStringLiteral("ﾄﾚﾝﾄﾞ領域を初期状態に戻す"));
    Trend->setObjectName(QStringLiteral("Trend"));
    connect(Trend, &QAction::triggered, this, [this] { TrendClick(); });
    colour->menuAction()->setObjectName(QStringLiteral("Color1"));
    // A submenu is moved through its menuAction, the item that stands for it in the parent menu.
    moveBefore(p, m.LineToolsSep, {SaveCSV, colour->menuAction(), ticks->menuAction(), margin->menuAction(), Trend});
    Print1 = p->addAction(QStringLiteral("印刷"));
    Print1->setObjectName(QStringLiteral("Print1"));
    connect(Print1, &QAction::triggered, this, [this] { PrintChartScreen(); });
    std::tie(Print2, Print3) = printSetupItems(p, frame_, "Print2", "Print3");
    moveBefore(p, m.JPEGLine, {Print1, Print2, Print3});

    // A member that can be replaced: the click looks it up when it happens, so a function set
    // later is the one used, and an empty one makes the click do nothing.
    OpenHomePage = [](const QString& url) { return OpenUrl(QUrl(url.trimmed())); };
    connect(m.CHomePage, &QAction::triggered, this, [this] {
        if (!e_.HomePageUrl().isEmpty() && OpenHomePage)
            OpenHomePage(e_.HomePageUrl());
    });
    // The company page and the news only for a stock, the home page when it has one; quotes and
    // VWAP lines are no items for an index.
    connect(p, &QMenu::aboutToShow, this, [this] {
        TChartPage& menus = view_.Page;
        const bool stock = IsStockCode(frame_.ChartCode().Text);
        menus.GoCompanyInfo3->setEnabled(stock);
        menus.NewsReaderItem->setEnabled(stock);
        menus.CHomePage->setEnabled(!e_.HomePageUrl().isEmpty());
        const bool index = IsIndexCode(frame_.ChartCode().CodeNo, 0, e_.MarketFlags());
        // Disabling item 0 has a second effect: Rirar1Click passes quotes on to the engine just
        // while that item is enabled.
        for (int tag : {0, 8, 9})
            if (Toggles[size_t(tag)])
                Toggles[size_t(tag)]->setEnabled(!index);
    });

    // The value grids' popup.
    ValuePopup = new QMenu(view_.ValueGrid1);
    ValuePopup->setObjectName(QStringLiteral("ValuePopup"));
    QMenu* bk = ValuePopup->addMenu(QStringLiteral("色調変更"));
    // ColorBkClick serves two pairs of items. The chart's pair sends tags 0 and 1, this pair 2 and
    // 3, hence the shift by 2.
    std::tie(BkGdBlack, BkGdWhite) = radioPair(this, bk, kSchemeCaptions, {"BkGdBlack", "BkGdWhite"}, c.TableColorNo,
                                               [this](int i) { ColorBkClick(i + 2); });
    QMenu* fs = ValuePopup->addMenu(QStringLiteral("ﾌｫﾝﾄｻｲｽﾞ変更"));
    sizeItems(this, fs, "FnSize", c.FontSize, FnSize, [this](int n) { FnSize5Click(n); });
    QMenu* st = ValuePopup->addMenu(QStringLiteral("ﾌｫﾝﾄｽﾀｲﾙ変更"));
    std::tie(FnStyleBold, FnStyleNormal) = radioPair(this, st, kStyleCaptions, {"FnStyleBold", "FnStyleNormal"},
                                                     c.FontStyle, [this](int i) { FnStyleNormalClick(i); });
    ValuePopup->addSeparator();
    Trend2 = ValuePopup->addAction(QStringLiteral("ﾄﾚﾝﾄﾞ領域を初期状態に戻す"));
    connect(Trend2, &QAction::triggered, this, [this] { TrendClick(); });
    QMenu* items = ValuePopup->addMenu(QStringLiteral("時系列表示設定"));
    QMenu* count = items->addMenu(QStringLiteral("表示指標数"));
    auto* g5 = new QActionGroup(this);
    // NItems is indexed by the number of columns itself, 9 to 27. A stored count outside that
    // range leaves no item checked.
    for (int n = 9; n <= 27; ++n) {
        const QString caption = n == 9 ? QStringLiteral(" 9項目（標準）") : QStringLiteral("%1項目").arg(n);
        NItems[size_t(n)] = radio(count, g5, caption, "NItems", c.TrendColsCount == n);
        NItems[size_t(n)]->setObjectName(QStringLiteral("NItems%1").arg(n));
        connect(NItems[size_t(n)], &QAction::triggered, this, [this, n] { NItems9Click(n); });
    }
    items->addSeparator();
    NCandle = checkItem(this, items, QStringLiteral("ﾛｰｿｸ足表示＋指標ﾄﾚﾝﾄﾞ選択時に時系列で4本値を表示"), "NCandle",
                        c.CandleValueDisplay != 0, [this] { NCandleClick(); });
    ValuePopup->addSeparator();
    ValuePrint1 = ValuePopup->addAction(QStringLiteral("印刷"));
    connect(ValuePrint1, &QAction::triggered, this, [this] { PrintChartScreen(); });
    std::tie(ValuePrint2, ValuePrint3) = printSetupItems(ValuePopup, frame_, "ValuePrint2", "ValuePrint3");
    // One popup serves both value grids. The point arrives in the coordinates of the grid that was
    // clicked and is turned into screen coordinates for the menu.
    for (TStringGrid* g : {view_.ValueGrid1, view_.ValueGrid2}) {
        g->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint& at) {
            const QPoint screen = g->mapToGlobal(at);
            frame_.PopupChartMenu(ValuePopup, screen);
        });
    }

    // The side panes' popup (after the tick history item).
    QMenu* t = m.TickPopup;
    // The items below mirror those of the value grids' popup but keep their choices in separate
    // settings, so the side panes can differ from the grids in colour, size and style.
    QMenu* bk2 = t->addMenu(QStringLiteral("色調変更"));
    std::tie(BkGdBlack2, BkGdWhite2) = radioPair(this, bk2, kSchemeCaptions, {"BkGdBlack2", "BkGdWhite2"}, c.atColorNo,
                                                 [this](int i) { BkGdBlack2Click(i); });
    QMenu* fs2 = t->addMenu(QStringLiteral("ﾌｫﾝﾄｻｲｽﾞ変更"));
    sizeItems(this, fs2, "Fn2Size", c.atFontSize, Fn2Size, [this](int n) { Fn2Size5Click(n); });
    QMenu* st2 = t->addMenu(QStringLiteral("ﾌｫﾝﾄｽﾀｲﾙ変更"));
    std::tie(Fn2StyleBold, Fn2StyleNormal) = radioPair(this, st2, kStyleCaptions, {"Fn2StyleBold", "Fn2StyleNormal"},
                                                       c.atFontStyle, [this](int i) { Fn2StyleBoldClick(i); });
    QMenu* ns = t->addMenu(QStringLiteral("表示約定本数"));
    auto* g9 = new QActionGroup(this);
    // 0 stands for no chosen limit. NStock is indexed by the position in this list, not by the
    // count; nStock0Click turns a count back into its position, so the two must be changed
    // together.
    const int counts[4] = {0, 800, 500, 100};
    const char16_t* const countCaptions[4] = {u"すべて（最大15000本まで）", u"800本まで", u"500本まで", u"100本まで"};
    for (int i = 0; i < 4; ++i) {
        const int n = counts[i];
        NStock[size_t(i)] = radio(ns, g9, QString::fromUtf16(countCaptions[i]), "nStock", c.DispTickCount == n);
        NStock[size_t(i)]->setObjectName(QStringLiteral("nStock%1").arg(n));
        connect(NStock[size_t(i)], &QAction::triggered, this, [this, n] { nStock0Click(n); });
    }
    TickUpDown = checkItem(this, t, QStringLiteral("売買識別表示"), "TickUpDown", c.atAgreeColor != 0,
                           [this] { TickUpDownClick(); });
    InfoCustom = t->addAction(QStringLiteral("詳細表示設定"));
    InfoCustom->setObjectName(QStringLiteral("InfoCustom"));
    connect(InfoCustom, &QAction::triggered, this, [this] { InfoCustomClick(); });
    // The tick history's CSV item comes last.
    moveBefore(t, nullptr, {m.N52});
}

void TChartScreenMenus::replayCursor()
{
    // PaintChart replays the cursor itself (TChartMouse::ChartRepainted).
}

void TChartScreenMenus::refillGrids()
{
    view_.FillValueGrid();
    view_.FillTrendGrid();
}

// Toggles one display item and brings its setting and engine flag into line before the chart is
// painted. A tag without an item, such as 2, changes nothing.
void TChartScreenMenus::Rirar1Click(int tag)
{
    QAction* a = Toggles[size_t(std::clamp(tag, 0, 10))];
    if (!a)
        return;
    // The item is flipped here and not by the caller, so a call from code acts just like a click,
    // for which checkItem first undoes Qt's own toggle.
    a->setChecked(!a->isChecked());
    const bool on = a->isChecked();
    for (const TDisplayToggle& t : kDisplayToggles) {
        if (t.tag != tag)
            continue;
        if (t.setting)
            RegInfo.Chart.*t.setting = on ? 1 : 0;
        // Quotes have no flag of their own. The choice is stored above in any case, but the engine
        // gets 1 just when the item is also enabled: switched on while disabled, the setting
        // becomes 1 and the engine gets 0.
        if (t.flag)
            e_.SetSwitch(*t.flag, on);
        else
            e_.SetShowQuotes(a->isEnabled() && on ? 1 : 0);
    }
    view_.PaintChart();
}

// With a sender, tags 0 and 1 choose the chart's scheme and 2 and 3 the table's: tag 3 stores
// TableColorNo 1 and leaves ColorNo alone. Without one, the tag is ignored and both schemes are
// applied again from the settings, with no check mark changed; PrintChartScreen depends on this
// form.
void TChartScreenMenus::ColorBkClick(int tag, bool withSender)
{
    TChartRegInfo& c = RegInfo.Chart;
    bool chart = !withSender, table = !withSender;
    if (withSender) {
        if (tag > 1) {
            (tag == 2 ? BkGdBlack : BkGdWhite)->setChecked(true);
            table = true;
            c.TableColorNo = tag - 2;
        } else {
            (tag == 0 ? ColorBk : ColorWh)->setChecked(true);
            chart = true;
            c.ColorNo = tag;
        }
    }
    if (chart)
        e_.SetChartColors(uint8_t(c.ColorNo));
    if (table)
        e_.SetLineColors(c.TableColorNo);
    // The value grids' band takes the table's colours: painted once both schemes are in place.
    view_.ApplyChartBackground();
    if (view_.Slider && RegInfo.Chart.SliderMode) {
        view_.Slider->MoveSlider(view_.Slider->Window.SliderTotal, 0);
        view_.Slider->DrawSlider();
    }
    view_.DrawValueGridTitles(0);
    view_.DrawInfoPanel();
    view_.PaintChart();
    view_.ValueGrid1->update();
    view_.ValueGrid2->update();
    view_.FillTrendGrid();
}

// Choosing the current mode again returns early, which spares a new request. The mode is stored
// even when no chart can be asked for, for example while the chart code is empty.
void TChartScreenMenus::Agreement1Click(int tag)
{
    TChartRegInfo& c = RegInfo.Chart;
    if (c.RecvRirarMode == tag)
        return;
    (tag == 0 ? Agreement1 : Agreement2)->setChecked(true);
    c.RecvRirarMode = tag;
    // The chart's key changes with it: a new tick chart is asked for.
    if (frame_.SearchEnabled(4) && frame_.ChartCode().CodeNo >= 0 && !frame_.ChartCode().Text.isEmpty())
        view_.RequestMainChart();
}

// There is no early return here: choosing the current margin again still runs BasePanelResize. The
// engine and the settings have the new margin before that call.
void TChartScreenMenus::RightOpenDefaultClick(int tag)
{
    tag = std::clamp(tag, 0, 2);
    RightOpen[size_t(tag)]->setChecked(true);
    e_.SetRightMarginKind(tag);
    RegInfo.Chart.RightMode = tag;
    view_.BasePanelResize();
}

// Without a sender the tag is ignored: the stored scheme is applied again, the check marks stay,
// and the panes are not laid out anew. PrintChartScreen uses that form to change the colours and
// to put them back.
void TChartScreenMenus::BkGdBlack2Click(int tag, bool withSender)
{
    TChartRegInfo& c = RegInfo.Chart;
    if (withSender) {
        (tag == 0 ? BkGdBlack2 : BkGdWhite2)->setChecked(true);
        c.atColorNo = tag;
    }
    e_.SetSubPaneColors(c.atColorNo);
    view_.ApplySidePaneColours();
    if (withSender)
        view_.LayoutTickAndInfoPanes();
    view_.DrawInfoPanel();
    view_.Page.TickGrid->update();
}

void TChartScreenMenus::FnSize5Click(int size)
{
    TChartRegInfo& c = RegInfo.Chart;
    if (c.FontSize == size)
        return;
    // The size reaches the grids through the settings alone, as LayoutValueGrids takes no
    // argument, so it must be stored before that call.
    c.FontSize = size;
    FnSize[size_t(std::clamp(size, 1, 5))]->setChecked(true);
    view_.LayoutValueGrids();
    refillGrids();
}

// Style 0 is bold and 1 is normal, following the order of the menu items. An unchanged style
// returns before any layout work.
void TChartScreenMenus::FnStyleNormalClick(int style)
{
    TChartRegInfo& c = RegInfo.Chart;
    if (c.FontStyle == style)
        return;
    c.FontStyle = style;
    (style == 0 ? FnStyleBold : FnStyleNormal)->setChecked(true);
    view_.LayoutValueGrids();
    refillGrids();
}

// The engine is told the new column count before the chart is painted and the trend grid filled.
// There is no early return, so choosing the current count repaints too.
void TChartScreenMenus::NItems9Click(int count)
{
    NItems[size_t(std::clamp(count, 9, 27))]->setChecked(true);
    RegInfo.Chart.TrendColsCount = count;
    e_.SetTrendColsCount(count);
    view_.PaintChart();
    view_.FillTrendGrid();
}

void TChartScreenMenus::NCandleClick()
{
    // Flips the item itself, as checkItem expects of its handlers; the setting and the engine then
    // take the state the item has now.
    NCandle->setChecked(!NCandle->isChecked());
    RegInfo.Chart.CandleValueDisplay = NCandle->isChecked() ? 1 : 0;
    e_.SetCandleValueDisplay(NCandle->isChecked());
    view_.PaintChart();
    view_.FillTrendGrid();
}

void TChartScreenMenus::TrendClick()
{
    RegInfo.Chart.BottmPanelHeight = 93;
    // Fixing the height forces the panel to 93 pixels at once, but it also pins both limits. The
    // next two lines lift them again; without these the splitter could no longer resize the panel.
    view_.Page.BottomPanel->setFixedHeight(93);
    view_.Page.BottomPanel->setMinimumHeight(0);
    view_.Page.BottomPanel->setMaximumHeight(QWIDGETSIZE_MAX);
    if (QSplitter* s = view_.Page.Splitter) {
        QList<int> sizes = s->sizes();
        if (sizes.size() >= 2) {
            // The second pane gets 93 and the first the rest, so the sum stays the same: 500 and
            // 200 become 607 and 93. With less than 93 in total the first pane is set to 0 rather
            // than to a negative size.
            const int total = sizes[0] + sizes[1];
            sizes[1] = 93;
            sizes[0] = std::max(total - 93, 0);
            s->setSizes(sizes);
        }
    }
}

// The side panes' counterpart of FnSize5Click. It lays out the panes and draws the info panel
// before BasePanelResize, and leaves the value grids' cells alone.
void TChartScreenMenus::Fn2Size5Click(int size)
{
    TChartRegInfo& c = RegInfo.Chart;
    if (c.atFontSize == size)
        return;
    c.atFontSize = size;
    Fn2Size[size_t(std::clamp(size, 1, 5))]->setChecked(true);
    view_.LayoutTickAndInfoPanes();
    view_.DrawInfoPanel();
    view_.BasePanelResize();
}

void TChartScreenMenus::Fn2StyleBoldClick(int style)
{
    TChartRegInfo& c = RegInfo.Chart;
    if (c.atFontStyle == style)
        return;
    // As with the value grids, 0 is bold and 1 is normal.
    c.atFontStyle = style;
    (style == 0 ? Fn2StyleBold : Fn2StyleNormal)->setChecked(true);
    view_.LayoutTickAndInfoPanes();
    view_.DrawInfoPanel();
    view_.BasePanelResize();
}

void TChartScreenMenus::TickUpDownClick()
{
    // Another item that its handler flips, so that a click and a call from code end in the same
    // state.
    TickUpDown->setChecked(!TickUpDown->isChecked());
    RegInfo.Chart.atAgreeColor = TickUpDown->isChecked() ? 1 : 0;
    view_.DrawInfoPanel();
}

void TChartScreenMenus::nStock0Click(int count)
{
    // Turns the count into its position in the menu: 500 gives 2, and anything other than 0, 800
    // and 500 gives the last item.
    const int index = count == 0 ? 0 : count == 800 ? 1 : count == 500 ? 2 : 3;
    // Both conditions are needed: when the count matches but its item is not checked, the code
    // goes on and sets the mark.
    if (RegInfo.Chart.DispTickCount == count && NStock[size_t(index)]->isChecked())
        return;
    NStock[size_t(index)]->setChecked(true);
    RegInfo.Chart.DispTickCount = count;
    view_.DrawInfoPanel();
}

void TChartScreenMenus::InfoCustomClick()
{
    if (view_.Detail)
        view_.Detail->InfoCustomClick();
}

// SaveDialog, when set, takes the place of the frame's dialog. An empty answer means that no file
// was chosen, and the callers then stop without saving.
QString TChartScreenMenus::askFile(const TSaveDialogRequest& r)
{
    if (SaveDialog)
        return SaveDialog(r);
    return frame_.AskSaveFile(r);
}

// Tag 0 saves the chart's values. Tag 1 proposes a table's file name and saves the table screen of
// the current view; if that view has no table, nothing is written.
void TChartScreenMenus::SaveCSVClick(int tag)
{
    TSaveDialogRequest r;
    r.Title = QStringLiteral("株価データの保存");
    r.InitialDir = RegInfo.Chart.CsvInitialDir;
    r.Filter = QStringLiteral("CSV files (*.csv)|*.csv");
    r.DefaultExt = QStringLiteral("csv");
    if (tag == 1) {
        r.FileName = TableCsvName(TableStateForView(frame_.CurrentViewNo(), RegInfo));
    } else {
        r.FileName =
            ChartCsvName(e_.HeadByte(ChartHeadAt::MarketDigit),
                         QString::fromLatin1(reinterpret_cast<const char*>(e_.HeadAt(ChartHeadAt::CodeText)), 4),
                         e_.HeaderCodeNumber(), e_.ChartMode());
    }
    QString path = askFile(r);
    if (path.isEmpty())
        return;
    // The extension is added just when the name has none: "a" becomes "a.csv", while "a.txt" stays
    // as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    if (tag == 0)
        SaveChartCsv(path);
    else if (TTableScreen* table = frame_.Screens().TableOfView(frame_.CurrentViewNo()))
        table->SaveTableCsv(path);
    // The folder is kept for the next dialog once a path was chosen, whether or not the file could
    // be written. A cancelled dialog leaves the old one.
    RegInfo.Chart.CsvInitialDir = QFileInfo(path).absolutePath();
}

// Saves the grid that belongs to the current pane mode, the trend grid when TrendPaneMode is not
// 0. The cells are copied as text into a plain table, from which ChartCsvLines makes the lines. A
// failed write is reported to the user here, so a caller need not tell it again.
bool TChartScreenMenus::SaveChartCsv(const QString& path)
{
    const bool trend = view_.TrendPaneMode != 0;
    const TStringGrid& g = trend ? *view_.ValueGrid2 : *view_.ValueGrid1;
    TTextTable cells(g.ColCount());
    cells.SetRowCount(g.RowCount());
    for (int r = 0; r < g.RowCount(); ++r)
        for (int c = 0; c < g.ColCount(); ++c)
            cells.SetCell(c, r, g.Cell(c, r));
    QStringList names;
    // The series are numbered from 1 to InfoSeriesCount, both ends included; entry 0 is not read.
    for (int k = 1; k <= e_.InfoSeriesCount(); ++k)
        names << e_.InfoSeries()[size_t(k)].Name.trimmed();
    const QStringList lines = ChartCsvLines(e_, cells, g.ColCount(), trend, names);
    if (!WriteCsvFile(path, lines)) {
        frame_.TellSaveFailed(path);
        return false;
    }
    return true;
}

// Returns a copy of the pixels, so later repainting does not change it. For print it covers the
// whole chart view; otherwise it runs from the name panel, or the draw panel if there is none, to
// just below the draw panel.
QImage TChartScreenMenus::CaptureChartArea(bool forPrint)
{
    QWidget* area = view_.Page.ChartView;
    // The printed page is the whole chart screen below the code bar: the intervals and the title
    // line, the chart with its slider, the side panes and the value grids.
    if (forPrint)
        return area->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QWidget* top = view_.ChartNamePanel ? view_.ChartNamePanel : view_.DrawPanel;
    // Both corners are mapped into the coordinates of area, since grab takes its rectangle there;
    // the panels must therefore lie inside area.
    const QPoint a = top->mapTo(area, QPoint(0, 0));
    const QPoint b = view_.DrawPanel->mapTo(area, QPoint(view_.DrawPanel->width(), view_.DrawPanel->height()));
    // Takes 5 pixels below the draw panel as well, as far as the area reaches. With the top at 30
    // and the panel ending at 630 the picture ends at 635 and is 605 high.
    const int bottom = std::min(area->height(), b.y() + (forPrint ? 0 : 5));
    const QRect r(0, a.y(), std::min(area->width(), std::max(b.x(), 1)), std::max(bottom - a.y(), 1));
    return area->grab(r).toImage().convertToFormat(QImage::Format_RGB32);
}

// Switches the screen to the light schemes, captures it, restores it, and then waits for the
// printer and prints the captured page. The restoring comes before the wait because events are
// handled there and the screen may be painted meanwhile.
void TChartScreenMenus::PrintChartScreen()
{
    TChartRegInfo& c = RegInfo.Chart;
    // The light schemes for the page; the screen gets its own back before printing starts.
    const int32_t saved[3] = {c.ColorNo, c.TableColorNo, c.atColorNo};
    c.ColorNo = c.TableColorNo = c.atColorNo = 1;
    // Called without a sender, so the check marks go on showing the user's own schemes while the
    // settings hold the light ones for a moment.
    ColorBkClick(0, false);
    BkGdBlack2Click(0, false);
    view_.DrawChartTitle(true);
    QImage page = CaptureChartArea(true);
    {
        // The braces end the painter before the page is used any further; an image should not be
        // copied or handed on while it is being painted.
        QPainter p(&page);
        const QString date = QStringLiteral(" ") + QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
        // The date box keeps 2 pixels from the top and the right edge: on a page 800 wide it
        // starts at 690 and ends before 798.
        const QRect box(page.width() - 110, 2, 108, 18);
        p.fillRect(box, QColor(0, 0, 128));
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, date);
        p.setPen(Qt::black);
        // drawRect paints one pixel beyond the width and height it is given, so without the
        // reduction by 1 the right and bottom lines would fall outside the page.
        p.drawRect(page.rect().adjusted(0, 0, -1, -1));
    }
    c.ColorNo = saved[0];
    c.TableColorNo = saved[1];
    c.atColorNo = saved[2];
    ColorBkClick(0, false);
    BkGdBlack2Click(0, false);
    view_.DrawChartTitle(false);

    // A printer that stays busy is waited for, within limits.
    const QDeadlineTimer deadline(PrinterWaitMs);
    // Events go on being handled during the wait, so the window can be closed in the middle of it;
    // Closing is therefore asked in every round. Without a PrinterBusy function there is no wait.
    while (PrinterBusy && PrinterBusy() && !frame_.Closing() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // The loop can end for several reasons, so the state is asked once more: a printer still busy
    // or a closing window counts as a failed print.
    if ((PrinterBusy && PrinterBusy()) || frame_.Closing()) {
        frame_.TellPrintFailed();
        return;
    }
    QPrinter& printer = PrinterOverride ? *PrinterOverride : Printer().qprinter();
    // The code number is padded to four digits in the job name, so 72 appears as 0072.
    const QString docName = QStringLiteral("Quorvel [") + QString::asprintf("%.4d ", e_.HeaderCodeNumber()) +
                            stockName(e_) + QStringLiteral("]");
    const TPrintResult printed = PrintPicturePage(printer, docName, page, RegInfo.Print, frame_.Window());
    if (printed == TPrintResult::Failed) {
        frame_.TellPrintFailed();
        return;
    }
    // LastPage holds the last page reported as printed. A result that is neither Failed nor
    // Printed leaves it alone and shows no message.
    if (printed == TPrintResult::Printed)
        LastPage = page;
}

// Captures the chart and reduces it to 16 colours once, then writes that same picture to the
// working file and to the file the user names.
void TChartScreenMenus::SaveChartPicture()
{
    // kEmpty means that there is no cursor, so the refresh runs just when the chart has one, and
    // before the capture.
    if (view_.Mouse && view_.Mouse->CursorX != kEmpty)
        view_.Mouse->RefreshChartCursor();
    const QImage picture = ToSixteenColours(CaptureChartArea(false));
    QString why;
    // Written before the dialog, so cancelling does not undo it, and a failure here does not stop
    // the save that follows.
    WriteChartPicture(ChartPictureWorkFile(), picture, &why);
    TSaveDialogRequest r;
    r.Title = QStringLiteral("チャート画像の保存");
    r.Filter = QStringLiteral("GIF files (*.gif)|*.gif|BMP files (*.bmp)|*.bmp");
    r.DefaultExt = QStringLiteral("GIF");
    r.FileName =
        ChartPictureName(QString::fromLatin1(reinterpret_cast<const char*>(e_.HeadAt(ChartHeadAt::CodeText)), 4),
                         e_.HeaderCodeNumber(), e_.ChartMode());
    QString path = askFile(r);
    if (path.isEmpty())
        return;
    // The extension decides the format in WriteChartPicture, so a bare name is completed to a GIF:
    // "a" is saved as "a.gif", while "a.bmp" gives a bitmap.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".gif");
    if (!WriteChartPicture(path, picture, &why))
        frame_.TellSaveFailed(path);
}

} // namespace qv
