/*
 * Runs the separate chart windows and the table that holds them. Typed codes, searches and the
 * refresh timer pass through CodeEditKeyPress, which settles code and market, then
 * RequestRirarData marks the window busy, sends the request and pumps messages until handleMessage
 * takes the reply or the wait runs out. The table keeps its windows in slots 1 to count_ without
 * gaps, and a window's Tag is its slot. Messages run during a wait, so a window may be freed or
 * renumbered there; code that goes on afterwards holds a QPointer and checks it first.
 */
#include "mainwin/ui/ChartWindows.h"

#include "core/vocabulary/ChartMode.h"
#include "core/protocol/ChartReplyLayout.h"
#include "core/vocabulary/MarketDigit.h"
#include "core/numbers/NumberText.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/vocabulary/ResultCode.h"
#include "core/codes/StockCodes.h"
#include "core/vocabulary/ViewNo.h"
#include "core/ui/DesktopSetup.h"
#include "core/ui/EdgeSizing.h"
#include "core/ui/EditKeyFilters.h"
#include "core/ui/WindowHelpers.h"
#include "mainwin/engine/ChartWindowRules.h"
#include "mainwin/engine/CodeHistory.h"
#include "mainwin/ui/CodeHistoryPopup.h"
#include "core/ui/SearchForm.h"
#include "platform/text/Sjis.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Placement.h"
#include "platform/forms/Timer.h"
#include "platform/ipc/Messages.h"
#include "platform/text/Format.h"
#include "platform/forms/WidgetColour.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace qv {

std::atomic<bool> RirarRefreshBusy{false};

namespace {

constexpr int kDesignWidth = 786;
constexpr int kDesignHeight = 530;
// The longest time RequestRirarData pumps messages for one reply. A later reply still arrives
// through handleMessage.
constexpr uint32_t kRequestWaitMs = 5000;
const QColor kActiveTitle(0, 0, 128);
const QColor kInactive(0, 64, 128);

// Indexed by chart kind, then by period, both from 0: row 1, column 2 is ５分 of the minute chart.
// SetPeriodButtons reads the row of the engine's current kind.
const char* const kPeriodCaptions[5][6] = {
    {"歩み", "１分", "３分", "５分", "10分", "15分"},    {"１分", "３分", "５分", "10分", "15分", "30分"},
    {"30日", "60日", "90日", "150日", "300日", "500日"}, {"30週", "60週", "90週", "150週", "300週", "500週"},
    {"30月", "60月", "90月", "150月", "300月", "500月"},
};

QWidget* panel(QWidget* parent, const char* name, const QColor& colour)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    FillBackground(w, colour);
    return w;
}

void setPanelColour(QWidget* w, const QColor& c) { SetColours(w, c, TextColourOn(c), false); }

void setTextColour(QWidget* w, const char* colour) { SetCaptionColour(w, QColor(QLatin1String(colour))); }

// The tick chart's indicator trend needs a period other than the plain time-and-sales display.
void applySpanRule(TRirarForm& w)
{
    // Both items share one state: a tick chart with the saved period 0 (歩み) greys them, while
    // period 1 or another chart kind leaves them usable.
    w.SpanMenuItem->setEnabled(!(w.ChartMode() == TChartMode::Tick && RegInfo.Rirar.DrawSpan[0] == 0));
    w.SetMenuItem->setEnabled(w.SpanMenuItem->isEnabled());
}

void setDaysBox(TRirarForm& w)
{
    w.MinuteDays = RegInfo.Rirar.RecvDays;
    // Item 0 stands for one day, so 5 days select item 4. A saved number outside 1 to 20 leaves
    // the box without a selection.
    w.RecvDaysBox->setCurrentIndex(
        RegInfo.Rirar.RecvDays >= 1 && RegInfo.Rirar.RecvDays <= 20 ? RegInfo.Rirar.RecvDays - 1 : -1);
}

void showCode(TRirarForm& w)
{
    w.CodeEdit->setText(PadZeroLeft(w.CodeText, 4));
    w.CodeEdit->selectAll();
}

} // namespace

// The results are positions in the market box. A digit that is not listed shows item 0;
// CodeEditKeyPress goes the other way with MarketOfBoxItem.
int MarketBoxItem(int market)
{
    switch (market) {
    case MarketNumber(TMarketDigit::Tokyo):
        return 1;
    case MarketNumber(TMarketDigit::Nagoya):
        return 2;
    case MarketNumber(TMarketDigit::Fukuoka):
        return 3;
    case MarketNumber(TMarketDigit::Sapporo):
        return 4;
    default:
        return 0;
    }
}


// ---- the window ----

TRirarForm::TRirarForm(TChartWindows& table) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), table_(table)
{
    setObjectName(QStringLiteral("TRirarForm"));
    // Requests carry this handle so that their replies find the window; it has to exist before the
    // first one is sent.
    handle_ = WindowHandles::registerWindow(this);
    Engine = std::make_unique<TRirarDraw>();
    Engine->SetHasTickList(false);
    target_ = std::make_unique<ChartEngineTarget<TRirarDraw>>(*Engine);
    // Reads the code each time it is asked instead of keeping a copy, so the target follows later
    // code changes.
    target_->CodeText = [this] { return PadZeroLeft(CodeText, 4); };
    buildForm();

    // Creation from the settings; the chart screens add their part when the table attaches them.
    const TRirarRegInfo& r = RegInfo.Rirar;
    Engine->SetIntervalKind(r.DrawSpan[0]);
    Engine->SetRightsOffAdjusted(r.Kenriochi);
    Engine->ForgetKey();
    for (int m = 0; m < 5; ++m)
        ShownTechSet[size_t(m)] = r.DrawJknNo[m];
    TrendChoice = std::clamp(r.TrendLineMode, 0, 2);
    Engine->SetDrawTool(TrendChoice);
    Engine->SetRightMarginKind(1);
    // Item 4 is 5 days, the same as MinuteDays below. It is only a starting value: setDaysBox puts
    // the saved number in before the window is shown.
    RecvDaysBox->setCurrentIndex(4);
    MinuteDays = 5;
    RecvDaysBox->setEnabled(false); // minute charts only
    SetGroup(1);
    // The window is not in the table yet, as createWindow enters it after this constructor, so
    // SyncRirarTimer would not count it. The timer is therefore switched on directly.
    if (r.AutoUpDate == 1) {
        SetAutoUpdate(true);
        if (table_.RirarTimer)
            table_.RirarTimer->SetEnabled(true);
    }
    resize(kDesignWidth, kDesignHeight);
    // A starting state only; prepareNewWindow and RestoreChartWindows set the wanted kind before
    // the first show.
    SetChartMode(ChartModeNumber(TChartMode::Tick));
}

