/*
 * Builds the inside of each chart window and runs it: panels, popup menu, reply handling,
 * crosshair, drawn lines and printing. Created makes one TChartWindowPanels entry per window,
 * PanelsOf finds it again, and the entry goes when the window is destroyed. A reply enters through
 * DataArrived, is handed to the window's engine as one prepared change, and reaches the screen
 * through RedrawChartWindow. User actions mostly pass through the ApplyLinked methods, which walk
 * the chart windows and repeat the action on those the group rules link. Crosshair and user lines
 * are drawn in XOR mode, so each must be drawn again at the same place to vanish, before the image
 * or the stored position changes.
 */
#include "chartscreens/ui/ChartWindowScreen.h"

#include "chart/model/RirarDraw.h"
#include "chartscreens/engine/ChartSwitches.h"
#include "chartscreens/engine/ChartWindowTexts.h"
#include "chartscreens/engine/TechSetFile.h"
#include "core/vocabulary/ChartMode.h"
#include "core/vocabulary/ResultCode.h"
#include "core/ui/QVPrint.h"
#include "chartscreens/ui/ParaForm.h"
#include "core/numbers/NumberText.h"
#include "core/protocol/QVSockTables.h"
#include "core/protocol/QVSockTrace.h"
#include "core/settings/RegInfo.h"
#include "core/codes/StockCodes.h"
#include "core/ui/QVInfo.h"
#include "mainwin/engine/ChartWindowRules.h"
#include "mainwin/ui/GroupCustForm.h"
#include "mainwin/ui/MainFrameLink.h"
#include "platform/canvas/Color.h"
#include "platform/canvas/Image.h"
#include "platform/print/Printer.h"
#include "platform/sys/Process.h"
#include "platform/sys/TickCount.h"
#include "platform/text/Format.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "platform/forms/WidgetColour.h"
#include "core/vocabulary/MarketDigit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

// Marks a value that is not there: a cursor that has no position, the end point of a line whose
// drag has not moved yet, or a window without a code number. As the largest 32-bit integer it
// passes any "greater than" test, so it has to be compared by itself.
constexpr int32_t kNone = 2147483647;

void setPanelColour(QWidget* w, TColor c) { FillBackground(w, toQColor(c)); }

// A colour lookup that throws gives white, so that a header or quote strip being painted is still
// finished.
int32_t lineColour(int scheme, int n)
{
    try {
        return GetLineColor(uint8_t(scheme), n);
    } catch (...) {
        return clWhite;
    }
}

// Indices of the popup menu's toggles by their tag.
QAction* toggleOf(TChartWindowPanels& p, int tag)
{
    // The tags are those buildMenu gives the toggles. A tag that names no toggle gives null, so a
    // caller that uses the result at once, as ApplyLinkedMenuToggle does, must pass one of the
    // tags listed here.
    switch (tag) {
    case 1:
        return p.Rirar1;
    case 2:
        return p.Rirar2;
    case 4:
        return p.Rirar4;
    case 5:
        return p.RightsMenu;
    case 10:
        return p.Amikake;
    case 11:
        return p.Rirar5;
    case 12:
        return p.RirarVWap1;
    case 13:
        return p.RirarVWap2;
    case 15:
        return p.ViewHiLow;
    default:
        return nullptr;
    }
}

} // namespace

TChartWindowScreens::TChartWindowScreens(TMainFrameLink& frame) : QObject(frame.Window()), f_(frame)
{
    // The hooks get their normal behaviour here and can be replaced afterwards. The second
    // argument, which tells that several pages are being opened together, is not used by this
    // default.
    OpenHomePage = [](const QString& url, bool) { return OpenUrl(QUrl(url)); };
    OpenGroupDialog = [](TRirarForm&) {
        // No parent: the window may be released while the dialog is open.
        TGroupCustForm dialog(nullptr);
        dialog.ShowModal();
    };
}

// The main window's table goes before its children, these screens among them.
TChartWindowScreens::~TChartWindowScreens() = default;

// Looks the entry up by the window's address. The result is null for a window that Created has not
// seen or whose entry has already been removed, which is why handlers that can run early or late
// test it.
TChartWindowPanels* TChartWindowScreens::PanelsOf(const TRirarForm& w) const
{
    for (const std::unique_ptr<TChartWindowPanels>& p : panels_)
        if (&p->Form == &w)
            return p.get();
    return nullptr;
}

QString TChartWindowScreens::dataFolder() const { return TechSetFolder(RegInfo.INSTALLDATADIR, f_.DataFolderPath()); }

// ---- creation ----

void TChartWindowScreens::Created(TRirarForm& w)
{
    // The entry is made before anything is built, because ResetCursorState below finds it through
    // PanelsOf. Each entry sits behind its own pointer, so its address stays the same when the
    // vector grows; the repaint callback and the destroyed handler keep that address.
    TChartWindowPanels* p = panels_.emplace_back(std::make_unique<TChartWindowPanels>(w)).get();
    // Kept as long as the window lives: a released window still takes what is posted to it
    // until it is deleted.
    connect(&w, &QObject::destroyed, this, [this, p] {
        // By now the window's own part is already destroyed, so the entry is found by comparing
        // addresses and the window is not touched.
        std::erase_if(panels_, [p](const std::unique_ptr<TChartWindowPanels>& q) { return q.get() == p; });
    });
    TRirarDraw& e = *w.Engine;
    buildPanels(w, *p);
    buildMenu(w, *p);
    const TRirarRegInfo& r = RegInfo.Rirar;
    ApplyDisplaySwitches(e, r);
    // The default set: candles in pane 1 and volume in pane 2.
    e.Prepare(TChartChange().IndicatorSet(TechSetFill(QString(), 0, ChartModeNumber(TChartMode::Tick))));
    ResetCursorState(w);
    e.SetChartColors(uint8_t(r.ColorNo));
    for (QWidget* q : {w.BasePanel, p->ChartPanel, p->ScalePanel, p->TrendPanel})
        setPanelColour(q, e.ChartColors()[0]);
    setPanelColour(w.RirarSpanPanel, RGB(5, 84, 148));
    // The engine calls this when it wants the images shown again. The callback holds a bare
    // pointer to the entry, and Releasing takes it back from the engine.
    e.SetRepaintRequest([p] {
        p->Image1->update();
        p->Image2->update();
        p->Image3->update();
    });
    w.ErrorCount = 0;
}

