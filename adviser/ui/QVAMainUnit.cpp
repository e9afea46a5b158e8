/*
 * Builds the adviser's main window and carries it from first show to close. The window stacks
 * three pages of four grids each plus a browser page, under a button bar and a ticker, with a
 * hidden debug panel below. The constructor builds all of this from the settings, the first show
 * places the window and starts the timers, and closing writes bounds, splitter sizes and column
 * widths back into the same settings object. Column order, fonts and colours go into it as soon as
 * the user changes them. Splitter sizes can only be applied once a page has its real size, so an
 * event filter waits for that moment page by page.
 */
#include "adviser/ui/QVAMainUnit.h"

#include "adviser/ui/AdviserTicker.h"
#include "adviser/ui/QVAGridColours.h"
#include "adviser/ui/QVASetting.h"
#include "adviser/ui/QVTimeLine.h"
#include "core/login/AttestLogin.h"
#include "core/vocabulary/ChartMode.h"
#include "core/settings/GridFont.h"
#include "core/numbers/NumberText.h"
#include "core/system/SysHelpers.h"
#include "core/protocol/QVSockProtocol.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/protocol/QVSockTrace.h"
#include "core/codes/StockCodes.h"
#include "core/ui/DesktopSetup.h"
#include "core/ui/HandOff.h"
#include "core/ui/QVInfo.h"
#include "platform/browser/BrowserView.h"
#include "platform/canvas/Canvas.h"
#include "platform/fonts/FontTable.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Timer.h"
#include "platform/forms/WidgetColour.h"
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
#include "platform/forms/WidgetColour.h"
#include "core/vocabulary/MarketDigit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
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

TCaptionPanel::TCaptionPanel(QWidget* parent) : QWidget(parent) {}

void TCaptionPanel::setText(const QString& t)
{
    // The full text is also the tooltip, with runs of spaces collapsed, because paintEvent may
    // shorten what is drawn.
    text_ = t;
    setToolTip(t.simplified());
    update();
}