void TRirarForm::buildForm()
{
    setMinimumSize(kChartWindowMinWidth, kChartWindowMinHeight);
    // No larger than the screen, as a frame sized by hand could otherwise grow past it.
    if (const QScreen* sc = screen() ? screen() : QGuiApplication::primaryScreen())
        setMaximumSize(sc->size());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    WinStatus = panel(this, "WinStatus", QColor(0, 0, 255));
    outer->addWidget(WinStatus);
    auto* frame = new QVBoxLayout(WinStatus);
    // The 4 pixels left free on every side are where WinStatus itself gets the mouse. frameMouse
    // needs them to resize a window that has no system frame, and fitMinimisedCaption subtracts
    // them as 8.
    frame->setContentsMargins(4, 4, 4, 4);
    frame->setSpacing(0);
    WinStatus->setMouseTracking(true);
    WinStatus->installEventFilter(this);

    TitlePanel = panel(WinStatus, "TitlePanel", kActiveTitle);
    TitlePanel->setFixedHeight(24);
    auto* trow = new QHBoxLayout(TitlePanel);
    trow->setContentsMargins(4, 0, 2, 0);
    trow->setSpacing(4);
    RirarTitleLabel = new QLabel(TitlePanel);
    RirarTitleLabel->setObjectName(QStringLiteral("RirarTitleLabel"));
    RirarTitleLabel->setStyleSheet(QStringLiteral("color: aqua; font-weight: bold;"));
    RirarUpDateBox = new QCheckBox(QStringLiteral("自動更新"), TitlePanel);
    RirarUpDateBox->setObjectName(QStringLiteral("RirarUpDateBox"));
    setTextColour(RirarUpDateBox, "aqua");
    LightIndicator(RirarUpDateBox);
    SysCrlPanel = panel(TitlePanel, "SysCrlPanel", kActiveTitle);
    auto* srow = new QHBoxLayout(SysCrlPanel);
    srow->setContentsMargins(0, 0, 0, 0);
    srow->setSpacing(2);
    const auto captionButton = [&](const char* name, const char* hint) {
        auto* l = new QLabel(SysCrlPanel);
        l->setObjectName(QLatin1String(name));
        l->setToolTip(QString::fromUtf8(hint));
        l->setFixedSize(18, 16);
        l->installEventFilter(this);
        srow->addWidget(l);
        return l;
    };
    SysImage3 = captionButton("SysImage3", "最小化");
    SysImage2 = captionButton("SysImage2", "最大化");
    Label0 = new QLabel(QStringLiteral("×"), SysCrlPanel);
    Label0->setObjectName(QStringLiteral("Label0"));
    Label0->setToolTip(QStringLiteral("閉じる"));
    Label0->setStyleSheet(QStringLiteral("color: white;"));
    Label0->setAttribute(Qt::WA_Hover, true);
    Label0->installEventFilter(this);
    srow->addWidget(Label0);
    // Takes the place of RirarTitleLabel while the window is a minimised strip; ApplyWindowState
    // shows one or the other.
    MinimisedCaption = new QLabel(TitlePanel);
    MinimisedCaption->setObjectName(QStringLiteral("MinimisedCaption"));
    MinimisedCaption->setStyleSheet(QStringLiteral("color: aqua; font-weight: bold;"));
    MinimisedCaption->hide();
    MinimisedCaption->installEventFilter(this);
    trow->addWidget(RirarTitleLabel, 1);
    trow->addWidget(MinimisedCaption, 1);
    trow->addWidget(RirarUpDateBox);
    trow->addWidget(SysCrlPanel);
    TitlePanel->installEventFilter(this);
    RirarTitleLabel->installEventFilter(this);
    frame->addWidget(TitlePanel);
    paintCaptionButton(SysImage2, 0);
    paintCaptionButton(SysImage3, 2);

    Panel5 = panel(WinStatus, "Panel5", QColor(192, 192, 192));
    auto* crow = new QHBoxLayout(Panel5);
    crow->setContentsMargins(4, 2, 4, 2);
    crow->setSpacing(3);
    CodeEdit = new QLineEdit(Panel5);
    CodeEdit->setObjectName(QStringLiteral("CodeEdit"));
    // Four code characters and an optional market digit: CodeEditKeyPress reads 12341 as code 1234
    // with market digit 1.
    CodeEdit->setMaxLength(5);
    CodeEdit->setFixedWidth(64);
    CodeEdit->installEventFilter(this);
    // Typed keys are checked in eventFilter; pasted text does not come as single keys, so the same
    // rule is attached here.
    FilterPastedText(CodeEdit, [](const QLineEdit* e, char16_t k) { return FilterCodeKey(e, k, 5, false); });
    HisButton4 = new QToolButton(Panel5);
    HisButton4->setObjectName(QStringLiteral("HisButton4"));
    HisButton4->setText(QStringLiteral("↓"));
    HisButton4->setToolTip(QStringLiteral("銘柄履歴"));
    QVCodeName = new QToolButton(Panel5);
    QVCodeName->setObjectName(QStringLiteral("QVCodeName"));
    QVCodeName->setText(QStringLiteral("？"));
    QVCodeName->setToolTip(QStringLiteral("銘柄検索"));
    ComboBox1 = new QComboBox(Panel5);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(MarketBoxNames());
    RirarModeBox = new QComboBox(Panel5);
    RirarModeBox->setObjectName(QStringLiteral("RirarModeBox"));
    for (int k = 0; k < kChartModes; ++k)
        RirarModeBox->addItem(ChartModeBoxName(k));
    RecvDaysBox = new QComboBox(Panel5);
    RecvDaysBox->setObjectName(QStringLiteral("RecvDaysBox"));
    for (int d = 1; d <= 20; ++d)
        RecvDaysBox->addItem(QStringLiteral("%1日").arg(d, 2));
    QVSearch = new QPushButton(QStringLiteral("検索"), Panel5);
    QVSearch->setObjectName(QStringLiteral("QVSearch"));
    auto* panel3 = new QWidget(Panel5);
    panel3->setObjectName(QStringLiteral("Panel3"));
    auto* lrow = new QHBoxLayout(panel3);
    lrow->setContentsMargins(0, 0, 0, 0);
    lrow->setSpacing(1);
    for (int k = 1; k <= 4; ++k) {
        auto* b = new QToolButton(panel3);
        b->setObjectName(QStringLiteral("LinkButton%1").arg(k));
        b->setText(QString(QChar(u'A' + k - 1)));
        b->setToolTip(QString(QChar(u'A' + k - 1)) + QStringLiteral("グループに設定する"));
        connect(b, &QToolButton::clicked, this, [this, k] {
            // The letter is set before the screens are told, so they already find the new group in
            // the window.
            SetGroup(k);
            table_.Screen().GroupChanged(*this);
        });
        lrow->addWidget(b);
        LinkButton[size_t(k - 1)] = b;
    }
    crow->addWidget(CodeEdit);
    crow->addWidget(HisButton4);
    crow->addWidget(QVCodeName);
    crow->addWidget(ComboBox1);
    crow->addWidget(RirarModeBox);
    crow->addWidget(RecvDaysBox);
    crow->addWidget(QVSearch);
    crow->addStretch(1);
    crow->addWidget(panel3);
    frame->addWidget(Panel5);

    TopPanel = panel(WinStatus, "TopPanel", QColor(5, 84, 148));
    auto* prow = new QHBoxLayout(TopPanel);
    prow->setContentsMargins(4, 0, 4, 0);
    RirarSpanPanel = panel(TopPanel, "RirarSpanPanel", QColor(5, 84, 148));
    auto* brow = new QHBoxLayout(RirarSpanPanel);
    brow->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 6; ++i) {
        auto* b = new QRadioButton(RirarSpanPanel);
        b->setObjectName(QStringLiteral("RirarTermBtn%1").arg(i + 1));
        setTextColour(b, "aqua");
        b->installEventFilter(this);
        connect(b, &QRadioButton::clicked, this, [this, i] { periodButtonClicked(i + 1); });
        brow->addWidget(b);
        RirarTermBtn[size_t(i)] = b;
    }
    prow->addWidget(RirarSpanPanel);
    prow->addStretch(1);
    PrintDatePanel = new QLabel(TopPanel);
    PrintDatePanel->setObjectName(QStringLiteral("PrintDatePanel"));
    PrintDatePanel->setStyleSheet(QStringLiteral("background: navy; color: white;"));
    PrintDatePanel->hide();
    prow->addWidget(PrintDatePanel);
    MultCrlPanel = panel(TopPanel, "MultCrlPanel", QColor(5, 84, 148));
    auto* mrow = new QHBoxLayout(MultCrlPanel);
    mrow->setContentsMargins(0, 0, 0, 0);
    mrow->setSpacing(2);
    static const char* const tileNames[4] = {"SysImage6", "SysImage4", "SysImage5", "SysImage7"};
    static const char* const tileHints[4] = {"縦に並べて表示", "横に並べて表示", "重ねて表示", "画面切り替え"};
    // eventFilter acts on these tags: 0 to 2 go to TileChartWindows as the arrangement, 3 calls
    // the host's ShowMain.
    static const int tileTags[4] = {1, 2, 0, 3};
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(MultCrlPanel);
        l->setObjectName(QLatin1String(tileNames[i]));
        l->setToolTip(QString::fromUtf8(tileHints[i]));
        l->setFixedSize(18, 16);
        l->setProperty("tag", tileTags[i]);
        QPixmap pm(18, 16);
        pm.fill(QColor(5, 84, 148));
        QPainter p(&pm);
        p.setPen(Qt::white);
        switch (tileTags[i]) {
        case 1:
            p.drawRect(2, 2, 6, 11), p.drawRect(10, 2, 6, 11);
            break;
        case 2:
            p.drawRect(2, 1, 14, 6), p.drawRect(2, 8, 14, 6);
            break;
        case 0:
            p.drawRect(2, 1, 9, 8), p.drawRect(6, 5, 9, 8);
            break;
        default:
            p.drawRect(3, 3, 12, 9), p.drawLine(3, 5, 15, 5);
            break;
        }
        // The painter has to let go of the pixmap before the label takes a copy of it.
        p.end();
        l->setPixmap(pm);
        l->installEventFilter(this);
        mrow->addWidget(l);
        TileImage[size_t(i)] = l;
    }
    prow->addWidget(MultCrlPanel);
    frame->addWidget(TopPanel);

    // The chart area: the chart screens draw the picture.
    BasePanel = panel(WinStatus, "BasePanel", QColor(0, 0, 0));
    frame->addWidget(BasePanel, 1);

    // Menu items the window's own handlers use; the chart screens lay out the whole menu.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    SpanMenuItem = new QAction(QStringLiteral("指標トレンド"), this);
    SpanMenuItem->setObjectName(QStringLiteral("Trend3"));
    SetMenuItem = new QAction(QStringLiteral("登録指標"), this);
    SetMenuItem->setObjectName(QStringLiteral("NShihyou"));
    AutoUpDateMenu = new QAction(QStringLiteral("自動更新"), this);
    AutoUpDateMenu->setObjectName(QStringLiteral("AutoUpDateMenu"));
    AutoUpDateMenu->setCheckable(true);
    connect(AutoUpDateMenu, &QAction::triggered, this, [this] {
        // Flips the box, whose click handling follows.
        RirarUpDateBox->setChecked(!RirarUpDateBox->isChecked());
        // setChecked does not emit clicked, so the box's handler is called by hand. It also brings
        // this item's own check mark into line with the box.
        table_.ApplyLinkedAutoUpdate(*this);
    });
    auto* periods = new QActionGroup(this);
    for (int i = 0; i < 6; ++i) {
        auto* a = new QAction(this);
        a->setObjectName(QStringLiteral("RirarTermMenu%1").arg(i + 1));
        a->setCheckable(true);
        periods->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] {
            // A menu choice is a real choice, like a mouse press on a radio button. Without the
            // flag periodButtonClicked would put the old period back.
            PeriodClicked = 1;
            periodButtonClicked(i + 1);
        });
        RirarTermMenu[size_t(i)] = a;
    }
    auto* groups = new QActionGroup(this);
    static const char16_t* const letters[4] = {u"Ａ", u"Ｂ", u"Ｃ", u"Ｄ"};
    for (int k = 1; k <= 4; ++k) {
        auto* a = new QAction(QString::fromUtf16(letters[k - 1]), this);
        a->setObjectName(QStringLiteral("Group%1").arg(k));
        a->setCheckable(true);
        groups->addAction(a);
        connect(a, &QAction::triggered, this, [this, k] {
            SetGroup(k);
            table_.Screen().GroupChanged(*this);
        });
        GroupMenu[size_t(k - 1)] = a;
    }
    PopupMenu->addAction(SpanMenuItem);
    PopupMenu->addAction(SetMenuItem);
    PopupMenu->addAction(AutoUpDateMenu);
    HisPopup = new QMenu(this);
    HisPopup->setObjectName(QStringLiteral("HisPopup"));

    InKeyTimer = new TTimer(this);
    InKeyTimer->SetEnabled(false);
    // Each shot switches the timer off again; CodeEditKeyPress restarts it as long as the request
    // still runs, so a waiting Enter is tried every half second. A closing window is not tried
    // again.
    InKeyTimer->SetInterval(500);
    InKeyTimer->OnTimer = [this] {
        InKeyTimer->SetEnabled(false);
        if (!ClosingRequested)
            CodeEditKeyPress(TRirarSender::InKeyTimer);
    };

    connect(QVSearch, &QPushButton::clicked, this, [this] { table_.SearchChartGroup(*this); });
    connect(QVCodeName, &QToolButton::clicked, this, [this] { QVCodeNameClick(); });
    connect(HisButton4, &QToolButton::clicked, this, [this] { HisButton4Click(); });
    // clicked comes from the user and not from setChecked, so SetAutoUpdate can set the boxes of
    // linked windows without starting another linked pass.
    connect(RirarUpDateBox, &QCheckBox::clicked, this, [this] { table_.ApplyLinkedAutoUpdate(*this); });
    // Only the days box follows at once. The engine keeps its kind until a search, or a code taken
    // from the history or the stock search, reads this box.
    connect(RirarModeBox, &QComboBox::activated, this, [this](int item) {
        const bool minute = item == 1;
        RecvDaysBox->setEnabled(minute);
        if (minute)
            MinuteDays = RecvDaysBox->currentIndex() + 1;
    });
    connect(RecvDaysBox, &QComboBox::activated, this, [this](int item) {
        MinuteDays = item + 1;
        RegInfo.Rirar.RecvDays = MinuteDays;
    });
    setMouseTracking(true);
}

