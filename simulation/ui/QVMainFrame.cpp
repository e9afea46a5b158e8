/*
 * Runs the simulator's main window: it takes a stock code, bar kind, period and trade direction,
 * fetches the bars and searches them for the best trading parameters. StartOptimalDiagnosis checks
 * the input and sends the request; the reply comes back through handleMessage to WMDataReady,
 * which starts RunOptimalDiagnosis or the ranking's detail run. The sweep runs on the window's own
 * thread and pumps events, so input stays disabled from the request to the end of the run.
 * running_ marks an open chart request and ClosingRequested a wish to close; together they
 * postpone a close until the reply is in. Settings are read in the constructor and written on
 * close.
 */
#include "simulation/ui/QVMainFrame.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QCloseEvent>
#include <QScreen>
#include <QWindowStateChangeEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "chart/model/RirarDraw.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/protocol/QVSockTrace.h"
#include "core/vocabulary/RecvMode.h"
#include "core/vocabulary/ResultCode.h"
#include "core/codes/StockCodes.h"
#include "core/ui/HandOff.h"
#include "core/ui/QVInfo.h"
#include "platform/fonts/FontTable.h"
#include "platform/forms/Timer.h"
#include "platform/grid/StringGrid.h"
#include "platform/ipc/Messages.h"
#include "platform/settings/Registry.h"
#include "platform/text/Format.h"
#include "platform/canvas/Color.h"
#include "core/system/SysHelpers.h"
#include "core/ui/SearchForm.h"
#include "platform/text/Sjis.h"
#include "simulation/engine/SimCodes.h"
#include "simulation/ui/RankingScreen.h"
#include "simulation/ui/SimControls.h"
#include "simulation/ui/URLLabel.h"
#include "core/settings/RegInfo.h"
#include "platform/forms/WidgetColour.h"
#include "core/vocabulary/MarketDigit.h"