QSize TCaptionPanel::sizeHint() const
{
    // Four pixels of room in each direction. In the grid titles the width has no effect, because
    // buildGrid sets the horizontal policy to Ignored.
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
      tables_(ReplyTables()),
      dataFolder_(dataFolder),
      history_(std::make_unique<ExtractHistoryTable>())
{
    setObjectName(QStringLiteral("TMainForm"));
    setMinimumSize(700, 500);
    // A relative name, so the file is looked for in the current working directory. Its mere
    // presence turns debug mode on.
    debugMode_ = QFileInfo::exists(QStringLiteral("デバッグモード.txt"));
    handle_ = WindowHandles::registerWindow(this);
    // Must precede buildWindow, because setupGridColumns reads these variants for the column
    // titles.
    variants_ = TitleVariants(settings_.RatioInfo);
    buildWindow();
    // Registered only after the widgets exist. The destructor takes the registration back.
    SetAdviserHost(this);
    setWindowTitle(debugMode_ ? QStringLiteral("Quorvel アドバイザー Version 1.06 【デバッグモード】")
                              : QStringLiteral("Quorvel アドバイザー Version 1.06"));
    LoadFocusCodes(QDir(dataFolder_).filePath(QStringLiteral("FocusCode.dat")), focusCodes_,
                   [this](const QString& s) { traceLine(s); });
    for (auto& p : pages_)
        p.Schedule.fill(0);
    // Created after buildWindow, so nothing called while the window is being built may use
    // timeLine_. SetFontSetting does use it, but is reached only from menus and callbacks.
    timeLine_ = new TTLForm(settings_, *history_, index_, debugMode_, this);
    timeLine_->StockName = [this](const QString& code) {
        // The name lookup starts from the Tokyo market, as the callback is given a code without a
        // market.
        uint8_t market = MarketNumber(TMarketDigit::Tokyo);
        return GetCodeName(tables_, code, market).trimmed();
    };
    // Closing the list stops timer 4, which would otherwise go on requesting the history file.
    timeLine_->OnClosed = [this] { SetTimerState(4, false); };
    timeLine_->OnRequestHistory = [this] { RequestHistoryFile(); };
    timeLine_->OnFontMenu = [this](int tag) { SetFontSetting(tag); };
}

// Undoes the two registrations of the constructor before Qt deletes the child widgets, so that
// neither still refers to this window afterwards.
TMainForm::~TMainForm()
{
    SetAdviserHost(nullptr);
    WindowHandles::unregisterWindow(handle_);
}

void TMainForm::traceLine(const QString& s) { TraceLog(s); }

// Creates all widgets and timers and connects them. The order matters in places: the lamps and
// timers must exist before SetTimerState is called, and the pages before buildMenus and
// ApplyColorScheme, which both go through the grids.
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
    // eventFilter watches this label for a double click, which calls OnShowTrace. The search label
    // gets the same filter for opening the debug panel.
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
    // Room for fourteen digits, two more than the edit accepts.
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
    // Step and pause are raised to at least 1, so a stored 0 still gives a moving ticker.
    ScrImage->Step = std::max(store_.TickScrollStep, 1);
    ScrImage->Pause = std::max(store_.TickScrollSpeed, 1);
    // A stored value above 1 becomes 0. Direction 2, which rebuildTicker does not start, therefore
    // cannot come from the store.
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
        // The index is captured by value and the pages count from 1, so the first button opens
        // market page 1.
        connect(MarketSpBtn[size_t(i)], &QPushButton::clicked, this, [this, i] { ShowMarketPage(i + 1); });
    }
    MarketSpBtn[2]->hide();
    ol->addStretch(1);
    OpePanel->hide();
    root->addWidget(OpePanel);

    stack_ = new QStackedWidget(this);
    // The stack order is relied on elsewhere: widgets 0 to 2 are the grid pages, found as k / 3
    // from a splitter number, and the browser panel comes after them as 3.
    for (int p = 0; p < 3; ++p)
        stack_->addWidget(buildPage(p));
    MenuPanel = new QWidget(this);
    MenuPanel->setObjectName(QStringLiteral("MenuPanel"));
    MenuPanel->setAutoFillBackground(true);
    {
        FillBackground(MenuPanel, Qt::white);
        auto* ml = new QVBoxLayout(MenuPanel);
        ml->setContentsMargins(0, 0, 0, 0);
        MenuBrowser = new BrowserView(MenuPanel);
        MenuBrowser->setObjectName(QStringLiteral("MenuBrowser"));
        // Links that leave the service's host go to the desktop's browser under the same rule.
        MenuBrowser->OpenExternal = [this](const QUrl& url) {
            // Read when a link is followed, not now, because OpenAddress gets its default only
            // further down in this method.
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
    // The lamps show 1 to 4, the numbers SetTimerState uses for the timers.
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
        // Fetches from the first grid again, with the boxes of all four grids on page 0 ticked
        // beforehand. setChecked does not emit clicked, so autoCheckClick does not run and the
        // colour is set here.
        lastGrid_ = 0;
        for (int g = 1; g <= 4; ++g) {
            View(0, g).AutoCheckBox->setChecked(true);
            setBoxColour(View(0, g).AutoCheckBox);
        }
        RequestConditionFiles(0);
    });
    connect(ReceiveBtn, &QPushButton::clicked, this, [this] { RequestAdviceData(); });
    connect(Button1, &QPushButton::clicked, this, [this] {
        // Deletes the stored settings only; the values in settings_ stay in use. A failure goes to
        // the trace and the user sees no message.
        if (!DeleteAdviserSettings(Registry::currentUser()))
            traceLine(QStringLiteral("ﾚｼﾞｽﾄﾘ削除失敗 \\SOFTWARE\\DWL\\QVADVISER"));
    });
    DebugMsgPanel = new QLabel(DebugPanel);
    dl->addWidget(DebugMsgPanel, 1);
    DebugPanel->hide();
    root->addWidget(DebugPanel);
    connect(TimerButton, &QPushButton::clicked, this, [this] {
        // The button's own text holds its state: while it offers to start the timers, they have
        // been stopped from here. Stopping switches off all four, but starting goes through
        // ResumeAutoUpdate, which brings back only the data and file timers and ticks the boxes of
        // the current page.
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
    // The timers are off already; this pass gives each lamp its idle colour.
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
        // Clearing the field does not search by itself. The run with an empty text is what removes
        // the marks from the rows.
        SearchEdit->clear();
        RunSearch(true);
    });
    // Comes after the pages, because the popup menu is attached to each of their grids.
    buildMenus();
    ApplyColorScheme(settings_.ColorNo);
}