TRirarForm::~TRirarForm()
{
    // A closed window gave up its slot at its close; its deferred deletion may come after the
    // main window, and its table, are gone.
    if (!released_)
        table_.release(this);
    WindowHandles::unregisterWindow(handle_);
}

void TRirarForm::paintCaptionButton(QLabel* l, int image)
{
    l->setProperty("tag", image);
    QPixmap pm(18, 16);
    pm.fill(kActiveTitle);
    QPainter p(&pm);
    p.setPen(Qt::white);
    switch (image) {
    case 0: // maximise
        p.drawRect(3, 2, 11, 10);
        p.drawLine(3, 3, 14, 3);
        break;
    case 1: // restore
        p.drawRect(6, 1, 8, 7);
        p.drawRect(3, 5, 8, 7);
        break;
    default: // minimise
        p.drawLine(4, 12, 13, 12);
        p.drawLine(4, 13, 13, 13);
        break;
    }
    p.end();
    l->setPixmap(pm);
}

void TRirarForm::SetChartMode(int kind)
{
    // A damaged saved slot may name no chart kind: such a window shows the daily chart.
    if (kind < 0 || kind > 4)
        kind = 2;
    Engine->SetChartMode(kind);
    RirarModeBox->setCurrentIndex(kind);
    // The period is taken over from the engine, not looked up for the new kind; showEvent loads
    // the saved period of the kind at the first show.
    SetPeriodButtons(Engine->IntervalKind());
}

// Shows period p, counted from 0, on the radio buttons and the menu items alike and hands it to
// the engine. The captions depend on the engine's chart kind, so that has to be set first: a
// weekly chart with p = 2 marks 90週. A negative p counts as 0.
void TRirarForm::SetPeriodButtons(int p)
{
    p = std::max(p, 0);
    Engine->SetIntervalKind(p);
    const int mode = std::clamp(Engine->ChartMode(), 0, 4);
    for (int i = 0; i < 6; ++i) {
        QRadioButton* b = RirarTermBtn[size_t(i)];
        const QString caption = QString::fromUtf8(kPeriodCaptions[mode][i]);
        b->setVisible(true);
        b->setText(caption);
        const bool on = i == p;
        {
            const QSignalBlocker block(b);
            b->setChecked(on);
        }
        setTextColour(b, on ? kChosenOnBlue : "aqua");
        QAction* a = RirarTermMenu[size_t(i)];
        a->setVisible(true);
        a->setText(caption);
        a->setChecked(on);
    }
}

// tag counts from 1 like the button names, settings and engine from 0: tag 3 on a daily chart
// stores 2 in DrawSpan[2], the 90日 period. A click that comes without PeriodClicked changes
// nothing and only restores the marks.
void TRirarForm::periodButtonClicked(int tag)
{
    if (!PeriodClicked) {
        // The radio group moved by the keyboard: the period stays.
        SetPeriodButtons(Engine->IntervalKind());
        return;
    }
    const int mode = std::clamp(Engine->ChartMode(), 0, 4);
    RegInfo.Rirar.DrawSpan[mode] = tag - 1;
    Engine->SetIntervalKind(tag - 1);
    QPointer<TRirarForm> guard(this);
    // The screens may react at once and the window may be gone when they return, so no member is
    // touched before the guard is checked.
    table_.Screen().PeriodClicked(*this, tag);
    if (!guard)
        return;
    // The flag is used up here, or the next keyboard move in the radio group would count as a
    // choice.
    PeriodClicked = 0;
    SetPeriodButtons(Engine->IntervalKind());
    CodeEdit->setFocus();
    CodeEdit->selectAll();
}

void TRirarForm::QVCodeNameClick()
{
    // There is nothing to search without the stock names, so this click only asks the server for
    // them and opens no dialog.
    if (table_.Tables().CodeNameCount <= 0) {
        QVCodeName->setEnabled(false);
        RequestServerData(TRecvMode::CodeNames, 0, 0, 0, QString(), Handle());
        return;
    }
    QPointer<TRirarForm> guard(this);
    // A chosen code counts as typed, so CodeEditKeyPress drops the market of the previous code.
    // The sender None makes it take the chart kind from its box as well.
    const auto take = [guard](const QString& code) {
        if (!guard)
            return;
        guard->CodeEdit->setText(code);
        guard->CodeTyped = 1;
        guard->CodeEditKeyPress(TRirarSender::None);
    };
    // A search supplied by the host replaces the dialog; an empty answer leaves the window as it
    // is.
    if (table_.Host().SearchStock) {
        const QString code = table_.Host().SearchStock(Tag);
        if (!code.isEmpty())
            take(code);
        return;
    }
    // No parent: the window may be released while the dialog is open.
    TSearchForm search(table_.Tables(), nullptr);
    search.CallerKind = 3;
    search.ChartWindowIndex = Tag;
    // The first function answers true while the window is gone or has a request running, the
    // second takes the chosen code. Both hold the guard, as the window may be freed while the
    // dialog is open.
    search.Targets[3] = {[guard] { return !guard || !guard->QVSearch->isEnabled(); }, take};
    search.ShowModal();
}

void TRirarForm::HisButton4Click()
{
    if (table_.Tables().CodeNameCount <= 0) {
        HisButton4->setEnabled(false);
        RequestServerData(TRecvMode::CodeNames, 0, 0, 0, QString(), Handle());
        return;
    }
    QPointer<TRirarForm> guard(this);
    BuildCodeHistoryMenu(HisPopup, table_.Tables(), HistRirar, [guard](const QString& caption, int tag) {
        if (guard)
            guard->N00001Click(caption, tag);
    });
    // To the right of the button and 26 pixels below it: a button at (100, 30) sized 20 by 22
    // opens the menu at (120, 78) in window coordinates.
    const QPoint at = HisButton4->mapTo(this, QPoint(0, 0)) + QPoint(HisButton4->width(), HisButton4->height() + 26);
    if (Popup)
        Popup(HisPopup, mapToGlobal(at));
    else
        HisPopup->popup(mapToGlobal(at));
}

// A caption starting with "[" holds the code, and tag is then the market digit: 1234 with tag 1
// gives 12341. Otherwise tag is the whole number. Padding to five characters makes
// CodeEditKeyPress find the market in the last one: 981 becomes 00981, code 0098 with digit 1.
void TRirarForm::N00001Click(const QString& caption, int tag)
{
    QString text =
        caption.startsWith(QLatin1Char('[')) ? sjisMid(caption, 7, 4) + QString::number(tag) : QString::number(tag);
    text = PadZeroLeft(text, 5);
    CodeEdit->setText(text);
    CodeEditKeyPress(TRirarSender::HisPopup);
}

// 1 to 4 are the letters A to D, 0 marks none of them, and other values are clamped. The screens
// are not told here; the click handlers do that after the call.
void TRirarForm::SetGroup(int k)
{
    GroupLetter = std::clamp(k, 0, 4);
    for (int i = 1; i <= 4; ++i) {
        setTextColour(LinkButton[size_t(i - 1)], i == GroupLetter ? "red" : "black");
        GroupMenu[size_t(i - 1)]->setChecked(i == GroupLetter);
    }
}

// Sets box, menu item and colour of this one window. Linked windows and the timer are the business
// of ApplyLinkedAutoUpdate.
void TRirarForm::SetAutoUpdate(bool on)
{
    {
        const QSignalBlocker block(RirarUpDateBox);
        RirarUpDateBox->setChecked(on);
    }
    AutoUpDateMenu->setChecked(on);
    setTextColour(RirarUpDateBox, on ? "red" : "aqua");
}