namespace qv::sim {

namespace {

// How often a running sweep serves the window's events and shows its step (milliseconds).
constexpr qint64 kServeMs = 30;
constexpr qint64 kProgressMs = 150;

// The order is binding: AshiCB is filled from this table and barKind() casts the box's index
// straight to TBarKind, which also picks the row in PeriodChoices.
const char16_t* kBarKindTexts[9] = {u"１分足", u"３分足", u"５分足", u"10分足", u"15分足",
                                    u"30分足", u"日足",   u"週足",   u"月足"};

// The intraday kinds share one request mode. Of the rest, whatever is neither Day nor Week is
// asked for as month bars.
TRecvMode requestModeOf(TBarKind k)
{
    if (IsIntraday(k))
        return TRecvMode::MinuteBars;
    return k == TBarKind::Day ? TRecvMode::DayBars : k == TBarKind::Week ? TRecvMode::WeekBars : TRecvMode::MonthBars;
}

// Tells the replies that end a chart request from those for names or the server date. WMDataReady
// clears running_ only for these modes.
bool isChartMode(int mode)
{
    const TRecvMode m = RecvModeOf(mode);
    return m == TRecvMode::MinuteBars || IsBarsMode(m);
}

} // namespace

// Each row is in ascending order, and callers count on it: element 0 serves as the minimum for a
// run, and the period box lists the row backwards. The kind is clamped to 0..8, so an odd value
// still finds a row; index 6, for example, gives 60, 125, 250, 400 and 500 bars.
std::array<int, 5> PeriodChoices(TBarKind kind)
{
    static constexpr std::array<std::array<int, 5>, 9> kCounts = {{{200, 500, 1000, 1500, 2000},
                                                                   {100, 250, 500, 1000, 2000},
                                                                   {100, 200, 500, 800, 1200},
                                                                   {100, 200, 300, 400, 600},
                                                                   {50, 100, 200, 250, 400},
                                                                   {30, 50, 100, 150, 250},
                                                                   {60, 125, 250, 400, 500},
                                                                   {100, 200, 300, 400, 500},
                                                                   {100, 200, 300, 400, 500}}};
    return kCounts[static_cast<size_t>(std::clamp(static_cast<int>(kind), 0, 8))];
}

QString PeriodUnit(TBarKind kind) { return BarUnitWord(kind); }

// For these codes StartOptimalDiagnosis asks for bars with the largest int32 count in place of its
// usual limit of 15000.
bool IsUnlimitedCode(int32_t c)
{
    return (c >= 120 && c <= 125) || (c >= 130 && c <= 135) || (c >= 140 && c <= 152) || (c >= 701 && c <= 712) ||
           (c >= 760 && c <= 772) || (c >= 790 && c <= 794);
}

// The fixed code ranges win over the unit in the reply: code 320 gives 1000 whatever replyUnit
// says. For other codes the reply counts, except that 65535, zero and negative values become 1, so
// the result is never below 1.
int32_t GetTradeUnit(int32_t c, int32_t replyUnit)
{
    if ((c >= 110 && c <= 114) || (c >= 120 && c <= 124))
        return 100;
    if ((c >= 130 && c <= 134) || (c >= 150 && c <= 154) || (c >= 160 && c <= 164) || (c >= 300 && c <= 700))
        return 1000;
    if (c >= 140 && c <= 144)
        return 10000;
    return replyUnit == 65535 || replyUnit <= 0 ? 1 : replyUnit;
}

TQVMainFrame::TQVMainFrame(TSimSettings& settings, const QString& dataFolder, QWidget* parent)
    : QWidget(parent), settings_(settings), dataFolder_(dataFolder)
{
    setObjectName(QStringLiteral("TQVMainFrame"));
    setWindowTitle(QString::fromUtf8(kSimCaption));
    // Every request sent from this window carries this handle, so it is registered before anything
    // can ask the server.
    handle_ = WindowHandles::registerWindow(this);
    // Argument 2 names the main program's window as the bus does ("<pid>-<serial>"); charts go
    // there alone while it is on the bus.
    if (const QString a = QCoreApplication::arguments().value(2);
        QRegularExpression(QStringLiteral("^[0-9]+-[0-9]+$")).match(a).hasMatch()) {
        MainProgramWindow = a;
        SetMainWindowHint(a);
    }
    SetHomepageFolder(QDir(dataFolder_).absolutePath() + u'/');
    OpenHomepageFile();
    buildControls();
    LoadOptimiserSettings(settings_, Registry::currentUser());
    // The bar kind comes first because fillPeriodBox() builds its texts from it. The saved period
    // is set after that, since fillPeriodBox() keeps only the box's current position and knows
    // nothing of the saved one.
    AshiCB->setCurrentIndex(std::clamp(settings_.AshiCBN, 0, 8));
    fillPeriodBox();
    ComboBox1->setCurrentIndex(std::clamp(settings_.kikanCBN, 0, 4));
    ComboBox2->setCurrentIndex(std::clamp(settings_.ModeCBN, 0, 1));
    SetMarketDataHost(this);

    Timer1 = new TTimer(this);
    Timer1->SetInterval(1000);
    // Asks again every second until a server date has arrived, then switches itself off.
    Timer1->OnTimer = [this] {
        if (!replies_.ServerDate.isEmpty())
            Timer1->SetEnabled(false);
        else
            RequestServerDate(handle_);
    };
    // Asked from the first show on: before a login the date request would only fail.
    Timer1->SetEnabled(false);
    // A header sort blocks the next one until the next tick.
    SMuTimer = new TTimer(this);
    SMuTimer->SetInterval(1000);
    // Both flags fall together, and only after sorted_ was set; a tick that finds sorting_ alone
    // leaves it standing.
    SMuTimer->OnTimer = [this] {
        if (sorted_)
            sorting_ = sorted_ = false;
    };
    SMuTimer->SetEnabled(true);
    // Saved values 0 to 3 are taken as they are and anything else selects button 4. saveSettings()
    // writes rowTag_ back.
    rowTag_ = settings_.RankVNo >= 0 && settings_.RankVNo <= 3 ? settings_.RankVNo : 4;
    RadioButtons[static_cast<size_t>(rowTag_)]->setChecked(true);
    // Called directly because setting ComboBox2 to the index it already has emits no signal; with
    // a saved mode of 0 the handler would not run.
    FillSignExplanationLists(ComboBox2->currentIndex());
    applyViewColours();
}

// Gives up the host role only if this window still holds it, so a host installed later is not
// removed.
TQVMainFrame::~TQVMainFrame()
{
    optimiser_.requestStop();
    if (&Host() == static_cast<MarketDataHost*>(this))
        SetMarketDataHost(nullptr);
    WindowHandles::unregisterWindow(handle_);
}

// Creates the widgets top to bottom: menu bar, ranking, input row, sign lists, progress row,
// results. The constructor fills in the saved choices afterwards, so nothing here may depend on
// them. The progress and result panels start hidden and are shown by a run.
void TQVMainFrame::buildControls()
{
    auto* root = new QVBoxLayout(this);
    // Menu bar: the server date, the ranking update date, the close button.
    auto* bar = new QHBoxLayout;
    DateImage = new QLabel(this);
    DateImage->setObjectName(QStringLiteral("DateImage"));
    DateImage->setFixedSize(125, 18);
    DateImage->installEventFilter(this);
    HikeLbl01 = new QLabel(this);
    HikeLbl01->setObjectName(QStringLiteral("HikeLbl01"));
    JobEndBBtn = new QPushButton(QStringLiteral("終了"), this);
    JobEndBBtn->setObjectName(QStringLiteral("JobEndBBtn"));
    BGImage2 = new QWidget(this);
    BGImage2->setObjectName(QStringLiteral("BGImage2"));
    BGImage2->setMinimumHeight(18);
    BGImage2->installEventFilter(this);
    bar->addWidget(DateImage);
    bar->addWidget(HikeLbl01);
    bar->addWidget(BGImage2, 1);
    bar->addWidget(JobEndBBtn);
    root->addLayout(bar);
    connect(JobEndBBtn, &QPushButton::clicked, this, [this] { close(); });
    // buildRanking() has to run before the next lines, which place widgets it creates. Each
    // insertion at count() - 1 lands just before the close button, so the three keep their order
    // and the button stays last.
    buildRanking(this);
    bar->insertWidget(bar->count() - 1, SMRCBackPanel);
    bar->insertWidget(bar->count() - 1, HelpURLLabel);
    bar->insertWidget(bar->count() - 1, JobHlpBBtn);
    root->addWidget(Ranking);

    // Input panel
    Job01Pnl = new QWidget(this);
    Job01Pnl->setObjectName(QStringLiteral("Job01Pnl"));
    auto* in = new QHBoxLayout(Job01Pnl);
    auto label = [this](const QString& t, QWidget* parent) {
        auto* l = new QLabel(t, parent);
        return l;
    };
    in->addWidget(label(QStringLiteral("コード"), Job01Pnl));
    ParaCodeEdit = new QLineEdit(Job01Pnl);
    ParaCodeEdit->setObjectName(QStringLiteral("ParaCodeEdit"));
    // Four characters of code and an optional fifth for the market, as StartOptimalDiagnosis reads
    // them.
    ParaCodeEdit->setMaxLength(5);
    ParaCodeEdit->setMinimumWidth(ParaCodeEdit->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    in->addWidget(ParaCodeEdit);
    ParaMarketBox = new QComboBox(Job01Pnl);
    ParaMarketBox->setObjectName(QStringLiteral("ParaMarketBox"));
    // The index matters, not the text: StartOptimalDiagnosis uses 0 and 1 directly as the market
    // digit and turns 2 into the Nagoya digit.
    ParaMarketBox->addItems(MarketBoxNames().first(3));
    in->addWidget(ParaMarketBox);
    AshiCB = new QComboBox(Job01Pnl);
    AshiCB->setObjectName(QStringLiteral("AshiCB"));
    for (const char16_t* t : kBarKindTexts)
        AshiCB->addItem(QString::fromUtf16(t));
    in->addWidget(AshiCB);
    ComboBox1 = new QComboBox(Job01Pnl);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    in->addWidget(ComboBox1);
    ComboBox2 = new QComboBox(Job01Pnl);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems({QStringLiteral("買い→売り"), QStringLiteral("売り→買い")});
    in->addWidget(ComboBox2);
    QVCodeName6 = new QPushButton(QStringLiteral("？"), Job01Pnl);
    QVCodeName6->setObjectName(QStringLiteral("QVCodeName6"));
    HisButton6 = new QPushButton(QStringLiteral("↓"), Job01Pnl);
    HisButton6->setObjectName(QStringLiteral("HisButton6"));
    for (QPushButton* b : {QVCodeName6, HisButton6})
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 16);
    in->addWidget(QVCodeName6);
    in->addWidget(HisButton6);
    HisMenu = new QMenu(this);
    HisMenu->setObjectName(QStringLiteral("HisMenu"));
    connect(HisButton6, &QPushButton::clicked, this, [this] { ShowCodeHistoryMenu(); });
    // Without the name table there is nothing to search, so the click fetches it and disables the
    // button. WMDataReady enables it again when that request ends, also after a failure; the user
    // then clicks once more.
    connect(QVCodeName6, &QPushButton::clicked, this, [this] {
        if (replies_.CodeNameCount <= 0) {
            QVCodeName6->setEnabled(false);
            RequestServerData(TRecvMode::CodeNames, 0, 0, 0, QString(), handle_);
            return;
        }
        TSearchForm search(ReplyTables(), this);
        search.CallerKind = 9;
        search.Targets[9].Take = [this](const QString& code) { ParaCodeEdit->setText(code); };
        search.ShowModal();
    });
    CanBtn = new QPushButton(QStringLiteral("実行"), Job01Pnl);
    CanBtn->setObjectName(QStringLiteral("CanBtn"));
    in->addWidget(CanBtn);
    in->addStretch(1);
    root->addWidget(Job01Pnl);
    // Sign explanations of the sixteen technicals for the mode and bar kind.
    auto* signs = new QWidget(this);
    signs->setObjectName(QStringLiteral("SignPanel"));
    auto* sg = new QGridLayout(signs);
    Panel28 = new QLabel(signs);
    Panel28->setAutoFillBackground(true);
    Label17 = new QLabel(signs);
    Label18 = new QLabel(signs);
    TKListBoxK = new QListWidget(signs);
    TKListBoxK->setObjectName(QStringLiteral("TKListBoxK"));
    TKListBoxU = new QListWidget(signs);
    TKListBoxU->setObjectName(QStringLiteral("TKListBoxU"));
    for (QListWidget* l : {TKListBoxK, TKListBoxU})
        l->setMinimumHeight(120);
    sg->addWidget(Panel28, 0, 0);
    sg->addWidget(Label17, 0, 1);
    sg->addWidget(Label18, 0, 2);
    sg->addWidget(TKListBoxK, 1, 1);
    sg->addWidget(TKListBoxU, 1, 2);
    root->addWidget(signs);
    inputSigns_ = signs;
    // Connected after the boxes have their items, so filling them does not call the handlers.
    connect(AshiCB, &QComboBox::currentIndexChanged, this, [this] { ChangeOptimiserBarKind(); });
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this](int i) { FillSignExplanationLists(i); });
    connect(CanBtn, &QPushButton::clicked, this, [this] { StartOptimalDiagnosis(); });
    // The run button's state is tested because focusCode() can enable the field on its own,
    // without enabling the button.
    connect(ParaCodeEdit, &QLineEdit::returnPressed, this, [this] {
        if (CanBtn->isEnabled())
            StartOptimalDiagnosis();
    });

    // Progress panel
    MsgPanel = new QFrame(this);
    MsgPanel->setObjectName(QStringLiteral("MsgPanel"));
    MsgPanel->setFrameShape(QFrame::Panel);
    auto* msg = new QHBoxLayout(MsgPanel);
    MsjLabel = new QLabel(MsgPanel);
    MsjLabel->setObjectName(QStringLiteral("MsjLabel"));
    // Wide enough for three-digit step numbers, so the label need not grow while the count climbs.
    MsjLabel->setMinimumWidth(MsjLabel->fontMetrics().horizontalAdvance(QStringLiteral("最適パラメータ計算中660/660")) +
                              8);
    Button4 = new QPushButton(QStringLiteral("中止"), MsgPanel);
    Button4->setObjectName(QStringLiteral("Button4"));
    msg->addStretch(1);
    msg->addWidget(MsjLabel);
    msg->addWidget(Button4);
    msg->addStretch(1);
    MsgPanel->hide();
    root->addWidget(MsgPanel);
    // The click only reaches this handler during a sweep because Pump processes events there. It
    // asks for a stop; RunOptimalDiagnosis does the tidying up once the optimiser returns.
    connect(Button4, &QPushButton::clicked, this, [this] { optimiser_.requestStop(); });

    // Results
    JobSecPanel = new QWidget(this);
    JobSecPanel->setObjectName(QStringLiteral("JobSecPanel"));
    auto* sec = new QVBoxLayout(JobSecPanel);
    sec->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    auto* head2 = new QHBoxLayout;
    SimSTLabel = new QLabel(JobSecPanel);
    SimSTLabel->setObjectName(QStringLiteral("SimSTLabel"));
    SListLabel1_v = new QLabel(JobSecPanel);
    SListLabel1_v->setAutoFillBackground(true);
    SListLabel2_v = new QLabel(JobSecPanel);
    ReserveCountWidth(SListLabel2_v);
    SListLabel3_v = new QLabel(JobSecPanel);
    SListLabel4 = new QLabel(JobSecPanel);
    SListLabel4->setObjectName(QStringLiteral("SListLabel4"));
    Ashi2 = new QLabel(JobSecPanel);
    NowLabel = new QLabel(JobSecPanel);
    Button2 = new QPushButton(QStringLiteral("戻る"), JobSecPanel);
    Button2->setObjectName(QStringLiteral("Button2"));
    for (QLabel* l : {SimSTLabel, SListLabel1_v, SListLabel2_v, SListLabel3_v})
        head->addWidget(l);
    head->addStretch(1);
    head->addWidget(Button2);
    for (QLabel* l : {Ashi2, SListLabel4, NowLabel})
        head2->addWidget(l);
    head2->addStretch(1);
    sec->addLayout(head);
    sec->addLayout(head2);
    buildResultPages(JobSecPanel);
    buildRuleChart(JobSecPanel);
    JobSecPanel->hide();
    root->addWidget(JobSecPanel, 1);
    root->addStretch(0);
    // The result area serves both the ranking's detail run and the optimiser, so the way back
    // depends on which of them filled it.
    connect(Button2, &QPushButton::clicked, this, [this] {
        if (rankingDetail_)
            SmTopbackClick();
        else
            ShowJobPanel();
    });
    buildHelpLinks();
    resize(1180, 760);
}

