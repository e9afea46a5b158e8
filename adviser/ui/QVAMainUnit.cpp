#include "adviser/ui/QVAMainUnit.h"

#include "adviser/ui/AdviserTicker.h"
#include "adviser/ui/QVASetting.h"
#include "adviser/ui/QVTimeLine.h"
#include "core/AttestLogin.h"
#include "core/ChartMode.h"
#include "core/GridFont.h"
#include "core/NumberText.h"
#include "core/SysHelpers.h"
#include "core/QVSockProtocol.h"
#include "core/QVSockRequest.h"
#include "core/QVSockTables.h"
#include "core/QVSockTrace.h"
#include "core/StockCodes.h"
#include "core/ui/HandOff.h"
#include "core/ui/QVInfo.h"
#include "platform/browser/BrowserView.h"
#include "platform/canvas/Canvas.h"
#include "platform/fonts/FontTable.h"
#include "platform/forms/Timer.h"
#include "platform/grid/StringGrid.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/settings/Registry.h"
#include "platform/sys/Process.h"
#include "platform/text/Format.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"
#include "platform/forms/FileDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::adv {

namespace {

constexpr TColor kAqua = RGB(0, 255, 255);
constexpr TColor kActiveCaption = RGB(0, 84, 227);

// The two colour sets of the grids.
struct TGridPalette {
    TColor oddRow, evenRow, selectedRow, hitRow, emphasis, text, codeName, positive, negative, noColumn, hiText,
        hiCodeName, hiPositive, hiNegative, draggedHeader, header;
};
constexpr TGridPalette kPalettes[2] = {
    {RGB(0, 0, 0), RGB(54, 54, 54), RGB(128, 128, 128), RGB(96, 0, 96), RGB(0, 255, 255), RGB(255, 255, 255),
     RGB(255, 255, 0), RGB(255, 0, 0), RGB(0, 128, 255), RGB(150, 150, 150), RGB(255, 255, 255), RGB(255, 255, 0),
     RGB(255, 136, 0), RGB(0, 206, 206), RGB(255, 0, 0), RGB(0, 0, 0)},
    {RGB(255, 255, 208), RGB(255, 255, 255), RGB(255, 255, 128), RGB(255, 159, 159), RGB(0, 0, 255), RGB(0, 0, 0),
     RGB(0, 128, 0), RGB(255, 0, 0), RGB(0, 0, 255), RGB(100, 100, 100), RGB(0, 0, 0), RGB(0, 128, 0), RGB(255, 0, 0),
     RGB(0, 128, 255), RGB(255, 0, 0), RGB(0, 0, 0)},
};

QString colorCss(TColor c)
{
    return QStringLiteral("#%1%2%3")
        .arg(GetRValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetGValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetBValue(c), 2, 16, QLatin1Char('0'));
}

void setBoxColour(QCheckBox* box)
{
    box->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(box->isChecked() ? "red" : "aqua"));
}

// The arrow pictures of the mark column: 0-4 large (m = -2..2), 5-9 small.
const QImage& arrowImage(int index)
{
    static const std::vector<QImage> images = [] {
        std::vector<QImage> out;
        for (int small = 0; small < 2; ++small)
            for (int m = -2; m <= 2; ++m) {
                QImage img(14, 14, QImage::Format_ARGB32);
                img.fill(Qt::transparent);
                QPainter p(&img);
                const QColor c = m > 0 ? QColor(255, 0, 0) : m < 0 ? QColor(0, 96, 255) : QColor(128, 128, 128);
                p.setPen(Qt::NoPen);
                p.setBrush(c);
                const int s = small ? 10 : 14;
                if (m == 0) {
                    p.drawRect(1, s / 2 - 1, s - 2, 3);
                } else {
                    const bool up = m > 0;
                    const int tip = up ? 0 : s - 1,
                              base = up ? (std::abs(m) == 2 ? s - 1 : s / 2 + 2) : (std::abs(m) == 2 ? 0 : s / 2 - 3);
                    const QPoint pts[3] = {QPoint(s / 2, tip), QPoint(0, base), QPoint(s - 1, base)};
                    p.drawPolygon(pts, 3);
                }
                out.push_back(img);
            }
        return out;
    }();
    return images[size_t(std::clamp(index, 0, 9))];
}

} // namespace

TCaptionPanel::TCaptionPanel(QWidget* parent) : QWidget(parent) {}

void TCaptionPanel::setText(const QString& t)
{
    text_ = t;
    setToolTip(t.simplified());
    update();
}

QSize TCaptionPanel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text_) + 4, fontMetrics().height() + 4};
}

void TCaptionPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(Qt::white);
    // In a narrow grid the middle of the condition's name gives way, so its number and the count
    // of stocks stay readable and nothing is cut at the edge.
    const QRect r = rect().adjusted(2, 0, 0, 0);
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               fontMetrics().elidedText(text_, Qt::ElideMiddle, r.width()));
}

// ---- construction ----

TMainForm::TMainForm(TRegInfo& settings, TAdviserStore& store, const QString& dataFolder, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      store_(store),
      dataFolder_(dataFolder),
      history_(std::make_unique<ExtractHistoryTable>())
{
    setObjectName(QStringLiteral("TMainForm"));
    setMinimumSize(700, 500);
    debugMode_ = QFileInfo::exists(QStringLiteral("デバッグモード.txt"));
    handle_ = WindowHandles::registerWindow(this);
    variants_ = TitleVariants(settings_.RatioInfo);
    buildWindow();
    SetAdviserHost(this);
    setWindowTitle(debugMode_ ? QStringLiteral("Quorvel アドバイザー Version 1.06 【デバッグモード】")
                              : QStringLiteral("Quorvel アドバイザー Version 1.06"));
    LoadFocusCodes(QDir(dataFolder_).filePath(QStringLiteral("FocusCode.dat")), focusCodes_,
                   [this](const QString& s) { traceLine(s); });
    for (auto& p : pages_)
        p.Schedule.fill(0);
    timeLine_ = new TTLForm(settings_, *history_, index_, debugMode_, this);
    timeLine_->StockName = [](int code) {
        uint8_t market = 1;
        return GetCodeName(NumberToCodeText(code), market).trimmed();
    };
    timeLine_->OnClosed = [this] { SetTimerState(4, false); };
    timeLine_->OnRequestHistory = [this] { RequestHistoryFile(); };
    timeLine_->OnFontMenu = [this](int tag) { SetFontSetting(tag); };
}

TMainForm::~TMainForm()
{
    SetAdviserHost(nullptr);
    WindowHandles::unregisterWindow(handle_);
}

void TMainForm::traceLine(const QString& s) { TraceLog(s); }

void TMainForm::buildWindow()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("TopPanel"));
    auto* tl = new QHBoxLayout(top);
    tl->setContentsMargins(4, 4, 4, 4);
    auto button = [top, tl](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, top);
        b->setObjectName(name);
        // A narrow window gives up the buttons' spare width first, never their texts.
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(text) + 12);
        b->setSizePolicy(QSizePolicy::Preferred, b->sizePolicy().verticalPolicy());
        tl->addWidget(b);
        return b;
    };
    LogoImage = new QLabel(QStringLiteral("Quorvel"), top);
    LogoImage->setObjectName(QStringLiteral("LogoImage"));
    LogoImage->installEventFilter(this);
    tl->addWidget(LogoImage);
    QVSettingButton = button(QStringLiteral("QVSettingButton"), QStringLiteral("設定"));
    DayTraSPBtn = button(QStringLiteral("DayTraSPBtn"), QStringLiteral("デイトレ"));
    PositionSPBtn = button(QStringLiteral("PositionSPBtn"), QStringLiteral("ポジション"));
    DayTraSPBtn->setEnabled(false);
    SearchLabel = new QLabel(QStringLiteral("銘柄検索"), top);
    SearchLabel->installEventFilter(this);
    tl->addWidget(SearchLabel);
    SearchEdit = new QLineEdit(top);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setMaxLength(12);
    SearchEdit->setMinimumWidth(SearchEdit->fontMetrics().horizontalAdvance(QString(14, u'0')) + 8);
    tl->addWidget(SearchEdit);
    SearchBtn = button(QStringLiteral("SearchBtn"), QStringLiteral("検索"));
    ClearBtn = button(QStringLiteral("ClearBtn"), QStringLiteral("ｸﾘｱ"));
    TimeLineBtn = button(QStringLiteral("TimeLineBtn"), QStringLiteral("抽出履歴"));
    SearchInfoLabel = new QLabel(top);
    // Wide enough for the longest count it shows.
    SearchInfoLabel->setMinimumWidth(
        SearchInfoLabel->fontMetrics().horizontalAdvance(QStringLiteral("検索結果 9999件の一致")) + 4);
    tl->addWidget(SearchInfoLabel, 1);
    QVAHelpButton = button(QStringLiteral("QVAHelpButton"), QStringLiteral("ヘルプ"));
    CloseButton = button(QStringLiteral("CloseButton"), QStringLiteral("終了"));
    root->addWidget(top);
    // The window is never narrower than its button bar.
    setMinimumWidth(std::max(minimumWidth(), top->minimumSizeHint().width()));

    ScrImage = new TTickerView(this);
    ScrImage->setFixedHeight(20);
    ScrImage->Step = std::max(store_.TickScrollStep, 1);
    ScrImage->Pause = std::max(store_.TickScrollSpeed, 1);
    ScrImage->Direction = store_.TickScrollSwitch <= 1 ? store_.TickScrollSwitch : 0;
    root->addWidget(ScrImage);

    OpePanel = new QWidget(this);
    OpePanel->setObjectName(QStringLiteral("OpePanel"));
    OpePanel->setStyleSheet(QStringLiteral("#OpePanel { background: navy; }"));
    auto* ol = new QHBoxLayout(OpePanel);
    ol->setContentsMargins(2, 2, 2, 2);
    const char* marketCaptions[3] = {"買い候補株", "売り候補株", "厳選銘柄"};
    for (int i = 0; i < 3; ++i) {
        MarketSpBtn[size_t(i)] = new QPushButton(QString::fromUtf8(marketCaptions[i]), OpePanel);
        MarketSpBtn[size_t(i)]->setObjectName(QStringLiteral("MarketSpBtn%1").arg(i + 1));
        MarketSpBtn[size_t(i)]->setMinimumWidth(150);
        ol->addWidget(MarketSpBtn[size_t(i)]);
        connect(MarketSpBtn[size_t(i)], &QPushButton::clicked, this, [this, i] { ShowMarketPage(i + 1); });
    }
    MarketSpBtn[2]->hide();
    ol->addStretch(1);
    OpePanel->hide();
    root->addWidget(OpePanel);

    stack_ = new QStackedWidget(this);
    for (int p = 0; p < 3; ++p)
        stack_->addWidget(buildPage(p));
    MenuPanel = new QWidget(this);
    MenuPanel->setObjectName(QStringLiteral("MenuPanel"));
    MenuPanel->setAutoFillBackground(true);
    {
        QPalette pal = MenuPanel->palette();
        pal.setColor(QPalette::Window, Qt::white);
        MenuPanel->setPalette(pal);
        auto* ml = new QVBoxLayout(MenuPanel);
        ml->setContentsMargins(0, 0, 0, 0);
        MenuBrowser = new BrowserView(MenuPanel);
        MenuBrowser->setObjectName(QStringLiteral("MenuBrowser"));
        // Links that leave the service's host go to the desktop's browser under the same rule.
        MenuBrowser->OpenExternal = [this](const QUrl& url) {
            if (OpenAddress)
                OpenAddress(url.toString());
            return true;
        };
        ml->addWidget(MenuBrowser);
    }
    stack_->addWidget(MenuPanel);
    root->addWidget(stack_, 1);

    DebugPanel = new QWidget(this);
    DebugPanel->setObjectName(QStringLiteral("DebugPanel"));
    auto* dl = new QHBoxLayout(DebugPanel);
    dl->setContentsMargins(2, 2, 2, 2);
    for (int i = 0; i < 4; ++i) {
        Lamp[size_t(i)] = new QLabel(QStringLiteral("%1").arg(i + 1), DebugPanel);
        Lamp[size_t(i)]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        Lamp[size_t(i)]->setAutoFillBackground(true);
        Lamp[size_t(i)]->setMinimumWidth(24);
        dl->addWidget(Lamp[size_t(i)]);
    }
    TimerButton = new QPushButton(QStringLiteral("タイマー停止"), DebugPanel);
    dl->addWidget(TimerButton);
    IndexBtn = new QPushButton(QStringLiteral("Index取得"), DebugPanel);
    GetFileBtn = new QPushButton(QStringLiteral("ﾌｧｲﾙ取得"), DebugPanel);
    ReceiveBtn = new QPushButton(QStringLiteral("受信"), DebugPanel);
    Button1 = new QPushButton(QStringLiteral("ﾚｼﾞｽﾄﾘ初期"), DebugPanel);
    for (QPushButton* b : {IndexBtn, GetFileBtn, ReceiveBtn, Button1})
        dl->addWidget(b);
    connect(IndexBtn, &QPushButton::clicked, this, [this] { RequestIndexFile(); });
    connect(GetFileBtn, &QPushButton::clicked, this, [this] {
        lastGrid_ = 0;
        for (int g = 1; g <= 4; ++g) {
            View(0, g).AutoCheckBox->setChecked(true);
            setBoxColour(View(0, g).AutoCheckBox);
        }
        RequestConditionFiles(0);
    });
    connect(ReceiveBtn, &QPushButton::clicked, this, [this] { RequestAdviceData(); });
    connect(Button1, &QPushButton::clicked, this, [this] {
        if (!DeleteAdviserSettings(Registry::currentUser()))
            traceLine(QStringLiteral("ﾚｼﾞｽﾄﾘ削除失敗 \\SOFTWARE\\DWL\\QVADVISER"));
    });
    DebugMsgPanel = new QLabel(DebugPanel);
    dl->addWidget(DebugMsgPanel, 1);
    DebugPanel->hide();
    root->addWidget(DebugPanel);
    connect(TimerButton, &QPushButton::clicked, this, [this] {
        if (!TimerButton->text().contains(QStringLiteral("タイマー起動"))) {
            for (int t = 1; t <= 4; ++t)
                SetTimerState(t, false);
            TimerButton->setText(QStringLiteral("タイマー起動"));
        } else {
            ResumeAutoUpdate();
            TimerButton->setText(QStringLiteral("タイマー停止"));
        }
    });

    DataTimer = new TTimer(this);
    FileTimer = new TTimer(this);
    TickTimer = new TTimer(this);
    TimeLineTimer = new TTimer(this);
    for (TTimer* t : {DataTimer, FileTimer, TickTimer, TimeLineTimer})
        t->SetEnabled(false);
    DataTimer->OnTimer = [this] { DataTimerTimer(); };
    FileTimer->OnTimer = [this] { FileTimerTimer(); };
    TickTimer->OnTimer = [this] { TickTimerTimer(); };
    TimeLineTimer->OnTimer = [this] { RequestHistoryFile(); };
    for (int t = 1; t <= 4; ++t)
        SetTimerState(t, false);

    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    OpenAddress = [](const QString& url) {
        // Only http(s) addresses, in the desktop's browser, never through a shell.
        if (IsSafeWebUrl(QUrl(url)))
            OpenUrl(url, true);
    };
    connect(QVAHelpButton, &QPushButton::clicked, this,
            [this] { OpenAddress(WebBaseSetting(IsAlphaId ? 1 : 0) + QStringLiteral("advhelp/")); });
    connect(DayTraSPBtn, &QPushButton::clicked, this, &TMainForm::ShowPageA);
    connect(PositionSPBtn, &QPushButton::clicked, this, [this] { ShowMarketPage(MarketPage()); });
    connect(QVSettingButton, &QPushButton::clicked, this, &TMainForm::QVSettingButtonClick);
    connect(TimeLineBtn, &QPushButton::clicked, this, &TMainForm::TimeLineBtnClick);
    connect(SearchBtn, &QPushButton::clicked, this, [this] { RunSearch(true); });
    connect(SearchEdit, &QLineEdit::returnPressed, this, [this] { RunSearch(true); });
    connect(ClearBtn, &QPushButton::clicked, this, [this] {
        SearchEdit->clear();
        RunSearch(true);
    });
    buildMenus();
    ApplyColorScheme(settings_.ColorNo);
}