// Lays the window out as a grid of two rows: the chart and its scale on top, and the 35-pixel
// trend strip (17 for the header and 18 for the quote line) below across both columns. The no-data
// caption lies over all the cells, and showChart shows either it or the panels.
void TChartWindowScreens::buildPanels(TRirarForm& w, TChartWindowPanels& p)
{
    auto* grid = new QGridLayout(w.BasePanel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    p.ChartPanel = new QWidget(w.BasePanel);
    p.ChartPanel->setObjectName(QStringLiteral("ChartPanel"));
    auto* cv = new QVBoxLayout(p.ChartPanel);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(0);
    p.Image1 = new TImage(p.ChartPanel);
    p.Image1->setObjectName(QStringLiteral("Image1"));
    p.Image1->setMouseTracking(true);
    p.Image2 = new TImage(p.ChartPanel);
    p.Image2->setObjectName(QStringLiteral("Image2"));
    p.Image2->setFixedHeight(16);
    cv->addWidget(p.Image1, 1);
    cv->addWidget(p.Image2);
    p.ScalePanel = new QWidget(w.BasePanel);
    p.ScalePanel->setObjectName(QStringLiteral("ScalePanel"));
    p.ScalePanel->setFixedWidth(80);
    auto* sv = new QVBoxLayout(p.ScalePanel);
    sv->setContentsMargins(0, 0, 0, 0);
    p.Image3 = new TImage(p.ScalePanel);
    p.Image3->setObjectName(QStringLiteral("Image3"));
    sv->addWidget(p.Image3, 1);
    // Leaves the same 16 pixels under the scale that Image2 takes under the chart, so that Image1
    // and Image3 are equally high and prices line up with their labels.
    sv->addSpacing(16);
    p.TrendPanel = new QWidget(w.BasePanel);
    p.TrendPanel->setObjectName(QStringLiteral("TrendPanel"));
    p.TrendPanel->setFixedHeight(35);
    auto* tv = new QVBoxLayout(p.TrendPanel);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(0);
    p.Image4 = new TImage(p.TrendPanel);
    p.Image4->setObjectName(QStringLiteral("Image4"));
    p.Image4->setFixedHeight(17);
    p.RirarImage = new TImage(p.TrendPanel);
    p.RirarImage->setObjectName(QStringLiteral("RirarImage"));
    p.RirarImage->setFixedHeight(18);
    tv->addWidget(p.Image4);
    tv->addWidget(p.RirarImage);
    grid->addWidget(p.ChartPanel, 0, 0);
    grid->addWidget(p.ScalePanel, 0, 1);
    grid->addWidget(p.TrendPanel, 1, 0, 1, 2);
    p.NoDataLabel = new QLabel(w.BasePanel);
    p.NoDataLabel->setObjectName(QStringLiteral("BasePanelCaption"));
    p.NoDataLabel->setAlignment(Qt::AlignCenter);
    p.NoDataLabel->hide();
    grid->addWidget(p.NoDataLabel, 0, 0, 2, 2);

    // The handlers hold the window through a guarded pointer and do nothing once it has been
    // deleted.
    QPointer<TRirarForm> guard(&w);
    connect(p.Image1, &TImage::mouseDown, this, [this, guard](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        if (guard)
            mouseDown(*guard, b, x, y);
    });
    connect(p.Image1, &TImage::mouseMove, this, [this, guard](Qt::KeyboardModifiers, int x, int y) {
        if (guard)
            mouseMove(*guard, x, y);
    });
    connect(p.Image1, &TImage::mouseUp, this, [this, guard](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        if (guard)
            mouseUp(*guard, b, x, y);
    });
    p.Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(p.Image1, &QWidget::customContextMenuRequested, this, [this, guard](const QPoint& at) {
        if (!guard)
            return;
        TChartWindowPanels* q = PanelsOf(*guard);
        // Enabled states and the list of indicator sets are brought up to date just before the
        // menu opens. The window's Popup hook, when it is set, opens the menu in place of Qt.
        PopupMenuPopup(*guard);
        const QPoint screen = q->Image1->mapToGlobal(at);
        if (guard->Popup)
            guard->Popup(guard->PopupMenu, screen);
        else
            guard->PopupMenu->popup(screen);
    });
}

// Fills the window's popup menu from nothing. Actions the window already has (intervals, groups,
// automatic update, indicator trend) are put in as they are, so their state is shared with the
// window; the others are created here with the window as parent. The marks start from the stored
// settings.
void TChartWindowScreens::buildMenu(TRirarForm& w, TChartWindowPanels& p)
{
    QMenu* m = w.PopupMenu;
    m->clear();
    QPointer<TRirarForm> guard(&w);
    const auto item = [&](const char* name, const char* caption, int tag) {
        auto* a = new QAction(QString::fromUtf8(caption), &w);
        a->setObjectName(QLatin1String(name));
        a->setData(tag);
        m->addAction(a);
        return a;
    };
    const auto toggle = [&](const char* name, const char* caption, int tag, bool on) {
        QAction* a = item(name, caption, tag);
        a->setCheckable(true);
        a->setChecked(on);
        // Qt sends triggered for a user's choice but not for setChecked. ApplyLinkedMenuToggle can
        // therefore set the marks of the linked windows without starting the same action again
        // from each of them.
        connect(a, &QAction::triggered, this, [this, guard, a, tag] {
            // The toggle's new state is the opposite of the mark it had.
            if (guard)
                ApplyLinkedMenuToggle(*guard, tag, a->isChecked());
        });
        return a;
    };
    const TRirarRegInfo& r = RegInfo.Rirar;
    p.NNews = item("NNews", "関連ﾆｭｰｽ表示", 14);
    connect(p.NNews, &QAction::triggered, this, [this, guard] {
        // The missing-code mark is itself greater than 1300, so it needs its own test beside the
        // range test.
        if (guard && guard->CodeNumber != kNone && guard->CodeNumber > 1300)
            f_.ActivateNewsReader(1, guard->CodeNumber, guard->MarketDigit);
    });
    p.ACHomePage = item("ACHomePage", "ﾎｰﾑﾍﾟｰｼﾞ表示", 6);
    connect(p.ACHomePage, &QAction::triggered, this, [this, guard] {
        if (guard)
            ApplyLinkedMenuToggle(*guard, 6, true);
    });
    m->addSeparator();
    p.Amikake = toggle("Amikake", "網掛け表示", 10, r.AmikakeMode != 0);
    p.Rirar1 = toggle("Rirar1", "気配値表示", 1, r.KehaiDrawMode != 0);
    p.Rirar2 = toggle("Rirar2", "最高安値ライン表示", 2, r.HiLowLineMode != 0);
    p.Rirar4 = toggle("Rirar4", "前日終値ライン表示", 4, r.BValueMode != 0);
    p.RirarVWap1 = toggle("RirarVWap1", "VWapライン表示", 12, r.VWapLineMode != 0);
    p.RirarVWap2 = toggle("RirarVWap2", "VWapライン表示(分足)", 13, r.VWapLineMode2 != 0);
    p.Rirar5 = toggle("Rirar5", "出来高累計ライン表示", 11, r.VTotalLineMode != 0);
    p.ViewHiLow = toggle("ViewHiLow", "高安値数値表示", 15, r.KoyamaMode != 0);
    p.RightsMenu = toggle("RightsMenu", "権利落ち修正", 5, r.Kenriochi != 0);

    p.RirarTerm = m->addMenu(QStringLiteral("期間変更"));
    p.RirarTerm->setObjectName(QStringLiteral("RirarTerm"));
    for (QAction* a : w.RirarTermMenu)
        p.RirarTerm->addAction(a);

    QMenu* trend = m->addMenu(QStringLiteral("トレンド選択"));
    trend->setObjectName(QStringLiteral("TrendSel"));
    auto* trendGroup = new QActionGroup(&w);
    static const char* const trendNames[3] = {"Trend1", "Trend2", "Trend3"};
    static const char* const trendCaptions[3] = {"ライン描画", "株価トレンド", "指標トレンド"};
    for (int t = 0; t < 3; ++t) {
        // The third entry is the window's own action. Enabling or disabling SpanMenuItem
        // elsewhere, as ApplyPeriodChange and SearchDone do, thus changes this menu entry too.
        QAction* a = t == 2 ? w.SpanMenuItem : new QAction(QString::fromUtf8(trendCaptions[t]), &w);
        a->setObjectName(QLatin1String(trendNames[t]));
        a->setCheckable(true);
        a->setData(t);
        trendGroup->addAction(a);
        trend->addAction(a);
        connect(a, &QAction::triggered, this, [this, guard, t] {
            // The action number is the tool number plus 2: line drawing (0) sends 2, the price
            // trend (1) sends 3 and the indicator trend (2) sends 4. Smaller action numbers mean a
            // kind of line.
            if (guard)
                trendClick(*guard, t + 2, t);
        });
        p.Trend[size_t(t)] = a;
    }
    p.Trend[size_t(std::clamp(w.TrendChoice, 0, 2))]->setChecked(true);
    p.NShihyou = new QMenu(QStringLiteral("登録指標"), &w);
    p.NShihyou->setObjectName(QStringLiteral("NShihyou"));
    m->addMenu(p.NShihyou);
    // 登録指標 follows the enabled state of its stand-in action.
    connect(w.SetMenuItem, &QAction::changed, this, [guard, menu = QPointer<QMenu>(p.NShihyou)] {
        if (guard && menu)
            menu->setEnabled(guard->SetMenuItem->isEnabled());
    });
    p.NShihyou->setEnabled(w.SetMenuItem->isEnabled());

    p.GroupSub = m->addMenu(QStringLiteral("グループ設定"));
    p.GroupSub->setObjectName(QStringLiteral("Group"));
    for (QAction* a : w.GroupMenu)
        p.GroupSub->addAction(a);
    QAction* cust = item("GroupCust", "グループ動作設定", 0);
    connect(cust, &QAction::triggered, this, [this, guard] {
        if (guard && OpenGroupDialog)
            OpenGroupDialog(*guard);
    });
    QMenu* colour = m->addMenu(QStringLiteral("色調変更"));
    colour->setObjectName(QStringLiteral("N6"));
    auto* colourGroup = new QActionGroup(&w);
    // The loop variable is the menu tag as well: 7 is the dark scheme and 8 the light one, and the
    // tag less 7 gives both the index in ColourItems and the stored ColorNo.
    for (int t = 7; t <= 8; ++t) {
        auto* a = new QAction(t == 7 ? QStringLiteral("背景を暗くする") : QStringLiteral("背景を明るくする"), &w);
        a->setObjectName(t == 7 ? QStringLiteral("N7") : QStringLiteral("N8"));
        a->setCheckable(true);
        a->setData(t);
        colourGroup->addAction(a);
        colour->addAction(a);
        connect(a, &QAction::triggered, this, [this, guard, t] {
            if (guard)
                ApplyLinkedMenuToggle(*guard, t, true);
        });
        p.ColourItems[size_t(t - 7)] = a;
    }
    p.ColourItems[r.ColorNo != 0 ? 1 : 0]->setChecked(true);
    m->addAction(w.AutoUpDateMenu);
    QMenu* right = m->addMenu(QStringLiteral("右空け設定"));
    right->setObjectName(QStringLiteral("RightOpen"));
    auto* rightGroup = new QActionGroup(&w);
    static const char* const rightNames[3] = {"RightOpenSmall", "RightOpenDefault", "RightOpenLarge"};
    static const char* const rightCaptions[3] = {"縮小", "標準", "拡大"};
    for (int t = 0; t < 3; ++t) {
        auto* a = new QAction(QString::fromUtf8(rightCaptions[t]), &w);
        a->setObjectName(QLatin1String(rightNames[t]));
        a->setCheckable(true);
        rightGroup->addAction(a);
        right->addAction(a);
        connect(a, &QAction::triggered, this, [this, guard, t] {
            if (!guard)
                return;
            // The engine of this window has to take the choice first, because
            // ApplyLinkedRightMargin reads it back from there and spreads it over the group.
            guard->Engine->SetRightMarginKind(t);
            ApplyLinkedRightMargin(*guard);
        });
        p.RightOpen[size_t(t)] = a;
    }
    p.RightOpen[1]->setChecked(true);
    m->addSeparator();
    p.Line1 = m->addMenu(QStringLiteral("ラインの種類"));
    p.Line1->setObjectName(QStringLiteral("Line1"));
    auto* penGroup = new QActionGroup(&w);
    static const char* const penCaptions[4] = {"直線", "四角枠", "楕円", "平行線"};
    for (int t = 0; t < 4; ++t) {
        auto* a = new QAction(QString::fromUtf8(penCaptions[t]), &w);
        a->setObjectName(QStringLiteral("LinePen%1").arg(t + 1));
        a->setCheckable(true);
        penGroup->addAction(a);
        p.Line1->addAction(a);
        connect(a, &QAction::triggered, this, [this, guard, t] {
            if (!guard)
                return;
            // The parallel line stores its kind and sets its mark right here, then closes a
            // parameter dialog left open for an earlier line. The other three kinds go through
            // trendClick with action 0, which stores and marks the kind for this window without
            // touching the tool.
            if (t == 3) {
                RegInfo.Rirar.LineDrawMode = 3;
                PanelsOf(*guard)->LinePen[3]->setChecked(true);
                if (TChartWindowPanels* q = PanelsOf(*guard); q->ParaForm)
                    q->ParaForm->close();
            } else {
                trendClick(*guard, 0, t);
            }
        });
        p.LinePen[size_t(t)] = a;
    }
    p.LinePen[size_t(std::clamp(r.LineDrawMode, 0, 3))]->setChecked(true);
    // The kinds of line can be chosen while the window is in line drawing; SetDrawTool keeps this
    // in step when the tool changes.
    p.Line1->setEnabled(w.TrendChoice == 0);
    p.Line2 = item("Line2", "ラインのやり直し", 0);
    p.Line3 = item("Line3", "すべて消去", 0);
    // Both entries wait for a finished line: mouseUp enables them, and NewChart or removing the
    // last line disables them again.
    p.Line2->setEnabled(false);
    p.Line3->setEnabled(false);
    connect(p.Line2, &QAction::triggered, this, [this, guard] {
        if (guard)
            Line2Click(*guard);
    });
    connect(p.Line3, &QAction::triggered, this, [this, guard] {
        if (guard)
            Line3Click(*guard);
    });
    m->addSeparator();
    p.Print1 = item("Print1", "印刷", 9);
    connect(p.Print1, &QAction::triggered, this, [this, guard] {
        if (guard)
            ApplyLinkedMenuToggle(*guard, 9, true);
    });
    QAction* printer = item("N4", "ﾌﾟﾘﾝﾀｰ設定", 0);
    connect(printer, &QAction::triggered, this, [this] { f_.PrinterSetting(); });
    QAction* margins = item("N5", "ﾏｰｼﾞﾝ設定", 0);
    connect(margins, &QAction::triggered, this, [this] { f_.Print3Click(); });
}

// ---- drawing ----

void TChartWindowScreens::sizeImages(TRirarForm& w)
{
    TChartWindowPanels* p = PanelsOf(w);
    TRirarDraw& e = *w.Engine;
    const QSize c = p->Image1->size(), s = p->Image3->size(), t = p->Image2->size();
    // While the layout has not given the images a real size, the canvases and the engine keep what
    // they had.
    if (c.width() < 10 || c.height() < 10)
        return;
    p->Image1->Canvas().SetSize(c.width(), c.height());
    // The scale's canvas takes the chart's height and not its own widget's, so that a price falls
    // on the same row in both images. A width of 0 is raised to 1.
    p->Image3->Canvas().SetSize(std::max(s.width(), 1), c.height());
    p->Image2->Canvas().SetSize(std::max(t.width(), 1), std::max(t.height(), 1));
    p->Image4->Canvas().SetSize(std::max(p->Image4->width(), 1), 17);
    p->RirarImage->Canvas().SetSize(std::max(p->RirarImage->width(), 1), 18);
    // The order is chart, scale and then the strip under the chart: Image1, Image3, Image2.
    e.SetImages(&p->Image1->Canvas(), &p->Image3->Canvas(), &p->Image2->Canvas());
}

void TChartWindowScreens::showChart(TChartWindowPanels& p, bool shown)
{
    p.ChartPanel->setVisible(shown);
    p.ScalePanel->setVisible(shown);
    p.TrendPanel->setVisible(shown);
    p.NoDataLabel->setVisible(!shown);
}

// Adds the indicator set with this number to a change that is still being put together. A tick
// chart at interval 0 gets set 0 whatever was asked, so a stored choice of 4 is passed over there
// and counts again at another interval.
void TChartWindowScreens::AddWindowSet(TChartChange& c, const TRirarForm& w, int n) const
{
    const TRirarDraw& e = *w.Engine;
    if (e.IntervalKind() == 0 && e.ChartMode() == TChartMode::Tick)
        n = 0;
    c.IndicatorSet(TechSetFill(dataFolder(), n, e.ChartMode()));
}

void TChartWindowScreens::LoadWindowTechSet(TRirarForm& w, int set)
{
    TChartChange c;
    AddWindowSet(c, w, set);
    w.Engine->Prepare(c);
}

// Paints everything in the window again. Pass setTaken when the engine has already taken the
// indicator set in the caller's change; n is then not used, and the set is not read and prepared a
// second time. With replay, the crosshair is put back where it stood.
void TChartWindowScreens::RedrawChartWindow(TRirarForm& w, int n, bool replay, bool setTaken)
{
    TChartWindowPanels* p = PanelsOf(w);
    TRirarDraw& e = *w.Engine;
    if (!setTaken)
        LoadWindowTechSet(w, n);
    sizeImages(w);
    if (e.ChartImage() && !e.ChartKey().isEmpty() && p->ChartPanel->isVisible()) {
        e.PaintChart(RegInfo.Rirar.ColorNo);
        // The fresh image has no crosshair on it. Were the flag left on, the next eraseCursorLines
        // would draw the old lines in, since XOR on clean pixels makes them appear.
        p->LinesShown = false;
        p->Image1->update();
        p->Image2->update();
        p->Image3->update();
    }
    DrawTrendHeader(w, w.TrendChoice);
    DrawQuotePanel(w);
    if (replay && w.CursorX != kNone)
        ReplayChartCursor(w);
}

// Works out what the engine should show for the window's present kind and interval, without
// applying it. Minute charts take the window's own number of days, held between 1 and
// kMaxMinuteDays; daily types take a number of bars from the interval. For other charts the change
// stays empty.
TChartChange TChartWindowScreens::WindowPeriodChange(const TRirarForm& w)
{
    const TRirarDraw& e = *w.Engine;
    TChartChange c;
    if (e.ChartMode() == TChartMode::Minute) {
        // The window shows its own number of the days held, newest first.
        c.MinutePeriod(std::clamp(w.MinuteDays, 1, kMaxMinuteDays), true);
    } else if (IsDailyType(e.ChartMode())) {
        c.DayPeriod(WindowPeriodBars(e.IntervalKind()), false);
    }
    return c;
}

// Brings the window in line with an interval or rights setting the engine has just been given.
// Callers set the engine first, because the buttons, the bars shown and the indicator set are all
// derived from its interval and chart mode here.
void TChartWindowScreens::ApplyPeriodChange(TRirarForm& w)
{
    TRirarDraw& e = *w.Engine;
    // The engine takes the interval at once: its bars, a day chart's price range and the set shown.
    w.SetPeriodButtons(e.IntervalKind());
    TChartChange change = WindowPeriodChange(w);
    change.PriceRange = TChartChange::TRange::DailyOnly;
    // False for just one case, the tick chart at interval 0. The indicator trend is not offered
    // there.
    const bool drawn = e.IntervalKind() != 0 || e.ChartMode() != TChartMode::Tick;
    // Each chart mode remembers its own indicator set, and the mode is held to 0 to 4 to stay
    // inside the array.
    const int set = w.ShownTechSet[size_t(std::clamp(e.ChartMode(), 0, 4))];
    if (drawn)
        AddWindowSet(change, w, set);
    e.Prepare(change);
    w.SpanMenuItem->setEnabled(true);
    if (drawn) {
        RedrawChartWindow(w, set, true, true);
    } else {
        w.SpanMenuItem->setEnabled(false);
        TChartWindowPanels* p = PanelsOf(w);
        // A window that was on the price trend stays there, while one on the indicator trend falls
        // back to line drawing. SetDrawTool does the redraw itself, so this branch needs no call
        // to RedrawChartWindow.
        SetDrawTool(w, p->Trend[1]->isChecked() ? 1 : 0);
    }
    w.SetMenuItem->setEnabled(w.SpanMenuItem->isEnabled());
}

void TChartWindowScreens::DrawTitle(TRirarForm& w)
{
    TRirarDraw& e = *w.Engine;
    const TChartWindowTitle t = ChartWindowTitle(e);
    w.setWindowTitle(t.Caption);
    // DrawQuotePanel reads this time later, so the title has to be drawn before the panel;
    // DataArrived keeps that order.
    w.QuoteTime = WrappedTimeToInternal(uint16_t(e.HeadU16(ChartHeadAt::QuoteTime)), uint8_t(e.WrapBits()), 1);
    w.RirarTitleLabel->setText(t.Label);
    SetStyleSheetIfChanged(w.RirarTitleLabel, t.Lending
                                                  ? QStringLiteral("color: aqua; font-weight: bold;")
                                                  : QStringLiteral("color: rgb(234, 234, 0); font-weight: bold;"));
    TChartWindowPanels* p = PanelsOf(w);
    const bool tick = e.ChartMode() == TChartMode::Tick;
    // These toggles act on tick charts and are hidden for the other kinds. The minute chart has
    // its own VWAP toggle, and the rights adjustment is greyed out on ticks.
    for (QAction* a : {p->Rirar1, p->Rirar2, p->Rirar4, p->Rirar5, p->RirarVWap1})
        a->setVisible(tick);
    p->RirarVWap2->setVisible(e.ChartMode() == TChartMode::Minute);
    p->RightsMenu->setEnabled(!tick);
}

void TChartWindowScreens::DrawTrendHeader(TRirarForm& w, int t)
{
    TChartWindowPanels* p = PanelsOf(w);
    TRirarDraw& e = *w.Engine;
    TCanvas& c = p->Image4->Canvas();
    // The header can be asked for before sizeImages has run, or after it gave up on a tiny window,
    // so the canvas gets a size here if it has none.
    if (c.Width() < 2)
        c.SetSize(std::max(p->Image4->width(), 2), 17);
    const int width = c.Width(), height = c.Height();
    c.Pen.Mode = pmCopy;
    c.Brush.Style = bsSolid;
    c.Brush.Color = e.ChartColors()[0];
    c.FillRect(TRect(0, 0, width, height));
    c.Pen.Color = e.ChartColors()[1];
    c.MoveTo(0, 0), c.LineTo(width, 0);
    c.MoveTo(0, height - 1), c.LineTo(width, height - 1);
    c.Font.Name = QStringLiteral("ＭＳ ゴシック");
    c.Font.Color = e.ChartColors()[3];
    c.Brush.Style = bsClear;
    const auto text = [&](int x, int y, int size, TColor colour, const QString& s) {
        c.Font.Height = -size;
        c.Font.Color = colour;
        c.TextOut(x, y, s);
    };
    // In line drawing there is no cursor bar to describe, so the strip shows turnover, VWAP and
    // the number of executions at fixed places. For both trends it shows column headings, under
    // which DrawTrendValueStrip writes the values.
    if (t == tcLineDrawing) {
        c.Font.Style = 0;
        const TLineHeaderTexts v = LineHeaderTexts(e);
        const TColor label = e.ChartColors()[3];
        text(8, 3, 12, label, QStringLiteral("売買代金"));
        text(58, 1, 15, e.ChartColors()[19], v.Turnover);
        text(124, 4, 10, label, QStringLiteral("百万円"));
        text(180, 1, 15, label, QStringLiteral("VWAP"));
        text(212, 1, 15, e.ChartColors()[20], v.Vwap);
        text(326, 4, 10, label, QStringLiteral("円"));
        text(358, 3, 12, label, QStringLiteral("約定回数"));
        text(408, 1, 15, e.ChartColors()[21], v.Count);
        text(450, 4, 10, label, QStringLiteral("回"));
    } else {
        c.Font.Style = fsBold;
        c.Font.Height = -12;
        for (const TTrendHeaderCell& cell : TrendHeaderCells(e, t)) {
            c.Pen.Color = e.ChartColors()[1];
            c.Brush.Style = bsClear;
            c.Rectangle(cell.X, 0, cell.X + cell.W + 1, height);
            // A negative colour number stands for the normal label colour; any other number is a
            // line colour, which gives the heading the colour of its line on the chart.
            c.Font.Color = cell.LineColor < 0 ? e.ChartColors()[3] : lineColour(RegInfo.Rirar.ColorNo, cell.LineColor);
            c.TextRect(TRect(cell.X + 1, 1, cell.X + cell.W, height - 1), cell.X + 6, 3, cell.Text);
        }
    }
    c.Brush.Style = bsSolid;
    p->Image4->update();
}

void TChartWindowScreens::DrawQuotePanel(TRirarForm& w)
{
    TChartWindowPanels* p = PanelsOf(w);
    TRirarDraw& e = *w.Engine;
    TCanvas& c = p->RirarImage->Canvas();
    if (c.Width() < 2)
        c.SetSize(std::max(p->RirarImage->width(), 2), 18);
    c.Pen.Mode = pmCopy;
    c.Brush.Style = bsSolid;
    c.Brush.Color = e.ChartColors()[0];
    c.FillRect(TRect(0, 0, c.Width(), c.Height()));
    c.Font.Name = QStringLiteral("ＭＳ ゴシック");
    c.Font.Style = fsBold;
    c.Font.SetSize(10);
    c.Font.Color = e.ChartColors()[18];
    // Outside line drawing the strip belongs to the values at the cursor, which DrawChartCursor
    // writes on the same canvas. It is therefore left blank here until the cursor is drawn again.
    if (w.TrendChoice != tcLineDrawing || e.ChartKey().isEmpty()) {
        p->RirarImage->update();
        return;
    }
    c.Brush.Style = bsClear;
    int x = 2;
    bool first = true;
    for (const TQuotePart& part : QuotePanelParts(e, w.QuoteTime)) {
        c.Font.Color = lineColour(RegInfo.Rirar.ColorNo, part.LineColor);
        c.TextOut(x, 2, part.Text);
        x += c.TextWidth(part.Text);
        // One extra space separates the first part from the rest; the later parts follow each
        // other directly.
        if (first) {
            x += c.TextWidth(QStringLiteral(" "));
            first = false;
        }
    }
    c.Brush.Style = bsSolid;
    p->RirarImage->update();
}

// Forgets the cursor without erasing it. This suits a window whose image is new or about to be
// painted, since lines still on the image would remain there.
void TChartWindowScreens::ResetCursorState(TRirarForm& w)
{
    w.CursorX = kNone;
    w.CursorY = kNone;
    w.CursorFrozen = false;
    if (TChartWindowPanels* p = PanelsOf(w))
        p->LinesShown = false;
}

// Takes the crosshair off by drawing it a second time in XOR mode, which gives the pixels their
// old values. That works with the exact position it was drawn at, so DrawnX and DrawnY are used
// and not the window's cursor position.
void TChartWindowScreens::eraseCursorLines(TRirarForm& w)
{
    TChartWindowPanels* p = PanelsOf(w);
    TRirarDraw& e = *w.Engine;
    if (!p->LinesShown || !e.ChartImage())
        return;
    p->LinesShown = false;
    const int width = e.ChartImage()->Width(), height = e.ChartImage()->Height();
    DrawUserObject(e, p->DrawnX, 0, 0, doDottedLine, pmXor, height, p->DrawnX);
    int y = p->DrawnY;
    p->CursorValue.DrawCursorValue(e, y, false);
    DrawUserObject(e, 0, p->DrawnY, 0, doDottedLine, pmXor, p->DrawnY, width);
}

// Writes the texts side by side from x = 2, each one starting where the one before it ended, so
// the columns rely on the texts being padded to the width of their headings.
void DrawTrendValueStrip(TCanvas& c, const TChartColors& colours, const QStringList& texts)
{
    c.Pen.Mode = pmCopy;
    c.Brush.Style = bsSolid;
    c.Brush.Color = colours[0];
    c.FillRect(TRect(0, 0, c.Width(), c.Height()));
    // Ten half-width characters fill one 80-pixel header cell.
    c.Font.Name = QStringLiteral("ＭＳ ゴシック");
    c.Font.Style = fsBold;
    c.Font.Height = -16;
    c.Font.Color = colours[18];
    c.Brush.Style = bsClear;
    int tx = 2;
    for (const QString& t : texts) {
        c.TextOut(tx, 2, t);
        tx += c.TextWidth(t);
    }
    c.Brush.Style = bsSolid;
}

// Moves the crosshair of one window to a pixel position and writes the values of the bar there
// into the strip. Nothing happens while the cursor is frozen, in line drawing, with fewer than two
// ticks or without a visible chart.
void TChartWindowScreens::DrawChartCursor(TRirarForm& w, int x, int y)
{
    TChartWindowPanels* p = PanelsOf(w);
    TRirarDraw& e = *w.Engine;
    if (!p || e.TickCount() < 2 || w.CursorFrozen || w.TrendChoice == tcLineDrawing || !e.ChartImage() ||
        !p->ChartPanel->isVisible())
        return;
    p->Image1->setCursor(Qt::BlankCursor);
    eraseCursorLines(w);
    // The indicator trend walks the unified bars of tick and minute charts.
    const bool indicator = w.TrendChoice == tcIndicatorTrend;
    // BarIndexAt works from the engine's counts, so for the indicator trend they are switched to
    // the unified bars for this one lookup. They must be put back before the first return below,
    // or the engine would go on with the wrong number of ticks.
    const int savedBars = e.TickCount(), savedTicks = e.TickRecordCount();
    if (indicator && IsIntraday(e.ChartMode()))
        e.SetBarCounts(e.BarCount(), e.ChartMode() == TChartMode::Tick ? e.BarCount() : savedTicks);
    int n = BarIndexAt(e, x, CursorHitMode(e.ChartMode(), indicator));
    // A place beyond the last bar that has data shows that bar: index 120 with a limit of 100
    // becomes 100. Zero means that no bar was hit and must not be changed, because it ends the
    // method below.
    if (n != 0)
        n = std::min(n, CursorBarLimit(e, w.TrendChoice));
    e.SetBarCounts(savedBars, savedTicks);
    // The old lines are already off the image at this point, and the window's last cursor position
    // stays remembered.
    if (n == 0)
        return;
    n = std::max(n, 1);
    DrawTrendValueStrip(p->RirarImage->Canvas(), e.ChartColors(),
                        indicator ? IndicatorTrendTexts(e, n) : PriceTrendTexts(e, n));
    p->RirarImage->update();

    const int width = e.ChartImage()->Width(), height = e.ChartImage()->Height();
    DrawUserObject(e, x, 0, 0, doDottedLine, pmXor, height, x);
    int vy = y;
    p->CursorValue.DrawCursorValue(e, vy, true);
    DrawUserObject(e, 0, y, 0, doDottedLine, pmXor, y, width);
    // From here on eraseCursorLines has something to remove, at just this position. The window's
    // own CursorX and CursorY are kept for ReplayChartCursor after a repaint.
    p->LinesShown = true;
    p->DrawnX = x;
    p->DrawnY = y;
    p->Image1->update();
    p->Image3->update();
    w.CursorX = x;
    w.CursorY = y;
}

// Draws the crosshair again after a repaint, in the linked windows too. DrawChartCursor refuses a
// frozen window, so the freeze is lifted for the call and set again afterwards, together with the
// arrow pointer that the drawing had hidden.
void TChartWindowScreens::ReplayChartCursor(TRirarForm& w)
{
    const int x = w.CursorX, y = w.CursorY;
    const bool frozen = w.CursorFrozen;
    w.CursorX = w.CursorY = kNone;
    w.CursorFrozen = false;
    QPointer<TRirarForm> guard(&w);
    if (x != kNone)
        MoveLinkedCursors(w, x, y);
    if (!guard)
        return;
    w.CursorFrozen = frozen;
    if (frozen)
        PanelsOf(w)->Image1->setCursor(Qt::ArrowCursor);
}

// ---- the reply ----

void TChartWindowScreens::reportError(TRirarForm& w, TRecvMode mode, int result)
{
    f_.TellReceiveError(result, mode, w.CodeNumber);
}

TChartChange TChartWindowScreens::arrivalChange(const TRirarForm& w, int n) const
{
    TChartChange change = WindowPeriodChange(w);
    change.ReplyShown({});
    AddWindowSet(change, w, n);
    return change;
}

// Takes one reply for a window. Failures are counted first; then the records and the view go into
// the engine together, and the window ends up showing the new chart, the ticks it still holds, or
// the no-data caption.
void TChartWindowScreens::DataArrived(TRirarForm& w, TRecvMode mode, int result)
{
    if (result == TResultCode::ForcedEnd)
        return; // the window closes
    TChartWindowPanels* p = PanelsOf(w);
    TRirarDraw& e = *w.Engine;
    // A reply that says there is no data is a valid answer and not a failure, so it sets the error
    // count back like a success.
    const bool failed = result != TResultCode::Success && result != TResultCode::NoData;
    if (failed) {
        const int limit = ReceiveErrorLimit(RegInfo.Interval);
        // Failures up to the limit pass without a message and leave the old chart on screen. With
        // a limit of 3 the first three are only counted, and the fourth stops the automatic update
        // and is reported.
        if (w.ErrorCount < limit) {
            ++w.ErrorCount;
            return;
        }
        // Past the limit: the loaded data count as stale and the window stops updating itself.
        e.ForgetKey();
        w.SetAutoUpdate(false);
        f_.SyncChartWindowTimer();
        w.ErrorCount = 0;
        QPointer<TRirarForm> guard(&w);
        reportError(w, mode, result);
        return;
    }
    w.ErrorCount = 0;
    const int s = ChartWindowSessionKind(e);
    // r is the market digit in the data the engine holds, taken as 0 for an index window and for
    // Jasdaq. It is compared with the window's own digit to tell whether the ticks held belong to
    // the market now asked for.
    int r = e.HeadByte(ChartHeadAt::MarketDigit);
    if (w.MarketDigit == TMarketDigit::Index || r == TMarketDigit::Jasdaq)
        r = 0;
    // The engine takes the reply in one change: the day records (none left counts as no data, and
    // the engine then stops there), then, where the window shows the reply, what it shows. Held
    // ticks stay on screen under a reply without data.
    const bool records = mode != TRecvMode::CodeNames && (mode == TRecvMode::LatestBars || IsBarsMode(mode)) &&
                         result != TResultCode::NoData;
    const bool held = e.TickRecordCount() > 0 && r == w.MarketDigit;
    // A window that followed the market over the change of day shows the new day's chart, empty
    // before the first trade, and goes on asking.
    const bool awaiting = w.AwaitsDayTicks && IsTickMode(mode) && e.TickRecordCount() < 1 &&
                          result == TResultCode::Success &&
                          !ChartWindowShowsNoData(mode, result, 1, r, w.MarketDigit, s);
    // The first ticks of the new day end the waiting, so a later empty reply is treated like any
    // other.
    if (IsTickMode(mode) && e.TickRecordCount() > 0)
        w.AwaitsDayTicks = false;
    const bool noData = !awaiting && ChartWindowShowsNoData(mode, result, e.TickRecordCount(), r, w.MarketDigit, s);
    // A reply without data can still need a view change, namely when ticks of the same market are
    // held and stay on screen. Names alone change nothing on the chart.
    const bool shown = mode != TRecvMode::CodeNames && (noData ? held : result != TResultCode::NoData);
    const int set = w.ShownTechSet[size_t(std::clamp(e.ChartMode(), 0, 4))];
    TChartChange change = shown ? arrivalChange(w, set) : TChartChange{};
    if (records)
        AddChartRecords(change, e, mode, ChartRecordContext(e, f_.Tables()), p->Carry);
    bool arrived = shown;
    // A result of 0 when records were sent means that none were left, and the reply then counts as
    // one without data. Clearing arrived notes that the engine stopped before taking the view
    // part, which the held-ticks branch below sends again by itself.
    if ((records || shown) && e.Prepare(change) == 0 && records) {
        result = ResultNumber(TResultCode::NoData);
        arrived = false;
    }
    if (mode == TRecvMode::CodeNames) {
        // The names asked for by the search or history button have come: that button opens now.
        for (QToolButton* b : {w.QVCodeName, w.HisButton4}) {
            // A button waiting for names is disabled; one that is enabled did not ask for them and
            // is not pressed.
            if (b->isEnabled())
                continue;
            b->setEnabled(true);
            // The click is queued so that it runs after this reply has been dealt with. The button
            // is the receiver, so Qt drops the click if the button is deleted first.
            QMetaObject::invokeMethod(
                b, [b] { b->click(); }, Qt::QueuedConnection);
        }
        return;
    }
    // Asked a second time because the result may just have become "no data" above.
    if (!awaiting && ChartWindowShowsNoData(mode, result, e.TickRecordCount(), r, w.MarketDigit, s)) {
        if (e.TickRecordCount() > 0 && r == w.MarketDigit) {
            // Ticks are held: the old ones stay on screen (the day records taken were none).
            if (!arrived)
                e.Prepare(arrivalChange(w, set));
            w.SetPeriodButtons(e.IntervalKind());
            RedrawChartWindow(w, set, true, true);
            return;
        }
        p->NoDataLabel->setText(ChartWindowNoDataText(w.CodeText, w.MarketDigit, s, mode, e.SessionCode()));
        SetStyleSheetIfChanged(p->NoDataLabel, RegInfo.Rirar.ColorNo == 0 ? QStringLiteral("color: white;")
                                                                          : QStringLiteral("color: black;"));
        // Depending on the kind of request and the state of the session, a chart without data may
        // go on asking. In the other cases the window leaves the automatic update, and the shared
        // timer is told of it.
        if (!ChartWindowKeepsAutoUpdate(mode, e.HeadI32(ChartHeadAt::ExecutionsA), e.SessionCode())) {
            w.SetAutoUpdate(false);
            f_.SyncChartWindowTimer();
        }
        w.RirarTitleLabel->clear();
        e.ForgetKey();
        showChart(*p, false);
        return;
    }
    showChart(*p, true);
    DrawTitle(w);
    if (result != TResultCode::NoData) {
        // The page belongs to the company whose code is in the reply's header, read from its first
        // four bytes. The popup menu enables its home page entry by whether this address is empty.
        e.SetHomePageUrl(
            GetCompanyHomepage(fromSjisZ(reinterpret_cast<const char*>(e.HeadAt(ChartHeadAt::CodeText)), 4)));
        w.SetPeriodButtons(e.IntervalKind());
        // The panels just shown take their sizes before the images are sized from them.
        for (QWidget* q : {static_cast<QWidget*>(&w), w.WinStatus, w.BasePanel, p->ChartPanel, p->ScalePanel})
            if (QLayout* l = q->layout())
                l->activate();
        RedrawChartWindow(w, set, true, true);
    }
}

// Gives the engine the marks of the popup menu that matter for the kind of chart now being set up,
// so that the menu and the picture agree. Tick charts take four switches and minute charts one;
// other kinds take none.
void TChartWindowScreens::NewChart(TRirarForm& w)
{
    TChartWindowPanels* p = PanelsOf(w);
    if (!p)
        return;
    TRirarDraw& e = *w.Engine;
    p->Line2->setEnabled(false);
    p->Line3->setEnabled(false);
    p->LinesShown = false;
    if (e.ChartMode() == TChartMode::Tick) {
        e.SetShowQuotes(p->Rirar1->isChecked() ? 1 : 0);
        e.SetSwitch(TRirarDraw::TSwitch::HighLowLines, p->Rirar2->isChecked());
        e.SetSwitch(TRirarDraw::TSwitch::TickVwap, p->RirarVWap1->isChecked());
        e.SetSwitch(TRirarDraw::TSwitch::PrevCloseLine, p->Rirar4->isChecked());
    } else if (e.ChartMode() == TChartMode::Minute) {
        e.SetSwitch(TRirarDraw::TSwitch::MinuteVwap, p->RirarVWap2->isChecked());
    }
}

void TChartWindowScreens::Resized(TRirarForm& w)
{
    if (!PanelsOf(w))
        return;
    // Laid out after the layouts have moved the images.
    QPointer<TRirarForm> guard(&w);
    // The work is queued, so by the time it runs the window may be gone, its chart hidden or its
    // data dropped; all of that is tested again inside. The indicator set has not changed, so the
    // chart is painted directly and not through RedrawChartWindow.
    QMetaObject::invokeMethod(
        this,
        [this, guard] {
            if (!guard)
                return;
            TChartWindowPanels* q = PanelsOf(*guard);
            if (!q || guard->Engine->ChartKey().isEmpty() || !q->ChartPanel->isVisible())
                return;
            sizeImages(*guard);
            if (guard->Engine->ChartImage())
                guard->Engine->PaintChart(RegInfo.Rirar.ColorNo);
            q->LinesShown = false;
            q->Image1->update();
            q->Image2->update();
            q->Image3->update();
            DrawTrendHeader(*guard, guard->TrendChoice);
            DrawQuotePanel(*guard);
            if (guard->CursorX != kNone)
                ReplayChartCursor(*guard);
        },
        Qt::QueuedConnection);
}

// Runs while the window is being given up. The marks of its toggles go back into the settings,
// from which buildMenu sets up the next window, so the window released last decides them. Rights
// adjustment and colour are not copied here because they are stored when they change.
void TChartWindowScreens::Releasing(TRirarForm& w)
{
    TChartWindowPanels* p = PanelsOf(w);
    if (!p)
        return;
    if (p->ParaForm)
        p->ParaForm->close();
    TRirarRegInfo& r = RegInfo.Rirar;
    r.KehaiDrawMode = p->Rirar1->isChecked();
    r.HiLowLineMode = p->Rirar2->isChecked();
    r.VWapLineMode = p->RirarVWap1->isChecked();
    r.VWapLineMode2 = p->RirarVWap2->isChecked();
    r.BValueMode = p->Rirar4->isChecked();
    r.VTotalLineMode = p->Rirar5->isChecked();
    r.AmikakeMode = p->Amikake->isChecked();
    r.KoyamaMode = p->ViewHiLow->isChecked();
    // The canvases belong to the window's images and the callback points at its panels entry, so
    // the engine has to let go of both before they disappear.
    w.Engine->SetImages(nullptr, nullptr, nullptr);
    w.Engine->SetRepaintRequest(nullptr);
}

void TChartWindowScreens::PeriodClicked(TRirarForm& w, int tag) { ApplyLinkedPeriod(w, tag); }

// Applies the same rule as ApplyPeriodChange to a chart that has just been asked for: a tick chart
// at interval 0 has neither an indicator trend nor a choice of sets, and its tool falls back to
// the price trend or to line drawing.
void TChartWindowScreens::SearchDone(TRirarForm& w)
{
    TChartWindowPanels* p = PanelsOf(w);
    if (w.PeriodChoice() == 0 && w.ChartMode() == TChartMode::Tick) {
        w.SpanMenuItem->setEnabled(false);
        w.SetMenuItem->setEnabled(false);
        if (p)
            SetDrawTool(w, p->Trend[1]->isChecked() ? 1 : 0);
    } else {
        w.SpanMenuItem->setEnabled(true);
        w.SetMenuItem->setEnabled(true);
    }
}

// ---- the mouse ----

void TChartWindowScreens::drawObject(TRirarForm& w, int k)
{
    // Turns the stored relative coordinates into pixels of the present image and draws object k in
    // XOR mode, so one call shows it and the next removes it. Objects are numbered from 1, with
    // the oldest first and the one being drawn last.
    TRirarDraw& e = *w.Engine;
    const auto& o = e.DrawObjects();
    const size_t i = size_t(k);
    const int x1 = e.ConvertRelativeX(o.X1[i], true), y1 = e.ConvertRelativeY(o.Y1[i], true);
    const int x2 = e.ConvertRelativeX(o.X2[i], true), y2 = e.ConvertRelativeY(o.Y2[i], true);
    DrawUserObject(e, x1, y1, o.OffsetPercent[i], o.ObjectType[i], pmXor, y2, x2);
}

void TChartWindowScreens::mouseDown(TRirarForm& w, Qt::MouseButton b, int x, int y)
{
    TChartWindowPanels* p = PanelsOf(w);
    TRirarDraw& e = *w.Engine;
    if (b != Qt::LeftButton || w.TrendChoice != tcLineDrawing || !e.ChartImage() || e.ChartKey().isEmpty())
        return;
    if (p->ParaForm)
        p->ParaForm->close();
    // With all places taken, object 1 is erased from the image while its coordinates still exist
    // and is then dropped. The count goes back to the maximum, which leaves the last place for the
    // new line.
    if (e.DrawObjectCount() >= kMaxDrawObjects) {
        // The oldest line makes way.
        drawObject(w, 1);
        e.DropFirstDrawObject();
        e.SetDrawObjectCount(kMaxDrawObjects);
    } else {
        e.SetDrawObjectCount(e.DrawObjectCount() + 1);
    }
    p->Drawing = true;
    const size_t k = size_t(e.DrawObjectCount());
    int type = 1;
    for (int t = 0; t < 4; ++t)
        if (p->LinePen[size_t(t)]->isChecked())
            type = t + 1;
    // The end point is left empty until the mouse moves, which tells mouseMove and mouseUp that
    // nothing has been drawn for this object yet.
    e.SetDrawObject(int(k), e.ConvertRelativeX(x, false), e.ConvertRelativeY(y, false), kNone, kNone, type,
                    type == 4 ? 5 : 0);
}

void TChartWindowScreens::mouseMove(TRirarForm& w, int x, int y)
{
    TChartWindowPanels* p = PanelsOf(w);
    TRirarDraw& e = *w.Engine;
    if (w.TrendChoice != tcLineDrawing) {
        MoveLinkedCursors(w, x, y);
        return;
    }
    if (!p->Drawing || e.DrawObjectCount() <= 0 || !e.ChartImage())
        return;
    const size_t k = size_t(e.DrawObjectCount());
    // Takes away the line drawn for the last mouse position before its end point is overwritten.
    // On the first move there is none, and drawing it would leave a stray line.
    if (e.DrawObjects().X2[k] != kNone)
        drawObject(w, int(k));
    e.SetDrawObjectEnd(int(k), e.ConvertRelativeX(x, false), e.ConvertRelativeY(y, false));
    drawObject(w, int(k));
    p->Image1->update();
}

void TChartWindowScreens::mouseUp(TRirarForm& w, Qt::MouseButton b, int x, int y)
{
    TChartWindowPanels* p = PanelsOf(w);
    TRirarDraw& e = *w.Engine;
    if (b != Qt::LeftButton)
        return;
    // In the two trend modes a click has another meaning: it stops the crosshair or sets it free,
    // in the linked windows as well.
    if (w.TrendChoice != tcLineDrawing) {
        ToggleLinkedCursorFreeze(w);
        return;
    }
    if (!p->Drawing)
        return;
    p->Drawing = false;
    const auto& o = e.DrawObjects();
    const size_t k = size_t(e.DrawObjectCount());
    const int x1 = e.ConvertRelativeX(o.X1[k], true), y1 = e.ConvertRelativeY(o.Y1[k], true);
    // Released on the pixel where it began, the drag made no line. If the mouse had moved away and
    // come back, the trial line is erased first; then the object is given up by lowering the
    // count.
    if (x == x1 && y == y1) {
        if (o.X2[k] != kNone)
            drawObject(w, int(k));
        e.SetDrawObjectCount(e.DrawObjectCount() - 1);
    } else {
        if (o.X2[k] != kNone)
            drawObject(w, int(k));
        e.SetDrawObjectEnd(int(k), e.ConvertRelativeX(x, false), e.ConvertRelativeY(y, false));
        drawObject(w, int(k));
        p->Line2->setEnabled(true);
        p->Line3->setEnabled(true);
        // A finished parallel line brings up its parameter dialog, unless one is already open. The
        // dialog asks for the engine through the guarded window and gets null once the window has
        // gone.
        if (o.ObjectType[k] == 4 && !p->ParaForm) {
            QPointer<TRirarForm> guard(&w);
            auto* para = new TParaForm(
                1, w.Tag, [guard] { return guard ? guard->Engine.get() : nullptr; },
                [this, guard] {
                    if (guard)
                        PanelsOf(*guard)->Image1->update();
                },
                &w);
            para->setAttribute(Qt::WA_DeleteOnClose);
            para->OnClosed = [guard] {
                if (guard)
                    guard->ParaDialogOpen = 0;
            };
            p->ParaForm = para;
            w.ParaDialogOpen = 1;
            para->move(w.geometry().center() - QPoint(para->width() / 2, para->height() / 2));
            // open returns at once, so mouseUp finishes while the dialog is still on screen;
            // OnClosed clears the window's flag later.
            para->open();
        }
    }
    p->Image1->setCursor(Qt::ArrowCursor);
    p->Image1->update();
}

// ---- group actions ----

void TChartWindowScreens::ApplyLinkedMenuToggle(TRirarForm& w, int t, bool v)
{
    // Home pages are gathered during the walk and opened after it, because the opener is told
    // whether there is more than one.
    std::vector<QPointer<TRirarForm>> homePages;
    QPointer<TRirarForm> source(&w);
    const int a = w.Tag;
    f_.ForEachChartWindow([&](TRirarForm& form) {
        QPointer<TRirarForm> i(&form);
        // Whether a window joins in is decided for each menu tag separately. Printing lets events
        // run in the middle of the walk, so both the source and the window reached are checked
        // again on every round.
        if (!i || !source || !f_.ChartWindowsLinked(gkMenu, t, a, i->Tag))
            return;
        TChartWindowPanels* p = PanelsOf(*i);
        TRirarDraw& e = *i->Engine;
        const auto repaint = [&] {
            RedrawChartWindow(*i, i->ShownTechSet[size_t(std::clamp(e.ChartMode(), 0, 4))], true);
        };
        switch (t) {
        case 1:
        case 2:
        case 4:
        case 11:
        case 12:
        case 13: {
            QAction* item = toggleOf(*p, t);
            item->setChecked(v);
            const bool on = item->isChecked();
            if (t == 1)
                e.SetShowQuotes(on ? 1 : 0);
            else if (t == 2)
                e.SetSwitch(TRirarDraw::TSwitch::HighLowLines, on);
            else if (t == 4)
                e.SetSwitch(TRirarDraw::TSwitch::PrevCloseLine, on);
            else if (t == 11)
                e.SetSwitch(TRirarDraw::TSwitch::CumulativeVolume, on);
            else if (t == 12)
                e.SetSwitch(TRirarDraw::TSwitch::TickVwap, on);
            else
                e.SetSwitch(TRirarDraw::TSwitch::MinuteVwap, on);
            repaint();
            break;
        }
        case 5:
            // SetRightsAdjust reads the menu mark, so the mark has to be set before the call.
            p->RightsMenu->setChecked(v);
            SetRightsAdjust(*i);
            break;
        case 6:
            homePages.push_back(i);
            break;
        case 7:
        case 8:
            p->ColourItems[size_t(t - 7)]->setChecked(true);
            // The colour number is a setting shared by the chart windows, and RecolorChartWindow
            // reads it from there. Tag 8 stores 1, the light scheme.
            RegInfo.Rirar.ColorNo = t - 7;
            RecolorChartWindow(*i);
            break;
        case 9:
            PrintChartWindow(*i);
            break;
        case 10:
            p->Amikake->setChecked(v);
            e.SetSwitch(TRirarDraw::TSwitch::Hatching, v);
            repaint();
            break;
        case 15:
            p->ViewHiLow->setChecked(v);
            e.SetSwitch(TRirarDraw::TSwitch::HighLowValues, v);
            repaint();
            break;
        default:
            break;
        }
    });
    // Counts the windows gathered, including any that turn out to have no address. With three
    // linked windows, each page is opened with the flag for several pages set.
    const int k = int(homePages.size());
    for (const QPointer<TRirarForm>& i : homePages)
        if (i && !i->Engine->HomePageUrl().isEmpty() && OpenHomePage)
            OpenHomePage(i->Engine->HomePageUrl(), k > 1);
}

void TChartWindowScreens::trendClick(TRirarForm& w, int action, int tag)
{
    // Actions 2 to 4 are the tools, kept in the settings as 0 to 2. Action 5 (an indicator set)
    // and the kinds of line leave the stored tool alone.
    if (action >= 2 && action <= 4)
        RegInfo.Rirar.TrendLineMode = action - 2;
    ApplyLinkedTrendChoice(w, action, tag);
}

void TChartWindowScreens::ApplyLinkedTrendChoice(TRirarForm& w, int a, int kind)
{
    if (a != 2 && a != 3 && a != 4 && a != 5) {
        // The line kinds change only this window.
        RegInfo.Rirar.LineDrawMode = kind;
        if (TChartWindowPanels* p = PanelsOf(w))
            p->LinePen[size_t(std::clamp(kind, 0, 3))]->setChecked(true);
        return;
    }
    // Mode and set are taken from the source before the walk, so each window is given the same
    // values while the windows are being changed.
    const int mode = w.ChartMode();
    const int set = w.ShownTechSet[size_t(std::clamp(mode, 0, 4))];
    QPointer<TRirarForm> source(&w);
    f_.ForEachChartWindow([&](TRirarForm& form) {
        QPointer<TRirarForm> i(&form);
        if (!i || !source || !f_.ChartWindowsLinked(gkAction, a == 5 ? gaTechSet : a, source->Tag, i->Tag))
            return;
        TChartWindowPanels* p = PanelsOf(*i);
        const bool shown = p->ChartPanel->isVisible() && !i->Engine->ChartKey().isEmpty();
        if (a == 5) {
            // A set belongs to one chart mode, so windows showing another kind are passed over, as
            // are windows without a chart and tick charts at interval 0, which use set 0.
            if (i->ChartMode() != mode || !shown || (i->ChartMode() == TChartMode::Tick && i->PeriodChoice() == 0))
                return;
            i->ShownTechSet[size_t(std::clamp(mode, 0, 4))] = set;
            SetDrawTool(*i, i->TrendChoice);
            p->Line1->setEnabled(false);
            return;
        }
        // A linked window without a chart keeps its tool, but the window where the choice was made
        // takes it even while it is empty.
        if (!shown && i != source)
            return;
        // Action 2, 3 or 4 selects tool 0, 1 or 2. The indicator trend is left out for a tick
        // chart at interval 0, which then keeps the tool it has.
        p->Line1->setEnabled(a == 2);
        if (a == 2)
            SetDrawTool(*i, 0);
        else if (a == 3)
            SetDrawTool(*i, 1);
        else if (i->ChartMode() > TChartMode::Tick || i->PeriodChoice() > 0)
            SetDrawTool(*i, 2);
    });
}

// Draws the crosshair at the same pixel in the linked windows. The same x means the same bar only
// if chart mode, interval and, for minute charts, the number of days agree, so other windows are
// left out.
void TChartWindowScreens::MoveLinkedCursors(TRirarForm& w, int x, int y)
{
    QPointer<TRirarForm> source(&w);
    f_.ForEachChartWindow([&](TRirarForm& form) {
        QPointer<TRirarForm> i(&form);
        if (!i || !source || !f_.ChartWindowsLinked(gkAction, gaLineDrawing, source->Tag, i->Tag))
            return;
        if (i != source && (i->ChartMode() != source->ChartMode() || i->PeriodChoice() != source->PeriodChoice()))
            return;
        if (source->ChartMode() == TChartMode::Minute && i->MinuteDays != source->MinuteDays)
            return;
        DrawChartCursor(*i, x, y);
    });
}

void TChartWindowScreens::ToggleLinkedCursorFreeze(TRirarForm& w)
{
    // Read before the walk, because the walk changes this window too. The linked windows all take
    // the opposite of this one value, and so agree afterwards even if they differed before.
    const bool frozen = w.CursorFrozen;
    bool stopped = false; // a window of the link without ticks leaves the rest as they are
    f_.ForEachChartWindow([&](TRirarForm& form) {
        QPointer<TRirarForm> i(&form);
        if (stopped || !i || !f_.ChartWindowsLinked(gkAction, gaLineDrawing, w.Tag, i->Tag) || i->TrendChoice == 0)
            return;
        if (i != &w && (i->ChartMode() != w.ChartMode() || i->PeriodChoice() != w.PeriodChoice() ||
                        (w.ChartMode() == TChartMode::Minute && i->MinuteDays != w.MinuteDays)))
            return;
        if (i->Engine->TickCount() <= 1) {
            stopped = true;
            return;
        }
        i->CursorFrozen = !frozen;
        PanelsOf(*i)->Image1->setCursor(frozen ? Qt::BlankCursor : Qt::ArrowCursor);
    });
}

// b counts the interval buttons from 1 while the engine counts intervals from 0, so button 3 sets
// interval 2. Windows of the group with another kind of chart keep their interval.
void TChartWindowScreens::ApplyLinkedPeriod(TRirarForm& w, int b)
{
    QPointer<TRirarForm> source(&w);
    f_.ForEachChartWindow([&](TRirarForm& form) {
        QPointer<TRirarForm> i(&form);
        if (!i || !source || !f_.ChartWindowsGrouped(source->Tag, i->Tag))
            return;
        if (IsGroupActionLinked(RegInfo.Rirar, gkAction, gaPeriod, source->Tag, i->Tag) &&
            i->ChartMode() == source->ChartMode()) {
            i->Engine->SetIntervalKind(b - 1);
            // The time slots are made from the source's bars per day and market kind, and have to
            // be ready before ApplyPeriodChange draws with them.
            if (i->ChartMode() == TChartMode::Minute)
                i->Engine->MakeMinuteSlotLabels(source->Engine->BarsPerDay(), source->Engine->MarketKind());
            ApplyPeriodChange(*i);
        }
        if (!i || !source)
            return;
        TChartWindowPanels* p = PanelsOf(*i);
        // Once a window shows the same kind and interval as the source and is not in line drawing,
        // it takes over the source's freeze and pointer, provided the trend link is switched on.
        if (!p->Trend[0]->isChecked() && i->ChartMode() == source->ChartMode() &&
            i->PeriodChoice() == source->PeriodChoice() && RegInfo.Rirar.LinkTrend) {
            i->CursorFrozen = source->CursorFrozen;
            p->Image1->setCursor(PanelsOf(*source)->Image1->cursor());
        }
    });
}

// Copies this window's freeze and pointer to the rest of its group under the same conditions as
// ApplyLinkedPeriod, without changing an interval.
void TChartWindowScreens::SyncGroupCursorFreeze(TRirarForm& w)
{
    f_.ForEachChartWindow([&](TRirarForm& form) {
        QPointer<TRirarForm> i(&form);
        if (!i || !f_.ChartWindowsGrouped(w.Tag, i->Tag) || i == &w)
            return;
        TChartWindowPanels* p = PanelsOf(*i);
        if (!p->Trend[0]->isChecked() && i->ChartMode() == w.ChartMode() && i->PeriodChoice() == w.PeriodChoice() &&
            RegInfo.Rirar.LinkTrend) {
            i->CursorFrozen = w.CursorFrozen;
            p->Image1->setCursor(PanelsOf(w)->Image1->cursor());
        }
    });
}

void TChartWindowScreens::ApplyLinkedRightMargin(TRirarForm& w)
{
    // Taken from the engine before the walk; the walk then sets the engine, the menu mark and the
    // picture in each window of the group.
    const int choice = w.Engine->RightMarginKind();
    f_.ForEachChartWindow([&](TRirarForm& form) {
        QPointer<TRirarForm> i(&form);
        if (!i || !f_.ChartWindowsGrouped(w.Tag, i->Tag))
            return;
        i->Engine->SetRightMarginKind(choice);
        PanelsOf(*i)->RightOpen[size_t(std::clamp(choice, 0, 2))]->setChecked(true);
        RedrawChartWindow(*i, i->ShownTechSet[size_t(std::clamp(i->ChartMode(), 0, 4))], true);
    });
}

// ---- menu and tools ----

void TChartWindowScreens::PopupMenuPopup(TRirarForm& w)
{
    TChartWindowPanels* p = PanelsOf(w);
    TRirarDraw& e = *w.Engine;
    p->ACHomePage->setEnabled(!e.HomePageUrl().isEmpty());
    p->NNews->setEnabled(e.HeaderCodeNumber() > 1300);
    // An index has no quotes and no VWAP, so these toggles are greyed out for it. Their marks stay
    // as they are and count again for the next stock.
    const bool index = IsIndexCode(e.HeaderCodeNumber(), 0, e.MarketFlags() == 1 ? 1 : 0);
    p->Rirar1->setEnabled(!index);
    p->RirarVWap1->setEnabled(!index);
    p->RirarVWap2->setEnabled(!index);
    SetJknData(w);
}

// Fills the menu of indicator sets anew at each opening, so that it shows the titles now in the
// set files and the sets of the present chart mode.
void TChartWindowScreens::SetJknData(TRirarForm& w)
{
    TChartWindowPanels* p = PanelsOf(w);
    QMenu* m = p->NShihyou;
    m->clear();
    auto* group = new QActionGroup(m);
    const int mode = std::clamp(w.ChartMode(), 0, 4);
    const int stored = RegInfo.Rirar.DrawJknNo[mode];
    QPointer<TRirarForm> guard(&w);
    const auto add = [&](const QString& caption, int tag) {
        QAction* a = m->addAction(caption);
        a->setObjectName(QStringLiteral("ShihyouJkn%1").arg(tag));
        a->setCheckable(true);
        a->setData(tag);
        a->setChecked(tag == stored);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, guard, tag] {
            if (!guard)
                return;
            // The mode is read again at the click and not taken from the time the menu was built,
            // since the window may have changed its kind of chart in between.
            const int mode = std::clamp(guard->ChartMode(), 0, 4);
            RegInfo.Rirar.DrawJknNo[mode] = tag;
            guard->ShownTechSet[size_t(mode)] = tag;
            // Action 5 takes the set from this window's ShownTechSet, stored just above, and
            // passes it to the linked windows; the tag given here does not decide it.
            trendClick(*guard, 5, tag);
        });
        return a;
    };
    add(QStringLiteral("ローソク足＆出来高"), 0);
    m->addSeparator();
    // Entries read like "03  title", with the number padded to two digits. Tag 0, added above, is
    // the plain chart with candles and volume.
    for (int n = 1; n <= 10; ++n)
        add(Format("%.2d", {n}) + QStringLiteral("  ") + ReadTechSetTitle(dataFolder(), mode, n), n);
}

