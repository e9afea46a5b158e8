// The ranking jobs inside QVSmlton's main window: the ranking screen under the menu bar, the start
// by the job saved last, the step back from a result before a job switch, and the detail run of a
// ranking row (its daily bars, one backtest of the row's technical and parameter, the rule chart).
#include "simulation/ui/QVMainFrame.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/protocol/QVSockTables.h"
#include "core/codes/StockCodes.h"
#include "core/ui/HandOff.h"
#include "platform/canvas/Color.h"
#include "platform/grid/StringGrid.h"
#include "platform/text/Format.h"
#include "simulation/engine/SimCodes.h"
#include "core/system/SysHelpers.h"
#include "core/settings/RegInfo.h"
#include "simulation/ui/RankingScreen.h"
#include "simulation/ui/URLLabel.h"
#include "platform/forms/WidgetColour.h"

namespace qv::sim {

namespace {

const char16_t* kMemo01 = u"各テクニカル指標の買い・売りサイン通りに売買した結果、どのテクニカル・パラ";
const char16_t* kMemo02 = u"メータ（計算本数）が最も利益をもたらしたのか、過去の株価を基に計算します。";

// The rule chart's period in days by a ranking kind's period index.
int detailPeriodDays(int index)
{
    static constexpr int kDays[5] = {60, 125, 250, 400, 500};
    return index >= 0 && index <= 4 ? kDays[index] : 500;
}

} // namespace

void TQVMainFrame::buildRanking(QWidget* menuBar)
{
    SMRCBackPanel = new QWidget(menuBar);
    SMRCBackPanel->setObjectName(QStringLiteral("SMRCBackPanel"));
    auto* back = new QHBoxLayout(SMRCBackPanel);
    back->setContentsMargins(0, 0, 0, 0);
    SmTopbackButton = new QPushButton(QStringLiteral("戻る"), SMRCBackPanel);
    SmTopbackButton->setObjectName(QStringLiteral("SmTopbackButton"));
    back->addWidget(SmTopbackButton);
    SMRCBackPanel->hide();
    connect(SmTopbackButton, &QPushButton::clicked, this, [this] { SmTopbackClick(); });

    // This window has the main program's class and "Quorvel" in its caption: it takes no hand-off.
    SetHandOffOwnCaption(QString::fromUtf8(kSimCaption));
    // The companies' home pages of the ranking menu, from the main program's HOMEPAGE.DAT.
    SetHomepageFolder(dataFolder_);
    OpenHomepageFile();
    OpenUrl = [](const QString& url) { return qv::OpenUrl(url, true); };
    HelpURLLabel = new TURLLabel(QStringLiteral("ヘルプ"), menuBar);
    HelpURLLabel->setObjectName(QStringLiteral("HelpURLLabel"));
    HelpURLLabel->Tag = -1;
    connect(HelpURLLabel, &TURLLabel::clicked, this, [this](int tag) { openHelpPage(tag); });
    JobHlpBBtn = new QPushButton(QStringLiteral("？"), menuBar);
    JobHlpBBtn->setObjectName(QStringLiteral("JobHlpBBtn"));
    JobHlpBBtn->setFixedWidth(JobHlpBBtn->fontMetrics().horizontalAdvance(JobHlpBBtn->text()) + 16);
    connect(JobHlpBBtn, &QPushButton::clicked, this, [this] { openHelpPage(-1); });
    Ranking = new TRankingScreen(settings_, dataFolder_, this);
    Ranking->OpenHelp = [this](int tag) { openHelpPage(tag); };
    Ranking->Download = [this](const QString& name) { return Download ? Download(name) : StGeneral; };
    Ranking->OnMessage = [this](const QString& title, const QStringList& lines) { message(title, lines); };
    Ranking->NameOf = [this](int code) {
        const std::span<const TCodeNameRec> table = replies_.CodeNames();
        return GetCodeNameByNumber(table, code, 0);
    };
    Ranking->RequestNames = [this] {
        if (replies_.CodeNameCount <= 0)
            RequestServerData(TRecvMode::CodeNames, 0, 0, 0, QString(), handle_);
    };
    Ranking->ServerDate = [this] { return replies_.ServerDate.toInt(); };
    Ranking->ResultOnScreen = [this] { return ResultOnScreen(); };
    Ranking->LeaveResult = [this] { LeaveResult(); };
    Ranking->OnJob = [this](int job) { ShowJob(job); };
    Ranking->OnDetailRun = [this](int32_t code, int market, const QString& text) {
        RequestRankingStockChart(code, market, text);
    };
    showRankingGroups(false);
}

void TQVMainFrame::showRankingGroups(bool on)
{
    // Without its groups the ranking screen is only the job buttons and takes no more room.
    Ranking->Groups->setVisible(on);
    Ranking->setSizePolicy(QSizePolicy::Preferred, on ? QSizePolicy::Expanding : QSizePolicy::Maximum);
    static_cast<QBoxLayout*>(layout())->setStretchFactor(Ranking, on ? 1 : 0);
}

void TQVMainFrame::openHelpPage(int tag)
{
    if (OpenUrl)
        OpenUrl(TechnicalPageUrl(WebBaseAddress(RegInfo.UserId), tag));
}

namespace {

// The box layout that holds w, searched from its parent's layout down.
QBoxLayout* layoutHolding(QLayout* l, QWidget* w)
{
    if (!l)
        return nullptr;
    if (l->indexOf(w) >= 0)
        return qobject_cast<QBoxLayout*>(l);
    for (int i = 0; i < l->count(); ++i)
        if (QBoxLayout* found = layoutHolding(l->itemAt(i)->layout(), w))
            return found;
    return nullptr;
}

TURLLabel* helpLink(const char* name, const QString& text, int tag, QWidget* parent)
{
    auto* l = new TURLLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->Tag = tag;
    return l;
}

} // namespace

void TQVMainFrame::buildHelpLinks()
{
    const auto wire = [this](TURLLabel* l) {
        connect(l, &TURLLabel::clicked, this, [this](int tag) { openHelpPage(tag); });
    };
    // Beside the rule's two explanation lines, level with the first.
    URLLabel19 = helpLink("URLLabel19", QStringLiteral("売買ルールはこちら"), 1, SimChartBasePanel);
    if (QBoxLayout* memo = layoutHolding(SimChartBasePanel->layout(), parabolabel))
        memo->insertWidget(memo->indexOf(parabolabel), URLLabel19, 0, Qt::AlignTop);
    wire(URLLabel19);
    // Under the table of all results.
    URLLabel18 = helpLink("URLLabel18", QStringLiteral("上記表の解説はこちら"), 7, JobTopPanel);
    URLLabel17 = helpLink("URLLabel17", QStringLiteral("売買ルールの解説はこちら"), 8, JobTopPanel);
    auto* row = new QHBoxLayout;
    row->addWidget(URLLabel18);
    row->addWidget(URLLabel17);
    row->addStretch(1);
    static_cast<QBoxLayout*>(JobTopPanel->layout())->addLayout(row);
    wire(URLLabel18);
    wire(URLLabel17);
    // Under the sign lists of the input page.
    goteckroolurlbl = helpLink("goteckroolurlbl", QStringLiteral("売買サインの解説"), 9, inputSigns_);
    if (auto* grid = qobject_cast<QGridLayout*>(inputSigns_->layout()))
        grid->addWidget(goteckroolurlbl, 2, 1);
    wire(goteckroolurlbl);
}

bool TQVMainFrame::ResultOnScreen() const { return rankingDetail_ || !JobSecPanel->isHidden(); }

void TQVMainFrame::LeaveResult()
{
    if (rankingDetail_) {
        SmTopbackClick();
    } else {
        // Back from the rule chart, the by-technical list and the all-results list in turn.
        for (int k = 0; k < 3 && !JobSecPanel->isHidden(); ++k)
            ShowJobPanel();
    }
    SMRCBackPanel->hide();
}

void TQVMainFrame::ShowJob(int job)
{
    const bool ranking = job != 0;
    Job01Pnl->setVisible(!ranking);
    inputSigns_->setVisible(!ranking && JobSecPanel->isHidden());
    if (ranking) {
        MsgPanel->hide();
        JobSecPanel->hide();
    }
    showRankingGroups(ranking);
    if (!ranking)
        focusCode();
}

void TQVMainFrame::RequestRankingStockChart(int32_t code, int market, const QString& codeText)
{
    if (running_) {
        // One chart request at a time.
        Ranking->DetailRequestEnded();
        return;
    }
    chartData_.prepareRequest(TBarKind::Day);
    optimiser_.FreeTradeLists();
    codeNumber_ = code;
    market_ = market;
    codeText_ = codeText;
    detailRequested_ = true;
    running_ = true;
    const auto counts = PeriodChoices(TBarKind::Day);
    for (int i = 0; i < 5; ++i)
        RdkikanButtons[static_cast<size_t>(i)]->setText(QString::number(counts[static_cast<size_t>(i)]) +
                                                        PeriodUnit(TBarKind::Day));
    SMRCBackPanel->show();
    const int count = IsUnlimitedCode(code) ? 2147483647 : 15000;
    RequestServerData(TRecvMode::DayBars, code, market, count, codeText, handle_);
}

void TQVMainFrame::RunRankingDetailDiagnosis()
{
    // The grid is enabled again on every way out.
    struct Enable {
        TRankingScreen* r;
        ~Enable() { r->DetailRequestEnded(); }
    } enable{Ranking};
    TStringGrid* g = Ranking->SMRankingGrid;
    const int row = g->Row();
    const int t = FindRuleByName(g->Cell(3, row));
    if (t < 1 || t > kTechnicals)
        return;
    const int p = ParseRankingParameter(t, g->Cell(4, row));
    if (p == 0)
        return;
    const int kind = Ranking->CurrentKind();
    const int side = Ranking->Head().TradingMode == 1 ? 1 : 0;
    SimSTLabel->setText(QStringLiteral("売買最適診断結果"));
    chartData_.fillBars(bars_);
    heldDays_ = chartData_.engine().DayCount();
    heldMinuteDays_ = chartData_.engine().MinuteDayCount();
    const int32_t unit = GetTradeUnit(codeNumber_, chartData_.tradeUnit());
    const TRunStatus st = optimiser_.RunRankingDetailDiagnosis(
        bars_, t, p, side == 1 ? TTradeMode::SellFirst : TTradeMode::BuyFirst, settings_.UpDownPos, unit);
    if (st != TRunStatus::Done) {
        SMRCBackPanel->hide();
        return;
    }
    runKind_ = TBarKind::Day;
    runMode_ = side;
    runUnit_ = unit;
    const int index = kind >= 1 && kind <= 8 ? settings_.CKikan[static_cast<size_t>(kind)] : 4;
    chartPeriod_ = detailPeriodDays(index);
    SListLabel1_v->setText(side == 1 ? QStringLiteral("売りモード") : QStringLiteral("買いモード"));
    SetColours(SListLabel1_v, toQColor(side == 1 ? clBlue : clRed), Qt::white, false);
    SListLabel2_v->setText(QStringLiteral("-----"));
    SListLabel3_v->setText(QStringLiteral("500日"));
    const int first = std::min(bars_.n, 500);
    SListLabel4->setText(
        DiagnosisPeriodText(TBarKind::Day, bars_.Bars[static_cast<size_t>(std::max(first, 1))].Key, bars_.Bars[1].Key));
    Ashi2->setText(u'(' + QString::number(unit) + QStringLiteral("株単/日足)"));
    rankingDetail_ = true;
    showRankingGroups(false);
    Job01Pnl->hide();
    inputSigns_->hide();
    JobSecPanel->show();
    ShowRuleResultChart(1, 1, true, std::clamp(index, 0, 4), true, true);
    if (!chartShown_) {
        // Without a trade there is no chart: the ranking stays.
        rankingDetail_ = false;
        JobSecPanel->hide();
        SMRCBackPanel->hide();
        ShowJob(1);
    }
}

void TQVMainFrame::SmTopbackClick()
{
    if (rankingDetail_ || !SimChartBasePanel->isHidden()) {
        SMRCBackPanel->hide();
        BBSelectBasePanel->hide();
        SimChartBasePanel->hide();
        JobSecPanel->hide();
        // The rule chart hid the result pages: the next run shows its results on the all-results page.
        JobBotPanel->hide();
        JobTopPanel->show();
        chartShown_ = false;
        rankingDetail_ = false;
        // The period buttons take the optimiser's bar kind again.
        fillPeriodBox();
        SimSTLabel->setText(QStringLiteral("売買最適診断結果"));
        Labelmemo01->setText(QString::fromUtf16(kMemo01));
        Labelmemo02->setText(QString::fromUtf16(kMemo02));
        showRankingGroups(true);
        Ranking->Groups->setCurrentWidget(Ranking->SMClientPanel);
        Ranking->SMRankingGrid->setFocus();
        return;
    }
    const int kind = Ranking->ShownKind();
    if (kind >= 1)
        Ranking->Groups->setCurrentWidget(Ranking->JobPanels[static_cast<size_t>(kind <= 2 ? 1 : kind <= 4 ? 2 : 3)]);
    SMRCBackPanel->hide();
}

} // namespace qv::sim