bool TRirarForm::AutoUpdate() const { return RirarUpDateBox->isChecked(); }

void TRirarForm::ShowTilingButtons(bool shown) { MultCrlPanel->setVisible(shown); }

// Settles the window's code and market, then asks for the data. The sender decides how much is
// read: RirarTimer keeps the code and lets only the session change the market, the others read the
// code box, and HisPopup and None also take the chart kind from its box. A disabled QVSearch is
// the sign that a request runs; then nothing is read, the code box is locked and InKeyTimer calls
// again.
void TRirarForm::CodeEditKeyPress(TRirarSender sender)
{
    if (!QVSearch->isEnabled()) {
        // A request is in flight: the Enter waits and is tried again until it has ended.
        CodeEdit->setEnabled(false);
        InKeyTimer->SetEnabled(true);
        return;
    }
    if (!CodeEdit->isEnabled()) {
        CodeEdit->setEnabled(true);
        CodeEdit->setFocus();
    }
    QString text = CodeEdit->text().trimmed();
    if (sender == TRirarSender::RirarTimer) {
        // On a refresh the session kinds 3 and 8 become the market digit, except that a window
        // already on the evening market of that kind stays there.
        const int s = GetSessionKind(CodeNumber, MarketDigit);
        if ((s == 3 && MarketDigit != TMarketDigit::IndexEvening) ||
            (s == 8 && MarketDigit != TMarketDigit::DerivativeEvening))
            MarketDigit = s;
    } else {
        // Short input is tested with leading zeros, 998 as 0998. Empty text or a character that no
        // code has ends here, with code, market and chart unchanged.
        if (text.isEmpty() || !IsCodeChars(PadZeroLeft(text.left(4), 4))) {
            CodeEdit->setFocus();
            return;
        }
        // The market of the previous code must not go along with a newly typed one. A repeated
        // search without typing keeps it.
        if (CodeTyped) {
            MarketDigit = 0;
            CodeTyped = 0;
        }
        if (text.size() > 4) {
            // A fifth character names the market directly and beats the market box: 12343 gives
            // code 1234 and digit 3, and the box then shows 1234.
            MarketDigit = StrToIntZero(text.mid(4, 1));
            text = text.left(4);
            CodeEdit->setText(text);
        } else {
            // With four characters or fewer the session is asked first. Unless it answers Nagoya
            // or one of the derivative markets, the choice in the market box counts.
            MarketDigit = GetSessionKind(CodeTextToNumber(PadZeroLeft(text, 4)), MarketDigit);
            if (MarketDigit != TMarketDigit::Nagoya && MarketDigit != TMarketDigit::DerivativeDay &&
                MarketDigit != TMarketDigit::DerivativeEvening)
                MarketDigit = MarketOfBoxItem(ComboBox1->currentIndex());
        }
        if (MarketDigit > TMarketDigit::Nagoya && MarketDigit != TMarketDigit::DerivativeDay &&
            MarketDigit != TMarketDigit::DerivativeEvening)
            MarketDigit = 0;
        CodeText = PadZeroLeft(text, 4);
        CodeNumber = CodeTextToNumber(CodeText);
        // Session kinds 3, 7 and 8 show the first item of the market box, and 3 and 8 also become
        // the market digit. For the rest, a code that is no stock code, or a market of Fukuoka or
        // Sapporo, falls back to 0 before the box is set.
        const int s = GetSessionKind(CodeNumber, MarketDigit);
        if (s == 3 || s == 8) {
            ComboBox1->setCurrentIndex(0);
            MarketDigit = s;
        } else if (s == 7) {
            ComboBox1->setCurrentIndex(0);
        } else {
            if (!IsStockCode(CodeText) || MarketDigit == TMarketDigit::Fukuoka || MarketDigit == TMarketDigit::Sapporo)
                MarketDigit = 0;
            ComboBox1->setCurrentIndex(MarketBoxItem(MarketDigit));
        }
    }
    // These senders bring a new code without the search button, so the kind chosen in the box is
    // applied here together with its saved period. For the button SearchChartGroup has done that
    // already. The clamp turns a box without a selection into kind 0.
    if (sender == TRirarSender::HisPopup || sender == TRirarSender::None) {
        CodeEdit->setText(CodeEdit->text().left(4));
        const int mode = RirarModeBox->currentIndex();
        Engine->SetChartMode(std::clamp(mode, 0, 4));
        Engine->SetIntervalKind(RegInfo.Rirar.DrawSpan[Engine->ChartMode()]);
    }
    // RequestRirarData takes the number of days from the settings, not from the window, so the
    // window's own number has to be put there first.
    if (sender != TRirarSender::RirarTimer && ChartMode() == TChartMode::Minute)
        RegInfo.Rirar.RecvDays = MinuteDays;
    QPointer<TRirarForm> guard(this);
    table_.RequestRirarData(*this);
    if (!guard)
        return;
    if (WindowActive && CodeEdit->isEnabled()) {
        // A refresh must not pull the focus into the code box while the user works elsewhere in
        // the window.
        if (sender != TRirarSender::RirarTimer)
            CodeEdit->setFocus();
        if (CodeEdit->text().size() >= 4)
            CodeEdit->selectAll();
    }
}

// Ends the request that RequestRirarData started: wp carries the receive mode, lp the result.
// Setting ChartWindowReady lets the wait loop there finish, and enabling QVSearch lets a waiting
// Enter through.
std::intptr_t TRirarForm::handleMessage(uint32_t msg, std::intptr_t wp, std::intptr_t lp)
{
    if (msg != WM_QV_DATAREADY)
        return 0;
    LastReceiveMode = RecvModeOf(int(wp));
    LastResult = int(lp);
    QPointer<TRirarForm> guard(this);
    // The screens get the reply before the window is marked ready, so waiting code goes on only
    // after they have used it.
    table_.Screen().DataArrived(*this, LastReceiveMode, LastResult);
    if (!guard)
        return 0;
    ChartWindowReady = 1;
    QVSearch->setEnabled(true);
    if (LastResult == TResultCode::ForcedEnd) {
        // The request was cut short because the window (or the program) closes: whatever the
        // reply held, the window goes.
        SetAutoUpdate(false);
        // This close gets through because ChartWindowReady was set above; closeEvent turns away a
        // close that comes earlier.
        close();
    }
    return 0;
}

void TRirarForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    WindowActive = 1;
    // NormalBounds is null only until the first show has placed the window. Later shows, as after
    // a change of window state, must not move it.
    if (!NormalBounds.isNull())
        return;
    const int mode = std::clamp(Engine->ChartMode(), 0, 4);
    SetPeriodButtons(RegInfo.Rirar.DrawSpan[mode]);
    // The default places count from the corner of the main window's screen.
    const QScreen* home = HomeScreen();
    const QPoint corner = home ? home->availableGeometry().topLeft() : QPoint();
    // A restored slot's place comes first, then the cascade for slot 2 and up, then the bounds
    // kept when the last window closed. The cascade puts slot 2 at 37 pixels from the corner and
    // slot 3 at 73. A Top of -1 or an empty size counts as nothing saved.
    if (PlaceAt.isValid())
        setGeometry(PlaceAt);
    else if (Tag >= 2)
        setGeometry(QRect(corner + QPoint(36 * Tag - 35, 36 * Tag - 35), QSize(kDesignWidth, kDesignHeight)));
    else if (RegInfo.Rirar.Top == -1 || RegInfo.Rirar.Width <= 0 || RegInfo.Rirar.Height <= 0)
        setGeometry(QRect(corner + QPoint(1, 1), QSize(kDesignWidth, kDesignHeight)));
    else
        setGeometry(RegInfo.Rirar.Left, RegInfo.Rirar.Top, RegInfo.Rirar.Width, RegInfo.Rirar.Height);
    // Inside the screens that are there now.
    PlaceTopLevel(this, false);
    // Read back from the window, since fitting it to the screens may have changed the place asked
    // for.
    NormalBounds = geometry();
    HoldPlaceUntilShown(this);
}

void TRirarForm::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // The strip shows a shortened copy of the window title, which has to be made anew when the
    // title changes.
    if (e->type() == QEvent::WindowTitleChange && WinState == 2)
        fitMinimisedCaption();
    if (e->type() != QEvent::ActivationChange)
        return;
    const bool active = isActiveWindow();
    setPanelColour(TitlePanel, active ? kActiveTitle : kInactive);
    setPanelColour(SysCrlPanel, active ? kActiveTitle : kInactive);
    setPanelColour(WinStatus, active ? QColor(0, 0, 255) : kInactive);
    // CodeEditKeyPress touches the focus and the selection only while this is set.
    WindowActive = active ? 1 : 0;
}

void TRirarForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (WinState == 2)
        fitMinimisedCaption();
    table_.Screen().Resized(*this);
}

// Shows the parts that belong to WinState: 0 normal, 1 maximised, 2 minimised strip. A strip keeps
// only its caption and the caption buttons. The size is not changed here; SetChartWindowState does
// that beforehand.
void TRirarForm::ApplyWindowState()
{
    const bool strip = WinState == 2;
    for (QWidget* part :
         {Panel5, TopPanel, BasePanel, static_cast<QWidget*>(RirarUpDateBox), static_cast<QWidget*>(RirarTitleLabel)})
        part->setVisible(!strip);
    MinimisedCaption->setVisible(strip);
    if (strip)
        fitMinimisedCaption();
}