void TChartWindowScreens::SetDrawTool(TRirarForm& w, int choice)
{
    TChartWindowPanels* p = PanelsOf(w);
    choice = std::clamp(choice, 0, 2);
    p->Trend[size_t(choice)]->setChecked(true);
    // A change to the tool already in use leaves the pointer and a frozen crosshair alone. A real
    // change to one of the trends hides the pointer, because the crosshair replaces it, and sets
    // the cursor free.
    if (choice != w.Engine->DrawTool()) {
        if (choice == 0) {
            p->Image1->setCursor(Qt::ArrowCursor);
        } else {
            p->Image1->setCursor(Qt::BlankCursor);
            w.CursorFrozen = false;
        }
    }
    // The window and the engine both take the tool before the redraw, because the header and the
    // quote panel choose what to show by TrendChoice.
    w.TrendChoice = choice;
    w.Engine->SetDrawTool(choice);
    p->Line1->setEnabled(choice == 0);
    RedrawChartWindow(w, w.ShownTechSet[size_t(std::clamp(w.ChartMode(), 0, 4))], true);
}

// Takes the new state from the menu mark, hands it to the engine and the settings, and lets
// ApplyPeriodChange prepare the chart again.
void TChartWindowScreens::SetRightsAdjust(TRirarForm& w)
{
    TChartWindowPanels* p = PanelsOf(w);
    const int on = p->RightsMenu->isChecked() ? 1 : 0;
    w.Engine->SetRightsOffAdjusted(on);
    RegInfo.Rirar.Kenriochi = on;
    ApplyPeriodChange(w);
}

