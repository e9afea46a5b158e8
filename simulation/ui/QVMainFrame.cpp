#include "simulation/ui/QVMainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "chart/model/RirarDraw.h"
#include "core/QVSockTables.h"
#include "core/QVSockTrace.h"
#include "core/StockCodes.h"
#include "core/ui/QVInfo.h"
#include "platform/fonts/FontTable.h"
#include "platform/forms/Timer.h"
#include "platform/grid/StringGrid.h"
#include "platform/ipc/Messages.h"
#include "platform/settings/Registry.h"
#include "platform/text/Format.h"
#include "screening/engine/QVSSockData.h"
#include "simulation/engine/SimCodes.h"

namespace qv::sim {

namespace {

const char16_t* kBarKindTexts[9] = {u"１分足", u"３分足", u"５分足", u"10分足", u"15分足",
                                    u"30分足", u"日足",   u"週足",   u"月足"};

TRecvMode requestModeOf(TBarKind k)
{
    if (IsIntraday(k))
        return TRecvMode::MinuteBars;
    return k == TBarKind::Day ? TRecvMode::DayBars : k == TBarKind::Week ? TRecvMode::WeekBars : TRecvMode::MonthBars;
}

bool isChartMode(int mode) { return mode == 112 || (mode >= 186 && mode <= 188); }

} // namespace

std::array<int, 5> PeriodChoices(TBarKind kind)
{
    if (IsIntraday(kind))
        return {100, 250, 500, 1000, 2000};
    if (kind == TBarKind::Day)
        return {60, 125, 250, 500, 2000};
    if (kind == TBarKind::Week)
        return {26, 52, 104, 260, 2000};
    return {12, 24, 60, 120, 2000};
}

QString PeriodUnit(TBarKind kind)
{
    if (IsIntraday(kind))
        return QStringLiteral("本");
    return kind == TBarKind::Day    ? QStringLiteral("日")
           : kind == TBarKind::Week ? QStringLiteral("週")
                                    : QStringLiteral("月");
}

bool IsUnlimitedCode(int32_t c)
{
    return (c >= 120 && c <= 125) || (c >= 130 && c <= 135) || (c >= 140 && c <= 152) || (c >= 701 && c <= 712) ||
           (c >= 760 && c <= 772) || (c >= 790 && c <= 794);
}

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
    handle_ = WindowHandles::registerWindow(this);
    buildControls();
    LoadOptimiserSettings(settings_, Registry::currentUser());
    AshiCB->setCurrentIndex(std::clamp(settings_.AshiCBN, 0, 8));
    fillPeriodBox();
    ComboBox1->setCurrentIndex(std::clamp(settings_.kikanCBN, 0, 4));
    ComboBox2->setCurrentIndex(std::clamp(settings_.ModeCBN, 0, 1));
    SetMarketDataHost(this);

    Timer1 = new TTimer(this);
    Timer1->SetInterval(1000);
    Timer1->OnTimer = [this] {
        if (!ServerDate.isEmpty())
            Timer1->SetEnabled(false);
        else
            RequestServerDate(handle_);
    };
    Timer1->SetEnabled(true);
}

TQVMainFrame::~TQVMainFrame()
{
    optimiser_.requestStop();
    if (&Host() == static_cast<MarketDataHost*>(this))
        SetMarketDataHost(nullptr);
    WindowHandles::unregisterWindow(handle_);
}