void TRirarForm::fitMinimisedCaption()
{
    // What is left of the title bar beside the caption buttons.
    const QMargins m = TitlePanel->layout()->contentsMargins();
    const int spacing = std::max(0, TitlePanel->layout()->spacing());
    // The 8 is the frame's 4 pixels on both sides. A strip 200 wide with 60 for the buttons leaves
    // 200 - 8 - 4 - 2 - 60 - 4 = 122 for the text.
    const int room = std::max(0, width() - 8 - m.left() - m.right() - SysCrlPanel->sizeHint().width() - spacing);
    const QFontMetrics fm(MinimisedCaption->font());
    QString text = windowTitle();
    if (fm.horizontalAdvance(text) > room)
        text = fm.elidedText(text, Qt::ElideRight, room);
    // In a very narrow strip even the ellipsis may not fit; then no text is shown.
    if (fm.horizontalAdvance(text) > room)
        text.clear();
    MinimisedCaption->setText(text);
}

// A close goes through only when no request runs. released_ is set before the slot is given up, so
// neither a second close nor the destructor releases it again. The bounds are read first, and a
// minimised window gives its normal bounds, as a strip is no size to open the next window with.
void TRirarForm::closeEvent(QCloseEvent* e)
{
    ClosingRequested = 1;
    if (!ChartWindowReady) {
        // The running request ends early and its arrival closes the window.
        e->ignore();
        return;
    }
    e->accept();
    if (released_)
        return;
    released_ = true;
    // The release: the slots above move down, the settings keep the window's choices.
    const QRect bounds = WinState == 2 && !NormalBounds.isNull() ? NormalBounds : geometry();
    table_.release(this);
    if (table_.Count() == 1)
        table_.Window(1)->ShowTilingButtons(false);
    TRirarRegInfo& r = RegInfo.Rirar;
    // Only the last window to close leaves its place behind; showEvent uses it for the next window
    // in slot 1.
    if (table_.Count() == 0) {
        r.Left = bounds.left();
        r.Top = bounds.top();
        r.Width = bounds.width();
        r.Height = bounds.height();
    }
    r.DrawSpan[std::clamp(ChartMode(), 0, 4)] = PeriodChoice();
    // The slot is gone by now, but the engine and the handle still exist, so the screens can
    // finish with both.
    table_.Screen().Releasing(*this);
    InKeyTimer->SetEnabled(false);
    WindowHandles::unregisterWindow(handle_);
    // The close can come from inside one of the window's own handlers, such as handleMessage, so
    // the object has to outlive this call.
    deleteLater();
}

void TRirarForm::frameMouse(QObject* o, QEvent* e)
{
    auto* m = static_cast<QMouseEvent*>(e);
    auto* w = static_cast<QWidget*>(o);
    const QPoint p = w->mapTo(this, m->position().toPoint());
    // Only a normal window can be sized by its edges. A maximised one or a strip gets command 0,
    // the same as a point away from the edges, so a press there starts nothing.
    const int c = WinState == 0 ? ChartFrameSizeCommand(p.x(), p.y(), width(), height()) : 0;
    if (e->type() == QEvent::MouseMove && !(m->buttons() & Qt::LeftButton)) {
        const Qt::CursorShape shape = SizeCursorAtPoint(p.x(), p.y(), width(), c);
        w->setCursor(shape);
        setCursor(shape);
    } else if (e->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton && c != 0 && windowHandle()) {
        windowHandle()->startSystemResize(SizeEdgesForCommand(c));
    }
}

// Returning true keeps an event from its widget. The period buttons must still get theirs, since
// the press only sets a flag and the button's own click follows. The code box and the frame are
// dealt with first and end in their own branches.
bool TRirarForm::eventFilter(QObject* o, QEvent* e)
{
    if (o == CodeEdit && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            CodeEditKeyPress(TRirarSender::CodeEdit);
            return true;
        }
        const char16_t typed = TypedChar(k);
        // Keys that give no character go to the box untouched.
        if (typed == 0)
            return false;
        const char16_t key = FilterCodeKey(CodeEdit, typed, 5, false);
        if (key == 0)
            return true;
        CodeTyped = 1;
        // The event still carries the typed character, so when the filter changed it the new one
        // is inserted by hand and the event stopped.
        if (key != typed) {
            CodeEdit->insert(QString(QChar(key)));
            return true;
        }
        return false;
    }
    if (o == WinStatus && (e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonPress)) {
        frameMouse(o, e);
        return false;
    }
    // Marks the coming click as made with the mouse, which periodButtonClicked needs to tell it
    // from a keyboard move.
    if (e->type() == QEvent::MouseButtonPress) {
        for (QRadioButton* b : RirarTermBtn)
            if (o == b && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
                PeriodClicked = 1;
    }
    const bool release =
        e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
    if (o == Label0) {
        if (e->type() == QEvent::Enter)
            Label0->setStyleSheet(QStringLiteral("color: red;"));
        else if (e->type() == QEvent::Leave)
            Label0->setStyleSheet(QStringLiteral("color: white;"));
        if (release) {
            // During a group search or a refresh pass the click is swallowed without closing
            // anything, as that pass is still walking the windows.
            if (!table_.GroupBusy)
                table_.CloseLinkedChartWindows(*this, 2);
            return true;
        }
        return false;
    }
    if ((o == SysImage2 || o == SysImage3) && release) {
        table_.CloseLinkedChartWindows(*this, o == SysImage2 ? 1 : 0);
        return true;
    }
    for (QLabel* l : TileImage) {
        if (o == l && release) {
            const int tag = l->property("tag").toInt();
            if (tag == 3) {
                if (table_.Host().ShowMain)
                    table_.Host().ShowMain();
            } else {
                table_.TileChartWindows(*this, tag);
            }
            return true;
        }
    }
    // Only the title bar moves the window; the code box keeps its own mouse.
    const bool titleBar = o == RirarTitleLabel || o == TitlePanel || o == MinimisedCaption;
    if (titleBar && e->type() == QEvent::MouseButtonDblClick) {
        // The first press of the double click had prepared a move, which is dropped here. A strip
        // then gets the minimise button's action, which brings it back, and other states get the
        // maximise button's.
        pressedOnTitle_ = dragging_ = false;
        table_.CloseLinkedChartWindows(*this, WinState == 2 ? 0 : 1);
        return true;
    }
    if (titleBar && e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        // A maximised window is not moved by its title bar.
        if (m->button() == Qt::LeftButton && WinState != 1) {
            // The window manager takes the mouse once a move starts: it waits for the mouse to
            // move, or a double click would never arrive.
            pressedOnTitle_ = true;
            pressedAt_ = m->globalPosition().toPoint();
            // Where in the window the mouse took hold. With (50, 10) kept here and the mouse now
            // at (400, 300), the window's corner goes to (350, 290), so the same spot stays under
            // the pointer.
            dragFrom_ = static_cast<QWidget*>(o)->mapTo(this, m->position().toPoint());
            return true;
        }
    } else if (titleBar && e->type() == QEvent::MouseMove) {
        auto* m = static_cast<QMouseEvent*>(e);
        // A move with no button held means the release never arrived here, so the old drag state
        // is cleared.
        if (!(m->buttons() & Qt::LeftButton)) {
            pressedOnTitle_ = dragging_ = false;
        } else if (pressedOnTitle_ && !dragging_ &&
                   (m->globalPosition().toPoint() - pressedAt_).manhattanLength() >=
                       QApplication::startDragDistance()) {
            pressedOnTitle_ = false;
            // When the system does not take over the move, dragging_ stays on and the window
            // follows the mouse by its own move calls.
            dragging_ = !StartSystemMoveWhereNeeded(windowHandle());
            if (dragging_)
                move(m->globalPosition().toPoint() - dragFrom_);
            return true;
        } else if (dragging_) {
            move(m->globalPosition().toPoint() - dragFrom_);
            return true;
        }
    } else if (titleBar && e->type() == QEvent::MouseButtonRelease) {
        pressedOnTitle_ = dragging_ = false;
    }
    return QWidget::eventFilter(o, e);
}

// ---- the table ----

TChartWindows::TChartWindows(TChartWindowHost host, TReplyTables& tables) : host_(std::move(host)), tables_(tables)
{
    for (auto& b : ChartWindowOpen)
        b = false;
}

TChartWindows::~TChartWindows()
{
    // The table is emptied before the windows are deleted. Each destructor calls release, which
    // then finds nothing and leaves the array alone while it is taken down.
    const auto open = windows_;
    windows_.fill(nullptr);
    count_ = 0;
    for (TRirarForm* w : open)
        delete w;
}

// Slots count from 1, the array from 0. A slot out of range gives null, so WindowByHandle can pass
// on the 0 of a search that found nothing.
TRirarForm* TChartWindows::Window(int slot) const
{
    return slot >= 1 && slot <= count_ ? windows_[size_t(slot - 1)] : nullptr;
}

int TChartWindows::FindChartWindowByHandle(WindowHandle h) const
{
    if (h == 0)
        return 0;
    for (int i = 0; i < count_; ++i)
        if (windows_[size_t(i)] && windows_[size_t(i)]->Handle() == h)
            return i + 1;
    return 0;
}

TRirarForm* TChartWindows::WindowByHandle(WindowHandle h) const { return Window(FindChartWindowByHandle(h)); }

void TChartWindows::ForEach(const std::function<void(TRirarForm&)>& fn) const
{
    for (const QPointer<TRirarForm>& w : Snapshot())
        if (w)
            fn(*w);
}