// Paints the window in the scheme now in the settings. The engine's colours are replaced first,
// since the panel backgrounds and both strips take theirs from them. No indicator set is loaded,
// because a change of colour leaves it as it is.
void TChartWindowScreens::RecolorChartWindow(TRirarForm& w)
{
    TChartWindowPanels* p = PanelsOf(w);
    TRirarDraw& e = *w.Engine;
    e.SetChartColors(uint8_t(RegInfo.Rirar.ColorNo));
    for (QWidget* q : {w.BasePanel, p->ChartPanel, p->ScalePanel, p->TrendPanel})
        setPanelColour(q, e.ChartColors()[0]);
    DrawTrendHeader(w, w.TrendChoice);
    sizeImages(w);
    if (e.ChartImage() && !e.ChartKey().isEmpty() && p->ChartPanel->isVisible()) {
        e.PaintChart(RegInfo.Rirar.ColorNo);
        p->LinesShown = false;
        p->Image1->update();
        p->Image2->update();
        p->Image3->update();
    }
    DrawQuotePanel(w);
    if (w.CursorX != kNone)
        ReplayChartCursor(w);
}

void TChartWindowScreens::PrintChartWindow(TRirarForm& w)
{
    QPointer<TRirarForm> guard(&w);
    // The page always shows the light scheme and the print date.
    const int saved = RegInfo.Rirar.ColorNo;
    // The shared setting is changed for the time of the screen copy and put back right after it,
    // before any event can run, so other windows do not see the light scheme.
    RegInfo.Rirar.ColorNo = 1;
    RecolorChartWindow(w);
    w.PrintDatePanel->setText(QStringLiteral(" ") + QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    w.PrintDatePanel->show();
    const QString titleStyle = w.RirarTitleLabel->styleSheet();
    w.RirarTitleLabel->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    const auto topColour = [&](const QColor& c) {
        for (QWidget* q : {w.TopPanel, w.RirarSpanPanel, w.MultCrlPanel}) {
            FillBackground(q, c);
        }
    };
    topColour(QColor(0, 0, 128));
    // The date panel has just been shown, so the layout is made to place it now; otherwise the
    // copy could be taken before it has its room.
    if (QLayout* l = w.TopPanel->layout())
        l->activate();
    const QImage shot = w.grab().toImage();
    RegInfo.Rirar.ColorNo = saved;
    RecolorChartWindow(w);
    w.PrintDatePanel->hide();
    w.RirarTitleLabel->setStyleSheet(titleStyle);
    topColour(QColor(5, 84, 148));

    // The part inside the border, framed, 24-bit.
    const int b = 2;
    // Cuts off two pixels at the left and top: for a status area of 800 by 600 the page is the 798
    // by 598 pixels starting at (2, 2). The size is held to at least 1, so a collapsed window
    // still gives a valid image.
    QImage page = shot.copy(b, b, std::max(1, w.WinStatus->width() - b), std::max(1, w.WinStatus->height() - b))
                      .convertToFormat(QImage::Format_RGB888);
    {
        QPainter pt(&page);
        pt.setPen(Qt::black);
        // Qt draws a rectangle outline one pixel wider and higher than its size, so it is made one
        // smaller to keep the right and bottom edges on the page.
        pt.drawRect(page.rect().adjusted(0, 0, -1, -1));
    }
    // A printer busy with another job is waited for, at most PrinterWaitMs; a window closing
    // meanwhile prints nothing.
    const uint32_t started = GetTickCount();
    // Events go on being handled while waiting, in slices of up to 50 milliseconds, so the window
    // can be closed or deleted here. The guard is therefore tested before w is used again.
    while (PrinterBusy && PrinterBusy() && guard && !guard->ClosingRequested && !f_.Closing() &&
           !TickPassed(started, uint32_t(std::max(PrinterWaitMs, 0))))
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!guard || guard->ClosingRequested || f_.Closing())
        return;
    // Reached when the time ran out with the printer still busy; the user is told, and the page is
    // not printed.
    if (PrinterBusy && PrinterBusy()) {
        f_.TellPrintFailed();
        return;
    }
    QPrinter& printer = PrinterOverride ? *PrinterOverride : Printer().qprinter();
    const TPrintResult printed =
        PrintPicturePage(printer, QStringLiteral("Quorvel ") + w.RirarTitleLabel->text(), page, RegInfo.Print, &w);
    if (printed == TPrintResult::Failed) {
        f_.TellPrintFailed();
        return;
    }
    // The page is remembered if it was really printed, and if the window is still there after the
    // print call.
    if (guard && printed == TPrintResult::Printed)
        PanelsOf(*guard)->LastPage = page;
}