void TQVMainFrame::buildControls()
{
    auto* root = new QVBoxLayout(this);
    // Menu bar: the server date, the ranking update date, the close button.
    auto* bar = new QHBoxLayout;
    DateImage = new QLabel(this);
    DateImage->setObjectName(QStringLiteral("DateImage"));
    DateImage->setFixedSize(125, 18);
    HikeLbl01 = new QLabel(this);
    HikeLbl01->setObjectName(QStringLiteral("HikeLbl01"));
    JobEndBBtn = new QPushButton(QStringLiteral("終了"), this);
    JobEndBBtn->setObjectName(QStringLiteral("JobEndBBtn"));
    bar->addWidget(DateImage);
    bar->addWidget(HikeLbl01);
    bar->addStretch(1);
    bar->addWidget(JobEndBBtn);
    root->addLayout(bar);
    connect(JobEndBBtn, &QPushButton::clicked, this, [this] { close(); });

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
    ParaCodeEdit->setMaxLength(5);
    ParaCodeEdit->setMinimumWidth(ParaCodeEdit->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    in->addWidget(ParaCodeEdit);
    ParaMarketBox = new QComboBox(Job01Pnl);
    ParaMarketBox->setObjectName(QStringLiteral("ParaMarketBox"));
    ParaMarketBox->addItems({QStringLiteral("優先"), QStringLiteral("東証"), QStringLiteral("名証")});
    in->addWidget(ParaMarketBox);
    AshiCB = new QComboBox(Job01Pnl);
    AshiCB->setObjectName(QStringLiteral("AshiCB"));
    for (const char16_t* t : kBarKindTexts)
        AshiCB->addItem(QString::fromUtf16(t));
    in->addWidget(AshiCB);
    ComboBox1 = new QComboBox(Job01Pnl);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    in->addWidget(ComboBox1);
    ComboBox2 = new QComboBox(Job01Pnl);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems({QStringLiteral("買い→売り"), QStringLiteral("売り→買い")});
    in->addWidget(ComboBox2);
    CanBtn = new QPushButton(QStringLiteral("実行"), Job01Pnl);
    CanBtn->setObjectName(QStringLiteral("CanBtn"));
    in->addWidget(CanBtn);
    in->addStretch(1);
    root->addWidget(Job01Pnl);
    connect(AshiCB, &QComboBox::currentIndexChanged, this, [this] { fillPeriodBox(); });
    connect(CanBtn, &QPushButton::clicked, this, [this] { StartOptimalDiagnosis(); });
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
    connect(Button4, &QPushButton::clicked, this, [this] { optimiser_.requestStop(); });

    // Results
    JobSecPanel = new QWidget(this);
    JobSecPanel->setObjectName(QStringLiteral("JobSecPanel"));
    auto* sec = new QVBoxLayout(JobSecPanel);
    auto* head = new QHBoxLayout;
    auto* head2 = new QHBoxLayout;
    SimSTLabel = new QLabel(JobSecPanel);
    SListLabel1_v = new QLabel(JobSecPanel);
    SListLabel1_v->setAutoFillBackground(true);
    SListLabel2_v = new QLabel(JobSecPanel);
    SListLabel3_v = new QLabel(JobSecPanel);
    SListLabel4 = new QLabel(JobSecPanel);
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
    IdxListGrid = new TStringGrid(JobSecPanel);
    IdxListGrid->setObjectName(QStringLiteral("IdxListGrid"));
    IdxListGrid->SetColCount(9);
    IdxListGrid->SetRowCount(2);
    IdxListGrid->SetFixedRows(1);
    IdxListGrid->SetFixedCols(0);
    const char16_t* heads[9] = {u"順位",     u"テクニカル指標", u"パラメータ", u"実現損益", u"勝率",
                                u"売買回数", u"勝ち回数",       u"負け回数",   u"損益ﾚｼｵ"};
    const int widths[9] = {40, 110, 70, 100, 60, 70, 70, 70, 80};
    for (int c = 0; c < 9; ++c) {
        IdxListGrid->SetCell(c, 0, QString::fromUtf16(heads[c]));
        IdxListGrid->SetColWidths(c, widths[c]);
    }
    IdxListGrid->setMinimumSize(720, 200);
    sec->addWidget(IdxListGrid, 1);
    JobSecPanel->hide();
    root->addWidget(JobSecPanel, 1);
    root->addStretch(0);
    connect(Button2, &QPushButton::clicked, this, [this] { ShowJobPanel(); });
    resize(860, 520);
}

TBarKind TQVMainFrame::barKind() const { return static_cast<TBarKind>(std::clamp(AshiCB->currentIndex(), 0, 8)); }

void TQVMainFrame::fillPeriodBox()
{
    const int keep = std::max(ComboBox1->currentIndex(), 0);
    const TBarKind k = barKind();
    ComboBox1->clear();
    for (int n : PeriodChoices(k))
        ComboBox1->addItem(QString::number(n) + PeriodUnit(k));
    ComboBox1->setCurrentIndex(std::min(keep, 4));
}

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

void TQVMainFrame::searchError(const QStringList& lines)
{
    message(QStringLiteral("検索エラー"), lines);
    focusCode();
}

void TQVMainFrame::enableInput(bool on)
{
    ParaCodeEdit->setEnabled(on);
    CanBtn->setEnabled(on);
    Button2->setEnabled(on);
}

void TQVMainFrame::focusCode()
{
    ParaCodeEdit->setEnabled(true);
    ParaCodeEdit->setFocus();
    ParaCodeEdit->selectAll();
}

void TQVMainFrame::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TQVMainFrame::FormShow()
{
    if (ClosingRequested) {
        close();
        return;
    }
    if (settings_.MainFormLeft != -1 && settings_.MainFormWidth > 0 && settings_.MainFormHeight > 0)
        setGeometry(settings_.MainFormLeft, settings_.MainFormTop, settings_.MainFormWidth, settings_.MainFormHeight);
    if (settings_.MainFormMaximize == 1)
        setWindowState(windowState() | Qt::WindowMaximized);
    if (CodeNameCount <= 0)
        RequestServerData(TRecvMode::CodeNames, 0, 0, 0, QString(), handle_);
    RequestServerDate(handle_);
    GetIndexFile();
    HikeLbl01->setText(RankingUpdateDateText(ranking_.Head.Date));
    if (!ServerDate.isEmpty())
        DrawServerDate(ServerDate.toInt());
    focusCode();
}

bool TQVMainFrame::GetIndexFile()
{
    const auto download = [this](const QString& name) { return Download ? Download(name) : StGeneral; };
    return sim::GetIndexFile(dataFolder_, download, ranking_);
}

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

std::intptr_t TQVMainFrame::handleMessage(uint32_t msg, std::intptr_t wparam, std::intptr_t lparam)
{
    if (msg == WM_QV_DATAREADY)
        WMDataReady(static_cast<int>(wparam), static_cast<int>(lparam));
    return 0;
}

void TQVMainFrame::WMDataReady(int mode, int code)
{
    if (errors_.onResult(mode, code, settings_.Interval))
        message(QStringLiteral("受信エラー"),
                {scr::SocketErrorText(code), QStringLiteral("モード [") + GetRecvModeName(RecvModeOf(mode)) + u']'}, 3);
    if (code != 0 && code != 107 && code != 108)
        LastAttestTick = 0; // the next request refreshes the data-server address first
    if (isChartMode(mode))
        running_ = false; // the chart request has ended
    if (ClosingRequested) {
        close();
        return;
    }
    if (mode == ModeNumber(TRecvMode::ServerDate)) {
        StartChainActive = false; // this program continues no start chain
        if (!ServerDate.isEmpty())
            DrawServerDate(ServerDate.toInt());
    }
    if (mode == ModeNumber(TRecvMode::CodeNames) && code == 0)
        RebuildCodeTable(std::span<TCodeNameRec>(
            CodeNameTable.data(), static_cast<size_t>(std::clamp(CodeNameCount, 0, int(CodeNameTable.size())))));
    if (!isChartMode(mode))
        return;
    const int chartMarket = chartData_.engine().ChartHeader[static_cast<size_t>(ChartHeadAt::MarketDigit)];
    const std::span<const TCodeNameRec> table(
        CodeNameTable.data(), static_cast<size_t>(std::clamp(CodeNameCount, 0, int(CodeNameTable.size()))));
    const int kind = GetSessionKind(table, codeNumber_, market_, chartMarket, settings_.EveningSessionMode);
    const int minimum = PeriodChoices(barKind())[0];
    const TArrival a = chartData_.onArrival(mode, code, market_, kind, MarketState, minimum);
    if (a != TArrival::Run) {
        enableInput(true);
        searchError(ArrivalMessage(a));
        return;
    }
    RunOptimalDiagnosis();
}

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
    const std::span<const TCodeNameRec> table(
        CodeNameTable.data(), static_cast<size_t>(std::clamp(CodeNameCount, 0, int(CodeNameTable.size()))));
    QString code = text.left(4);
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
        const int k = GetSessionKind(table, CodeTextToNumber(code), market, market, settings_.EveningSessionMode);
        if (k != 3 && k != 7 && k != 8)
            market = ParaMarketBox->currentIndex() == 2 ? 3 : ParaMarketBox->currentIndex();
    }
    if (market < 0 || market > 8)
        market = 0;
    code = code.rightJustified(4, u'0');
    const int32_t number = CodeTextToNumber(code);
    const int k = GetSessionKind(table, number, market, market, settings_.EveningSessionMode);
    if (k == 3 || k == 8) {
        ParaMarketBox->setCurrentIndex(0);
        market = k;
    }
    // The optimiser's code history, newest first.
    const QString entry = Format(u"%4s%1d", {code, market});
    auto& h = settings_.OptimiserHistory;
    auto it = std::find(h.begin(), h.end(), entry);
    if (it == h.end())
        it = h.end() - 1;
    std::rotate(h.begin(), it, it + 1);
    h[0] = entry;

    const TBarKind kind = barKind();
    chartData_.prepareRequest(kind);
    optimiser_.FreeTradeLists();
    codeNumber_ = number;
    market_ = market;
    codeText_ = code;
    running_ = true;
    const int count = IsUnlimitedCode(number) ? 2147483647 : 15000;
    RequestServerData(requestModeOf(kind), number, market, count, code, handle_);
}

