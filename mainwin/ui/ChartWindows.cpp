#include "mainwin/ui/ChartWindows.h"

#include "core/NumberText.h"
#include "core/QVSockRequest.h"
#include "core/RegInfo.h"
#include "core/StockCodes.h"
#include "mainwin/files/CodeHistory.h"
#include "platform/ipc/Messages.h"
#include "platform/text/Format.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qv {

std::atomic<bool> RirarRefreshBusy{false};

namespace {

constexpr int kDesignWidth = 786;
constexpr int kDesignHeight = 530;
constexpr int kRequestWaitMs = 5000;

const char* const kPeriodCaptions[5][6] = {
    {"歩み", "１分", "３分", "５分", "10分", "15分"},    {"１分", "３分", "５分", "10分", "15分", "30分"},
    {"30日", "60日", "90日", "150日", "300日", "500日"}, {"30週", "60週", "90週", "150週", "300週", "500週"},
    {"30月", "60月", "90月", "150月", "300月", "500月"},
};

QWidget* panel(QWidget* parent, const char* name, const char* colour)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(QLatin1String(colour)));
    w->setPalette(p);
    return w;
}

// The days box and the period buttons follow the chart kind; the tick chart's indicator trend
// needs a period other than the plain time-and-sales display.
void applySpanRule(TRirarForm& w)
{
    w.SpanMenuItem->setEnabled(!(w.ChartMode() == 0 && RegInfo.Rirar.DrawSpan[0] == 0));
    w.SetMenuItem->setEnabled(w.SpanMenuItem->isEnabled());
}

void setDaysBox(TRirarForm& w)
{
    w.MinuteDays = RegInfo.Rirar.RecvDays;
    w.RecvDaysBox->setCurrentIndex(
        RegInfo.Rirar.RecvDays >= 1 && RegInfo.Rirar.RecvDays <= 20 ? RegInfo.Rirar.RecvDays - 1 : -1);
}

void showCode(TRirarForm& w)
{
    w.CodeEdit->setText(PadZeroLeft(w.CodeText, 4));
    w.CodeEdit->selectAll();
}

} // namespace

int MarketBoxItem(int market)
{
    switch (market) {
    case 1:
        return 1;
    case 3:
        return 2;
    case 6:
        return 3;
    case 8:
        return 4;
    default:
        return 0;
    }
}

// ---- the window ----