void TChartWindowScreens::Line2Click(TRirarForm& w)
{
    TChartWindowPanels* p = PanelsOf(w);
    TRirarDraw& e = *w.Engine;
    if (e.DrawObjectCount() <= 0)
        return;
    // The newest line is erased while the count still includes it; lowering the count first would
    // make the next call draw another object.
    drawObject(w, e.DrawObjectCount());
    e.SetDrawObjectCount(e.DrawObjectCount() - 1);
    if (e.DrawObjectCount() == 0) {
        p->Line2->setEnabled(false);
        p->Line3->setEnabled(false);
    }
    if (p->ParaForm)
        p->ParaForm->close();
    p->Image1->update();
}

void TChartWindowScreens::Line3Click(TRirarForm& w)
{
    TChartWindowPanels* p = PanelsOf(w);
    TRirarDraw& e = *w.Engine;
    if (p->ParaForm)
        p->ParaForm->close();
    // Each object is drawn once more to remove it from the image, which needs the stored
    // coordinates, so the count is cleared after the loop.
    for (int k = e.DrawObjectCount(); k >= 1; --k)
        drawObject(w, k);
    e.SetDrawObjectCount(0);
    p->Line2->setEnabled(false);
    p->Line3->setEnabled(false);
    p->Image1->update();
}

// The screens object becomes a child of the main window, which deletes it; the returned pointer
// does not pass ownership to the caller.
TChartWindowScreens* InstallChartWindowScreens(TMainFrameLink& frame)
{
    auto* s = new TChartWindowScreens(frame);
    frame.AttachChartWindowScreen(s);
    return s;
}

} // namespace qv