// An empty box has index -1, which the clamp turns into kind 0.
TBarKind TQVMainFrame::barKind() const { return static_cast<TBarKind>(std::clamp(AshiCB->currentIndex(), 0, 8)); }

// Rebuilds the period choices for the current bar kind, largest first. The position is kept, not
// the number of bars: position 1 means 1500 bars for kind 0 and becomes 400 bars when the kind
// changes to 6.
void TQVMainFrame::fillPeriodBox()
{
    const int keep = std::max(ComboBox1->currentIndex(), 0);
    const TBarKind k = barKind();
    // clear() and addItem() change the current index; blocked, these passing values reach no
    // handler.
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    const auto counts = PeriodChoices(k);
    for (auto it = counts.rbegin(); it != counts.rend(); ++it)
        ComboBox1->addItem(QString::number(*it) + PeriodUnit(k));
    ComboBox1->setCurrentIndex(std::min(keep, 4));
    // The chart's period buttons: smallest first, the largest checked.
    for (int i = 0; i < 5; ++i)
        if (RdkikanButtons[static_cast<size_t>(i)])
            RdkikanButtons[static_cast<size_t>(i)]->setText(QString::number(counts[static_cast<size_t>(i)]) +
                                                            PeriodUnit(k));
    if (RdkikanButtons[4])
        RdkikanButtons[4]->setChecked(true);
}