QWidget* TMainForm::buildPage(int page)
{
    auto* base = new QWidget(this);
    base->setObjectName(page == 0 ? QStringLiteral("GridBasePanel")
                                  : QStringLiteral("GridBasePanel%1").arg(QChar(u'A' + page)));
    auto* l = new QVBoxLayout(base);
    l->setContentsMargins(0, 0, 0, 0);
    auto* rows = new QSplitter(Qt::Vertical, base);
    auto* upper = new QSplitter(Qt::Horizontal, rows);
    auto* lower = new QSplitter(Qt::Horizontal, rows);
    splitters_[size_t(page * 3)] = rows;
    splitters_[size_t(page * 3 + 1)] = upper;
    splitters_[size_t(page * 3 + 2)] = lower;
    for (QSplitter* s : {rows, upper, lower}) {
        s->setChildrenCollapsible(false);
        s->setHandleWidth(4);
    }
    for (int g = 1; g <= 4; ++g) {
        buildGrid(page, g);
        (g <= 2 ? upper : lower)->addWidget(View(page, g).WakuPanel);
    }
    l->addWidget(rows);
    return base;
}

void TMainForm::buildGrid(int page, int grid)
{
    TGridView& v = View(page, grid);
    const QString suffix = (page == 0 ? QString() : QString(QChar(u'A' + page))) + QString::number(grid);
    v.WakuPanel = new QWidget(this);
    v.WakuPanel->setObjectName(QStringLiteral("WakuPanel") + suffix);
    v.WakuPanel->setAutoFillBackground(true);
    auto* wl = new QVBoxLayout(v.WakuPanel);
    wl->setContentsMargins(2, 2, 2, 2);
    wl->setSpacing(0);
    v.TitleBasePanel = new QWidget(v.WakuPanel);
    v.TitleBasePanel->setObjectName(QStringLiteral("TitleBasePanel") + suffix);
    v.TitleBasePanel->setStyleSheet(QStringLiteral("background: black;"));
    v.TitleBasePanel->setFixedHeight(41);
    auto* tl = new QHBoxLayout(v.TitleBasePanel);
    tl->setContentsMargins(4, 2, 4, 2);
    if (page == 0) {
        v.TitleBox = new QComboBox(v.TitleBasePanel);
        v.TitleBox->setObjectName(QStringLiteral("TitleBox") + suffix);
        v.TitleBox->setStyleSheet(QStringLiteral("background: white; color: black;"));
        // As wide as its longest condition in its font, so the chosen one shows whole; the title
        // beside it shortens instead.
        v.TitleBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        v.TitleBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        tl->addWidget(v.TitleBox);
        connect(v.TitleBox, &QComboBox::activated, this, [this, grid](int i) { titleBoxChosen(grid, i); });
    }
    v.TitlePanel = new TCaptionPanel(v.TitleBasePanel);
    v.TitlePanel->setObjectName(QStringLiteral("TitlePanel") + suffix);
    v.TitlePanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tl->addWidget(v.TitlePanel, 1);
    v.TimePanel = new QLabel(v.TitleBasePanel);
    v.TimePanel->setObjectName(QStringLiteral("TimePanel") + suffix);
    v.TimePanel->setStyleSheet(QStringLiteral("color: yellow;"));
    v.TimePanel->setMinimumWidth(40);
    tl->addWidget(v.TimePanel);
    v.AutoCheckBox = new QCheckBox(QStringLiteral("自動更新"), v.TitleBasePanel);
    v.AutoCheckBox->setObjectName(QStringLiteral("AutoCheckBox") + suffix);
    v.AutoCheckBox->setChecked(true);
    setBoxColour(v.AutoCheckBox);
    tl->addWidget(v.AutoCheckBox);
    connect(v.AutoCheckBox, &QCheckBox::clicked, this, [this, page, grid] { autoCheckClick(page, grid); });
    wl->addWidget(v.TitleBasePanel);

    v.Grid = new TStringGrid(v.WakuPanel);
    v.Grid->setObjectName(QStringLiteral("TableGrid") + suffix);
    v.Grid->SetFixedCols(0);
    v.Grid->SetFixedRows(1);
    v.Grid->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColMoving | goColSizing);
    v.Grid->SetDefaultDrawing(false);
    v.Grid->setMinimumSize(60, 40);
    wl->addWidget(v.Grid, 1);
    setupGridColumns(page, grid);
    TStringGrid* g = v.Grid;
    g->OnDrawCell = [this, page, grid](int col, int row, const TRect& r, TGridDrawState s) {
        drawCell(page, grid, col, row, r, s);
    };
    g->OnMouseDown = [this, page, grid](TMouseButton b, TShiftState s, int x, int y) {
        gridMouseDown(page, grid, int(b), s, x, y);
    };
    g->OnMouseMove = [this, page, grid](TShiftState s, int x, int y) { gridMouseMove(page, grid, s, x, y); };
    g->OnMouseUp = [this, page, grid](TMouseButton b, TShiftState s, int x, int y) {
        gridMouseUp(page, grid, int(b), s, x, y);
    };
    g->OnKeyDown = [this, page, grid](uint16_t& key, TShiftState s) { gridKeyDown(page, grid, key, s); };
    g->OnDblClick = [this, page, grid] { gridDblClick(page, grid); };
    g->OnMouseWheel = [g](TShiftState, int delta, QPoint, bool& handled) {
        // One line per wheel step; the selection stays.
        const int steps = delta / 120;
        g->SetTopRow(std::clamp(g->TopRow() - steps, g->FixedRows(), std::max(g->RowCount() - 1, g->FixedRows())));
        handled = true;
    };
    g->OnColumnMoved = [this, page, grid](int from, int to) {
        TGridLayout& lay = settings_.Layout[size_t(page)][size_t(grid - 1)];
        auto move = [from, to](auto& arr) {
            if (from < 0 || to < 0 || from >= int(arr.size()) || to >= int(arr.size()))
                return;
            auto v = arr[size_t(from)];
            if (from < to)
                std::move(arr.begin() + from + 1, arr.begin() + to + 1, arr.begin() + from);
            else
                std::move_backward(arr.begin() + to, arr.begin() + from, arr.begin() + from + 1);
            arr[size_t(to)] = v;
        };
        move(lay.SortInfo);
        move(lay.DispPointNo);
    };
}

void TMainForm::setGridFont(TStringGrid* g)
{
    const int size = settings_.FontSize == 1   ? 9
                     : settings_.FontSize == 3 ? 11
                     : settings_.FontSize == 4 ? 12
                     : settings_.FontSize == 5 ? 13
                                               : 10;
    TFont f;
    f.Name = QStringLiteral("ＭＳ ゴシック");
    f.SetSize(size);
    f.Style = settings_.FontStyle == 1 ? fsBold : 0;
    g->SetFont(f);
    g->SetDefaultRowHeight(GridRowHeight(size, settings_.HeightNo));
}