TRirarForm::TRirarForm(TChartWindows& table) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), table_(table)
{
    setObjectName(QStringLiteral("TRirarForm"));
    handle_ = WindowHandles::registerWindow(this);
    Engine = std::make_unique<TRirarDraw>();
    Engine->HasTickList = false;
    target_ = std::make_unique<ChartEngineTarget<TRirarDraw>>(*Engine);
    target_->CodeText = [this] { return PadZeroLeft(CodeText, 4); };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* winStatus = panel(this, "WinStatus", "#0000ff");
    outer->addWidget(winStatus);
    auto* frame = new QVBoxLayout(winStatus);
    frame->setContentsMargins(4, 4, 4, 4);
    frame->setSpacing(0);

    auto* title = panel(winStatus, "TitlePanel", "#000080");
    title->setFixedHeight(24);
    auto* trow = new QHBoxLayout(title);
    trow->setContentsMargins(4, 0, 4, 0);
    RirarTitleLabel = new QLabel(title);
    RirarTitleLabel->setObjectName(QStringLiteral("RirarTitleLabel"));
    RirarTitleLabel->setStyleSheet(QStringLiteral("color: aqua; font-weight: bold;"));
    Label0 = new QLabel(QStringLiteral("×"), title);
    Label0->setObjectName(QStringLiteral("Label0"));
    Label0->setToolTip(QStringLiteral("閉じる"));
    Label0->setStyleSheet(QStringLiteral("color: white;"));
    trow->addWidget(RirarTitleLabel, 1);
    trow->addWidget(Label0);
    title->installEventFilter(this);
    RirarTitleLabel->installEventFilter(this);
    Label0->installEventFilter(this);
    frame->addWidget(title);

    auto* codes = panel(winStatus, "Panel5", "#c0c0c0");
    auto* crow = new QHBoxLayout(codes);
    crow->setContentsMargins(4, 2, 4, 2);
    CodeEdit = new QLineEdit(codes);
    CodeEdit->setObjectName(QStringLiteral("CodeEdit"));
    CodeEdit->setMaxLength(5);
    CodeEdit->setFixedWidth(64);
    CodeEdit->installEventFilter(this);
    ComboBox1 = new QComboBox(codes);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({QStringLiteral("優先"), QStringLiteral("東証"), QStringLiteral("名証"), QStringLiteral("福証"),
                         QStringLiteral("札証")});
    RirarModeBox = new QComboBox(codes);
    RirarModeBox->setObjectName(QStringLiteral("RirarModeBox"));
    RirarModeBox->addItems({QStringLiteral("テｨｯク"), QStringLiteral("分足"), QStringLiteral("日足"),
                            QStringLiteral("週足"), QStringLiteral("月足")});
    RecvDaysBox = new QComboBox(codes);
    RecvDaysBox->setObjectName(QStringLiteral("RecvDaysBox"));
    for (int d = 1; d <= 20; ++d)
        RecvDaysBox->addItem(QStringLiteral("%1日").arg(d, 2));
    RecvDaysBox->setCurrentIndex(4);
    RecvDaysBox->setEnabled(false); // minute charts only
    QVSearch = new QPushButton(QStringLiteral("検索"), codes);
    QVSearch->setObjectName(QStringLiteral("QVSearch"));
    connect(QVSearch, &QPushButton::clicked, this, [this] { CodeEditKeyPress(); });
    crow->addWidget(CodeEdit);
    crow->addWidget(ComboBox1);
    crow->addWidget(RirarModeBox);
    crow->addWidget(RecvDaysBox);
    crow->addWidget(QVSearch);
    crow->addStretch(1);
    frame->addWidget(codes);

    auto* top = panel(winStatus, "TopPanel", "#055494");
    auto* prow = new QHBoxLayout(top);
    prow->setContentsMargins(4, 0, 4, 0);
    for (int i = 0; i < 6; ++i) {
        auto* b = new QRadioButton(top);
        b->setObjectName(QStringLiteral("RirarTermBtn%1").arg(i + 1));
        b->setStyleSheet(QStringLiteral("color: aqua;"));
        prow->addWidget(b);
        RirarTermBtn[size_t(i)] = b;
    }
    prow->addStretch(1);
    frame->addWidget(top);

    // The chart area: the chart screens draw the picture; until then it stays empty.
    BasePanel = panel(winStatus, "BasePanel", "#000000");
    BasePanel->setContextMenuPolicy(Qt::DefaultContextMenu);
    frame->addWidget(BasePanel, 1);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    SpanMenuItem = PopupMenu->addAction(QStringLiteral("指標トレンド"));
    SpanMenuItem->setObjectName(QStringLiteral("Trend3"));
    SetMenuItem = PopupMenu->addAction(QStringLiteral("登録指標"));
    SetMenuItem->setObjectName(QStringLiteral("ShihyouJkn"));

    Engine->IntervalKind = RegInfo.Rirar.DrawSpan[0];
    resize(kDesignWidth, kDesignHeight);
    SetChartMode(0);
}

TRirarForm::~TRirarForm()
{
    table_.release(this);
    WindowHandles::unregisterWindow(handle_);
}

void TRirarForm::SetChartMode(int kind)
{
    // A damaged saved slot may name no chart kind: such a window shows the daily chart.
    if (kind < 0 || kind > 4)
        kind = 2;
    Engine->ChartMode = kind;
    RirarModeBox->setCurrentIndex(kind);
    setPeriodCaptions();
}

void TRirarForm::setPeriodCaptions()
{
    const int mode = Engine->ChartMode;
    for (int i = 0; i < 6; ++i)
        RirarTermBtn[size_t(i)]->setText(QString::fromUtf8(kPeriodCaptions[mode][i]));
    const int p = Engine->IntervalKind;
    if (p >= 0 && p < 6)
        RirarTermBtn[size_t(p)]->setChecked(true);
}

void TRirarForm::CodeEditKeyPress()
{
    if (!ChartWindowReady)
        return;
    const QString text = CodeEdit->text().trimmed();
    const QString code = PadZeroLeft(text.left(4), 4);
    if (!IsCodeChars(code))
        return;
    if (CodeTyped) {
        MarketDigit = 0;
        CodeTyped = 0;
    }
    if (text.size() >= 5 && text[4].isDigit())
        MarketDigit = text[4].digitValue();
    CodeText = code;
    CodeNumber = CodeTextToNumber(code);
    CodeEdit->setText(code);
    SetChartMode(RirarModeBox->currentIndex());
    table_.RequestRirarData(*this);
}