// Undoes the reversed order of the box: position 0 reads element 4, the largest count, and
// position 4 the smallest.
int TQVMainFrame::periodBars() const
{
    return PeriodChoices(barKind())[static_cast<size_t>(4 - std::clamp(ComboBox1->currentIndex(), 0, 4))];
}

// A set OnMessage replaces the box completely and gets the whole list. The box itself shows up to
// three lines; value() gives an empty string for a missing one, so short lists are fine.
void TQVMainFrame::message(const QString& title, const QStringList& lines, int icon)
{
    if (OnMessage) {
        OnMessage(title, lines, icon);
        return;
    }
    ShowInfoMessage(title, lines.value(0), lines.value(1), lines.value(2), icon, true);
}

void TQVMainFrame::ShowMessage(const QString& title, const QString& line1, const QString& line2, int icon)
{
    message(title, {line1, line2}, icon);
}

// The focus moves after the message call, so that the code is selected for retyping once the
// message has been dealt with.
void TQVMainFrame::searchError(const QStringList& lines)
{
    message(QStringLiteral("検索エラー"), lines);
    focusCode();
}

// StartOptimalDiagnosis switches the input off, and every way out of a run has to switch it on
// again: a refused code, a failed arrival and each end of the sweep. The checked job button stays
// disabled even then, because its job is already showing.
void TQVMainFrame::enableInput(bool on)
{
    ParaCodeEdit->setEnabled(on);
    CanBtn->setEnabled(on);
    Button2->setEnabled(on);
    // No job switch while a run of the optimiser is going on.
    for (QPushButton* b : Ranking->JobButtons)
        b->setEnabled(on && !b->isChecked());
}

// Enabled first, since a disabled field cannot take the focus. The run button is left as it is.
void TQVMainFrame::focusCode()
{
    ParaCodeEdit->setEnabled(true);
    ParaCodeEdit->setFocus();
    ParaCodeEdit->selectAll();
}

// The start work is done on the first show only. ToggleFullScreen calls show() again after
// changing the window flags, and that must not send the requests or restore the saved geometry a
// second time.
void TQVMainFrame::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