void TMainForm::setupGridColumns(int page, int grid)
{
    TStringGrid* g = View(page, grid).Grid;
    TGridLayout& lay = settings_.Layout[size_t(page)][size_t(grid - 1)];
    std::vector<int> defaults = page == 0 ? std::vector<int>(kDefaultColumnsA.begin(), kDefaultColumnsA.end())
                                          : std::vector<int>(kDefaultColumnsBC.begin(), kDefaultColumnsBC.end());
    const int n = int(defaults.size());
    // The saved layout when it is complete: its count and a kind at every position.
    bool complete = lay.DispCount == n;
    for (int i = 0; complete && i < n; ++i)
        complete = lay.DispPointNo[size_t(i)] >= 0 && lay.DispPointNo[size_t(i)] < kColumnKinds;
    setGridFont(g);
    g->SetColCount(n);
    g->SetRowCount(kRowsPerGrid + 1);
    QFont qf = MakeFont(g->Font().Name, g->Font().Height, g->Font().Style & fsBold);
    const QFontMetrics fm(qf);
    for (int i = 0; i < n; ++i) {
        const int kind = complete ? lay.DispPointNo[size_t(i)] : defaults[size_t(i)];
        const QString title = KindTitle(kind, variants_[size_t(kind)]);
        int w = fm.horizontalAdvance(sjisPadLeft(title, KindWidth(kind))) + 8;
        if (complete && lay.DispWidths[size_t(i)] != kNoSize && lay.DispWidths[size_t(i)] >= 0)
            w = lay.DispWidths[size_t(i)];
        g->SetColWidths(i, w);
        g->SetCell(i, 0, title);
        lay.DispPointNo[size_t(i)] = int8_t(kind);
        lay.DispWidths[size_t(i)] = w;
        if (!complete)
            lay.SortInfo[size_t(i)] = 0;
    }
    for (int i = n; i < kGridColumns; ++i) {
        lay.DispPointNo[size_t(i)] = 127;
        lay.SortInfo[size_t(i)] = 0;
    }
    lay.DispCount = uint8_t(n);
}

void TMainForm::buildMenus()
{
    GridPopup = new QMenu(this);
    auto add = [this](const QString& text, std::function<void()> fn) {
        QAction* a = GridPopup->addAction(text);
        connect(a, &QAction::triggered, this, std::move(fn));
        return a;
    };
    add(QStringLiteral("ボード表示"), [this] { SendBoardToMain(0); });
    add(QStringLiteral("一覧表示"), [this] { SendBoardToMain(1); });
    QMenu* chart = GridPopup->addMenu(QStringLiteral("ﾁｬｰﾄ表示"));
    QMenu* chartNew = GridPopup->addMenu(QStringLiteral("新しいｳｨﾝﾄﾞｳでﾁｬｰﾄ表示"));
    for (int k = 0; k < kChartModes; ++k) {
        connect(chart->addAction(ChartModeName(k)), &QAction::triggered, this, [this, k] { ShowChartInMain(k); });
        connect(chartNew->addAction(ChartModeName(k)), &QAction::triggered, this,
                [this, k] { ShowChartInMain(k + 9); });
    }
    add(QStringLiteral("企業情報表示"), [this] { ShowCompanyInMain(); });
    add(QStringLiteral("関連ﾆｭｰｽ表示"), [this] {
        const int p = currentPageIndex(), g = SelectedGrid(p);
        if (g == 0)
            return;
        const TGridRows& rows = Page(p).grid(g);
        const int r = View(p, g).Grid->Row();
        if (r >= 1 && r <= rows.Count)
            ShowInNewsReader(1, rows.Rows[size_t(r - 1)].CodeNo, rows.Rows[size_t(r - 1)].Market);
    });
    add(QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞ表示"), [this] {
        if (!HomepageAddress.isEmpty())
            OpenAddress(HomepageAddress);
    });
    GridPopup->addSeparator();
    QMenu* scheme = GridPopup->addMenu(QStringLiteral("色調変更"));
    connect(scheme->addAction(QStringLiteral("背景を暗くする")), &QAction::triggered, this,
            [this] { ApplyColorScheme(0); });
    connect(scheme->addAction(QStringLiteral("背景を明るくする")), &QAction::triggered, this,
            [this] { ApplyColorScheme(1); });
    QMenu* marks = GridPopup->addMenu(QStringLiteral("ﾏｰｸ表示設定"));
    newItem_ = marks->addAction(QStringLiteral("New表示"));
    tasseiItem_ = marks->addAction(QStringLiteral("達成表示"));
    for (QAction* a : {newItem_, tasseiItem_})
        a->setCheckable(true);
    newItem_->setChecked(settings_.NewFlag != 0);
    tasseiItem_->setChecked(settings_.TasseiFlag != 0);
    connect(newItem_, &QAction::triggered, this, [this](bool on) {
        settings_.NewFlag = on ? 1 : 0;
        refillAll();
    });
    connect(tasseiItem_, &QAction::triggered, this, [this](bool on) {
        settings_.TasseiFlag = on ? 1 : 0;
        refillAll();
    });
    QMenu* sizes = GridPopup->addMenu(QStringLiteral("ﾌｫﾝﾄｻｲｽﾞ変更"));
    const char* sizeNames[5] = {"最大", "大", "中", "小", "最小"};
    for (int k = 0; k < 5; ++k)
        connect(sizes->addAction(QString::fromUtf8(sizeNames[k])), &QAction::triggered, this,
                [this, k] { SetFontSetting(5 - k); });
    QMenu* styles = GridPopup->addMenu(QStringLiteral("ﾌｫﾝﾄｽﾀｲﾙ変更"));
    connect(styles->addAction(QStringLiteral("太字")), &QAction::triggered, this, [this] { SetFontSetting(11); });
    connect(styles->addAction(QStringLiteral("細字")), &QAction::triggered, this, [this] { SetFontSetting(10); });
    QMenu* heights = GridPopup->addMenu(QStringLiteral("行の高さ変更"));
    connect(heights->addAction(QStringLiteral("大")), &QAction::triggered, this, [this] { SetFontSetting(23); });
    connect(heights->addAction(QStringLiteral("中")), &QAction::triggered, this, [this] { SetFontSetting(22); });
    connect(heights->addAction(QStringLiteral("小")), &QAction::triggered, this, [this] { SetFontSetting(21); });
    QMenu* dbl = GridPopup->addMenu(QStringLiteral("ﾀﾞﾌﾞﾙｸﾘｯｸ時の動作設定"));
    const struct {
        const char* text;
        int tag;
    } actions[] = {{"新しいｳｨﾝﾄﾞｳでティックを表示", 9},
                   {"新しいｳｨﾝﾄﾞｳで分足を表示", 10},
                   {"新しいｳｨﾝﾄﾞｳで日足を表示", 11},
                   {"新しいｳｨﾝﾄﾞｳで週足を表示", 12},
                   {"新しいｳｨﾝﾄﾞｳで月足を表示", 13},
                   {"ティック表示", 0},
                   {"分足表示", 1},
                   {"日足表示", 2},
                   {"週足表示", 3},
                   {"月足表示", 4},
                   {"企業情報表示", 5},
                   {"何も表示しない", 20}};
    for (const auto& a : actions)
        connect(dbl->addAction(QString::fromUtf8(a.text)), &QAction::triggered, this, [this, tag = a.tag] {
            (pageKind_ == 1     ? settings_.GridWCAction
             : marketPage_ == 1 ? settings_.GridWCActionB
                                : settings_.GridWCActionC) = tag;
        });
    add(QStringLiteral("ﾃﾞｰﾀをCSVで保存"), [this] { exportCsv(); });
    add(QStringLiteral("画面を均等にする"), [this] { EqualizePanels(); });
    for (int p = 0; p < 3; ++p)
        for (int g = 1; g <= 4; ++g) {
            TStringGrid* grid = View(p, g).Grid;
            grid->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(grid, &QWidget::customContextMenuRequested, this,
                    [this, grid](const QPoint& pos) { GridPopup->popup(grid->viewport()->mapToGlobal(pos)); });
        }
}

void TMainForm::ApplyColorScheme(int scheme)
{
    settings_.ColorNo = scheme == 0 ? 0 : 1;
    const TGridPalette& pal = kPalettes[settings_.ColorNo];
    for (auto& page : views_)
        for (TGridView& v : page) {
            v.Grid->SetColor(pal.oddRow);
            v.Grid->InvalidateGrid();
        }
}

bool TMainForm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonDblClick) {
        if (o == LogoImage && OnShowTrace)
            OnShowTrace();
        else if (o == SearchLabel && debugMode_)
            DebugPanel->setVisible(!DebugPanel->isVisible());
    }
    return QWidget::eventFilter(o, e);
}

// ---- show and close ----

void TMainForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    if (closing_) {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    // Placement: the saved place, else 800 high, twice the width of grid 1, centred.
    if (QScreen* screen = this->screen()) {
        const QRect work = screen->availableGeometry();
        const QRect full = screen->geometry();
        int w = 0;
        for (int c = 0; c < View(0, 1).Grid->ColCount(); ++c)
            w += View(0, 1).Grid->ColWidths(c);
        w = 2 * (w + View(0, 1).Grid->ColCount() + 15 + 4) + 4;
        const TPlacement p = PlaceMainWindow(settings_, w, full.width(), full.height(), work.right(), work.bottom(),
                                             work.height(), work.width());
        if (p.Width > 0 && p.Height > 0)
            setGeometry(p.Left, p.Top, std::max(p.Width, 700), std::max(p.Height, 500));
        const std::array<int32_t, 9> sizes = {
            settings_.BottmPanelSize,  settings_.RightTopPanelSize,  settings_.RightBottmPanelSize,
            settings_.BottmPanelBSize, settings_.RightTopPanelBSize, settings_.RightBottmPanelBSize,
            settings_.BottmPanelCSize, settings_.RightTopPanelCSize, settings_.RightBottmPanelCSize};
        for (int page = 0; page < 3; ++page) {
            const int H = std::max(stack_->height() - 3, 2), W = std::max(width() - 3, 2);
            const int lowerH = p.DefaultUsed || sizes[size_t(page * 3)] == kNoSize ? H / 2 : sizes[size_t(page * 3)];
            splitters_[size_t(page * 3)]->setSizes({std::max(H - lowerH, 1), std::max(lowerH, 1)});
            for (int k = 1; k <= 2; ++k) {
                const int32_t s = sizes[size_t(page * 3 + k)];
                const int right = p.DefaultUsed || s == kNoSize ? W / 2 : s;
                splitters_[size_t(page * 3 + k)]->setSizes({std::max(W - right, 1), std::max(right, 1)});
            }
        }
    }
    DataTimer->SetInterval(std::max(settings_.Interval, 1) * 1000);
    SetTimerState(1, true);
    FileTimer->SetInterval(2000);
    SetTimerState(2, true);
    TickTimer->SetInterval(DataTimer->Interval());
    SetTimerState(3, false);
    tickerReload_ = true;
    firstFile_ = false;
    lastGrid_ = 0;
    marksDue_ = 0;
    SearchInfoLabel->clear();
    SetHomepageFolder(dataFolder_.endsWith(u'/') ? dataFolder_ : dataFolder_ + u'/');
    OpenHomepageFile();
    prepareTickerCodes();
    ScrImage->Start();
}

void TMainForm::closeEvent(QCloseEvent* e)
{
    // Refused while any request runs; the user closes again afterwards.
    if (AnyAdviserBusy()) {
        e->ignore();
        return;
    }
    SetTimerState(1, false);
    SetTimerState(2, false);
    SetTimerState(3, false);
    SetTimerState(4, false);
    if (!logoutSent_) {
        logoutSent_ = true;
        try {
            SendLogoutMessage();
        } catch (...) {
        }
    }
    closing_ = true;
    // Bounds and splitter sizes into the settings, then the save.
    const QRect g = geometry();
    settings_.FormLeft = g.left();
    settings_.FormTop = g.top();
    settings_.FormWidth = g.width();
    settings_.FormHeight = g.height();
    int32_t* fields[9] = {&settings_.BottmPanelSize,  &settings_.RightTopPanelSize,  &settings_.RightBottmPanelSize,
                          &settings_.BottmPanelBSize, &settings_.RightTopPanelBSize, &settings_.RightBottmPanelBSize,
                          &settings_.BottmPanelCSize, &settings_.RightTopPanelCSize, &settings_.RightBottmPanelCSize};
    for (int k = 0; k < 9; ++k) {
        const QList<int> s = splitters_[size_t(k)]->sizes();
        if (s.size() == 2 && s[1] > 0)
            *fields[k] = s[1];
    }
    for (int p = 0; p < 3; ++p)
        for (int gr = 1; gr <= 4; ++gr) {
            TGridLayout& lay = settings_.Layout[size_t(p)][size_t(gr - 1)];
            TStringGrid* grid = View(p, gr).Grid;
            for (int c = 0; c < grid->ColCount() && c < kGridColumns; ++c)
                lay.DispWidths[size_t(c)] = grid->ColWidths(c);
        }
    ScrImage->Stop();
    CloseHomepageFile();
    e->accept();
}