// Builds one page as a vertical splitter holding two horizontal ones, with grids 1 and 2 above and
// 3 and 4 below. Page 0 has no letter in its object names; pages 1 and 2 get B and C.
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
    // Three places per page in the order rows, upper, lower, so page 2 fills 6, 7 and 8.
    // panelSizeFields lists the settings in the same order, and the two have to stay matched.
    splitters_[size_t(page * 3)] = rows;
    splitters_[size_t(page * 3 + 1)] = upper;
    splitters_[size_t(page * 3 + 2)] = lower;
    for (QSplitter* s : {rows, upper, lower}) {
        // Keeps the user from dragging a panel shut.
        s->setChildrenCollapsible(false);
        s->setHandleWidth(4);
    }
    for (int g = 1; g <= 4; ++g) {
        buildGrid(page, g);
        (g <= 2 ? upper : lower)->addWidget(View(page, g).WakuPanel);
    }
    // The stored sizes go on once the page has its size (a page not shown has none yet).
    rows->installEventFilter(this);
    l->addWidget(rows);
    // closeEvent and EqualizePanels later ask ShownOnce about this same widget to tell whether its
    // sizes are real.
    WatchFirstShow(base);
    return base;
}

// Builds one panel with its title bar and grid, and routes the grid's events to the form's
// handlers together with page and grid number. View must already have a place for it; the widgets
// are stored there for the other methods to find.
void TMainForm::buildGrid(int page, int grid)
{
    TGridView& v = View(page, grid);
    // Grid 3 is "3" on page 0 and "B3" on page 1.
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
    // Only page 0 lets the user choose a condition, so TitleBox is not created for the market
    // pages and code working on any page cannot count on it.
    if (page == 0) {
        v.TitleBox = new QComboBox(v.TitleBasePanel);
        v.TitleBox->setObjectName(QStringLiteral("TitleBox") + suffix);
        v.TitleBox->setStyleSheet(ColourSheet(Qt::white, Qt::black));
        // As wide as its longest condition in its font, so the chosen one shows whole; the title
        // beside it shortens instead.
        v.TitleBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        v.TitleBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        tl->addWidget(v.TitleBox);
        connect(v.TitleBox, &QComboBox::activated, this, [this, grid](int i) { titleBoxChosen(grid, i); });
    }
    v.TitlePanel = new TCaptionPanel(v.TitleBasePanel);
    v.TitlePanel->setObjectName(QStringLiteral("TitlePanel") + suffix);
    // With the width ignored, a long title cannot force the grid wider; the panel takes what is
    // left and shortens its text.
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
    // Bound to clicked rather than toggled, so only the user's own click gets to autoCheckClick.
    // Code that calls setChecked has to call setBoxColour itself.
    connect(v.AutoCheckBox, &QCheckBox::clicked, this, [this, page, grid] { autoCheckClick(page, grid); });
    wl->addWidget(v.TitleBasePanel);

    v.Grid = new TStringGrid(v.WakuPanel);
    v.Grid->setObjectName(QStringLiteral("TableGrid") + suffix);
    v.Grid->SetFixedCols(0);
    // Row 0 holds the titles, so the stock at index i stands in grid row i + 1 throughout.
    v.Grid->SetFixedRows(1);
    v.Grid->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColMoving | goColSizing);
    // The grid draws no cells of its own; drawCell paints them.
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
        // A delta of 240 is two steps, so row 10 on top becomes row 8. The inner max keeps the
        // upper limit from falling below the lower one when there is only the title row, as
        // std::clamp requires.
        g->SetTopRow(std::clamp(g->TopRow() - steps, g->FixedRows(), std::max(g->RowCount() - 1, g->FixedRows())));
        handled = true;
    };
    // Keeps the layout in the order the user sees. Sort marks and column kinds move along here,
    // while the widths are not touched: closeEvent reads them from the grid in its final order.
    g->OnColumnMoved = [this, page, grid](int from, int to) {
        TGridLayout& lay = settings_.Layout[size_t(page)][size_t(grid - 1)];
        auto move = [from, to](auto& arr) {
            // Checked against each array's own length, so a move outside it changes nothing.
            if (from < 0 || to < 0 || from >= int(arr.size()) || to >= int(arr.size()))
                return;
            auto v = arr[size_t(from)];
            // The columns in between shift by one to close the gap. Moving 0 to 2 turns a b c d
            // into b c a d; moving 2 to 0 gives c a b d. The backward move is needed in the second
            // case so that no entry is overwritten before it is copied.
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
    // Sizes 1 to 5 give 9 to 13 points. Size 2 and any value out of range both end up at 10.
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
    // The row height depends on the font size as well as on the height setting, so it is worked
    // out again at each font change.
    g->SetDefaultRowHeight(GridRowHeight(size, settings_.HeightNo));
}

// Sets up titles, widths and row count of one grid from its saved layout, or from the page's
// defaults if that layout is not usable. The result is written back, so the layout is complete
// afterwards and the next call accepts it.
void TMainForm::setupGridColumns(int page, int grid)
{
    TStringGrid* g = View(page, grid).Grid;
    TGridLayout& lay = settings_.Layout[size_t(page)][size_t(grid - 1)];
    std::vector<int> defaults = page == 0 ? std::vector<int>(kDefaultColumnsA.begin(), kDefaultColumnsA.end())
                                          : std::vector<int>(kDefaultColumnsBC.begin(), kDefaultColumnsBC.end());
    const int n = int(defaults.size());
    // The saved layout when it is complete: its count and a kind at every position.
    bool complete = lay.DispCount == n;
    // Stops at the first position with an unknown kind. One bad entry discards the whole layout,
    // its widths and sorting included; the check also keeps the index into variants_ within range.
    for (int i = 0; complete && i < n; ++i)
        complete = lay.DispPointNo[size_t(i)] >= 0 && lay.DispPointNo[size_t(i)] < kColumnKinds;
    // Set before the metrics are taken, because they are built from the grid's font.
    setGridFont(g);
    g->SetColCount(n);
    g->SetRowCount(kRowsPerGrid + 1);
    QFont qf = MakeFont(g->Font().Name, g->Font().Height, g->Font().Style & fsBold);
    const QFontMetrics fm(qf);
    for (int i = 0; i < n; ++i) {
        const int kind = complete ? lay.DispPointNo[size_t(i)] : defaults[size_t(i)];
        const QString title = KindTitle(kind, variants_[size_t(kind)]);
        // The title is padded to the character width of its kind before measuring, so a short
        // title still leaves room for the values below it.
        int w = fm.horizontalAdvance(sjisPadLeft(title, KindWidth(kind))) + 8;
        // A stored width replaces the measured one unless it is kNoSize or negative. Zero is
        // accepted.
        if (complete && lay.DispWidths[size_t(i)] != kNoSize && lay.DispWidths[size_t(i)] >= 0)
            w = lay.DispWidths[size_t(i)];
        g->SetColWidths(i, w);
        g->SetCell(i, 0, title);
        lay.DispPointNo[size_t(i)] = int8_t(kind);
        lay.DispWidths[size_t(i)] = w;
        // Sort marks belong to positions, so they mean nothing once the default columns have
        // replaced the saved ones.
        if (!complete)
            lay.SortInfo[size_t(i)] = 0;
    }
    // Fills the places past the last real column, so that nothing from a longer layout stays
    // behind in them.
    for (int i = n; i < kGridColumns; ++i) {
        lay.DispPointNo[size_t(i)] = 127;
        lay.SortInfo[size_t(i)] = 0;
    }
    lay.DispCount = uint8_t(n);
}

// Builds the one popup menu that all twelve grids share. Its actions therefore look up the current
// page and selected grid when they are triggered.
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
    // The same mode appears in both submenus. Adding 9 to its number asks for a new window, so
    // mode 2 is sent as 11.
    for (int k = 0; k < kChartModes; ++k) {
        connect(chart->addAction(ChartModeName(k)), &QAction::triggered, this, [this, k] { ShowChartInMain(k); });
        connect(chartNew->addAction(ChartModeName(k)), &QAction::triggered, this,
                [this, k] { ShowChartInMain(k + 9); });
    }
    add(QStringLiteral("企業情報表示"), [this] { ShowCompanyInMain(); });
    add(QStringLiteral("関連ﾆｭｰｽ表示"), [this] {
        const int p = currentPageIndex(), g = SelectedGrid(p);
        // SelectedGrid returns 0 when no grid of the page is selected.
        if (g == 0)
            return;
        const TGridRows& rows = Page(p).grid(g);
        const int r = View(p, g).Grid->Row();
        // Leaves out the title row and the empty rows below the last stock. Grid row 1 is the
        // stock at index 0.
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
    // Set from the settings before the handlers are connected. Later calls of setChecked do not
    // run them either, because they hang on triggered.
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
    // The list runs from largest to smallest while the tags run upwards, hence 5 - k: the first
    // entry sends 5 for 13 points, the last sends 1 for 9 points.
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
    // The tags are the values kept in the settings. Chart entries use the numbering of the chart
    // menus, with 9 added for a new window: 0 to 4 and 9 to 13. Company information is 5, and 20
    // stands for doing nothing.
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
    // The double-click action is kept separately for page 0 and each market page. The page is
    // looked at when the entry is chosen, so the setting applies to the page on screen at that
    // time. The tag is copied into the handler because the array ends with this method.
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
            // A right press opens the menu at the pointer; the menu key and Shift+F10 under the
            // current row, the grid chosen as the press chooses it.
            OpenRowPopupFromKeys(
                *grid, [this, p, g](int) { SelectGrid(p, g); },
                [this, grid](QPoint at) { GridPopup->popup(grid->viewport()->mapToGlobal(at)); }, true);
        }
}

void TMainForm::ApplyColorScheme(int scheme)
{
    // Any scheme other than 0 counts as 1, which keeps the index within the two palettes offered
    // in the menu.
    settings_.ColorNo = scheme == 0 ? 0 : 1;
    const TGridPalette& pal = kPalettes[settings_.ColorNo];
    for (auto& page : views_)
        for (TGridView& v : page) {
            // Changing the grid's colour covers its background; the repaint that follows lets
            // drawCell draw the cells again.
            v.Grid->SetColor(pal.oddRow);
            v.Grid->InvalidateGrid();
        }
}

// Watches the row splitter of each page and the two labels that answer to a double click. Events
// are passed on to the base class in every case, so watching does not take them away from the
// widget.
bool TMainForm::eventFilter(QObject* o, QEvent* e)
{
    // A page shown at last has had its size set while hidden: its show comes after that.
    if (e->type() == QEvent::Resize || e->type() == QEvent::Show)
        for (int page = 0; page < 3; ++page)
            if (o == splitters_[size_t(page * 3)])
                applyPanelSizes(page);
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
    // The rest runs on the first show only. Coming back from hidden must not move the window or
    // restart the timers; the settings dialog clears the flag when it wants exactly that.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // CloseMainWindow may have been called before the window was ever shown. The close is queued
    // so that it runs after this show event is finished.
    if (closing_) {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    // Placement: the saved place, else 800 high, twice the width of grid 1, centred on the screen
    // the login opened on (worked out from that screen's own corner).
    if (const QScreen* screen = HomeScreen()) {
        const QRect full = screen->geometry();
        // The work area is shifted to count from the screen's corner. On a screen that starts at x
        // 1920, a work area starting there begins at 0.
        const QRect work = screen->availableGeometry().translated(-full.topLeft());
        int w = 0;
        for (int c = 0; c < View(0, 1).Grid->ColCount(); ++c)
            w += View(0, 1).Grid->ColWidths(c);
        // Twice the width of grid 1, with one pixel per column for the lines and some fixed room.
        // Eight columns of 480 pixels in all give 2 * (480 + 8 + 19) + 4 = 1018.
        w = 2 * (w + View(0, 1).Grid->ColCount() + 15 + 4) + 4;
        const TPlacement p = PlaceMainWindow(settings_, w, full.width(), full.height(), work.right(), work.bottom(),
                                             work.height(), work.width());
        // The lower limits are the window's own minimum size from the constructor.
        const QRect place(p.Left, p.Top, std::max(p.Width, 700), std::max(p.Height, 500));
        // Only a default place is counted from the screen's corner and has to be moved onto that
        // screen; a saved one is used as it is. A placement without width or height leaves the
        // window where it is.
        if (p.Width > 0 && p.Height > 0)
            setGeometry(p.DefaultUsed ? OntoHomeScreen(place) : place);
        // Each page takes its stored sizes when it has its size: page A now, the others when first
        // shown. Set on a page of another size, they would be scaled on its way to its own.
        panelSizesPending_.fill(true);
        // Where no saved place was used, applyPanelSizes ignores the stored sizes as well and
        // halves the panels.
        halfPanels_ = p.DefaultUsed;
        // Forces the layout through now, because applyPanelSizes does nothing until the page has
        // the size of the stack.
        if (layout())
            layout()->activate();
        applyPanelSizes(0);
    }
    // The setting is in seconds and the timer in milliseconds. A setting of 0 or less becomes one
    // second.
    DataTimer->SetInterval(std::max(settings_.Interval, 1) * 1000);
    SetTimerState(1, true);
    // The short interval is for start-up; FileTimerTimer lengthens it when index and code names
    // are loaded.
    FileTimer->SetInterval(2000);
    SetTimerState(2, true);
    // The tick timer takes the data timer's pace but stays off, since it has work only while the
    // data timer is stopped.
    TickTimer->SetInterval(DataTimer->Interval());
    SetTimerState(3, false);
    // Makes the prepareTickerCodes call below read the code file. Clearing firstFile_ holds the
    // data timer's requests back until a first file is in.
    tickerReload_ = true;
    firstFile_ = false;
    lastGrid_ = 0;
    marksDue_ = 0;
    SearchInfoLabel->clear();
    // The folder is passed with a slash at its end, added if missing, and must be set before the
    // homepage file is opened.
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
        // Set before sending, so the logout is tried once only. An exception from it is swallowed,
        // because a failed logout must not keep the window from closing.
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
    const std::array<int32_t*, 9> fields = panelSizeFields();
    for (int k = 0; k < 9; ++k) {
        // A page never shown in this run was never laid out: its sizes are made up, the stored
        // ones stay.
        if (!ShownOnce(stack_->widget(k / 3)))
            continue;
        // Only the second part is kept; applyPanelSizes gives the first whatever remains. A size
        // of 0 is not stored, so the earlier value stays.
        const QList<int> s = splitters_[size_t(k)]->sizes();
        if (s.size() == 2 && s[1] > 0)
            *fields[k] = s[1];
    }
    for (int p = 0; p < 3; ++p)
        for (int gr = 1; gr <= 4; ++gr) {
            TGridLayout& lay = settings_.Layout[size_t(p)][size_t(gr - 1)];
            TStringGrid* grid = View(p, gr).Grid;
            // Widths the user dragged are picked up only here. They are read by position and so
            // match the column order that OnColumnMoved has kept up to date.
            for (int c = 0; c < grid->ColCount() && c < kGridColumns; ++c)
                lay.DispWidths[size_t(c)] = grid->ColWidths(c);
        }
    ScrImage->Stop();
    CloseHomepageFile();
    e->accept();
}

// Applies the stored splitter sizes of one page, once. It is called on each resize and show of the
// page, and returns without effect until the page is visible and has the full size of the stack;
// the pending flag then keeps later resizes from undoing what the user has dragged.
void TMainForm::applyPanelSizes(int page)
{
    QSplitter* rows = splitters_[size_t(page * 3)];
    if (!panelSizesPending_[size_t(page)] || !rows->isVisible() || rows->size() != stack_->size())
        return;
    panelSizesPending_[size_t(page)] = false;
    const std::array<int32_t*, 9> sizes = panelSizeFields();
    for (int k = 0; k < 3; ++k) {
        QSplitter* s = splitters_[size_t(page * 3 + k)];
        if (k == 1)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); // the rows' split reached the rows
        // The handle takes its share of the length first, and at least 2 pixels are assumed so
        // that both parts can have one.
        const int total = std::max((k == 0 ? s->height() : s->width()) - s->handleWidth(), 2);
        const int32_t stored = *sizes[size_t(page * 3 + k)];
        // The stored value is the lower or right part. With 604 pixels and a handle of 4 there are
        // 600 to share: a stored 250 gives 350 and 250, and kNoSize gives 300 each.
        const int second = halfPanels_ || stored == kNoSize ? total / 2 : stored;
        s->setSizes({std::max(total - second, 1), std::max(second, 1)});
    }
}

// Addresses of the nine size settings in the order of splitters_, so one index serves both arrays.
// The pointers lead into settings_, and closeEvent and EqualizePanels write through them.
std::array<int32_t*, 9> TMainForm::panelSizeFields()
{
    return {&settings_.BottmPanelSize,  &settings_.RightTopPanelSize,  &settings_.RightBottmPanelSize,
            &settings_.BottmPanelBSize, &settings_.RightTopPanelBSize, &settings_.RightBottmPanelBSize,
            &settings_.BottmPanelCSize, &settings_.RightTopPanelCSize, &settings_.RightBottmPanelCSize};
}

// Asks for a close from code. The call is queued, so the caller finishes first, and closeEvent
// still refuses it while a request is running. If the window has not been shown yet, closing_
// makes the first show close it.
void TMainForm::CloseMainWindow()
{
    closing_ = true;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TMainForm::ShowMessage(const QString& title, const QStringList& lines) { ShowMessage(title, lines, false); }

void TMainForm::ShowMessage(const QString& title, const QStringList& lines, bool modal)
{
    // A handler in OnMessage takes the place of the message box and gets all the lines; the modal
    // flag has no effect then.
    if (OnMessage) {
        OnMessage(title, lines);
        return;
    }
    // The box has room for three lines. value() returns an empty string for one that is missing,
    // so a shorter list is fine, and lines after the third are not shown.
    ShowInfoMessage(title, lines.value(0), lines.value(1), lines.value(2), 3, modal);
}

} // namespace qv::adv