// Restores the window's place, sends the first requests, loads the ranking and opens the last job.
// The ranking file is read before its date is shown, and the job is chosen last, when the ranking
// data is there.
void TQVMainFrame::FormShow()
{
    // A close asked for before the window was first shown is carried out here, before any request
    // goes out.
    if (ClosingRequested) {
        close();
        return;
    }
    // A saved left edge of -1 or an empty size leaves the window with the size buildControls()
    // gave it.
    if (settings_.MainFormLeft != -1 && settings_.MainFormWidth > 0 && settings_.MainFormHeight > 0)
        setGeometry(settings_.MainFormLeft, settings_.MainFormTop, settings_.MainFormWidth, settings_.MainFormHeight);
    if (settings_.MainFormMaximize == 1)
        setWindowState(windowState() | Qt::WindowMaximized);
    if (replies_.CodeNameCount <= 0)
        RequestServerData(TRecvMode::CodeNames, 0, 0, 0, QString(), handle_);
    RequestServerDate(handle_);
    Timer1->SetEnabled(true);
    GetIndexFile();
    HikeLbl01->setText(RankingUpdateDateText(ranking_.Head.Date));
    for (QLabel* l : Ranking->HikeLabels)
        l->setText(HikeLbl01->text());
    // The date may already have been fetched before this window existed; then it is drawn without
    // waiting for the reply.
    if (!replies_.ServerDate.isEmpty())
        DrawServerDate(replies_.ServerDate.toInt());
    // The job saved last: 0 the optimiser, 1-2, 3-4 and 5-8 the three ranking groups.
    const int last = settings_.LastJobNo;
    // Saved 6 opens job 3, for example. A number outside 0 to 8 falls back to job 1.
    const int job = last == 0                  ? 0
                    : (last == 1 || last == 2) ? 1
                    : (last == 3 || last == 4) ? 2
                    : (last >= 5 && last <= 8) ? 3
                                               : 1;
    Ranking->JobClick(job);
}

// Without a Download hook each fetch is answered with StGeneral. The sim:: prefix is needed
// because this method hides the free function of the same name.
bool TQVMainFrame::GetIndexFile()
{
    const auto download = [this](const QString& name) { return Download ? Download(name) : StGeneral; };
    return sim::GetIndexFile(dataFolder_, download, ranking_);
}