void TMainForm::CloseMainWindow()
{
    closing_ = true;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TMainForm::ShowMessage(const QString& title, const QStringList& lines)
{
    if (OnMessage) {
        OnMessage(title, lines);
        return;
    }
    ShowInfoMessage(title, lines.value(0), lines.value(1), lines.value(2), 3, false);
}

// ---- timers and automatic update ----

void TMainForm::SetTimerState(int timer, bool on)
{
    TTimer* t = timer == 1 ? DataTimer : timer == 2 ? FileTimer : timer == 3 ? TickTimer : TimeLineTimer;
    t->SetEnabled(on);
    QLabel* lamp = Lamp[size_t(timer - 1)];
    QPalette pal = lamp->palette();
    pal.setColor(QPalette::Window, on ? Qt::red : palette().color(QPalette::Button));
    lamp->setPalette(pal);
}

void TMainForm::StopAutoUpdate()
{
    const int p = currentPageIndex();
    for (int g = 1; g <= 4; ++g) {
        QCheckBox* box = View(p, g).AutoCheckBox;
        box->setChecked(p != 0);
        setBoxColour(box);
    }
    SetTimerState(1, false);
    SetTimerState(2, false);
}

void TMainForm::ResumeAutoUpdate()
{
    const int p = currentPageIndex();
    for (int g = 1; g <= 4; ++g) {
        View(p, g).AutoCheckBox->setChecked(true);
        setBoxColour(View(p, g).AutoCheckBox);
    }
    marketClosed_ = false;
    ticker_.MarketClosed = false;
    SetTimerState(1, true);
    SetTimerState(2, true);
}

void TMainForm::DataTimerTimer()
{
    if (!firstFile_)
        return;
    if (pageKind_ == 1)
        RequestAdviceData();
    else
        RequestMarketData();
}

void TMainForm::FileTimerTimer()
{
    if (!indexLoaded_) {
        RequestIndexFile();
        return;
    }
    if (CodeNameCount > 0) {
        if (FileTimer->Interval() <= 2000)
            FileTimer->SetInterval(60000);
        if (pageKind_ == 1)
            RequestConditionFiles(0);
        else
            RequestMarketFiles();
        return;
    }
    if (!IsBusy(TAdvFamily::A))
        RequestAdviserData(amCodeNames, 0, QString(), handle_);
}

void TMainForm::TickTimerTimer()
{
    if (DataTimer->Enabled()) {
        SetTimerState(3, false);
        return;
    }
    if (IsBusy(TAdvFamily::T))
        return;
    SetTimerState(3, false);
    prepareTickerCodes();
    QString body;
    for (size_t i = 0; i < tickerCodes_.size() && i < 10; ++i)
        body += CodeListEntry(tickerCodes_[i].Code, tickerCodes_[i].Market, true);
    RequestAdviserData(tickerBasicLoaded_ ? amTickerUpdate : amTickerBasic, int(tickerCodes_.size()), body, handle_);
}

void TMainForm::prepareTickerCodes()
{
    if (tickerReload_) {
        tickerReload_ = false;
        tickerCodeTable_ =
            LoadTickerCodes(QDir(dataFolder_).filePath(QStringLiteral("TICKCODE.DAT")), settings_.TickNikkeiDow);
        tickerCodes_.clear();
        for (const TTickerCode& c : tickerCodeTable_)
            tickerCodes_.push_back({c.Code, c.Market, 0});
        tickerQuotes_.assign(tickerCodes_.size(), TTickerQuote{});
        ticker_.Reset();
        if (tickerCodes_.empty()) {
            ScrImage->SetTexts({}, {});
            ScrImage->Stop();
        }
    }
    ticker_.Snapshot();
}

void TMainForm::rebuildTicker()
{
    ticker_.MarketClosed = marketClosed_;
    BuildTickerRows(ticker_, tickerQuotes_, settings_.NotStopped != 0, WebPageShown());
    marketClosed_ = ticker_.MarketClosed;
    tickerSwitch_ = ticker_.TickerSwitch;
    QStringList texts;
    QList<int> colours;
    for (int i = 0; i < int(ticker_.Rows.size()); ++i) {
        if (i < int(tickerCodeTable_.size()) && IsDuplicateTickerItem(tickerCodeTable_, i))
            continue;
        texts << FormatTickerItem(ticker_, i);
        colours << TickerItemColour(ticker_, i);
    }
    ScrImage->SetTexts(texts, colours);
    if (!ScrImage->Running() && ScrImage->Direction != 2)
        ScrImage->Start();
}

// ---- time line, settings, search, fonts ----

void TMainForm::TimeLineBtnClick()
{
    if (!indexLoaded_)
        return;
    if (CodeNameCount > 0) {
        if (timeLine_->IsOpen()) {
            timeLine_->show();
            timeLine_->raise();
            return;
        }
        if (RequestHistoryFile())
            timeLine_->show();
        return;
    }
    if (!IsBusy(TAdvFamily::A))
        RequestAdviserData(amCodeNames, 0, QString(), handle_);
}

void TMainForm::QVSettingButtonClick()
{
    if (CodeNameCount > 0) {
        TSettingForm dialog(settings_, focusCodes_, QDir(dataFolder_).filePath(QStringLiteral("FocusCode.dat")), this);
        dialog.OnFocusChanged = [this] { MarkFocusStocks(true); };
        dialog.OnRatioChanged = [this] { ApplyRatioInfo(); };
        dialog.OnResetFonts = [this] {
            newItem_->setChecked(true);
            tasseiItem_->setChecked(true);
            ResetGridLayouts();
            if (timeLine_->IsOpen())
                timeLine_->SetTimeLineFont(false);
        };
        dialog.OnResetPlacement = [this] {
            shownOnce_ = false;
            showEvent(nullptr);
            EqualizePanels();
        };
        if (OnDialog)
            OnDialog(&dialog);
        else
            dialog.exec();
        return;
    }
    if (!IsBusy(TAdvFamily::A)) {
        QVSettingButton->setEnabled(false);
        RequestAdviserData(amCodeNames, 0, QString(), handle_);
    }
}

int TMainForm::RunSearch(bool refill)
{
    if (WebPageShown())
        return 0;
    const int p = currentPageIndex();
    const QString text = SearchEdit->text().remove(u' ');
    int hits = 0;
    for (int g = 1; g <= 4; ++g) {
        TGridRows& rows = Page(p).grid(g);
        bool changed = false;
        for (auto& r : rows.Rows) {
            changed = changed || r.SearchHit;
            r.SearchHit = 0;
        }
        TStringGrid* grid = View(p, g).Grid;
        int first = 0;
        if (!text.isEmpty())
            for (int i = 0; i < rows.Count; ++i) {
                TAdviserStockDataRec& r = rows.Rows[size_t(i)];
                if (r.Code.contains(text) || r.Name.contains(text)) {
                    r.SearchHit = 1;
                    changed = true;
                    ++hits;
                    if (first == 0)
                        first = i + 1;
                }
            }
        if (first > 0 && (first < grid->TopRow() || first > grid->TopRow() + grid->VisibleRowCount()))
            grid->SetTopRow(std::max(first - 3, 1));
        if (first == 0 && !text.isEmpty())
            grid->SetTopRow(1);
        if (refill && changed)
            FillGrid(p, g);
    }
    SearchBtn->setProperty("searchActive", !text.isEmpty());
    SearchInfoLabel->setText(QStringLiteral("検索結果 %1件の一致").arg(hits));
    return hits;
}

void TMainForm::MarkFocusStocks(bool refill)
{
    if (WebPageShown())
        return;
    const int p = currentPageIndex();
    for (int g = 1; g <= 4; ++g) {
        TGridRows& rows = Page(p).grid(g);
        bool changed = false;
        for (int i = 0; i < rows.Count; ++i) {
            TAdviserStockDataRec& r = rows.Rows[size_t(i)];
            if (settings_.FocusFlag) {
                bool focus = false;
                for (const TFocusCode& f : focusCodes_)
                    focus = focus || f.Code == r.Code;
                changed = changed || focus || r.Focus;
                r.Focus = focus ? 1 : 0;
            } else {
                changed = changed || r.Focus;
            }
        }
        if (refill && changed)
            FillGrid(p, g);
    }
}

void TMainForm::ApplyRatioInfo()
{
    variants_ = TitleVariants(settings_.RatioInfo);
    // The change columns take the titles of their new form wherever they stand.
    for (int p = 0; p < 3; ++p)
        for (int g = 1; g <= 4; ++g) {
            const TGridLayout& lay = settings_.Layout[size_t(p)][size_t(g - 1)];
            TStringGrid* grid = View(p, g).Grid;
            for (int c = 0; c < grid->ColCount() && c < kGridColumns; ++c) {
                const int kind = lay.DispPointNo[size_t(c)];
                if (kind >= 0 && kind < kColumnKinds)
                    grid->SetCell(c, 0, KindTitle(kind, variants_[size_t(kind)]));
            }
            FillGrid(p, g);
        }
}

void TMainForm::ResetGridLayouts()
{
    settings_.FontSize = 2;
    settings_.FontStyle = 1;
    settings_.HeightNo = 1;
    for (auto& page : settings_.Layout)
        for (TGridLayout& lay : page)
            lay = TGridLayout{};
    for (int p = 0; p < 3; ++p)
        for (int g = 1; g <= 4; ++g) {
            setupGridColumns(p, g);
            FillGrid(p, g, true);
        }
}

void TMainForm::SetFontSetting(int tag)
{
    const bool height = tag >= 21 && tag <= 23;
    if (tag >= 1 && tag <= 5)
        settings_.FontSize = tag;
    else if (tag == 10 || tag == 11)
        settings_.FontStyle = tag - 10;
    else if (height)
        settings_.HeightNo = tag - 20;
    for (int p = 0; p < 3; ++p)
        for (int g = 1; g <= 4; ++g) {
            TStringGrid* grid = View(p, g).Grid;
            setGridFont(grid);
            if (!height) {
                // Widths follow the new font: each known title formatted to its width.
                const QFontMetrics fm(MakeFont(grid->Font().Name, grid->Font().Height, grid->Font().Style & fsBold));
                TGridLayout& lay = settings_.Layout[size_t(p)][size_t(g - 1)];
                for (int c = 0; c < grid->ColCount() && c < kGridColumns; ++c) {
                    const int kind = KindOfTitle(grid->Cell(c, 0), variants_);
                    if (kind < 0)
                        continue;
                    const int w = fm.horizontalAdvance(sjisPadLeft(grid->Cell(c, 0).trimmed(), KindWidth(kind))) + 8;
                    grid->SetColWidths(c, w);
                    lay.DispWidths[size_t(c)] = w;
                }
            }
            grid->InvalidateGrid();
        }
    if (timeLine_->IsOpen())
        timeLine_->SetTimeLineFont(false);
}

void TMainForm::EqualizePanels()
{
    for (int k = 0; k < 9; ++k) {
        QSplitter* s = splitters_[size_t(k)];
        const int total = s->orientation() == Qt::Vertical ? s->height() : s->width();
        s->setSizes({total / 2, total - total / 2});
    }
}

// ---- requests ----

QString TMainForm::gridFileName(int page, int grid) const
{
    const int item = gridItem(page, grid);
    return item > 0 ? index_.Items[size_t(item)].FileName : QString();
}

int TMainForm::ItemOfGridA(int grid) const
{
    const QString t = views_[0][size_t(grid - 1)].TitlePanel->text().trimmed().left(3).trimmed();
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok ? index_.FindIndexItem(n) : 0;
}

int TMainForm::gridItem(int page, int grid) const
{
    return page == 0 ? ItemOfGridA(grid) : index_.ItemOfMarketGrid(page, grid);
}

bool TMainForm::waitWhileBusy(TAdvFamily family)
{
    QElapsedTimer t;
    t.start();
    while (IsBusy(family) && t.elapsed() < 5000 && !closing_ && fileErrors_.count < 10)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !closing_ && fileErrors_.count < 10;
}

bool TMainForm::RequestIndexFile()
{
    if (IsBusy(TAdvFamily::F184))
        return false;
    SetTimerState(2, false);
    return RequestAdviserData(amIndexFile, 0, QStringLiteral("Index2.dat"), handle_);
}

bool TMainForm::RequestConditionFiles(int grid)
{
    if (IsBusy(TAdvFamily::F182) || lastGrid_)
        return false;
    SetTimerState(2, false);
    lastGrid_ = 0;
    if (grid >= 1 && grid <= 4) {
        const QString file = gridFileName(0, grid);
        if (file.isEmpty())
            return false;
        lastGrid_ = amConditionFile;
        if (RequestAdviserData(amConditionFile, grid, file, handle_))
            return true;
        lastGrid_ = 0;
        return false;
    }
    const TUpdateScheduleRec& rec = Page(0).Schedule;
    std::vector<int> due;
    for (int g = 1; g <= 4; ++g) {
        const uint16_t shown = rec[size_t(1 + g)];
        if (shown != 0 && shown == rec[0])
            continue;
        if (View(0, g).AutoCheckBox->isChecked() && !gridFileName(0, g).isEmpty())
            due.push_back(g);
    }
    bool stopped = false;
    for (size_t i = 0; i < due.size(); ++i) {
        const bool last = i + 1 == due.size();
        if (last)
            lastGrid_ = amConditionFile;
        if (!RequestAdviserData(amConditionFile, due[i], gridFileName(0, due[i]), handle_) && last)
            lastGrid_ = 0; // no last file on its way: nothing would end the cycle
        if (!waitWhileBusy(TAdvFamily::F182)) {
            stopped = true;
            break;
        }
    }
    if (!stopped && due.empty() && !updatesOver_)
        SetTimerState(2, true);
    return !stopped;
}

bool TMainForm::RequestMarketFiles()
{
    if (IsBusy(TAdvFamily::F186) || lastGrid_)
        return false;
    SetTimerState(2, false);
    lastGrid_ = 0;
    const int page = marketPage_;
    int lastGrid = 0;
    for (int g = 1; g <= 4; ++g)
        if (!gridFileName(page, g).isEmpty())
            lastGrid = g;
    for (int g = 1; g <= lastGrid; ++g) {
        const QString file = gridFileName(page, g);
        if (file.isEmpty())
            continue;
        if (g == lastGrid)
            lastGrid_ = amMarketFile;
        if (!RequestAdviserData(amMarketFile, g, file, handle_) && g == lastGrid)
            lastGrid_ = 0;
        if (!waitWhileBusy(TAdvFamily::F186))
            return false;
    }
    return true;
}

bool TMainForm::RequestHistoryFile()
{
    if (IsBusy(TAdvFamily::F182) || IsBusy(TAdvFamily::F186) || IsBusy(TAdvFamily::F185))
        return false;
    SetTimerState(4, false);
    history_->ClearCounts();
    return RequestAdviserData(amHistoryFile, 0, QStringLiteral("XKB0000000000ADV2.TIM"), handle_);
}

bool TMainForm::RequestAdviceData()
{
    if (IsBusy(TAdvFamily::F182) || IsBusy(TAdvFamily::D187) || IsBusy(TAdvFamily::F185))
        return false;
    return requestQuotes(0, amAdviceData);
}

bool TMainForm::RequestMarketData()
{
    if (IsBusy(TAdvFamily::F186) || IsBusy(TAdvFamily::D188) || IsBusy(TAdvFamily::F185))
        return false;
    return requestQuotes(marketPage_, amMarketData);
}

bool TMainForm::requestQuotes(int pageIndex, int mode)
{
    // Every row of the page's four grids in row order, then the ticker codes (grid 0).
    SetTimerState(1, false);
    prepareTickerCodes();
    TAdviserPage& page = Page(pageIndex);
    page.RequestList.clear();
    for (int g = 1; g <= 4; ++g) {
        const TGridRows& rows = page.grid(g);
        for (int i = 0; i < rows.Count; ++i)
            page.RequestList.push_back({rows.Rows[size_t(i)].Code, rows.Rows[size_t(i)].Market, g});
    }
    for (const TRequestEntry& t : tickerCodes_)
        page.RequestList.push_back(t);
    QString body;
    for (const TRequestEntry& e : page.RequestList)
        body += CodeListEntry(e.Code, e.Market, false);
    return RequestAdviserData(mode, int(page.RequestList.size()), body, handle_);
}

// ---- arrivals ----

std::intptr_t TMainForm::handleMessage(uint32_t msg, std::intptr_t wparam, std::intptr_t lparam)
{
    if (msg == WM_QV_DATAREADY)
        OnReceiveDone(int(wparam), int(lparam));
    return 0;
}

int TMainForm::StoreReply(int mode, int value, const QByteArray& payload, QString& successTrace)
{
    const auto trace = [this](const QString& s) { traceLine(s); };
    switch (mode) {
    case amServerDate:
        ServerDate = fromSjis(payload.left(8));
        successTrace = QStringLiteral("∥ServerDate [") + ServerDate + u']';
        return 0;
    case amCodeNames: {
        TParsedReply reply;
        const QByteArray frame = QByteArray("ANS       ") + payload + QByteArray("      END ");
        if (ParseReply(TRecvMode::CodeNames, frame, TReplyContext{}, reply) != StOk || !StoreReplyTables(reply, trace))
            return StBadReply;
        successTrace = QStringLiteral("∥All Codes [%1]").arg(CodeNameCount);
        return 0;
    }
    case amTickerBasic:
    case amTickerUpdate: {
        const bool basic = mode == amTickerBasic;
        const int skip = basic ? 0 : kNewsBlockSize;
        const int size = basic ? kBasicQuoteRecSize : kQuoteUpdateRecSize;
        const int count = payload.size() < skip ? 0 : int((payload.size() - skip) / size);
        const int n = std::min({count, kTickerCodes, int(tickerQuotes_.size())});
        bool askFull = false;
        for (int i = 0; i < n; ++i) {
            const char* r = payload.constData() + skip + i * size;
            if (basic)
                tickerQuotes_[size_t(i)] = QuoteFromBasic(r);
            else
                MergeUpdate(tickerQuotes_[size_t(i)], r, askFull);
        }
        if (askFull)
            tickerBasicLoaded_ = false;
        successTrace = QStringLiteral("∥ReceiveDataCount [%1]").arg(count);
        return 0;
    }
    case amConditionFile:
    case amMarketFile: {
        const int page = mode == amConditionFile ? 0 : marketPage_;
        if (value < 1 || value > 4) {
            traceLine(QStringLiteral("【エラー】グリッド番号が1～4ではない") + QString::number(value));
            if (debugMode_)
                ShowMessage(QStringLiteral("【デバッグ】"),
                            {QStringLiteral("グリッド番号が"), QStringLiteral("1～4ではないエラー")});
            return -1;
        }
        int hhmm = 0;
        if (!StoreConditionHits(Page(page), value, payload, &hhmm, trace))
            return StBadReply;
        if (page == 0)
            afternoon_ = hhmm >= 1230;
        const int item = gridItem(page, value);
        const TGridView& v = View(page, value);
        if (item > 0)
            v.TitlePanel->setText(Format(" %3.3d  ", {int(index_.Items[size_t(item)].ConditionNo)}) +
                                  index_.Items[size_t(item)].Name +
                                  Format("    ( %d 銘柄 )", {Page(page).grid(value).Count}));
        v.TimePanel->setText(Format("%.2d:%.2d", {hhmm / 100, hhmm % 100}));
        FillGrid(page, value, false);
        const QString name = item > 0 && item <= 99 ? gridFileName(page, value) : QStringLiteral("QVLIST??.COD");
        successTrace = QStringLiteral("∥File [") + name + u']';
        return 0;
    }
    case amIndexFile:
        // A file that cannot be written is a failed receive: the cycle asks again.
        if (!SaveIndex2Reply(QDir(dataFolder_).filePath(QStringLiteral("Index2.dat")), payload, trace)) {
            ShowMessage(QStringLiteral("エラー"), {QStringLiteral("【エラー】ファイルのオープンに失敗しました"),
                                                   QDir(dataFolder_).filePath(QStringLiteral("Index2.dat"))});
            return StException;
        }
        successTrace = QStringLiteral("∥File [Index2.dat]");
        return 0;
    case amHistoryFile:
        StoreExtractHistory(payload, *history_, debugMode_, trace);
        successTrace = QStringLiteral("∥File [XKB0000000000ADV2.TIM]");
        return 0;
    case amAdviceData:
    case amMarketData: {
        const int page = mode == amAdviceData ? 0 : marketPage_;
        std::vector<TAdviceQuoteRec> ticker;
        std::function<bool(int)> enabled;
        if (page == 0)
            enabled = [this](int g) { return View(0, g).AutoCheckBox->isChecked(); };
        ApplyAdviceQuotes(Page(page), payload, enabled, &ticker);
        for (size_t i = 0; i < ticker.size() && i < tickerQuotes_.size(); ++i) {
            const TAdviceQuoteRec& a = ticker[i];
            TTickerQuote& q = tickerQuotes_[i];
            q.CodeNo = uint16_t(CodeTextToNumber(a.Code));
            q.Market = a.Market;
            q.Market2 = a.Market;
            q.Name = a.Name;
            q.Price = a.Values[3];
            q.PrevClose = a.PrevClose;
            q.Time = a.Value41;
            q.Session = a.Session;
            q.Ratio = a.Ratio;
            q.DecimalsHeld = a.DecimalsHeld;
            q.DecimalsShown = a.DecimalsShown;
            q.TimeFlags = 255;
            q.Code = a.Code;
        }
        successTrace = QStringLiteral("∥ReceiveDataCount [%1]").arg(payload.size() / kAdviceQuoteSize);
        return 0;
    }
    default:
        return 0;
    }
}

void TMainForm::OnReceiveDone(int mode, int result)
{
    const int interval = settings_.Interval;
    if (IsCountedFailure(result) && mode != amServerDate) {
        TErrorCount* counter = nullptr;
        QString what;
        if (mode == amTickerBasic || mode == amTickerUpdate) {
            counter = &tickerErrors_;
            what = QStringLiteral("ティッカーエラー : ");
        } else if (mode == amAdviceData) {
            counter = &adviceErrors_;
            what = QStringLiteral("データ取得エラー : ");
        } else if (mode == amMarketData) {
            counter = &marketErrors_;
            what = QStringLiteral("市況データ取得エラー : ");
        } else if (mode != amCodeNames) {
            counter = &fileErrors_;
            what = QStringLiteral("ファイル取得エラー : ");
        }
        const bool giveUp = mode == amCodeNames || (counter && counter->fail(interval));
        if (giveUp) {
            if (counter)
                counter->count = 0;
            ShowMessage(QStringLiteral("受信エラー"),
                        {GetCommErrorText(result), QStringLiteral("モード [") + GetAdviserModeName(mode) + u']'});
            if (mode == amTickerBasic || mode == amTickerUpdate)
                tickerSwitch_ = false;
            else if (mode == amAdviceData || mode == amMarketData)
                marketClosed_ = true;
            else if (mode != amCodeNames)
                updatesOver_ = true;
            StopAutoUpdate();
        } else if (counter) {
            traceLine(what + QString::number(counter->count) + QStringLiteral(" 回目"));
            if (counter == &fileErrors_)
                FileTimer->SetInterval(1000);
        }
        LastAttestTick = 0; // the next request refreshes the data-server address first
    }
    if (closing_) {
        close();
        return;
    }
    const bool good = result == 0;
    switch (mode) {
    case amCodeNames:
        if (!QVSettingButton->isEnabled()) {
            QVSettingButton->setEnabled(true);
            // The settings dialog was waiting for the names.
            if (good)
                QMetaObject::invokeMethod(this, &TMainForm::QVSettingButtonClick, Qt::QueuedConnection);
        }
        break;
    case amTickerBasic:
    case amTickerUpdate:
        if (good) {
            tickerBasicLoaded_ = true;
            tickerErrors_.count = 0;
            rebuildTicker();
        }
        SetTimerState(3, tickerSwitch_);
        break;
    case amAdviceData:
    case amMarketData: {
        const int page = mode == amAdviceData ? 0 : marketPage_;
        if (good) {
            (mode == amAdviceData ? adviceErrors_ : marketErrors_).count = 0;
            if (marksDue_ == mode) {
                MarkFocusStocks(false);
                RunSearch(false);
                marksDue_ = 0;
            }
            for (int g = 1; g <= 4; ++g)
                FillGrid(page, g, false);
            rebuildTicker();
        }
        // The data after the cycle's last file came (or failed): the next cycle may start.
        if (lastGrid_ == (mode == amAdviceData ? amConditionFile : amMarketFile))
            lastGrid_ = 0;
        SetTimerState(1, true);
        SetTimerState(3, tickerSwitch_);
        if (marketClosed_) {
            if (mode == amAdviceData) {
                StopAutoUpdate();
            } else {
                SetTimerState(1, false);
                SetTimerState(2, false);
            }
        }
        break;
    }
    case amIndexFile:
        if (good) {
            fileErrors_.count = 0;
            TIndex2 loaded;
            // An index that cannot be read leaves the old one; the timer asks again.
            if (LoadIndex2(QDir(dataFolder_).filePath(QStringLiteral("Index2.dat")), loaded,
                           [this](const QString& s) { traceLine(s); })) {
                index_ = loaded;
                indexLoaded_ = true;
                traceLine(QStringLiteral("インデックスファイル2"));
                fillTitleBoxes();
                if (!FileTimer->Enabled())
                    FileTimer->SetInterval(100);
            }
        }
        if (!updatesOver_)
            SetTimerState(2, true);
        break;
    case amHistoryFile:
        if (good) {
            fileErrors_.count = 0;
            if (timeLine_->IsOpen() && !timeLine_->BuildTimeLine())
                timeLine_->close();
        }
        break;
    case amConditionFile:
    case amMarketFile: {
        const bool cycleEnds = lastGrid_ == mode;
        if (good) {
            const int page = mode == amConditionFile ? 0 : marketPage_;
            fileErrors_.count = 0;
            firstFile_ = true;
            const TFileSchedule s = ScheduleNextFileCheck(
                Page(page).Schedule, cycleEnds, [this, page](int g) { return View(page, g).AutoCheckBox->isChecked(); },
                AdviserNow().time());
            if (s.changed) {
                if (s.updatesOver)
                    updatesOver_ = true;
                if (s.clearUpdatesOver)
                    updatesOver_ = false;
                if (!s.trace.isEmpty()) {
                    traceLine(s.trace);
                    if (debugMode_)
                        ShowMessage(QStringLiteral("【デバッグ】次回更新ファイルが2時間以上離れている"), {s.trace});
                }
                FileTimer->SetInterval(s.periodMs);
                DebugMsgPanel->setText(s.debugLabel);
            }
            // The time line fetches the history 5 s after each new update time.
            const uint16_t next = Page(page).Schedule[0];
            if (timeLine_->IsOpen() && next != historyNote_) {
                historyNote_ = next;
                TimeLineTimer->SetInterval(5000);
                SetTimerState(4, true);
            }
            if (cycleEnds) {
                const bool pageA = mode == amConditionFile;
                marksDue_ = pageA ? amAdviceData : amMarketData;
                const bool asked = pageA ? RequestAdviceData() : RequestMarketData();
                // Refused while that data is already on its way, whose reply ends the cycle;
                // otherwise it ends here.
                if (!asked && !IsBusy(pageA ? TAdvFamily::D187 : TAdvFamily::D188))
                    lastGrid_ = 0;
            }
        } else if (cycleEnds) {
            // The last file failed or had nothing: the cycle ends, and the next one asks again.
            lastGrid_ = 0;
        }
        if (!updatesOver_)
            SetTimerState(2, true);
        break;
    }
    default:
        break;
    }
    if (mode == amTickerBasic || mode == amTickerUpdate || mode == amAdviceData)
        replayPendingHandOff();
}

QString TMainForm::titleOf(int item) const
{
    if (item <= 0 || item > index_.Count)
        return QString();
    return Format(" %3.3d  ", {int(index_.Items[size_t(item)].ConditionNo)}) + index_.Items[size_t(item)].Name;
}

void TMainForm::fillTitleBoxes()
{
    QStringList pageA;
    std::vector<int> itemsA;
    for (int i = 1; i <= index_.Count; ++i)
        if (index_.Items[size_t(i)].PageKind == 0) {
            pageA << Format("%3.3d  ", {int(index_.Items[size_t(i)].ConditionNo)}) + index_.Items[size_t(i)].Name;
            itemsA.push_back(i);
        }
    for (int g = 1; g <= 4; ++g) {
        TGridView& v = View(0, g);
        v.TitleBox->clear();
        v.TitleBox->addItems(pageA);
        v.TitleBox->setCurrentIndex(pageA.isEmpty() ? -1 : 0);
        if (v.TitlePanel->text().trimmed().isEmpty()) {
            const int fileNo = settings_.FileNo[size_t(g - 1)];
            if (fileNo >= 1 && fileNo <= index_.Count)
                v.TitlePanel->setText(titleOf(fileNo));
        }
        // The chooser shows the grid's own condition.
        const auto at = std::find(itemsA.begin(), itemsA.end(), ItemOfGridA(g));
        if (at != itemsA.end())
            v.TitleBox->setCurrentIndex(int(at - itemsA.begin()));
    }
    for (int p = 1; p <= 2; ++p)
        for (int g = 1; g <= 4; ++g) {
            TGridView& v = View(p, g);
            const int item = (p == 1 ? g + 4 : g + 8);
            if (v.TitlePanel->text().trimmed().isEmpty() && item <= index_.Count)
                v.TitlePanel->setText(titleOf(item));
        }
}

void TMainForm::titleBoxChosen(int grid, int i)
{
    // The chooser lists the page-A conditions in index order.
    int seen = 0, item = 0;
    for (int k = 1; k <= index_.Count; ++k)
        if (index_.Items[size_t(k)].PageKind == 0 && seen++ == i) {
            item = k;
            break;
        }
    if (item == 0 || item == ItemOfGridA(grid))
        return;
    settings_.FileNo[size_t(grid - 1)] = item;
    View(0, grid).TitlePanel->setText(titleOf(item));
    if (View(0, grid).AutoCheckBox->isChecked()) {
        if (!IsBusy(TAdvFamily::D187))
            SetTimerState(1, false);
        lastGrid_ = 0;
        RequestConditionFiles(grid);
    } else {
        View(0, grid).AutoCheckBox->setChecked(true);
        autoCheckClick(0, grid);
    }
}

void TMainForm::autoCheckClick(int page, int grid)
{
    QCheckBox* box = View(page, grid).AutoCheckBox;
    setBoxColour(box);
    SetTimerState(1, true);
    bool any = false;
    for (int g = 1; g <= 4; ++g)
        any = any || View(page, g).AutoCheckBox->isChecked();
    SetTimerState(2, any);
    if (DataTimer->Enabled() && box->isChecked() && marketClosed_) {
        tickerSwitch_ = false;
        SetTimerState(3, false);
        marketClosed_ = false;
    }
    if (box->isChecked()) {
        if (!IsBusy(page == 0 ? TAdvFamily::D187 : TAdvFamily::D188))
            SetTimerState(1, false);
        lastGrid_ = 0;
        if (!(page == 0 ? RequestConditionFiles(grid) : RequestMarketFiles()))
            return;
    }
    SelectGrid(page, grid);
}

// ---- pages and grids ----

void TMainForm::ShowPageA()
{
    if (IsBusy(TAdvFamily::F186) || IsBusy(TAdvFamily::D188))
        return;
    DayTraSPBtn->setEnabled(false);
    PositionSPBtn->setEnabled(true);
    if (pageKind_ == 1)
        return;
    const bool fromWeb = webPageMark_;
    const uint16_t marketNext = Page(marketPage_).Schedule[0];
    pageKind_ = 1;
    stack_->setCurrentIndex(0);
    OpePanel->hide();
    bool emptyTitle = false;
    for (int g = 1; g <= 4; ++g)
        emptyTitle = emptyTitle || View(0, g).TitlePanel->text().trimmed().isEmpty();
    if (emptyTitle && indexLoaded_)
        fillTitleBoxes();
    // Page A's files are older than the market page's: fetch them now. The web page stopped
    // automatic update, so page A takes it up again when coming from there.
    if (fromWeb || (marketNext != 65535 && marketNext > Page(0).Schedule[0])) {
        ResumeAutoUpdate();
        FileTimer->SetInterval(1000);
    }
}

void TMainForm::ShowMarketPage(int page)
{
    if (IsBusy(TAdvFamily::F186) || IsBusy(TAdvFamily::D188))
        return;
    const bool fromA = pageKind_ == 1;
    if (fromA && (IsBusy(TAdvFamily::F182) || lastGrid_))
        return;
    page = std::clamp(page, 1, 3);
    if (!fromA && page == MarketPage())
        return; // the page shown (its button is red)
    const bool fromWeb = !fromA && webPageMark_;
    const uint16_t shownNext = fromWeb ? 65535 : Page(fromA ? 0 : marketPage_).Schedule[0];
    if (fromWeb)
        webPageMark_ = false;
    if (!fromA && !fromWeb) {
        // The page left keeps its panel sizes.
        const int b = marketPage_ * 3;
        const QList<int> rows = splitters_[size_t(b)]->sizes(), up = splitters_[size_t(b + 1)]->sizes(),
                         low = splitters_[size_t(b + 2)]->sizes();
        int32_t& bottom = marketPage_ == 1 ? settings_.BottmPanelBSize : settings_.BottmPanelCSize;
        int32_t& right1 = marketPage_ == 1 ? settings_.RightTopPanelBSize : settings_.RightTopPanelCSize;
        int32_t& right2 = marketPage_ == 1 ? settings_.RightBottmPanelBSize : settings_.RightBottmPanelCSize;
        if (rows.size() == 2)
            bottom = rows[1];
        if (up.size() == 2)
            right1 = up[1];
        if (low.size() == 2)
            right2 = low[1];
    }
    pageKind_ = 2;
    for (int i = 0; i < 3; ++i)
        MarketSpBtn[size_t(i)]->setStyleSheet(i + 1 == page ? QStringLiteral("color: red;")
                                                            : QStringLiteral("color: #00a0a0;"));
    OpePanel->show();
    DayTraSPBtn->setEnabled(true);
    PositionSPBtn->setEnabled(false);
    lastGrid_ = 0;
    if (page == 3) {
        // The web page: no grid traffic, only the ticker keeps running.
        stack_->setCurrentIndex(3);
        StopAutoUpdate();
        webPageMark_ = true;
        tickerSwitch_ = true;
        SetTimerState(3, true);
        showWebPage();
        return;
    }
    marketPage_ = page;
    stack_->setCurrentIndex(marketPage_);
    const uint16_t next = Page(marketPage_).Schedule[0];
    if (fromWeb || next == 0 || (shownNext != 65535 && next < shownNext)) {
        FileTimer->SetInterval(1000);
        ResumeAutoUpdate();
    }
    if (indexLoaded_ && CodeNameCount > 0)
        RequestMarketFiles();
}

void TMainForm::showWebPage()
{
    // Only the service's own pages show here: https, or http on this machine.
    const QUrl url(WebBaseSetting(IsAlphaId ? 1 : 0) + QStringLiteral("advpick/"));
    if (!IsSafeWebUrl(url)) {
        MenuBrowser->clear();
        return;
    }
    MenuBrowser->SetAllowedHosts({url.host()});
    MenuBrowser->Navigate(url);
}

TCellContext TMainForm::cellContext(int page, int grid) const
{
    TCellContext c;
    c.afternoon = afternoon_;
    c.newFlag = settings_.NewFlag != 0;
    c.tasseiFlag = settings_.TasseiFlag != 0;
    // The target of the grid's place in the index: entries 1-4 page A, 5-8 B, 9-12 C.
    const int item = page * 4 + grid;
    c.item = item <= index_.Count ? &index_.Items[size_t(item)] : nullptr;
    c.variants = variants_;
    return c;
}

void TMainForm::FillGrid(int page, int grid, bool resetSort)
{
    TGridView& v = View(page, grid);
    TAdviserPage& pg = Page(page);
    TGridRows& rows = pg.grid(grid);
    TGridLayout& lay = settings_.Layout[size_t(page)][size_t(grid - 1)];
    const TCellContext ctx = cellContext(page, grid);
    // A remembered sort runs again over the new rows.
    for (int c = 0; c < v.Grid->ColCount() && c < 14; ++c) {
        if (resetSort)
            lay.SortInfo[size_t(c)] = 0;
        const int s = lay.SortInfo[size_t(c)];
        if (s == 1 || s == 2) {
            const int kind = KindOfTitle(v.Grid->Cell(c, 0), variants_);
            if (kind >= 0)
                SortRows(rows, kind, s, ctx);
            break;
        }
    }
    v.Grid->BeginUpdate();
    v.Grid->SetRowCount(std::max(rows.Count + 1, 2));
    for (int c = 0; c < v.Grid->ColCount(); ++c) {
        const int kind = KindOfTitle(v.Grid->Cell(c, 0), variants_);
        if (kind < 0)
            continue;
        for (int r = 1; r <= rows.Count; ++r)
            v.Grid->SetCell(c, r, CellText(rows.Rows[size_t(r - 1)], kind, ctx, r));
        if (rows.Count == 0)
            v.Grid->SetCell(c, 1, QString());
    }
    v.Grid->EndUpdate();
    v.Grid->InvalidateGrid();
}

void TMainForm::refillAll()
{
    for (int p = 0; p < 3; ++p)
        for (int g = 1; g <= 4; ++g)
            FillGrid(p, g);
}

void TMainForm::SelectGrid(int page, int grid, bool focusTitleBox)
{
    for (int g = 1; g <= 4; ++g) {
        TGridView& v = View(page, g);
        v.active = g == grid;
        QPalette pal = v.WakuPanel->palette();
        pal.setColor(QPalette::Window, v.active ? Qt::red : QColor(colorCss(kActiveCaption)));
        v.WakuPanel->setPalette(pal);
    }
    TGridView& v = View(page, grid);
    if (focusTitleBox && v.TitleBox)
        v.TitleBox->setFocus();
    else
        v.Grid->setFocus();
}

int TMainForm::SelectedGrid(int page) const
{
    for (int g = 1; g <= 4; ++g)
        if (views_[size_t(page)][size_t(g - 1)].active)
            return g;
    return 0;
}

// ---- painting ----

void TMainForm::drawCell(int page, int grid, int col, int row, const TRect& rect, unsigned state)
{
    if (grid < 1 || grid > 4)
        return;
    TGridView& v = View(page, grid);
    TStringGrid* g = v.Grid;
    TCanvas& cv = g->Canvas();
    const TGridPalette& pal = kPalettes[settings_.ColorNo == 0 ? 0 : 1];
    const QString text = g->Cell(col, row);
    const int kind = KindOfTitle(g->Cell(col, 0), variants_);
    const TGridLayout& lay = settings_.Layout[size_t(page)][size_t(grid - 1)];
    if (row == 0) {
        cv.Font = g->Font();
        cv.Font.Color = (dragging_ && draggedCol_ == col) ? pal.draggedHeader : pal.header;
        if (kind == 4)
            cv.Font.Color = g->FixedColor();
        cv.Brush.Style = bsSolid;
        cv.Brush.Color = g->FixedColor();
        cv.Pen.Color = clBlack;
        cv.FillRect(rect);
        const int tw = cv.TextWidth(text);
        const int th = cv.TextHeight(text);
        cv.Brush.Style = bsClear;
        cv.TextOut(rect.Left + (rect.Right - rect.Left - tw) / 2, rect.Top + (rect.Bottom - rect.Top - th) / 2, text);
        cv.MoveTo(rect.Right - 1, rect.Top);
        cv.LineTo(rect.Right - 1, rect.Bottom);
        const int sort = col < kGridColumns ? lay.SortInfo[size_t(col)] : 0;
        if (sort != 0) {
            const int size = cv.Font.Size();
            const QString arrow = sort == 1 ? QStringLiteral("▲") : QStringLiteral("▼");
            cv.Font.SetSize(9);
            if (cv.TextWidth(arrow) < rect.Right - rect.Left) {
                cv.Font.Color = RGB(255, 0, 0);
                cv.TextOut(rect.Right - 17, rect.Bottom - std::abs(g->Font().Height) + 2, arrow);
            }
            cv.Font.SetSize(size);
        }
        cv.Brush.Style = bsSolid;
        return;
    }
    const TGridRows& rows = Page(page).grid(grid);
    const bool inUse = row <= rows.Count;
    const TAdviserStockDataRec* rec = inUse ? &rows.Rows[size_t(row - 1)] : nullptr;
    const TRowQuoteTrailRec* trail = inUse ? &rows.Trail[size_t(row - 1)] : nullptr;
    const bool selected = rec && rec->Selected;
    const bool hit = rec && (rec->SearchHit || (rec->Focus && settings_.FocusFlag));
    const bool highlighted = selected || hit;
    TColor bg, textColour, codeName, positive, negative;
    if (highlighted) {
        bg = selected ? pal.selectedRow : pal.hitRow;
        textColour = pal.hiText;
        codeName = pal.hiCodeName;
        positive = pal.hiPositive;
        negative = pal.hiNegative;
    } else {
        bg = row % 2 == 1 ? pal.oddRow : pal.evenRow;
        textColour = pal.text;
        codeName = pal.codeName;
        positive = pal.positive;
        negative = pal.negative;
    }
    cv.Font = g->Font();
    cv.Brush.Style = bsSolid;
    cv.Brush.Color = bg;
    cv.FillRect(rect);
    TColor fc = textColour;
    if ((kind == 2 || kind == 3) && rec)
        fc = rec->State == 1 ? pal.emphasis : codeName;
    if (kind == 4)
        fc = bg;
    if (kind == 10 && trail && !trail->empty() && trail->Previous[3] != 0 && trail->Previous[3] != kEmpty &&
        trail->Latest[3] != kEmpty) {
        if (trail->Latest[3] > trail->Previous[3])
            fc = positive;
        else if (trail->Latest[3] < trail->Previous[3])
            fc = negative;
        if (fc != textColour) {
            // The flash: the price in the background colour on the coloured cell.
            std::swap(fc, bg);
            cv.Brush.Color = bg;
            cv.FillRect(rect);
        }
    }
    if (kind == 13 || kind == 14 || kind == 6 || kind == 8 || kind == 9 || kind == 7) {
        double x = 0;
        if (!TryStrToFloat(text.trimmed(), x))
            x = 0;
        fc = x > 0 ? positive : x < 0 ? negative : textColour;
    }
    if (kind == 0)
        fc = pal.noColumn;
    cv.Font.Color = fc;
    cv.Brush.Style = bsClear;
    const int width = rect.Right - rect.Left;
    if (kind == 3 || kind == 1) {
        cv.TextOut(rect.Left + 2, rect.Top + 2, text);
    } else {
        const int w = cv.TextWidth(text) + 8;
        if (w > width) {
            // Too wide: keep the right end visible.
            cv.SetClipRect(rect);
            cv.TextOut(rect.Left + width - w + 2, rect.Top + 2, text);
            cv.ClearClipRect();
        } else if (w < width) {
            cv.TextOut(rect.Left + 2 + width - w, rect.Top + 2, text);
        } else {
            cv.TextOut(rect.Left + 2, rect.Top + 2, text);
        }
    }
    if (kind == 4 && rec && !rec->Code.isEmpty()) {
        bool ok = false;
        const int m = text.trimmed().toInt(&ok);
        if (ok) {
            const int index = settings_.FontSize < 3 ? m + 7 : m + 2;
            cv.Draw(rect.Left + (settings_.FontSize <= 2 ? 2 : 4), rect.Top + 2, arrowImage(index));
        }
    }
    if (kind == 3) {
        for (const QString& mark : {QStringLiteral(" (New!)"), QStringLiteral(" (達成!)")}) {
            const int at = text.indexOf(mark);
            if (at < 0)
                continue;
            cv.Font.Color = RGB(255, 0, 0);
            cv.TextOut(rect.Left + 2 + cv.TextWidth(text.left(at + 1)), rect.Top + 2, text.mid(at + 1));
            break;
        }
    }
    cv.Brush.Style = bsSolid;
    (void)state;
}

// ---- interaction ----

void TMainForm::clearSelection(int page, int grid)
{
    TGridRows& rows = Page(page).grid(grid);
    for (auto& r : rows.Rows)
        r.Selected = 0;
    View(page, grid).Grid->InvalidateGrid();
}

void TMainForm::gridMouseDown(int page, int grid, int button, unsigned shift, int x, int y)
{
    SelectGrid(page, grid);
    if (button != mbLeft || (shift & ssAlt))
        return;
    int col = 0, row = 0;
    View(page, grid).Grid->MouseToCell(x, y, col, row);
    mouseDownRow_ = row;
    pressPos_ = QPoint(x, y);
    headerPressed_ = row == 0;
    dragging_ = false;
    draggedCol_ = -1;
}

void TMainForm::gridMouseMove(int page, int grid, unsigned, int x, int y)
{
    if (!headerPressed_)
        return;
    if (std::abs(x - pressPos_.x()) > 4 || std::abs(y - pressPos_.y()) > 4) {
        dragging_ = true;
        if (draggedCol_ < 0) {
            int col = 0, row = 0;
            View(page, grid).Grid->MouseToCell(x, y, col, row);
            draggedCol_ = col;
        }
    }
}

void TMainForm::gridMouseUp(int page, int grid, int button, unsigned shift, int x, int y)
{
    if (button != mbLeft)
        return;
    TGridView& v = View(page, grid);
    TGridRows& rows = Page(page).grid(grid);
    int col = 0, row = 0;
    v.Grid->MouseToCell(x, y, col, row);
    if (row >= 1 && row <= kRowsPerGrid && !headerPressed_) {
        if (shift & ssCtrl) {
            rows.Rows[size_t(row - 1)].Selected = rows.Rows[size_t(row - 1)].Selected ? 0 : 1;
        } else if (shift & ssShift) {
            const int a = std::min(v.anchorRow, row), b = std::max(v.anchorRow, row);
            for (int r = 1; r <= kRowsPerGrid; ++r)
                rows.Rows[size_t(r - 1)].Selected = (r >= a && r <= b) ? 1 : 0;
        } else {
            for (auto& r : rows.Rows)
                r.Selected = 0;
            rows.Rows[size_t(row - 1)].Selected = 1;
            v.anchorRow = row;
            HomepageAddress = row <= rows.Count ? GetCompanyHomepage(rows.Rows[size_t(row - 1)].Code) : QString();
        }
        v.Grid->InvalidateGrid();
    }
    if (headerPressed_) {
        headerPressed_ = false;
        if (!dragging_ && row == 0 && col >= 0) {
            if (KindOfTitle(v.Grid->Cell(col, 0), variants_) != 0 && rows.Count > 0)
                sortByColumn(page, grid, col);
        }
        dragging_ = false;
        draggedCol_ = -1;
    }
}

void TMainForm::sortByColumn(int page, int grid, int col)
{
    TGridLayout& lay = settings_.Layout[size_t(page)][size_t(grid - 1)];
    if (col < 0 || col >= kGridColumns)
        return;
    const uint8_t next = uint8_t((lay.SortInfo[size_t(col)] + 1) % 3);
    lay.SortInfo.fill(0);
    lay.SortInfo[size_t(col)] = next;
    const int kind = KindOfTitle(View(page, grid).Grid->Cell(col, 0), variants_);
    if (kind < 0)
        return;
    SortRows(Page(page).grid(grid), kind, next, cellContext(page, grid));
    FillGrid(page, grid, false);
}

void TMainForm::gridKeyDown(int page, int grid, uint16_t& key, unsigned shift)
{
    TGridView& v = View(page, grid);
    TGridRows& rows = Page(page).grid(grid);
    if (key == 65 && (shift & ssCtrl)) {
        for (auto& r : rows.Rows)
            r.Selected = 1;
        v.Grid->InvalidateGrid();
        return;
    }
    if (key == 13) {
        key = 0;
        return;
    }
    const int row = v.Grid->Row();
    int target = 0;
    if ((key == 39 || key == 40) && row < v.Grid->RowCount() - 1)
        target = row + 1;
    else if ((key == 37 || key == 38) && row > 1)
        target = row - 1;
    if (target >= 1 && target <= kRowsPerGrid) {
        for (auto& r : rows.Rows)
            r.Selected = 0;
        rows.Rows[size_t(target - 1)].Selected = 1;
        v.Grid->InvalidateGrid();
    }
}

void TMainForm::gridDblClick(int page, int grid)
{
    TGridView& v = View(page, grid);
    const int row = v.Grid->Row();
    if (row < 1 || row > Page(page).grid(grid).Count || mouseDownRow_ == 0)
        return;
    const int action = page == 0   ? settings_.GridWCAction
                       : page == 1 ? settings_.GridWCActionB
                                   : settings_.GridWCActionC;
    if ((action >= 0 && action <= 4) || (action >= 9 && action <= 13))
        ShowChartInMain(action);
    else if (action == 5)
        ShowCompanyInMain();
}

// ---- hand-offs ----

bool TMainForm::receiveRunningFor(bool newsOnly) const
{
    if (IsBusy(TAdvFamily::F182) || IsBusy(TAdvFamily::D187) || IsBusy(TAdvFamily::T))
        return true;
    return !newsOnly && (IsBusy(TAdvFamily::F186) || IsBusy(TAdvFamily::D188));
}

// One stock of a hand-off file: its 4-character code and the market digit the main program reads.
static QString handOffEntry(const TAdviserStockDataRec& r)
{
    return r.Code.leftJustified(4, u' ', true) + QString::number(r.Market == 9 ? 4 : r.Market % 10);
}

bool TMainForm::WriteResultCodeList(int listNo, int page, int grid)
{
    const TGridRows& rows = Page(page).grid(grid);
    int selected = 0;
    for (int i = 0; i < rows.Count; ++i)
        selected += rows.Rows[size_t(i)].Selected ? 1 : 0;
    if (listNo < 0 || listNo > 999)
        return false;
    const int item = index_.FindIndexItem(listNo);
    if (item == 0)
        return false;
    QString text = QStringLiteral("V0205 ") + AdviserNow().date().toString(QStringLiteral("yyyyMMdd")) +
                   index_.Items[size_t(item)].Name + QStringLiteral("\r\n");
    for (int i = 0; i < rows.Count; ++i) {
        const TAdviserStockDataRec& r = rows.Rows[size_t(i)];
        if (selected >= 2 && !r.Selected)
            continue;
        text += handOffEntry(r);
    }
    const QString path = QDir(dataFolder_).filePath(Format("QVRES%.3d.COD", {listNo}));
    if (!writeFileAtomic(path, toSjis(text))) {
        ShowMessage(QString(), {QStringLiteral("【ＩＯエラー】") + path + u'\r' +
                                QStringLiteral("上記の書き込みモードオープンに失敗しました")});
        return false;
    }
    return true;
}

bool TMainForm::WriteBoardCodeFile(int page, int grid)
{
    const TGridRows& rows = Page(page).grid(grid);
    QStringList lines;
    for (int i = 0; i < rows.Count; ++i) {
        const TAdviserStockDataRec& r = rows.Rows[size_t(i)];
        if (r.Selected)
            lines << handOffEntry(r);
    }
    return static_cast<bool>(writeSjisLines(QDir(dataFolder_).filePath(QStringLiteral("SCQVCODE.DAT")), lines));
}


std::optional<TMainForm::TListPick> TMainForm::pickForListHandOff(int slot, int value)
{
    const int page = currentPageIndex();
    const int grid = SelectedGrid(page);
    if (grid == 0)
        return std::nullopt;
    if (receiveRunningFor(false)) {
        pending_[size_t(slot)] = value;
        return std::nullopt;
    }
    pending_[size_t(slot)] = 255;
    bool ok = false;
    int listNo = View(page, grid).TitlePanel->text().trimmed().left(3).trimmed().toInt(&ok);
    if (!ok || listNo < 0 || listNo > 999)
        listNo = 1;
    const TGridRows& rows = Page(page).grid(grid);
    int selected = 0;
    for (int i = 0; i < rows.Count; ++i)
        selected += rows.Rows[size_t(i)].Selected ? 1 : 0;
    if (selected == 0)
        return std::nullopt;
    const int row = std::clamp(View(page, grid).Grid->Row(), 1, std::max(rows.Count, 1));
    const TAdviserStockDataRec& r = rows.Rows[size_t(row - 1)];
    TListPick pick;
    pick.CodeNo = r.CodeNo;
    pick.Market = r.Market == 9 ? 4 : r.Market;
    pick.Marked = selected;
    // A list that cannot be written still sends the one stock, with the plain kind.
    pick.Written = WriteResultCodeList(listNo, page, grid);
    pick.ListNo = pick.Written ? listNo : 0;
    return pick;
}

void TMainForm::ShowChartInMain(int kind)
{
    const auto p = pickForListHandOff(0, kind);
    if (!p)
        return;
    const int k = p->Written ? kind + (p->Marked > 1 ? 200 : 100) : kind;
    SendShowChartToMain(MakeParam(uint16_t(p->CodeNo), uint16_t(p->Market)),
                        MakeParam(uint16_t(k), uint16_t(p->ListNo)));
}

void TMainForm::ShowCompanyInMain()
{
    const auto p = pickForListHandOff(2, 1);
    if (!p)
        return;
    const int k = p->Written ? (p->Marked > 1 ? 200 : 100) : 0;
    SendShowCompanyToMain(MakeParam(uint16_t(p->CodeNo), uint16_t(p->Market)),
                          MakeParam(uint16_t(k), uint16_t(p->ListNo)), true);
}

void TMainForm::SendBoardToMain(int selector)
{
    const int page = currentPageIndex();
    const int grid = SelectedGrid(page);
    if (grid == 0)
        return;
    if (receiveRunningFor(false)) {
        pending_[1] = selector;
        return;
    }
    pending_[1] = 255;
    const TGridRows& rows = Page(page).grid(grid);
    bool any = false;
    for (int i = 0; i < rows.Count; ++i)
        any = any || rows.Rows[size_t(i)].Selected;
    if (!any)
        return;
    // A board file that cannot be written sends nothing.
    if (!WriteBoardCodeFile(page, grid))
        return;
    SendReloadBoardToMain(MakeParam(uint16_t(selector), 0), 0, false);
}

void TMainForm::ShowInNewsReader(int kind, int value1, int value2)
{
    const QString command = kind == 1 ? QStringLiteral("code:") + Format("%.4d%.1d", {value1, value2})
                                      : QStringLiteral("news:") + QString::number(value1) + Format("%.4d", {value2});
    auto find = [] {
        for (const BusWindow& w : FindWindows(QStringLiteral("TQVNMainForm"), QStringLiteral("Quorvel")))
            if (w.caption.contains(QStringLiteral("ニュースリーダー")))
                return std::optional<BusWindow>(w);
        return std::optional<BusWindow>();
    };
    if (const auto w = find()) {
        if (kind == 1)
            SendBusMessage(*w, WM_QV_READERCODE, MakeParam(uint16_t(value1), uint16_t(value2)), 0, 5000);
        else
            SendBusMessage(*w, WM_QV_READERNEWS, value1, value2, 5000);
        BringWindowToFront(*w, true);
        return;
    }
    readerCommand_ = command;
    if (receiveRunningFor(true)) {
        pending_[3] = 1;
        return;
    }
    pending_[3] = 255;
    const QString program = ReaderProgram.isEmpty()
                                ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qvreader"))
                                : ReaderProgram;
    const QString cmd = readerCommand_;
    readerCommand_.clear();
    if (!QFileInfo(program).isExecutable()) {
        ShowMessage(QStringLiteral("起動エラー"),
                    {QStringLiteral("ニュースリーダープログラムが見つかりません."), u'[' + program + u']'});
        return;
    }
    // An argument vector, never a shell string.
    StartProcess(program, {ReceptNo, cmd});
    QElapsedTimer t;
    t.start();
    while (!find() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void TMainForm::replayPendingHandOff()
{
    if (pending_[0] != 255)
        ShowChartInMain(pending_[0]);
    else if (pending_[1] != 255)
        SendBoardToMain(pending_[1]);
    else if (pending_[2] != 255)
        ShowCompanyInMain();
    else if (pending_[3] != 255 && !readerCommand_.isEmpty()) {
        pending_[3] = 255;
        const QString c = readerCommand_;
        if (c.startsWith(QLatin1String("code:")))
            ShowInNewsReader(1, c.mid(5, 4).toInt(), c.mid(9, 1).toInt());
    }
}

// ---- CSV ----

bool TMainForm::SaveCsv(int page, int grid, const QString& path)
{
    TStringGrid* g = View(page, grid).Grid;
    std::vector<QStringList> rows;
    for (int r = 0; r < g->RowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < g->ColCount(); ++c)
            row << g->Cell(c, r);
        rows.push_back(row);
    }
    std::vector<int> widths;
    for (int c = 0; c < g->ColCount(); ++c)
        widths.push_back(g->ColWidths(c));
    if (!SaveGridCsv(path, rows, widths)) {
        ShowMessage(QStringLiteral("ＩＯエラー"), {path + QStringLiteral("の保存に失敗しました")});
        return false;
    }
    return true;
}

void TMainForm::exportCsv()
{
    const int page = currentPageIndex();
    const int grid = SelectedGrid(page);
    if (grid == 0)
        return;
    QString path = AskCsvPath ? AskCsvPath(store_.CsvInitialDir)
                              : QFileDialog::getSaveFileName(this, QString(), FileDialogFolder(store_.CsvInitialDir),
                                                             QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    store_.CsvInitialDir = QFileInfo(path).absolutePath();
    SaveCsv(page, grid, path);
}

} // namespace qv::adv