void TQVMainFrame::RunOptimalDiagnosis()
{
    const TBarKind kind = barKind();
    SimSTLabel->setText(QStringLiteral("売買最適診断結果"));
    const int count = chartData_.fillBars(bars_);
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
    MsjLabel->repaint();
    MsjLabel->setText(QStringLiteral("最適パラメータ計算中"));
    Button2->setEnabled(false);
    TOptimiserInput in;
    in.Bars = &bars_;
    in.PeriodBars = PeriodChoices(kind)[static_cast<size_t>(std::clamp(ComboBox1->currentIndex(), 0, 4))];
    in.AvailableBars = IsIntraday(kind) ? count : count;
    in.Kind = kind;
    in.Mode = ComboBox2->currentIndex() == 1 ? TTradeMode::SellFirst : TTradeMode::BuyFirst;
    in.UpDownPos = settings_.UpDownPos;
    in.Unit = unit;
    optimiser_.Progress = [this](int p, int pmax) {
        MsjLabel->setText(QStringLiteral("最適パラメータ計算中") + QString::number(p) + u'/' + QString::number(pmax));
        MsjLabel->repaint();
    };
    optimiser_.Pump = [] { QCoreApplication::processEvents(); };
    const TRunStatus st = optimiser_.RunOptimalDiagnosis(in);
    optimiser_.Pump = nullptr;
    MsgPanel->hide();
    NowLabel->setText(QStringLiteral("検証時間 ") +
                      QDateTime::currentDateTime().toString(QStringLiteral("yy年MM月dd日HH時mm分")));
    if (st == TRunStatus::TooShort) {
        finish();
        searchError(ArrivalMessage(TArrival::TooShort));
        return;
    }
    if (st == TRunStatus::Done) {
        JobSecPanel->show();
        fillResults();
        const bool buy = in.Mode == TTradeMode::BuyFirst;
        SListLabel1_v->setText(buy ? QStringLiteral("買いモード") : QStringLiteral("売りモード"));
        QPalette pal = SListLabel1_v->palette();
        pal.setColor(QPalette::Window, buy ? Qt::red : Qt::blue);
        pal.setColor(QPalette::WindowText, Qt::white);
        SListLabel1_v->setPalette(pal);
        SListLabel2_v->setText(Format(u"%5d", {optimiser_.resultCount()}));
        SListLabel3_v->setText(ComboBox1->currentText());
        const int first = std::min(optimiser_.N(), bars_.n);
        SListLabel4->setText(
            DiagnosisPeriodText(kind, bars_.Bars[static_cast<size_t>(std::max(first, 1))].Key, bars_.Bars[1].Key));
        JobSecPanel->layout()->activate();
    }
    enableInput(true);
    if (st == TRunStatus::NoResult)
        message(QStringLiteral("検索結果情報!"), {QStringLiteral("検索の結果、１件も有効な結果がありませんでした."),
                                                  QStringLiteral("他の銘柄、または条件に変更して下さい")});
    if (st != TRunStatus::Done)
        ShowJobPanel();
}