// Splits a number of the form yyyymmdd. Month and day are padded with a space, not a zero, so the
// text keeps its width. The picture carries no readable text, hence the accessible name.
void TQVMainFrame::DrawServerDate(int32_t date)
{
    const QString text = QString::number(date / 10000) + u'.' + Format(u"%2d", {(date / 100) % 100}) + u'.' +
                         Format(u"%2d", {date % 100});
    QImage img(125, 18, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setFont(MakeFont(QStringLiteral("ＭＳ ゴシック"), -15, true));
    p.setPen(Qt::red);
    p.drawText(QRect(12, 2, 113, 16), Qt::AlignLeft | Qt::AlignTop, text);
    p.end();
    DateImage->setPixmap(QPixmap::fromImage(img));
    DateImage->setAccessibleName(text);
}

// wparam carries the request mode and lparam its result code. Other messages are ignored.
std::intptr_t TQVMainFrame::handleMessage(uint32_t msg, std::intptr_t wparam, std::intptr_t lparam)
{
    if (msg == WM_QV_DATAREADY)
        WMDataReady(static_cast<int>(wparam), static_cast<int>(lparam));
    return 0;
}

// Takes the end of every request, good or bad. Errors and flags are handled first, then a
// postponed close, then the date and the names; only chart replies go on to start a run.
void TQVMainFrame::WMDataReady(int mode, int code)
{
    if (errors_.onResult(mode, code, settings_.Interval))
        message(QStringLiteral("受信エラー"),
                {SocketErrorText(code), QStringLiteral("モード [") + GetRecvModeName(RecvModeOf(mode)) + u']'}, 3);
    if (IsCountedFailure(code))
        LastAttestTick = 0; // the next request refreshes the data-server address first
    // This must come before the ClosingRequested test: closeEvent() refuses to close while
    // running_ is set, so in the other order the postponed close would be refused again.
    if (isChartMode(mode))
        running_ = false; // the chart request has ended
    // Returns at once, so no run starts in a window that is going away.
    if (ClosingRequested) {
        close();
        return;
    }
    if (mode == ModeNumber(TRecvMode::ServerDate)) {
        StartChainActive = false; // this program continues no start chain
        if (!replies_.ServerDate.isEmpty())
            DrawServerDate(replies_.ServerDate.toInt());
    }
    // Enabled whatever the result, so that a failed fetch can be tried again with another click.
    if (mode == ModeNumber(TRecvMode::CodeNames))
        QVCodeName6->setEnabled(true);
    if (mode == ModeNumber(TRecvMode::CodeNames) && code == TResultCode::Success)
        RebuildCodeTable(replies_.CodeNames());
    if (!isChartMode(mode))
        return;
    // Taken and cleared in one go, so the mark counts for this reply only and the next chart reply
    // is not mistaken for a ranking detail.
    const bool detail = detailRequested_;
    detailRequested_ = false;
    const int chartMarket = chartData_.engine().ChartHeader()[static_cast<size_t>(ChartHeadAt::MarketDigit)];
    const std::span<const TCodeNameRec> table = replies_.CodeNames();
    const int kind = GetSessionKind(table, codeNumber_, market_, chartMarket, settings_.EveningSessionMode);
    // The smallest period of the kind is the least number of bars passed on for the check. A
    // ranking detail is measured against day bars, whatever the bar kind box shows.
    const int minimum = PeriodChoices(detail ? TBarKind::Day : barKind())[0];
    const TArrival a = chartData_.onArrival(mode, code, market_, kind, replies_.MarketState, minimum);
    // No sweep follows, so the input has to be released here. A failed detail request also resets
    // the ranking's own display, while a failed optimiser request puts the user back in the code
    // field.
    if (a != TArrival::Run) {
        enableInput(true);
        if (detail) {
            Ranking->DetailRequestEnded();
            SMRCBackPanel->hide();
            message(QStringLiteral("検索エラー"), ArrivalMessage(a));
        } else {
            searchError(ArrivalMessage(a));
        }
        return;
    }
    if (detail)
        RunRankingDetailDiagnosis();
    else
        RunOptimalDiagnosis();
}

// Turns the typed text into a code and a market digit, notes it in the history and requests the
// bars. The run itself starts later, from WMDataReady.
void TQVMainFrame::StartOptimalDiagnosis()
{
    int market = 0;
    QString text = ParaCodeEdit->text().trimmed();
    if (text.isEmpty()) {
        message(QStringLiteral("コード入力エラー"),
                {QStringLiteral("左のコード入力欄に"), QStringLiteral("検証したい銘柄のコード番号を入力してください")});
        focusCode();
        return;
    }
    enableInput(false);
    const std::span<const TCodeNameRec> table = replies_.CodeNames();
    QString code = text.left(4);
    // A fifth character names the market and overrides the box. 7 and 8 are taken as they are, 5
    // counts as 0, and 6, 9 or a non-digit (treated as 9) is refused. So 12343 means code 1234 on
    // market 3 with the box moved to position 2, and 12345 means market 0. Digits 2 and 4 are
    // accepted but leave the box alone.
    if (text.size() >= 5) {
        const QChar d = text[4];
        int digit = d.isDigit() ? d.digitValue() : 9;
        if (digit == 7 || digit == 8) {
            market = digit;
        } else {
            if (digit == 5)
                digit = 0;
            if (digit > 5) {
                // Refused without a message.
                enableInput(true);
                focusCode();
                return;
            }
            market = digit;
            if (digit == 3)
                ParaMarketBox->setCurrentIndex(2);
            else if (digit <= 1)
                ParaMarketBox->setCurrentIndex(digit);
        }
    } else {
        // With four characters the box decides, unless the name table gives the code kind 3, 7 or
        // 8; then the market stays 0 for the second lookup below.
        const int k = GetSessionKind(table, CodeTextToNumber(code), market, market, settings_.EveningSessionMode);
        if (k != 3 && k != 7 && k != 8)
            market =
                ParaMarketBox->currentIndex() == 2 ? MarketNumber(TMarketDigit::Nagoya) : ParaMarketBox->currentIndex();
    }
    if (market < TMarketDigit::Index || market > TMarketDigit::DerivativeEvening)
        market = 0;
    // Pads short input, so 12 becomes 0012; the history entry and the request both use the
    // four-character form.
    code = code.rightJustified(4, u'0');
    const int32_t number = CodeTextToNumber(code);
    // Looked up again with the final market, since the first lookup may have used 0. Kinds 3 and 8
    // replace the market digit with the kind itself.
    const int k = GetSessionKind(table, number, market, market, settings_.EveningSessionMode);
    if (k == 3 || k == 8) {
        ParaMarketBox->setCurrentIndex(0);
        market = k;
    }
    // Stored as four characters of code plus one market digit, the layout ShowCodeHistoryMenu
    // takes apart again.
    AddCodeHistory(settings_.OptimiserHistory, Format(u"%4s%1d", {code, market}));

    const TBarKind kind = barKind();
    // Old chart data and trade lists are dealt with before the new request, and codeNumber_ and
    // market_ are set before it is sent, because WMDataReady reads them when the reply comes.
    // running_ is set first too, so that a close from here on waits for the reply.
    chartData_.prepareRequest(kind);
    optimiser_.FreeTradeLists();
    codeNumber_ = number;
    market_ = market;
    codeText_ = code;
    running_ = true;
    const int count = IsUnlimitedCode(number) ? 2147483647 : 15000;
    RequestServerData(requestModeOf(kind), number, market, count, code, handle_);
}

// Runs the sweep over the bars just received and shows its outcome. It blocks until the optimiser
// returns, and each path out of it enables the input again.
void TQVMainFrame::RunOptimalDiagnosis()
{
    const TBarKind kind = barKind();
    SimSTLabel->setText(QStringLiteral("売買最適診断結果"));
    const int count = chartData_.fillBars(bars_);
    heldDays_ = chartData_.engine().DayCount();
    heldMinuteDays_ = chartData_.engine().MinuteDayCount();
    const int32_t unit = GetTradeUnit(codeNumber_, chartData_.tradeUnit());
    const auto finish = [this] {
        enableInput(true);
        focusCode();
    };
    if (ParaCodeEdit->text().trimmed().isEmpty()) {
        finish();
        return;
    }
    Ashi2->setText(u'(' + QString::number(unit) + QStringLiteral("株単/") + AshiCB->currentText() + u')');
    MsgPanel->show();
    MsjLabel->setText(QStringLiteral("データ取得中"));
    // Painted at once, since control does not return to the event loop before the sweep begins.
    MsjLabel->repaint();
    MsjLabel->setText(QStringLiteral("最適パラメータ計算中"));
    Button2->setEnabled(false);
    TOptimiserInput in;
    in.Bars = &bars_;
    in.PeriodBars = periodBars();
    in.AvailableBars = count;
    in.Kind = kind;
    in.Mode = ComboBox2->currentIndex() == 1 ? TTradeMode::SellFirst : TTradeMode::BuyFirst;
    in.UpDownPos = settings_.UpDownPos;
    in.Unit = unit;
    // The sweep runs on this thread: it serves the window (the stop button) and shows its step a
    // few times a second. Served at every backtest and painted at every step, the window took
    // longer than the sweep itself.
    QElapsedTimer shown, served;
    // The first step is shown because the timer is not yet valid, and the last because p equals
    // pmax. Steps in between appear only when kProgressMs has passed since the last one shown.
    optimiser_.Progress = [this, &shown](int p, int pmax) {
        if (shown.isValid() && shown.elapsed() < kProgressMs && p != pmax)
            return;
        shown.start();
        MsjLabel->setText(QStringLiteral("最適パラメータ計算中") + QString::number(p) + u'/' + QString::number(pmax));
        MsjLabel->repaint();
    };
    served.start();
    // processEvents() lets handlers run in the middle of the sweep, among them the stop button and
    // closeEvent(). The input is still disabled from StartOptimalDiagnosis, which keeps a second
    // run from starting inside this one.
    optimiser_.Pump = [&served] {
        if (served.elapsed() < kServeMs)
            return;
        QCoreApplication::processEvents();
        served.start();
    };
    const TRunStatus st = optimiser_.RunOptimalDiagnosis(in);
    // The callback refers to the local timer served, so it must not outlive this call.
    optimiser_.Pump = nullptr;
    MsgPanel->hide();
    NowLabel->setText(QStringLiteral("検証時間 ") +
                      QDateTime::currentDateTime().toString(QStringLiteral("yy年MM月dd日HH時mm分")));
    // Leaves early: the message puts the user back in the code field and the views stay as they
    // are.
    if (st == TRunStatus::TooShort) {
        finish();
        searchError(ArrivalMessage(TArrival::TooShort));
        return;
    }
    if (st == TRunStatus::Done) {
        // The run's own kind, direction and unit are kept, because the boxes can be changed while
        // its results are on screen.
        runKind_ = kind;
        runMode_ = ComboBox2->currentIndex() == 1 ? 1 : 0;
        runUnit_ = unit;
        JobSecPanel->show();
        inputSigns_->hide();
        ShowOptimiserResults();
        setSummaryLabels(optimiser_.resultCount());
        // N() is capped at the bars that exist: with N 500 and 320 bars, Bars[320] gives one end
        // of the period and Bars[1] the other. The lower limit of 1 keeps index 0 from being read.
        const int first = std::min(optimiser_.N(), bars_.n);
        SListLabel4->setText(
            DiagnosisPeriodText(kind, bars_.Bars[static_cast<size_t>(std::max(first, 1))].Key, bars_.Bars[1].Key));
        // Applies the layout now, so the newly shown panel has its sizes before the next events
        // are handled.
        JobSecPanel->layout()->activate();
    }
    enableInput(true);
    if (st == TRunStatus::NoResult)
        message(QStringLiteral("検索結果情報!"), {QStringLiteral("検索の結果、１件も有効な結果がありませんでした."),
                                                  QStringLiteral("他の銘柄、または条件に変更して下さい")});
    // Without results to show, the window goes back to the input view.
    if (st != TRunStatus::Done)
        ShowJobPanel();
}

// The direction comes from runMode_, the mode of the finished run, not from the box, which may
// have changed since.
void TQVMainFrame::setSummaryLabels(int rows)
{
    const bool buy = runMode_ == 0;
    SListLabel1_v->setText(buy ? QStringLiteral("買いモード") : QStringLiteral("売りモード"));
    SetColours(SListLabel1_v, toQColor(buy ? clRed : clBlue), Qt::white, false);
    SListLabel2_v->setText(Format(u"%5d", {rows}));
    SListLabel3_v->setText(ComboBox1->currentText());
}

// Goes back one level per call: from the chart to the grid it was opened from, from the lower grid
// to the result list, and from there to the input. The order of the tests matters, since the
// innermost view has to be left first.
void TQVMainFrame::ShowJobPanel()
{
    // savedTitle_ and rememberedGrid_ hold what was on screen before the chart. A value other than
    // 2 leads back to the result list.
    if (SimChartBasePanel->isVisible()) {
        SimChartBasePanel->hide();
        chartShown_ = false;
        SimSTLabel->setText(savedTitle_);
        if (rememberedGrid_ == 2)
            JobBotPanel->show();
        else
            JobTopPanel->show();
        return;
    }
    if (JobBotPanel->isVisible()) {
        JobBotPanel->hide();
        JobTopPanel->show();
        SimSTLabel->setText(QStringLiteral("売買最適診断結果"));
        setSummaryLabels(views_.ResultRows);
        return;
    }
    // Only this last step makes the sign lists visible again, which a finished run had hidden.
    JobSecPanel->hide();
    MsgPanel->hide();
    inputSigns_->show();
    enableInput(true);
    focusCode();
}

void TQVMainFrame::ToggleFullScreen()
{
    if (running_)
        return; // not while a chart request runs
    if (!settings_.FullScreen) {
        // Read before the frame flag changes, so that the way back restores the place the framed
        // window had.
        const QRect g = geometry();
        settings_.KeptLeft = g.left(), settings_.KeptTop = g.top();
        settings_.KeptWidth = g.width(), settings_.KeptHeight = g.height();
        settings_.FullScreen = true;
        setWindowFlag(Qt::FramelessWindowHint, true);
        setGeometry(screen()->geometry());
    } else {
        settings_.FullScreen = false;
        setWindowFlag(Qt::FramelessWindowHint, false);
        setGeometry(settings_.KeptLeft, settings_.KeptTop, settings_.KeptWidth, settings_.KeptHeight);
    }
    // Qt hides a window when its flags change, so it has to be shown again. shown_ keeps
    // FormShow() from running a second time.
    show();
}

// Acts only on a change from minimised or maximised to the plain state. Going from minimised to
// maximised leaves the geometry alone.
void TQVMainFrame::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange)
        return;
    const auto* s = static_cast<QWindowStateChangeEvent*>(e);
    // A window restored off the screen comes back where it can be seen.
    if ((s->oldState() & (Qt::WindowMinimized | Qt::WindowMaximized)) && windowState() == Qt::WindowNoState && screen())
        setGeometry(RestoredWindowRect(geometry(), screen()->geometry().height()));
}