std::intptr_t TRirarForm::handleMessage(uint32_t msg, std::intptr_t wp, std::intptr_t lp)
{
    if (msg != WM_QV_DATAREADY)
        return 0;
    LastReceiveMode = RecvModeOf(int(wp));
    LastResult = int(lp);
    if (OnDataReady)
        OnDataReady(LastReceiveMode, LastResult);
    ChartWindowReady = 1;
    QVSearch->setEnabled(true);
    if (LastResult == 108)
        close(); // the request was cut short because the window (or the program) closes
    return 0;
}

void TRirarForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (placed_)
        return;
    placed_ = true;
    const int mode = Engine->ChartMode;
    Engine->IntervalKind = RegInfo.Rirar.DrawSpan[mode];
    setPeriodCaptions();
    if (Tag >= 2)
        setGeometry(36 * Tag - 35, 36 * Tag - 35, kDesignWidth, kDesignHeight);
    else if (RegInfo.Rirar.Top == -1 || RegInfo.Rirar.Width <= 0 || RegInfo.Rirar.Height <= 0)
        setGeometry(1, 1, kDesignWidth, kDesignHeight);
    else
        setGeometry(RegInfo.Rirar.Left, RegInfo.Rirar.Top, RegInfo.Rirar.Width, RegInfo.Rirar.Height);
}

void TRirarForm::closeEvent(QCloseEvent* e)
{
    ClosingRequested = 1;
    if (!ChartWindowReady) {
        // The running request ends early and its arrival closes the window.
        e->ignore();
        return;
    }
    e->accept();
    table_.release(this);
    WindowHandles::unregisterWindow(handle_);
    deleteLater();
}

bool TRirarForm::eventFilter(QObject* o, QEvent* e)
{
    if (o == CodeEdit && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            CodeEditKeyPress();
            return true;
        }
        if (!k->text().isEmpty())
            CodeTyped = 1;
        return false;
    }
    if (o == Label0) {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            close();
            return true;
        }
        return false;
    }
    // Only the title bar moves the window; the code box keeps its own mouse.
    const bool titleBar = o == RirarTitleLabel || (RirarTitleLabel && o == RirarTitleLabel->parent());
    if (titleBar && e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::LeftButton) {
            dragFrom_ = m->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        }
    } else if (titleBar && e->type() == QEvent::MouseMove) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->buttons() & Qt::LeftButton) {
            move(m->globalPosition().toPoint() - dragFrom_);
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

// ---- the table ----

TChartWindows::TChartWindows(TChartWindowHost host) : host_(std::move(host)) {}

TChartWindows::~TChartWindows()
{
    const auto open = windows_;
    windows_.fill(nullptr);
    count_ = 0;
    for (TRirarForm* w : open)
        delete w;
}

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
    const auto open = windows_;
    const int n = count_;
    for (int i = 0; i < n; ++i)
        if (open[size_t(i)])
            fn(*open[size_t(i)]);
}

TRirarForm* TChartWindows::createWindow()
{
    auto* w = new TRirarForm(*this);
    windows_[size_t(count_)] = w;
    ++count_;
    w->Tag = count_;
    return w;
}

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

TRirarForm* TChartWindows::OpenChartWindow(int32_t codeNumber, int32_t market, int kind, const QString& codeText)
{
    if (count_ >= kMaxChartWindows) {
        if (host_.Report)
            host_.Report(QStringLiteral("新しいウィンドウの表示"), QStringLiteral("これ以上表示することはできません"),
                         QStringLiteral("他のウィンドウを閉じてください"), 2);
        return nullptr;
    }
    TRirarForm* w = createWindow();
    if (host_.MainBorderless && host_.MainBorderless())
        w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    w->CodeNumber = codeNumber;
    w->CodeText = codeText.left(4);
    w->MarketDigit = market;
    showCode(*w);

    const int s = GetSessionKind(codeNumber, market);
    int box = 0;
    if (s != 3 && s != 7 && s != 8) {
        if (market == 2 || market == 4)
            w->MarketDigit = market = 0;
        box = (market == 6 || market == 8) && !IsStockCode(w->CodeText) ? 0 : market;
    }
    w->ComboBox1->setCurrentIndex(MarketBoxItem(box));
    w->SetChartMode(kind);
    setDaysBox(*w);
    applySpanRule(*w);

    QPointer<TRirarForm> guard(w);
    w->show();
    RequestRirarData(*w);
    if (!guard)
        return nullptr;
    if (w->Tag >= 1)
        ChartWindowOpen[size_t(w->Tag - 1)] = true;
    return w;
}