// A copy in slot order for loops whose body may pump messages or close windows: a freed window
// turns null in it, and windows that move down a slot do not upset the walk.
std::vector<QPointer<TRirarForm>> TChartWindows::Snapshot() const
{
    std::vector<QPointer<TRirarForm>> out;
    for (int i = 0; i < count_; ++i)
        if (windows_[size_t(i)])
            out.emplace_back(windows_[size_t(i)]);
    return out;
}

QRect TChartWindows::WorkArea() const
{
    if (host_.WorkArea)
        return host_.WorkArea();
    const qv::WorkArea a = GetWorkArea();
    return QRect(a.left, a.top, a.width, a.height);
}

// Does not check for room: both callers make sure that count_ is below kMaxChartWindows. The slot
// and Tag are set before the screens and the host hear of the window, so they can already find it
// in the table.
TRirarForm* TChartWindows::createWindow()
{
    auto* w = new TRirarForm(*this);
    windows_[size_t(count_)] = w;
    ++count_;
    w->Tag = count_;
    screen_->Created(*w);
    if (host_.WindowCreated)
        host_.WindowCreated(*w);
    return w;
}

// Closes the gap that a window leaves: when slot 1 of three goes, 2 becomes 1, 3 becomes 2 and
// slot 3 falls free. Tags change with it, so a slot number kept across a close may name another
// window. A window that is not in the table changes nothing.
void TChartWindows::release(TRirarForm* w)
{
    int at = -1;
    for (int i = 0; i < count_; ++i)
        if (windows_[size_t(i)] == w)
            at = i;
    if (at < 0)
        return;
    for (int i = at; i < count_ - 1; ++i) {
        windows_[size_t(i)] = windows_[size_t(i + 1)];
        windows_[size_t(i)]->Tag = i + 1;
    }
    windows_[size_t(count_ - 1)] = nullptr;
    ChartWindowOpen[size_t(count_ - 1)] = false; // the highest slot falls free
    --count_;
}

// Fills the controls before the first show; code number, text and market must already be in the
// window. Osaka and JasdaqHandOff set the window's market to 0 as well, while the other rules only
// choose what the market box shows. With tableRule a code that is no stock code may still show
// Fukuoka or Sapporo.
void TChartWindows::prepareNewWindow(TRirarForm& w, int market, bool tableRule, int kind)
{
    showCode(w);
    const int s = GetSessionKind(w.CodeNumber, market);
    int box = 0;
    if (s != 3 && s != 7 && s != 8) {
        if (market == TMarketDigit::Osaka || market == TMarketDigit::JasdaqHandOff)
            w.MarketDigit = market = 0;
        box = !tableRule && (market == TMarketDigit::Fukuoka || market == TMarketDigit::Sapporo) &&
                      !IsStockCode(w.CodeText)
                  ? 0
                  : market;
    }
    w.ComboBox1->setCurrentIndex(MarketBoxItem(box));
    w.SetChartMode(kind);
    setDaysBox(w);
    applySpanRule(w);
    // The second window gives the tiling buttons to the first one too, so the whole table is
    // walked.
    for (const QPointer<TRirarForm>& o : Snapshot())
        if (o)
            o->ShowTilingButtons(count_ > 1);
}

namespace {

// A window opened or restored comes to the front with the focus; once more when the events
// waiting have run, as at start the main window is still being shown over it.
void bringForward(TRirarForm* w)
{
    w->raise();
    w->activateWindow();
    // With the window as context, Qt drops the call if the window is destroyed before it runs.
    QTimer::singleShot(0, w, [w] {
        if (w->isVisible() && !w->isMinimized()) {
            w->raise();
            w->activateWindow();
        }
    });
}

} // namespace

void TChartWindows::TellLimit(bool fromTable) const
{
    if (host_.Report)
        host_.Report(QStringLiteral("新しいウィンドウの表示"), QStringLiteral("これ以上表示することはできません"),
                     QStringLiteral("他のウィンドウを閉じてください"), 2, fromTable ? 5 : 0);
}

// Creates, fills, shows and loads a window, in that order. Gives null when the table is full,
// which the user is told, and also when the window was closed while its request was being sent.
TRirarForm* TChartWindows::openWindow(int32_t codeNumber, int32_t market, const QString& codeText, bool fromTable,
                                      int kind)
{
    if (count_ >= kMaxChartWindows) {
        TellLimit(fromTable);
        return nullptr;
    }
    TRirarForm* w = createWindow();
    // Set before the show, since Qt hides a visible window whose flags change.
    if (!fromTable && host_.MainBorderless && host_.MainBorderless())
        w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    w->CodeNumber = codeNumber;
    w->CodeText = codeText.left(4);
    w->MarketDigit = market;
    prepareNewWindow(*w, market, fromTable, kind);

    QPointer<TRirarForm> guard(w);
    w->show();
    bringForward(w);
    RequestRirarData(*w);
    if (!guard)
        return nullptr;
    // Marked open only after the first request. RequestRirarData does not wait for a window
    // without this mark, so opening one does not hold the caller until the reply is there.
    if (w->Tag >= 1)
        ChartWindowOpen[size_t(w->Tag - 1)] = true;
    return w;
}

TRirarForm* TChartWindows::OpenChartWindow(int32_t codeNumber, int32_t market, int kind, const QString& codeText)
{
    return openWindow(codeNumber, market, codeText, false, kind);
}

TRirarForm* TChartWindows::OpenTableChartWindow(int kind, int32_t codeNumber, int32_t market, const QString& codeText,
                                                int tableState, int currentView)
{
    if (tableState == 255 || codeNumber == 65535)
        return nullptr;
    // 8 to 11 number the minute to month charts a second time: 9 gives 2, the daily chart. Numbers
    // outside both ranges open a tick chart.
    int mode = 0;
    if (kind >= 0 && kind <= 4)
        mode = kind;
    else if (kind >= 8 && kind <= 11)
        mode = kind - 7;
    if (market > TMarketDigit::Hercules && market != TMarketDigit::DerivativeDay &&
        market != TMarketDigit::DerivativeEvening)
        market = 0;
    // The session is taken from the market as it stands here; both tests below use it, and the
    // kinds 3, 7 and 8 replace the market.
    const int s = GetSessionKind(codeNumber, market);
    if (currentView == TViewNo::Market && s == 2)
        market = MarketNumber(TMarketDigit::Nagoya);
    if (s == 3 || s == 7 || s == 8)
        market = s;
    return openWindow(codeNumber, market, codeText, true, mode);
}

namespace {

// The request key of the window's data: the same key asks only for newer data.
bool checkRequestKey(TRirarForm& w)
{
    // The key is code, market digit and chart kind, with the days added for minute charts, where
    // another number of days needs other data. Code 1234 on market 1 as a 5-day minute chart gives
    // 1234115. True means the engine holds this very chart; false means that a new one was started
    // and the screens were told.
    w.CodeText = PadZeroLeft(w.CodeText, 4);
    QString key = w.CodeText + Format("%1d", {w.MarketDigit}) + QString::number(w.ChartMode());
    if (w.ChartMode() == TChartMode::Minute)
        key += QString::number(w.MinuteDays);
    TRirarDraw& e = *w.Engine;
    const bool sameKey = key == e.ChartKey();
    if (e.HoldsChart(key, w.Table().Tables().ServerDate))
        return true;
    // The same chart, but the trading day changed under it.
    w.AwaitsDayTicks = sameKey && w.AutoUpdate() && w.ChartMode() == TChartMode::Tick;
    // A window keeps its measure lines, and the bars shown until its reply unless it shows ticks.
    e.StartChart(key, false, w.ChartMode() == TChartMode::Tick);
    w.RecvDaysBox->setEnabled(w.ChartMode() == TChartMode::Minute);
    e.SetHomePageUrl(GetCompanyHomepage(w.CodeText));
    w.Table().Screen().NewChart(w);
    return false;
}

} // namespace