// Lists the stored codes and, below a separator, the indices found in the name table. Without the
// table it only requests it and opens nothing; the menu appears on a later click.
void TQVMainFrame::ShowCodeHistoryMenu()
{
    const std::span<const TCodeNameRec> table = replies_.CodeNames();
    if (table.empty()) {
        RequestServerData(TRecvMode::CodeNames, 0, 0, 0, QString(), handle_);
        return;
    }
    HisMenu->clear();
    const auto& h = settings_.OptimiserHistory;
    // Runs backwards, so the entry stored last is at the top. Empty places are skipped, and an
    // entry without a fifth digit counts as market 0.
    for (auto it = h.rbegin(); it != h.rend(); ++it) {
        if (it->isEmpty())
            continue;
        const QString code = it->left(4);
        const int digit = it->size() >= 5 && it->at(4).isDigit() ? it->at(4).digitValue() : 0;
        const int32_t number = CodeTextToNumber(code);
        const int kind = GetSessionKind(table, number, digit, digit, settings_.EveningSessionMode);
        // The name is looked up with the market only for 7 and 8; other digits pass 0.
        const QString name = GetCodeNameByNumber(table, number, digit == 7 || digit == 8 ? digit : 0).trimmed();
        const QString caption = HistoryMarketLabel(digit, kind) + u' ' + code + u' ' + name;
        // Caption and digit are captured by value, because the action fires after this loop's
        // variables are gone.
        HisMenu->addAction(caption, this, [this, caption, digit] { ChooseHistoryItem(caption, digit); });
    }
    if (!HisMenu->isEmpty())
        HisMenu->addSeparator();
    // The index codes are looked for in the first 200 rows only, or in fewer if the table is
    // shorter. An index not found there gets no menu entry.
    const size_t first = std::min<size_t>(table.size(), 200);
    for (const THistoryIndexEntry& e : HistoryIndexEntries(settings_.EveningSessionMode)) {
        const int32_t number = CodeTextToNumber(e.Value.left(4));
        const bool listed = std::any_of(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(first),
                                        [&](const TCodeNameRec& r) { return r.CodeNo() == number; });
        if (!listed)
            continue;
        // The conversion drops leading zeros, so 01010 becomes 1010. ChooseHistoryItem pads it
        // back to five digits.
        const int tag = e.Value.toInt();
        HisMenu->addAction(e.Caption, this, [this, e, tag] { ChooseHistoryItem(e.Caption, tag); });
    }
    // The button's position is relative to Job01Pnl, so the panel's offset is added before mapping
    // to the screen. popup() returns at once, which is why the menu is a member and is cleared on
    // the next opening.
    HisMenu->popup(mapToGlobal(QPoint(Job01Pnl->x() + HisButton6->x() + HisButton6->width() - 4,
                                      Job01Pnl->y() + HisButton6->y() + HisButton6->height())));
}