void TQVMainFrame::fillResults()
{
    const auto& list = optimiser_.resultList();
    const int rows = optimiser_.resultCount();
    IdxListGrid->BeginUpdate();
    IdxListGrid->SetRowCount(std::max(rows, 1) + 1);
    int row = 0;
    for (size_t k = 1; k < list.size(); ++k) {
        const RuleResult& r = list[k];
        if (r.empty())
            continue;
        ++row;
        const QString cells[9] = {
            QString::number(r.Rank),
            TechnicalName(r.Technical).trimmed(),
            QString::number(r.Parameter),
            FormatYenAmount(r.RealisedProfit),
            Format(u"%5.1f", {double(r.WinRate)}),
            QString::number(r.TradeCount),
            QString::number(r.WinCount),
            QString::number(r.LossCount),
            r.PayoffRatio >= 2147483647.0f ? QStringLiteral("----") : Format(u"%5.2f", {double(r.PayoffRatio)})};
        for (int c = 0; c < 9; ++c)
            IdxListGrid->SetCell(c, row, cells[c]);
    }
    IdxListGrid->EndUpdate();
}

void TQVMainFrame::ShowJobPanel()
{
    JobSecPanel->hide();
    MsgPanel->hide();
    enableInput(true);
    focusCode();
}

void TQVMainFrame::saveSettings()
{
    settings_.Maximized = isMaximized();
    const QRect normal = normalGeometry();
    settings_.NormalLeft = normal.left();
    settings_.NormalTop = normal.top();
    settings_.NormalRight = normal.left() + normal.width();
    settings_.NormalBottom = normal.top() + normal.height();
    settings_.Left = geometry().left();
    settings_.Top = geometry().top();
    settings_.Width = geometry().width();
    settings_.Height = geometry().height();
    settings_.LastJobNo = 0;
    settings_.AshiCBN = AshiCB->currentIndex();
    settings_.kikanCBN = ComboBox1->currentIndex();
    settings_.ModeCBN = ComboBox2->currentIndex();
    SaveSimulationSettings(settings_, Registry::currentUser());
}

void TQVMainFrame::closeEvent(QCloseEvent* e)
{
    ClosingRequested = true;
    if (running_) {
        // Carried out by the data-ready message that ends the request.
        e->ignore();
        return;
    }
    optimiser_.requestStop();
    saveSettings();
    Timer1->SetEnabled(false);
    e->accept();
}

} // namespace qv::sim