namespace {

// The request key of the window's data: the same key asks only for newer data.
bool checkRequestKey(TRirarForm& w)
{
    w.CodeText = PadZeroLeft(w.CodeText, 4);
    QString key = w.CodeText + Format("%1d", {w.MarketDigit}) + QString::number(w.ChartMode());
    if (w.ChartMode() == 1)
        key += QString::number(w.MinuteDays);
    TRirarDraw& e = *w.Engine;
    if (key == e.ChartKey)
        return true;
    e.DrawObjectCount = 0;
    e.ChartKey = key;
    e.TickRecordCount = 0;
    w.RecvDaysBox->setEnabled(w.ChartMode() == 1);
    return false;
}

} // namespace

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
        (IsDerivCodeRangeA(code) || IsDerivCodeRangeB(code)) && (w.MarketDigit == 7 || w.MarketDigit == 8);
    using M = TRecvMode;
    M mode = M::DayBars;
    switch (w.ChartMode()) {
    case 0:
        mode = IsIndexCode(code, 0, night ? 1 : 0) ? M::QuoteTicks : M::TradeTicks;
        break;
    case 1:
        mode = M::MinuteBars;
        w.MinuteDays = RegInfo.Rirar.RecvDays;
        break;
    case 2:
        mode = M::DayBars;
        break;
    case 3:
        mode = M::WeekBars;
        break;
    default:
        mode = M::MonthBars;
        break;
    }
    if (checkRequestKey(w) && IsBarsMode(mode))
        mode = M::LatestBars; // the bars are loaded: only the latest values
    AddCodeHistory(RegInfo.HisCodeEx[HistRirar], code4 + Format("%1d", {w.MarketDigit}));
    const int marketArg = w.MarketDigit == 4 ? 3 : w.MarketDigit == 5 ? 2 : w.MarketDigit;
    // Tick and minute data are loaded whole; day-type data name no bar count.
    const int continuation = (mode == M::LatestBars || IsBarsMode(mode)) ? 99999 : 0;

    QPointer<TRirarForm> guard(&w);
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
    if (w.Tag < 1 || !ChartWindowOpen[size_t(w.Tag - 1)])
        return;
    QElapsedTimer waited;
    waited.start();
    while (guard && !guard->ChartWindowReady && !MainClosing() && waited.elapsed() < kRequestWaitMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void TChartWindows::RestoreChartWindows()
{
    if (!RegInfo.LastRirarFormMemory)
        return;
    for (TChartWindowSlot& s : RegInfo.ChartWindowSlot) {
        if (s.Indication != 0 && count_ < kMaxChartWindows) {
            TRirarForm* w = createWindow();
            w->CodeNumber = s.Code;
            w->CodeText = s.CodeEx.left(4);
            w->MarketDigit = s.Market;
            showCode(*w);
            int box = s.Market;
            const int session = GetSessionKind(s.Code, s.Market);
            if (session == 3 || session == 8)
                box = 0;
            if ((s.Market == 6 || s.Market == 8) && !IsStockCode(w->CodeText))
                box = 0;
            if (s.Market == 2 || s.Market == 4) {
                box = 0;
                w->MarketDigit = 0;
            }
            w->ComboBox1->setCurrentIndex(MarketBoxItem(box));
            w->SetChartMode(s.Ashi);
            setDaysBox(*w);
            applySpanRule(*w);
            QPointer<TRirarForm> guard(w);
            w->show();
            if (s.Width > 0 && s.Height > 0)
                w->setGeometry(s.Left, s.Top, s.Width, s.Height);
            RequestRirarData(*w);
            if (guard && w->Tag >= 1)
                ChartWindowOpen[size_t(w->Tag - 1)] = true;
        }
        s = TChartWindowSlot{};
    }
}

void TChartWindows::SetClosingFlags()
{
    ForEach([](TRirarForm& w) { w.ClosingRequested = 1; });
}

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
        r.Kikan = w->Engine->IntervalKind;
        r.CodeEx = w->CodeText.left(4);
    }
    // Records left over from before would bring back windows that are no longer open.
    for (; next < kChartWindowSlots; ++next)
        RegInfo.ChartWindowSlot[next] = TChartWindowSlot{};
}

void TChartWindows::CloseChartWindows()
{
    for (int slot = count_; slot >= 1; --slot)
        if (TRirarForm* w = Window(slot))
            w->close();
}

} // namespace qv