// Puts a chosen entry into the input fields without starting a run. A caption beginning with a
// bracket is a stored code: the four characters are cut out of the caption and tag is the market
// digit. Otherwise tag holds code and market together. The cut goes by Shift-JIS position, so the
// caption built in ShowCodeHistoryMenu has to keep the code in the same place.
void TQVMainFrame::ChooseHistoryItem(const QString& caption, int tag)
{
    const QString value = caption.startsWith(u'[') ? sjisMid(caption, 7, 4) + QString::number(tag)
                                                   : QString::number(tag).rightJustified(5, u'0');
    const int digit = value.size() >= 5 && value[4].isDigit() ? value[4].digitValue() : 0;
    QString code = value.left(4);
    // The box can express only three markets: digit 1 is position 1, digit 3 is position 2 and
    // everything else position 0.
    ParaMarketBox->setCurrentIndex(digit == 1 ? 1 : digit == 3 ? 2 : 0);
    // These markets have no position in the box, so the digit is written behind the code, where
    // StartOptimalDiagnosis reads it. Kinds 2 and 3 below get the same treatment; for other codes
    // the box alone carries the market.
    if (digit == 7 || digit == 8) {
        code += QString::number(digit);
    } else {
        const std::span<const TCodeNameRec> table = replies_.CodeNames();
        const int kind = GetSessionKind(table, CodeTextToNumber(code), digit, digit, settings_.EveningSessionMode);
        if (kind == 2 || kind == 3) {
            ParaMarketBox->setCurrentIndex(0);
            code += QString::number(digit);
        }
    }
    ParaCodeEdit->setText(code);
}

// Copies the window's place and the chosen options into the settings and writes them. A failed
// write is traced and reported, but the close goes on.
void TQVMainFrame::saveSettings()
{
    settings_.Maximized = isMaximized();
    // The place the window has when neither maximised nor minimised, kept apart from the current
    // geometry saved below.
    const QRect normal = normalGeometry();
    settings_.NormalLeft = normal.left();
    settings_.NormalTop = normal.top();
    // Left plus width, not QRect::right(), which is one less: left 100 and width 900 give 1000, so
    // that right minus left is the width again.
    settings_.NormalRight = normal.left() + normal.width();
    settings_.NormalBottom = normal.top() + normal.height();
    settings_.Left = geometry().left();
    settings_.Top = geometry().top();
    settings_.Width = geometry().width();
    settings_.Height = geometry().height();
    settings_.AshiCBN = AshiCB->currentIndex();
    settings_.kikanCBN = ComboBox1->currentIndex();
    settings_.ModeCBN = ComboBox2->currentIndex();
    settings_.RankVNo = rowTag_;
    if (!SaveSimulationSettings(settings_, Registry::currentUser())) {
        // The old store stays whole; the user learns that this session's settings are not in it.
        const TSettingsWriteFailure f = SettingsWriteFailure(Registry::currentUser());
        TraceLog(f.TraceLine);
        message(f.Title, {f.Line}, 3);
    }
}

// Closes at once unless a chart request is open. A running sweep is only asked to stop, as this
// handler may have been called from inside it by Pump.
void TQVMainFrame::closeEvent(QCloseEvent* e)
{
    // Set before the test, so that WMDataReady finds the wish when the open request ends and calls
    // close() again.
    ClosingRequested = true;
    if (running_) {
        // Carried out by the data-ready message that ends the request.
        e->ignore();
        return;
    }
    optimiser_.requestStop();
    saveSettings();
    CloseHomepageFile();
    Timer1->SetEnabled(false);
    e->accept();
}

} // namespace qv::sim