// Sends the window's request and, for a window marked open, waits for the reply. ChartWindowReady
// is the lock: a call made while a request runs returns at once. It is set again by handleMessage,
// or here when the request could not be started.
void TChartWindows::RequestRirarData(TRirarForm& w)
{
    if (!w.ChartWindowReady)
        return;
    w.ChartWindowReady = 0;
    w.QVSearch->setEnabled(false);
    const QString code4 = PadZeroLeft(w.CodeText, 4);
    w.setWindowTitle(code4);

    const int32_t code = w.CodeNumber;
    const bool night =
        (IsDerivCodeRangeA(code) || IsDerivCodeRangeB(code)) &&
        (w.MarketDigit == TMarketDigit::DerivativeDay || w.MarketDigit == TMarketDigit::DerivativeEvening);
    using M = TRecvMode;
    M mode = M::DayBars;
    switch (ChartModeOf(w.ChartMode())) {
    case TChartMode::Tick:
        mode = IsIndexCode(code, 0, night ? 1 : 0) ? M::QuoteTicks : M::TradeTicks;
        break;
    case TChartMode::Minute:
        mode = M::MinuteBars;
        // Has to happen before checkRequestKey, as the days are part of the key of a minute chart.
        w.MinuteDays = RegInfo.Rirar.RecvDays;
        break;
    case TChartMode::Day:
        mode = M::DayBars;
        break;
    case TChartMode::Week:
        mode = M::WeekBars;
        break;
    default:
        mode = M::MonthBars;
        break;
    }
    // Comes before the engine's counts and head are read, because it may start the chart afresh.
    const bool same = checkRequestKey(w);
    if (same && IsBarsMode(mode))
        mode = M::LatestBars; // the bars are loaded: only the latest values
    AddCodeHistory(RegInfo.HisCodeEx[HistRirar], code4 + Format("%1d", {w.MarketDigit}));
    // The request numbers these two markets differently from the window: JasdaqHandOff goes out as
    // 3, Hercules as 2. MarketDigit itself stays.
    const int marketArg = w.MarketDigit == TMarketDigit::JasdaqHandOff ? 3
                          : w.MarketDigit == TMarketDigit::Hercules    ? 2
                                                                       : w.MarketDigit;
    TRirarDraw& e = *w.Engine;
    // The head in the engine names the code it was filled for. When that is another code, the
    // settings that hang on the code are made anew.
    if (PadZeroLeft(QString::fromLatin1(reinterpret_cast<const char*>(e.HeadAt(ChartHeadAt::CodeText)), 4), 4) !=
        code4) {
        e.SetRangeIndexChart(IsRangeIndexCode(code, 0, e.MarketFlags()));
        e.ResetNightCounter();
    }
    const bool newChart =
        (IsTickMode(mode) && e.TickRecordCount() == 0) || (mode == M::MinuteBars && !same) || IsBarsMode(mode);
    // Tells from where the data is wanted. 0 asks from the start; a chart already loaded sends the
    // execution count of its head, so with 250 held the request carries 250. The bar modes leave
    // the number as it is.
    int32_t continuation = 99999;
    if (IsTickMode(mode)) {
        continuation = e.TickRecordCount() <= 0
                           ? 0
                           : e.HeadI32(mode == M::QuoteTicks ? ChartHeadAt::ExecutionsA : ChartHeadAt::ExecutionsB);
    } else if (mode == M::MinuteBars) {
        if (newChart)
            e.ClearTickList();
        continuation = newChart ? 0 : e.HeadI32(ChartHeadAt::ExecutionsB);
    }

    QPointer<TRirarForm> guard(&w);
    // Cleared before the call and read straight after it, so that only a failure of this request
    // counts.
    w.RequestFailed = 0;
    RequestServerData(mode, code, marketArg, continuation, code4, w.Handle());
    if (!guard)
        return;
    if (w.RequestFailed) {
        // No receive thread runs for the window: it must not wait for a reply that never comes.
        w.RequestFailed = 0;
        w.ChartWindowReady = 1;
        w.QVSearch->setEnabled(true);
        return;
    }
    // A window still being opened or restored is not marked yet. Its reply comes later through
    // handleMessage, without a wait here.
    if (w.Tag < 1 || !ChartWindowOpen[size_t(w.Tag - 1)])
        return;
    // The reply can only get in because messages run while waiting. The wait also ends when the
    // window is freed, when the main window closes or after the 5 seconds; in the last case the
    // window stays busy until its reply comes.
    WaitWithMessagesUntil(kRequestWaitMs, [&] { return !guard || guard->ChartWindowReady || MainClosing(); });
}

void TChartWindows::RestoreChartWindows()
{
    if (!RegInfo.LastRirarFormMemory)
        return;
    // Each record is emptied once it has been looked at, even one that found no room;
    // SaveChartWindowSlots fills them again.
    for (TChartWindowSlot& s : RegInfo.ChartWindowSlot) {
        if (s.Indication != 0 && count_ < kMaxChartWindows) {
            TRirarForm* w = createWindow();
            w->CodeNumber = s.Code;
            w->CodeText = s.CodeEx.left(4);
            w->MarketDigit = s.Market;
            showCode(*w);
            // box is only what the market box shows, the window's MarketDigit is what gets
            // requested. Sessions 3 and 8, and codes that are no stock codes in Fukuoka or
            // Sapporo, change the box alone; Osaka and JasdaqHandOff change both.
            int box = s.Market;
            const int session = GetSessionKind(s.Code, s.Market);
            if (session == 3 || session == 8)
                box = 0;
            if ((s.Market == TMarketDigit::Fukuoka || s.Market == TMarketDigit::Sapporo) && !IsStockCode(w->CodeText))
                box = 0;
            if (s.Market == TMarketDigit::Osaka || s.Market == TMarketDigit::JasdaqHandOff) {
                box = 0;
                w->MarketDigit = 0;
            }
            w->ComboBox1->setCurrentIndex(MarketBoxItem(box));
            w->SetChartMode(s.Ashi);
            setDaysBox(*w);
            applySpanRule(*w);
            for (const QPointer<TRirarForm>& o : Snapshot())
                if (o)
                    o->ShowTilingButtons(count_ > 1);
            QPointer<TRirarForm> guard(w);
            // Has to be set before the show, since showEvent places the window only once. Without
            // a size the usual places apply.
            if (s.Width > 0 && s.Height > 0)
                w->PlaceAt = QRect(s.Left, s.Top, s.Width, s.Height);
            w->show();
            bringForward(w);
            RequestRirarData(*w);
            if (guard && w->Tag >= 1)
                ChartWindowOpen[size_t(w->Tag - 1)] = true;
        }
        s = TChartWindowSlot{};
    }
}

// Stops the InKeyTimer retries, so no closing window sends another request.
void TChartWindows::SetClosingFlags()
{
    ForEach([](TRirarForm& w) { w.ClosingRequested = 1; });
}

// Packs the windows marked open into the records from the first one on. It has to run before the
// windows close, as closing them empties the slots it reads.
void TChartWindows::SaveChartWindowSlots()
{
    if (!RegInfo.LastRirarFormMemory)
        return;
    int next = 0;
    for (int slot = 1; slot <= kMaxChartWindows; ++slot) {
        TRirarForm* w = Window(slot);
        if (!w || !ChartWindowOpen[size_t(slot - 1)])
            continue;
        TChartWindowSlot& r = RegInfo.ChartWindowSlot[next++];
        const QRect g = w->geometry();
        r.Indication = 1;
        r.Top = g.top();
        r.Left = g.left();
        r.Width = g.width();
        r.Height = g.height();
        r.Code = w->CodeNumber;
        r.Market = w->MarketDigit;
        r.Ashi = w->ChartMode();
        r.Kikan = w->Engine->IntervalKind();
        r.CodeEx = w->CodeText.left(4);
    }
    // Records left over from before would bring back windows that are no longer open.
    for (; next < kChartWindowSlots; ++next)
        RegInfo.ChartWindowSlot[next] = TChartWindowSlot{};
}

// The highest slot goes first, so no remaining window has to move down. A window with a request
// running refuses the close and stays for now.
void TChartWindows::CloseChartWindows()
{
    const auto open = Snapshot();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (*it)
            (*it)->close();
}

// ---- groups ----

namespace {
TWindowGroups groupsOf(const TChartWindows& t)
{
    // Indexed by slot, so entry 0 belongs to no window and stays 0.
    TWindowGroups g{};
    for (int i = 1; i <= t.Count(); ++i)
        g[size_t(i)] = t.Window(i)->GroupLetter;
    return g;
}
} // namespace

bool TChartWindows::IsSameGroup(int a, int b) const { return qv::IsSameGroup(groupsOf(*this), a, b); }

bool TChartWindows::IsLinked(int kind, int action, int a, int b) const
{
    return IsSameGroup(a, b) && IsGroupActionLinked(RegInfo.Rirar, kind, action, a, b);
}

// Searches every window in the group of w, as far as the links allow. GroupBusy lets one pass run
// at a time: a second click, or a timer tick, during the pass is dropped.
void TChartWindows::SearchChartGroup(TRirarForm& w)
{
    if (GroupBusy.exchange(true))
        return;
    // Clears the flag on every way out. Left set, it would block all later searches and refreshes.
    struct Done {
        std::atomic<bool>& busy;
        ~Done() { busy = false; }
    } done{GroupBusy};
    if (MainClosing())
        return;
    // A kind chosen in the box reaches the engine only here, together with the period saved for
    // that kind.
    const int box = w.RirarModeBox->currentIndex();
    if (box >= 0 && box <= 4 && box != w.ChartMode()) {
        w.Engine->SetIntervalKind(RegInfo.Rirar.DrawSpan[box]);
        w.Engine->SetChartMode(box);
    }
    const int source = w.Tag;
    // Each window's own state is remembered and put back at the end, so one that was frozen before
    // the search stays frozen.
    std::vector<std::pair<QPointer<TRirarForm>, bool>> frozen;
    for (const QPointer<TRirarForm>& i : Snapshot()) {
        frozen.emplace_back(i, i->CursorFrozen);
        if (IsSameGroup(source, i->Tag))
            i->CursorFrozen = true;
    }
    QPointer<TRirarForm> s(&w);
    std::vector<QPointer<TRirarForm>> group;
    for (const QPointer<TRirarForm>& i : Snapshot())
        if (IsSameGroup(source, i->Tag))
            group.push_back(i);
    for (const QPointer<TRirarForm>& i : group) {
        // A reply or a close inside the last pump may have freed either window.
        if (!s || !i || MainClosing())
            break;
        if (i->CodeEdit->isEnabled())
            SearchLinkedWindow(*s, *i, false);
    }
    for (auto& [i, f] : frozen)
        if (i)
            i->CursorFrozen = f;
}

// Carries the settings of s over to t and then runs the search on t. A refresh never changes the
// chart kind of t, but passes on the days of a minute chart and, between equal kinds, the period.
void TChartWindows::SearchLinkedWindow(TRirarForm& s, TRirarForm& t, bool fromTimer)
{
    const int a = s.Tag, b = t.Tag;
    const bool carried = IsLinked(gkAction, gaSearchCarried, a, b);
    const bool kind = IsLinked(gkAction, gaKindCarried, a, b);
    // Without a link a search leaves t alone. A refresh goes on, since the data of t has to be
    // renewed in any case.
    if (!fromTimer && !carried && !kind)
        return;
    if (kind) {
        if (!fromTimer) {
            t.Engine->SetChartMode(s.ChartMode());
            t.RirarModeBox->setCurrentIndex(s.ChartMode());
        }
        // The days go into the settings as well, because RequestRirarData reads them from there
        // when t is loaded.
        if (s.ChartMode() == TChartMode::Minute) {
            t.MinuteDays = s.MinuteDays;
            t.RecvDaysBox->setCurrentIndex(std::clamp(s.MinuteDays, 1, 20) - 1);
            RegInfo.Rirar.RecvDays = s.MinuteDays;
        }
        // A period number has no common meaning across kinds: 2 is ５分 in a minute chart but 90日 in
        // a daily one.
        if (s.ChartMode() == t.ChartMode())
            t.Engine->SetIntervalKind(s.PeriodChoice());
    } else if (t.ChartMode() == TChartMode::Minute) {
        RegInfo.Rirar.RecvDays = t.MinuteDays;
    }
    QPointer<TRirarForm> guard(&t);
    t.CodeEditKeyPress(fromTimer ? TRirarSender::RirarTimer : TRirarSender::SearchButton);
    if (MainClosing() || !guard)
        return;
    screen_->SearchDone(t);
    if (!guard)
        return;
    // Lets messages run between two windows of a pass; a negative setting counts as no pause.
    WaitWithMessagesUntil(unsigned(std::max(GroupPassPumpMs, 0)), [this] { return MainClosing(); });
}

// Runs one refresh pass over the windows. The timer is off meanwhile, since the pass pumps
// messages and can last longer than the interval. When a group search is running, the tick is
// skipped and the timer left on for the next one.
void TChartWindows::RirarTimerTimer()
{
    if (GroupBusy.exchange(true))
        return;
    if (RirarTimer)
        RirarTimer->SetEnabled(false);
    // Stays 0 when no chart window has the focus; AutoUpdateStart gets it in either case.
    int active = 0;
    for (int i = 1; i <= count_; ++i)
        if (Window(i)->isActiveWindow())
            active = i;
    {
        struct Done {
            std::atomic<bool>& busy;
            ~Done() { busy = false; }
        } done{GroupBusy};
        AutoUpdateChartWindows(AutoUpdateStart(count_, active));
    }
    GroupBusy = true;
    if (!MainClosing() && count_ > 0) {
        // The setting is in seconds and at least 1 is used: 0 gives 1000 ms, 30 gives 30000 ms.
        // SyncRirarTimer then starts the timer only if some window still wants updates.
        if (RirarTimer)
            RirarTimer->SetInterval(std::max(RegInfo.Chart.Interval, 1) * 1000);
        SyncRirarTimer();
    }
    GroupBusy = false;
}

// Refreshes each window that has automatic updating on, with the settings of its group's leader.
// False means that the main window began to close and the pass should count as broken off.
bool TChartWindows::AutoUpdateChartWindows(int start)
{
    // Leaders are chosen by the slots as the pass begins; the windows are then followed through
    // guarded pointers, since a reply or a close inside a pump can free one and move the others.
    const TWindowGroups groups = groupsOf(*this);
    const auto open = Snapshot();
    const int n = int(open.size());
    for (int i = 1; i <= n; ++i) {
        const QPointer<TRirarForm>& w = open[size_t(i - 1)];
        if (MainClosing())
            return false;
        if (!w || !w->AutoUpdate())
            continue;
        const int leader = AutoUpdateLeader(groups, std::clamp(start, 1, n), i);
        // A leader closed earlier in the pass is null here; the window then leads itself and is
        // still refreshed.
        QPointer<TRirarForm> lead = open[size_t(leader - 1)];
        if (!lead)
            lead = w;
        if (w->CodeEdit->isEnabled())
            SearchLinkedWindow(*lead, *w, true);
    }
    return !MainClosing();
}

void TChartWindows::SyncRirarTimer()
{
    if (!RirarTimer)
        return;
    bool any = false;
    ForEach([&](TRirarForm& w) { any = any || w.AutoUpdate(); });
    RirarTimer->SetEnabled(any);
}

// The box of w already holds the new state; it is handed to the group, or back to w alone so that
// its menu item and colour follow. The timer is adjusted last, once all the boxes are right.
void TChartWindows::ApplyLinkedAutoUpdate(TRirarForm& w)
{
    const bool on = w.AutoUpdate();
    if (RegInfo.Rirar.LinkAllUpDate) {
        for (const QPointer<TRirarForm>& i : Snapshot())
            if (i && IsSameGroup(w.Tag, i->Tag))
                i->SetAutoUpdate(on);
    } else {
        w.SetAutoUpdate(on);
    }
    w.CodeEdit->setFocus();
    w.CodeEdit->selectAll();
    SyncRirarTimer();
}

// action is the caption button: 0 minimise, 1 maximise, 2 close. The group follows a close under
// LinkAllClose, and both other buttons under LinkAllMinimize; otherwise only w is affected.
void TChartWindows::CloseLinkedChartWindows(TRirarForm& w, int action)
{
    if (action == 2) {
        if (!RegInfo.Rirar.LinkAllClose) {
            w.close();
            return;
        }
        // The group as it was when the close began; highest slot first.
        std::vector<QPointer<TRirarForm>> group;
        for (const QPointer<TRirarForm>& i : Snapshot())
            if (IsSameGroup(w.Tag, i->Tag))
                group.push_back(i);
        for (auto it = group.rbegin(); it != group.rend(); ++it)
            if (*it)
                (*it)->close();
        return;
    }
    // Kept before the loop, since the source changes its own state when its turn comes. If the
    // source is normal and another window maximised, that one first takes its maximise button back
    // to normal, and then gets the clicked action like the rest.
    const int s = w.WinState;
    const bool maximise = action == 1;
    if (!RegInfo.Rirar.LinkAllMinimize) {
        SetChartWindowState(w, maximise);
        return;
    }
    QPointer<TRirarForm> source(&w);
    for (const QPointer<TRirarForm>& i : Snapshot()) {
        if (!i || !source || !IsSameGroup(source->Tag, i->Tag))
            continue;
        if (i != source && i->WinState != s) {
            // Bring the window to the source's state first, so the whole group ends alike.
            if (s == 0)
                SetChartWindowState(*i, i->WinState == 1);
            else
                SetChartWindowState(*i, s == 1);
        }
        SetChartWindowState(*i, maximise);
    }
}

void TChartWindows::SetChartWindowState(TRirarForm& w, bool maximiseButton)
{
    const TWindowStateStep step = ChartWindowStateStep(w.WinState, maximiseButton);
    // The normal bounds are saved before the geometry changes, or the window could not return to
    // them.
    if (step.KeepNormalBounds)
        w.NormalBounds = w.geometry();
    if (step.Hide)
        w.hide();
    QRect r = w.NormalBounds;
    if (step.BoundsFrom == 1) {
        r = WorkArea();
    } else if (step.BoundsFrom == 2) {
        r = MinimisedStrip(w.Tag);
    }
    // Null bounds mean there is no place to go to, so the window keeps the one it has. WinState
    // follows and has to be set before ApplyWindowState, which reads it.
    if (!r.isNull())
        w.setGeometry(r);
    w.WinState = step.NewState;
    w.ApplyWindowState();
    w.show();
    w.paintCaptionButton(w.SysImage2, step.MaximiseImage);
    w.SysImage2->setToolTip(step.MaximiseHint);
    w.paintCaptionButton(w.SysImage3, step.MinimiseImage);
    w.SysImage3->setToolTip(step.MinimiseHint);
}

// A strip that would lie over the toolbar moves to just below it: a toolbar from 0 with a height
// of 60 has its bottom at 59, so the strip starts at 60.
QRect TChartWindows::MinimisedStrip(int slot) const
{
    const TWindowBounds m = MinimisedBounds(slot);
    QRect r(m.Left, m.Top, m.Width, m.Height);
    const QRect toolbar = host_.ToolbarArea ? host_.ToolbarArea() : QRect();
    if (toolbar.isValid() && r.intersects(toolbar))
        r.moveTop(toolbar.bottom() + 1);
    return r;
}

// Maximised and minimised windows are first brought back to normal by the button that undoes their
// state. With linked windows one call may restore a whole group, so each state is looked at only
// when its turn comes.
void TChartWindows::TileChartWindows(TRirarForm& front, int arrangement)
{
    QPointer<TRirarForm> f(&front);
    for (const QPointer<TRirarForm>& i : Snapshot()) {
        if (!i)
            continue;
        if (i->WinState == 1)
            CloseLinkedChartWindows(*i, 1);
        else if (i->WinState == 2)
            CloseLinkedChartWindows(*i, 0);
    }
    const QRect a = WorkArea();
    const auto open = Snapshot();
    const std::vector<TWindowBounds> b =
        TileBounds(int(open.size()), arrangement, {a.left(), a.top(), a.width(), a.height()});
    // Each window is shown in front, in slot order; the clicked one last, so it ends on top.
    for (size_t k = 0; k < open.size() && k < b.size(); ++k) {
        if (!open[k])
            continue;
        open[k]->setGeometry(b[k].Left, b[k].Top, b[k].Width, b[k].Height);
        // The tile becomes the normal place, so a window maximised later returns to it and not to
        // where it was before tiling.
        open[k]->NormalBounds = open[k]->geometry();
        open[k]->show();
        open[k]->raise();
    }
    if (f) {
        f->show();
        f->raise();
        f->activateWindow();
    }
}

} // namespace qv
