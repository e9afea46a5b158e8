/*
 * Builds the main window, asks for its data and spreads the replies over its views. The
 * constructor runs FormCreate; the first show runs FormShow, which places the window, opens the
 * start view and then carries out the hand-offs kept meanwhile. The ticker and board timers stop
 * before a request goes out and start again in rearmTimers once DataReady has its result.
 * Companion programs send chart, board and company requests over the bus, and these end in the
 * same view switch as a button click. A close during a request is refused and remembered, and
 * DataReady closes again when the result arrives.
 */
#include "mainwin/ui/QVMainFrame.h"
#include "mainwin/ui/ToolbarRows.h"
#include "mainwin/ui/QuoteTickerLine.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/ChartSlider.h"
#include "mainwin/ui/ChartCodeSteps.h"
#include "mainwin/ui/ShortcutDispatcher.h"

#include "core/protocol/QVSockRequest.h"
#include "core/login/AttestLogin.h"
#include "core/protocol/QVSockTables.h"
#include "core/protocol/QVSockTrace.h"
#include "core/settings/RegInfo.h"
#include "core/vocabulary/ResultCode.h"
#include "core/codes/StockCodes.h"
#include "core/system/SysHelpers.h"
#include "core/vocabulary/ViewNo.h"
#include "core/ui/BoardServices.h"
#include "core/ui/DesktopSetup.h"
#include "core/ui/QVInfo.h"
#include "core/ui/SessionLogin.h"
#include "mainwin/engine/NoDataNotice.h"
#include "mainwin/engine/ResultCodeFiles.h"
#include "mainwin/engine/TickerCodeFile.h"
#include "mainwin/engine/ViewRefresh.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/QVBrows.h"
#include "mainwin/ui/QVCodeList.h"
#include "mainwin/ui/Tickers.h"
#include "mainwin/ui/ViewSwitch.h"
#include "core/ui/MainStatus.h"
#include "platform/browser/BrowserView.h"
#include "platform/files/CheckedWriter.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Fitting.h"
#include "platform/forms/Timer.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/settings/IniFile.h"
#include "platform/settings/Registry.h"
#include "platform/sys/DataFolder.h"
#include "platform/sys/Process.h"
#include "platform/sys/TickCount.h"
#include "platform/text/Sjis.h"
#include "core/vocabulary/MarketDigit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>
#include <iterator>
#include <utility>

namespace qv {

namespace {

// The three modes that share the MarketLists refresh box; the index requests have a box of their
// own.
bool isMarketList(TRecvMode m)
{
    return m == TRecvMode::NewHighLow || m == TRecvMode::StopHighLow || m == TRecvMode::SpecialQuotes;
}

} // namespace

// The position is the companion's number. StartCompanion with its word table,
// placeCompanionButtons and the click handlers in FormCreate all count in this order, so an entry
// cannot move on its own.
const TCompanionProgram kCompanionPrograms[6] = {
    {"QVSmlton.exe", "qvsmlton"}, {"QVReader.exe", "qvreader"},   {"XKViewer.exe", "xkviewer"},
    {"QVScreen.exe", "qvscreen"}, {"QVAdviser.exe", "qvadviser"}, {"QVMultiv.exe", "qvmultiv"},
};

// Home page failures are left out of the counting; startChain writes them to the trace instead.
TRequestFamily CountedFamilyOf(TRecvMode mode)
{
    const TRequestFamily f = FamilyOf(mode);
    return f == TRequestFamily::Homepage ? TRequestFamily::None : f;
}

TQVMainFrame::TQVMainFrame(const QString& programFolder, QWidget* parent) : QWidget(parent)
{
    setObjectName(QLatin1String(kMainFrameClass));
    // Set before FormCreate, which derives the data folder from it and looks for the companions
    // there.
    ProgramFolderPath = programFolder.isEmpty() ? ProgramFolder() : programFolder;
    handle_ = WindowHandles::registerWindow(this);
    SetMarketDataHost(this);
    FormCreate();
}

TRirarDraw* TMainChartEngine::get()
{
    // An adopted engine comes first. Without one, an engine is made on the first call, unless
    // reset or adopt(nullptr) has ended the main chart; from then on the answer is nullptr, so
    // callers have to test it.
    if (viewEngine_)
        return viewEngine_;
    if (!engine_ && !shutDown_) {
        // Stored before OnMade runs, so a get() from inside the callback finds this engine instead
        // of making another.
        engine_ = std::make_unique<TRirarDraw>();
        if (OnMade)
            OnMade(*engine_);
    }
    return engine_.get();
}

void TMainChartEngine::reset()
{
    engine_.reset();
    viewEngine_ = nullptr;
    // Final: a late caller of get() cannot bring an engine back while the program is closing.
    shutDown_ = true;
}

void TMainChartEngine::adopt(TRirarDraw* engine)
{
    if (shutDown_)
        return;
    // The engine made by get() is destroyed here, so a pointer taken from get() earlier must not
    // be kept across adopt. The adopted engine stays the property of its caller.
    engine_.reset();
    viewEngine_ = engine;
    if (!engine)
        shutDown_ = true; // nothing draws the main chart any more
    else if (OnMade)
        OnMade(*engine);
}

ChartReplyTarget* TQVMainFrame::ChartTarget(WindowHandle h)
{
    // The get() call comes first on purpose: it may make the engine, and its OnMade callback is
    // what fills mainChartTarget_.
    if (h == handle_)
        return MainChart.get() ? mainChartTarget_.get() : nullptr;
    TRirarForm* w = ChartWindows->WindowByHandle(h);
    return w ? w->ReplyTarget() : nullptr;
}

bool TQVMainFrame::ChartWindowClosing(WindowHandle h)
{
    TRirarForm* w = ChartWindows->WindowByHandle(h);
    // A handle without a chart window counts as not closing.
    return w && w->ClosingRequested != 0;
}

void TQVMainFrame::MarkRequestFailed(WindowHandle h)
{
    if (TRirarForm* w = ChartWindows->WindowByHandle(h))
        w->RequestFailed = 1;
}

TQVMainFrame::~TQVMainFrame()
{
    // Runs while the handle and the host registration still stand. The host is then cleared only
    // if it is still this window, so one that took over since keeps its place.
    FormDestroy();
    if (&Host() == this)
        SetMarketDataHost(nullptr);
    WindowHandles::unregisterWindow(handle_);
}

bool TQVMainFrame::RegisterOnBus(QString* error)
{
    // The endpoint is made once, and a repeated call only tries to register it again. Its messages
    // go to busMessage, which does not know WM_QV_DATAREADY; that one is accepted by handleMessage
    // alone.
    if (!bus_) {
        bus_ = new BusEndpoint(this, QLatin1String(kMainFrameClass), QString(), this);
        bus_->OnMessage = [this](uint32_t m, int64_t wp, int64_t lp) { return busMessage(m, wp, lp); };
    }
    return bus_->Register(error);
}

void TQVMainFrame::FormCreate()
{
    // The steps below build on each other: the data folder is set before files are read from it,
    // ChartWindows gets its RirarTimer once the timers exist, and the chart menus are installed
    // into a ViewStack whose pages are already there.
    TChartWindowHost chartHost;
    chartHost.MainClosing = [this] { return Closing(); };
    chartHost.MainBorderless = [this] { return windowFlags().testFlag(Qt::FramelessWindowHint); };
    chartHost.Report = [this](const QString& t, const QString& a, const QString& b, int icon, int seconds) {
        ShowTimedMessage(t, a, b, icon, seconds);
    };
    chartHost.ShowMain = [this] {
        if (isMinimized())
            showNormal();
        else
            show();
        raise();
    };
    // On the bus beside the main window, so a companion that asked for a new chart window can
    // find it by its caption (the code) and bring it to the front.
    chartHost.WindowCreated = [this](TRirarForm& w) {
        if (bus_ && bus_->IsRegistered())
            (new BusEndpoint(&w, QStringLiteral("TRirarForm"), QString(), &w))->Register();
    };
    chartHost.ToolbarArea = [this]() -> QRect {
        QWidget* bar = Status ? Status->MenuPanel : nullptr;
        // An empty rectangle tells the chart windows that no toolbar is on the screen; otherwise
        // the area is in global coordinates.
        if (!bar || !isVisible() || isMinimized() || !bar->isVisible())
            return {};
        return QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    };
    ChartWindows = std::make_unique<TChartWindows>(std::move(chartHost), replies_);

    // Data folder.
    const QString install = RegInfo.INSTALLDATADIR.trimmed();
    // A configured folder wins over "Data" beside the program. The closing slash matters, since
    // file names are simply appended to the path.
    QString dataFolder = !install.isEmpty() ? install : ProgramFolderPath + QStringLiteral("/Data");
    if (!dataFolder.endsWith(QLatin1Char('/')))
        dataFolder += QLatin1Char('/');
    SetDataFolderPath(dataFolder);
    SwapUpdatedFiles(ProgramFolderPath);
    QDir().mkpath(dataFolder);
    // What writes a killed run left half done goes; files the companions write now stay.
    SweepLeftoverWrites(QStringList{UserSettingsFolder(), dataFolder});

    // Controls.
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    auto* menu = new QWidget(this);
    menu->setObjectName(QStringLiteral("MenuPanel"));
    // The view buttons keep the widths of their captions on the left; the companions, help,
    // settings and close keep theirs on the right, on a second row when the window is narrow.
    auto* viewGroup = new QWidget(menu);
    auto* row = new QHBoxLayout(viewGroup);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (const TViewInfo& info : Views()) {
        const TViewNo v = info.View;
        auto* b = new TCaptionButton(QString::fromUtf8(info.Name), viewGroup);
        b->setObjectName(QLatin1String(info.ButtonName));
        connect(b, &QPushButton::clicked, this, [this, v] { MainMenuButtonClick(v); });
        row->addWidget(b);
        // Indexed by view number, which MainMenuButtonClick uses to disable the button of the
        // shown view.
        ViewButtons[size_t(v)] = b;
    }
    auto* toolGroup = new QWidget(menu);
    auto mk = [&](const char* name, const QString& text) {
        auto* b = new TCaptionButton(text, toolGroup);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    QVSimulationButton = mk("QVSimulationButton", QStringLiteral("シミュレーション"));
    QVNewsButton = mk("QVNewsButton", QStringLiteral("ニュース"));
    QVViewerButton = mk("QVViewerButton", QStringLiteral("ビューア"));
    QVScreenButton = mk("QVScreenButton", QStringLiteral("スクリーニング"));
    QVAdviserButton = mk("QVAdviserButton", QStringLiteral("アドバイザー"));
    QVMultiButton = mk("QVMultiButton", QStringLiteral("マルチ"));
    QVMainteButton = mk("QVMainteButton", QStringLiteral("設定"));
    QVHelpButton = mk("QVHelpButton", QStringLiteral("ヘルプ"));
    SCloseButton = mk("SCloseButton", QStringLiteral("終了"));
    // The companions present line up leftwards from 4 pixels left of the help button, 1 pixel
    // apart, in this order (the multi viewer last); absent ones are hidden and take no room.
    auto* companionRow = new QHBoxLayout;
    companionRow->setContentsMargins(0, 0, 0, 0);
    companionRow->setSpacing(1);
    // The tools as they read, left to right; Tab walks them so.
    QPushButton* const tools[] = {QVMultiButton,      QVAdviserButton, QVScreenButton, QVViewerButton, QVNewsButton,
                                  QVSimulationButton, QVHelpButton,    QVMainteButton, SCloseButton};
    for (int i = 0; i < 6; ++i)
        companionRow->addWidget(tools[i]);
    for (size_t i = 1; i < std::size(tools); ++i)
        setTabOrder(tools[i - 1], tools[i]);
    auto* toolRow = new QHBoxLayout(toolGroup);
    toolRow->setContentsMargins(0, 0, 0, 0);
    toolRow->setSpacing(2);
    auto* helpRow = new QHBoxLayout;
    helpRow->setContentsMargins(0, 0, 0, 0);
    helpRow->setSpacing(0);
    helpRow->addLayout(companionRow);
    helpRow->addSpacing(5);
    helpRow->addWidget(QVHelpButton);
    toolRow->addLayout(helpRow);
    toolRow->addWidget(QVMainteButton);
    toolRow->addWidget(SCloseButton);
    auto* rows = new TToolbarRows(menu, viewGroup, toolGroup);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(2);
    // In the order of kCompanionPrograms, not in the screen order of tools above, because the loop
    // index is handed to StartCompanion.
    QPushButton* companions[6] = {QVSimulationButton, QVNewsButton,    QVViewerButton,
                                  QVScreenButton,     QVAdviserButton, QVMultiButton};
    for (int i = 0; i < 6; ++i)
        connect(companions[i], &QPushButton::clicked, this, [this, i] { StartCompanion(i); });
    connect(SCloseButton, &QPushButton::clicked, this, [this] { close(); });
    top->addWidget(menu);

    auto* status = new QWidget(this);
    auto* srow = new QHBoxLayout(status);
    srow->setContentsMargins(6, 2, 6, 2);
    DateLabel = new QLabel(status);
    DateLabel->setObjectName(QStringLiteral("DateImage"));
    MessageLine = new QLabel(status);
    MessageLine->setObjectName(QStringLiteral("MessageLine"));
    srow->addWidget(DateLabel);
    srow->addWidget(MessageLine, 1);
    top->addWidget(status);
    for (int n = 0; n < 2; ++n) {
        auto* t = new TTickerImage(this);
        t->setObjectName(n == 0 ? QStringLiteral("ScrImage") : QStringLiteral("ScrImage2"));
        // Direction, step and pause come from the last run; FormClose writes them back.
        t->Scroll.direction = TickScrollSwitch[n];
        t->Scroll.step = TickScrollStep[n];
        t->Scroll.pause = TickScrollSpeed[n];
        (n == 0 ? ScrImage : ScrImage2) = t;
    }
    ScrImage->CanDrag = [this] { return !replies_.TickerCodes.empty(); };
    top->addWidget(BuildTickerPanels());

    auto* search = new QWidget(this);
    auto* qrow = new QHBoxLayout(search);
    qrow->setContentsMargins(4, 0, 4, 0);
    auto sb = [&](const char* name) {
        auto* b = new QPushButton(QStringLiteral("更新"), search);
        b->setObjectName(QLatin1String(name));
        b->hide(); // the views' own search buttons; kept for their enabled state
        qrow->addWidget(b);
        return b;
    };
    // The enabled state tells whether a request is under way: QVSearch1Click and QVSearch5Click
    // disable their button, and rearmTimers enables it when the result is in. The chart and
    // company hand-offs test QVSearch4 and QVSearch6 before they do anything.
    QVSearch1 = sb("QVSearch1");
    QVSearch2 = sb("QVSearch2");
    QVSearch3 = sb("QVSearch3");
    QVSearch4 = sb("QVSearch4");
    QVSearch5 = sb("QVSearch5");
    QVSearch6 = sb("QVSearch6");
    connect(QVSearch1, &QPushButton::clicked, this, [this] { QVSearch1Click(); });
    connect(QVSearch5, &QPushButton::clicked, this, [this] { QVSearch5Click(); });
    top->addWidget(search);

    ViewStack = new QStackedWidget(this);
    BrowserPane = std::make_unique<TBrowserPane>(ViewStack);
    // ｵｰﾄｱｯﾌﾟﾃﾞｰﾄ: the window closes, and its close starts the updater.
    BrowserPane->CloseForUpdate = [this] {
        // Set before the close, because FormCloseQuery reads it to close the companions and
        // FormClose to start the updater.
        UpdateRequested = true;
        SetClosing(true);
        close();
    };
    AttachScreen(static_cast<TInfoScreen*>(BrowserPane.get()));
    // One page per view number, in order, since MainMenuButtonClick passes the view number to
    // setCurrentIndex. A page skipped here would shift the ones after it.
    for (int v = 0; v < kViewCount; ++v) {
        if (v == TViewNo::Info) {
            ViewStack->addWidget(BrowserPane->BuildPage(ViewStack));
            continue;
        }
        auto* panel = new QLabel(ViewStack);
        panel->setAlignment(Qt::AlignCenter);
        ViewStack->addWidget(panel);
    }
    top->addWidget(ViewStack, 1);
    placeCompanionButtons();

    // Timers.
    auto timer = [&](int ms, std::function<void()> fn) {
        auto* t = new TTimer(this);
        // Timers start switched off; the interval given here holds until the code that arms the
        // timer sets another.
        t->SetEnabled(false);
        t->SetInterval(ms);
        t->OnTimer = std::move(fn);
        return t;
    };
    TickTimer = timer(1000, [this] { TickTimerTimer(); });
    BoardTimer = timer(10000, [this] { QVSearch1Click(); });
    Bd225Timer = timer(10000, [this] { QVSearch5Click(); });
    CompanyTimer = timer(2000, [this] { CompanyTimerTimer(); });
    // The charts' refreshes also see to it that a new trading day is learnt (RequestServerDate),
    // as the ticker's and the boards' do: a chart of the day before starts over.
    ChartTimer = timer(10000, [this] {
        ChartTimer->SetEnabled(false);
        RequestServerDate(handle_);
        Screens().Chart().Search();
    });
    RankTimer = timer(60000, [this] {
        // One timer for the ranking and the market view: the request of the view shown.
        RankTimer->SetEnabled(false);
        if (currentView_ == TViewNo::Ranking)
            Screens().Ranking().Search();
        else if (currentView_ == TViewNo::Market)
            Screens().Market().Search();
    });
    RirarTimer = timer(10000, [this] {
        RequestServerDate(handle_);
        ChartWindows->RirarTimerTimer();
    });
    ChartWindows->RirarTimer = RirarTimer;
    LiveMsgTimer = timer(1000, [] {});

    setWindowTitle(QLatin1String(kMainFrameCaption));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel[Version 4.75]"));

    // The main chart's engine, made on first use (its replies arrive through ChartTarget).
    MainChart.OnMade = [this](TRirarDraw& e) { mainChartTarget_ = std::make_unique<ChartEngineTarget<TRirarDraw>>(e); };
    TChartMenuHost menuHost;
    // Asked at each use instead of stored, so the menus follow an engine adopted later.
    menuHost.Engine = [this] { return MainChart.get(); };
    menuHost.MainWindow = this;
    menuHost.ChartCode = [this] { return ChartCode().Text; };
    menuHost.ShowMessage = [this](const QString& t, const QString& a, const QString& b, int icon) {
        ShowMessage(t, a, b, icon);
    };
    menuHost.Screens = &Screens();
    menuHost.CurrentView = [this] { return currentView_; };
    ChartMenus = std::make_unique<TChartMenus>(std::move(menuHost), replies_);
    ChartMenus->InstallViews(ViewStack);
    // The period slider on its image in the chart view's slider panel.
    ChartSlider = std::make_unique<TQV_Slider>();
    ChartSlider->OnMouse = [this](QEvent* e) { Screens().Chart().SliderMouse(e); };
    // Without a slider panel from the menus, the image goes on page 2 of the stack.
    ImageBar1 = new QLabel(ChartMenus->SliderPanel ? ChartMenus->SliderPanel : ViewStack->widget(2));
    ImageBar1->setObjectName(QStringLiteral("ImageBar1"));
    ImageBar1->setGeometry(0, 0, 400, 40);
    AttachSliderImage(*ChartSlider, ImageBar1);

    // Start-of-run state.
    ErrorCount = {};
    // With these flags down, the first request of the ticker and of both boards asks for full
    // records instead of updates.
    replies_.TickerBasicLoaded = replies_.BoardBasicLoaded = replies_.Board225BasicLoaded = false;
    replies_.ServerDate.clear();
    ServerDateShown = false;
    // The capacity in force. Once RegInfo.MaxDispBoardCount differs from it, a change is waiting,
    // and QVSearch1Click applies it before the next board request.
    PendingMaxDispBoardCount = RegInfo.MaxDispBoardCount;

    SetHomepageFolder(DataFolderPath());
    OpenHomepageFile();
    LoadTickerCodes();
    // BuildQuoteTicker starts the scrolling only for directions below 2, so a ticker without codes
    // stands still.
    if (replies_.TickerCodes.empty())
        ScrImage->Scroll.direction = 2;
    // The second line's switch is enough by itself; the first line's switch counts only with codes
    // to show. With no codes and only the first switched on, the result is false and the ticker
    // asks for nothing.
    replies_.TickerVisible =
        RegInfo.TickerImageVisible02 != 0 || (!replies_.TickerCodes.empty() && RegInfo.TickerImageVisible01 != 0);
    Board225ListNo = 255;
    BoardLists = new TBoardLists(*this);
    // Inserted at the index of ViewStack, which puts the controls directly above the pages.
    top->insertWidget(top->indexOf(ViewStack), BoardLists->Panel);
    Shortcuts = new ShortcutDispatcher(this, *this, this);
    // The function-key assignment; a missing or damaged file leaves no assignments.
    LoadKeyAssign(DataFolderPath() + QLatin1String(kKeyFileName), KeyAssignTable);
    // A missing file, or one not used as damaged, is fetched again by the start-up chain.
    if (!HomepageFileOpen())
        RegInfo.HomepageUpDate = 0;

    SetUpFrameHandlers();
}

void TQVMainFrame::placeCompanionButtons()
{
    QPushButton* buttons[6] = {QVSimulationButton, QVNewsButton,    QVViewerButton,
                               QVScreenButton,     QVAdviserButton, QVMultiButton};
    for (int i = 0; i < 6; ++i) {
        // The same test as in StartCompanion, so a button is shown only for a program that could
        // be started at this moment.
        const bool present =
            QFileInfo(ProgramFolderPath + QLatin1Char('/') + QLatin1String(kCompanionPrograms[i].fileName))
                .isExecutable();
        buttons[i]->setVisible(present);
    }
}

bool TQVMainFrame::StartCompanion(int index, const QStringList& extraArgs)
{
    static const char* const words[6] = {"シミュレーション", "ニュースリーダー", "ビューア",
                                         "スクリーニング",   "アドバイザー",     "マルチビュー"};
    // A number outside 0 to 5 starts companion 0.
    if (index < 0 || index >= 6)
        index = 0;
    // The reception number and the request travel as separate arguments, never through a shell.
    QStringList args{ReceptNo};
    if (index == 1) {
        if (!ReaderCommand.isEmpty())
            args << ReaderCommand;
        // Used once; a later start from the toolbar must not repeat an old request.
        ReaderCommand.clear();
    }
    if (index == 5)
        args << QString::number(RegInfo.Interval);
    args << extraArgs;
    const QString program = ProgramFolderPath + QLatin1Char('/') + QLatin1String(kCompanionPrograms[index].fileName);
    if (!QFileInfo(program).isExecutable()) {
        ShowMessage(QStringLiteral("起動エラー"),
                    QString::fromUtf8(words[index]) + QStringLiteral("プログラムが見つかりません."),
                    QStringLiteral("[") + program + QStringLiteral("]"), 3);
        return false;
    }
    // It opens on this window's monitor, and joins the session with its login.
    return StartJoiningProgram(program, args, {HomePlaceForStartedProgram()});
}

void TQVMainFrame::ActivateNewsReader(int kind, int number, int value)
{
    // The same request in text form, for a reader that still has to be started. Kind 1 with number
    // 130 and value 1 gives "code:01301"; kind 2 with 12 and 7 gives "news:120007". Another kind
    // leaves the command empty and only opens the reader or brings it forward.
    QString command;
    if (kind == 1)
        command = QStringLiteral("code:%1%2").arg(number, 4, 10, QLatin1Char('0')).arg(value, 1, 10, QLatin1Char('0'));
    else if (kind == 2)
        command = QStringLiteral("news:%1%2").arg(number).arg(value, 4, 10, QLatin1Char('0'));
    BusWindow reader;
    // The search runs through all windows, so with several readers open the last one found is
    // used.
    bool found = false;
    for (const BusWindow& w : FindWindows(QStringLiteral("TQVNMainForm")))
        if (w.caption.contains(QStringLiteral("Quorvel")) && w.caption.contains(QStringLiteral("ニュースリーダー"))) {
            reader = w;
            found = true;
        }
    if (found) {
        if (kind == 1)
            SendBusMessage(reader, WM_QV_READERCODE, MakeParam(uint16_t(number), uint16_t(value)), 0);
        else if (kind == 2)
            SendBusMessage(reader, WM_QV_READERNEWS, number, value);
        BringWindowToFront(reader, true);
        return;
    }
    // Kept until StartCompanion, called next, puts it on the reader's command line.
    ReaderCommand = command;
    StartCompanion(1);
}

void TQVMainFrame::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Only the first show sets up the window. Coming back from a minimise or a hide must not move
    // it or open the start view again.
    if (!firstShowDone_) {
        firstShowDone_ = true;
        FormShow();
    }
}

void TQVMainFrame::FormShow()
{
    if (Closing())
        close();
    // The saved place (a default size centred when never saved, on the screen the login opened
    // on); maximised over the saved rectangle, so that restoring returns there.
    const QScreen* sc = HomeScreen();
    const QRect work = sc ? sc->availableGeometry() : QRect(0, 0, 1024, 768);
    const MainWindowPlacement p = ComputeMainWindowPlacement(
        RegInfo.MainFormLeft, RegInfo.MainFormTop, RegInfo.MainFormWidth, RegInfo.MainFormHeight,
        RegInfo.MainFormMaximize, sc ? sc->geometry().width() : 1024,
        WorkArea{work.left(), work.top(), work.width(), work.height()}, ReadWindowsVersionName());
    const QRect place(p.left, p.top, p.width, p.height);
    // Left and width both at -1 stand for a place that was never saved; only then is the rectangle
    // moved onto the home screen.
    setGeometry(RegInfo.MainFormLeft == -1 && RegInfo.MainFormWidth == -1 ? OntoHomeScreen(place) : place);
    SetHomeWindow(this);
    if (p.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    PlaceSubMenuStrip();
    if (DebugMode)
        setWindowTitle(QLatin1String(kMainFrameCaption) + QStringLiteral(" デバッグモード"));
    const TStartRequest r = DecodeStartRequest(StartRequest);
    // A negative view in the start request means none was asked for, and the view stored in the
    // settings is opened.
    int view = r.view < 0 ? RegInfo.DispMenuNo : r.view;
    if (r.view == TViewNo::Chart) {
        const uint16_t list = r.listNo == 0 ? 65535 : uint16_t(r.listNo);
        // Packed in the form a companion's hand-off has, so a chart asked for at the start takes
        // the same path as one from the bus.
        ShowChartRequest(MakeParam(uint16_t(r.code), uint16_t(r.market)), MakeParam(uint16_t(r.kind), list));
    }
    // Skipped when the chart request above has already switched to this view.
    if (FindView(view) && currentView_ != view)
        MainMenuButtonClick(ViewNoOf(view));
    // The first ticker request goes out after a tenth of a second. The firstDue test in
    // rearmTimers keeps other replies from pushing it back to a full interval.
    TickTimer->SetInterval(100);
    TickTimer->SetEnabled(true);
    RestoreChartWindows();
    // After the start view and the restored chart windows, so that a companion's request decides
    // what is shown in the end.
    takeKeptHandOffs();
    if (OnFirstShow)
        OnFirstShow();
}

void TQVMainFrame::takeKeptHandOffs()
{
    // Ready once the first show has set up the views; a request made while the start's first one
    // still asks the balancer waits for its answer in the dispatcher.
    if (!holdHandOffs_)
        return;
    // Lowered before the loop: a hand-off that arrives while one of these runs is then carried out
    // directly by busMessage, not added to a list that is no longer read.
    holdHandOffs_ = false;
    // Each runs as it would have when it came; one may open windows that let the next one in.
    const std::vector<TKeptHandOff> kept = std::exchange(keptHandOffs_, {});
    for (const TKeptHandOff& h : kept)
        if (!Closing())
            takeHandOff(h.msg, h.wp, h.lp);
}

void TQVMainFrame::MainMenuButtonClick(TViewNo viewNo)
{
    // Switches the view in a fixed order: the buttons and view controls, then the new view's data,
    // asked for now or left to its timer, then the page, and last the timers of the other views.
    // An unknown number or a refusal by ViewSwitchRefused returns before anything has changed.
    const int view = ViewNumber(viewNo);
    if (!FindView(view))
        return;
    TBoardServices* tables = BoardServices();
    if (tables && ViewSwitchRefused(tables->ListTableState(), RankBusy, IndexBusy))
        return;
    // All are enabled first, so that just the shown view's button ends up disabled.
    for (auto* b : ViewButtons)
        b->setEnabled(true);
    ViewButtons[size_t(view)]->setEnabled(false);
    viewSwitched_ = true;
    BoardLists->ShowViewControls(view);
    // State 255 leaves the list table in the state it has.
    if (const int state = TableStateForView(view, RegInfo); tables && state != 255)
        tables->SetListTableState(state);
    if (tables && IsBoardOrList(view))
        tables->GridInfoSelect();
    // Ranking and market lists: asked for now when due, else when their interval is up.
    auto rankRefresh = [this](ReceiptGroup group, int seconds, TViewScreen& screen) {
        // A result above 0 is the time left until the next refresh: with 15 seconds to go the
        // timer is armed with 15000. At 0 the refresh is due and the screen asks at once.
        if (const uint32_t due = RefreshDueIn(replies_.ReceiptTicks[size_t(group)].load(), seconds, GetTickCount())) {
            RankTimer->SetInterval(int(due));
            RankTimer->SetEnabled(true);
        } else {
            screen.Search();
        }
    };
    if (view == TViewNo::Ranking && AutoUpdate(TAutoUpdate::Ranking))
        rankRefresh(RcRanking, RegInfo.RankInterval, Screens().Ranking());
    // The market view shows the indices when TopMode is 0 and the market lists otherwise. Both use
    // RankTimer but have their own refresh box and receipt time, so at most one of these two
    // conditions holds.
    if (view == TViewNo::Market && RegInfo.TopMode == 0 && AutoUpdate(TAutoUpdate::MarketIndices))
        rankRefresh(RcIndices, RegInfo.MshiInterval, Screens().Market());
    if (view == TViewNo::Market && RegInfo.TopMode != 0 && AutoUpdate(TAutoUpdate::MarketLists))
        rankRefresh(RcMarketLists, RegInfo.RankInterval, Screens().Market());
    // With the board alarm on, the board keeps refreshing in other views too, so its timer is
    // already looked after and is left alone here and at the end.
    if (IsBoardOrList(view) && !BoardAlarmOn() && !replies_.BoardCodes.empty()) {
        if (const uint32_t due =
                RefreshDueIn(replies_.ReceiptTicks[RcBoard].load(), RegInfo.Interval, GetTickCount())) {
            BoardTimer->SetInterval(int(due));
            BoardTimer->SetEnabled(true);
        } else {
            QVSearch1Click();
        }
    }
    if (const TChartCode chart = ChartCode(); view == TViewNo::Chart && !chart.Text.isEmpty()) {
        // A market digit outside the range, other than the two derivative sessions, falls back to
        // 0 before the chart is asked for.
        if (chart.Market < TMarketDigit::Index ||
            (chart.Market > TMarketDigit::JasdaqHandOff && chart.Market != TMarketDigit::DerivativeDay &&
             chart.Market != TMarketDigit::DerivativeEvening))
            SetChartMarket(0);
        if (AutoUpdate(TAutoUpdate::Chart)) {
            if (const uint32_t due =
                    RefreshDueIn(replies_.ReceiptTicks[RcMainChart].load(), RegInfo.Chart.Interval, GetTickCount())) {
                ChartTimer->SetInterval(int(due));
                ChartTimer->SetEnabled(true);
            } else if (QVSearch4->isEnabled()) {
                Screens().Chart().Search();
            }
        }
    }
    if (view == TViewNo::Board225 && !replies_.Board225Codes.empty()) {
        if (const uint32_t due =
                RefreshDueIn(replies_.ReceiptTicks[RcBoard225].load(), RegInfo.Interval, GetTickCount())) {
            Bd225Timer->SetInterval(int(due));
            Bd225Timer->SetEnabled(true);
        } else {
            QVSearch5Click();
        }
    }
    if (view == TViewNo::Info)
        BrowserPane->ShowBrowserHome();
    // An open code list closes with the switch, even when the view chosen is the one already
    // shown.
    if (TCodeListForm* list = CodeListForm())
        list->close();
    ViewStack->setCurrentIndex(view);
    currentView_ = view;
    if (isVisible())
        FocusCodeEdit(*this);
    // Stops the timers of the views left behind. Those armed above pass their own test, because it
    // names the new view.
    if (!BoardAlarmOn() && view != TViewNo::Board && view != TViewNo::ListTable)
        BoardTimer->SetEnabled(false);
    if (view != TViewNo::Ranking && view != TViewNo::Market)
        RankTimer->SetEnabled(false);
    if (view != TViewNo::Board225)
        Bd225Timer->SetEnabled(false);
    if (view != TViewNo::Chart)
        ChartTimer->SetEnabled(false);
    if (view != TViewNo::Company)
        CompanyTimer->SetEnabled(false);
}

void TQVMainFrame::CodeListSBClick()
{
    // Without the names the list could not be labelled, so they are asked for first. The button is
    // disabled and the asking view noted; when the names arrive, rearmTimers enables it and calls
    // this method again if that view is still shown and idle.
    if (replies_.CodeNameCount == 0) {
        // The names come first; their arrival enables the button again.
        TChartCodeSteps steps = ChartCodeSteps();
        if (currentView_ == TViewNo::Chart) {
            steps.Chart.List = false;
            CodeListAskedNames = true;
        } else {
            steps.Company.List = false;
            CodeListCIAskedNames = true;
        }
        SetChartCodeSteps(steps);
        RequestServerData(TRecvMode::CodeNames, 0, 0, 0, QString(), handle_);
        return;
    }
    // An open window is only brought forward, with the lines it has.
    if (TCodeListForm* open = CodeListForm()) {
        open->show();
        open->raise();
        return;
    }
    auto* list = new TCodeListForm(replies_, this);
    const TChartCodeSteps shown = ChartCodeSteps();
    list->Fill(shown.List.Title, shown.List.Codes, shown.List.Pos);
    list->OnChoose = [this](int pos) {
        // Read again at each choice: the next and back buttons can step the list while the window
        // is open, so the copy used for Fill may be out of date.
        TChartCodeSteps steps = ChartCodeSteps();
        steps.List.Pos = pos;
        // A position beyond the list gives an empty string, which the padding turns into "00000".
        const QString entry = steps.List.Codes.value(pos - 1).rightJustified(5, QLatin1Char('0'));
        TStepButtons& buttons = currentView_ == TViewNo::Company ? steps.Company : steps.Chart;
        // With 5 codes, position 5 leaves only the step back and position 1 only the step forward.
        buttons.Next = pos != int(steps.List.Codes.size());
        buttons.Back = pos != 1;
        SetChartCodeSteps(steps);
        if (currentView_ == TViewNo::Company) {
            // The company page's own code entry (not recorded in the history).
            BoardLists->CodeEdit4->setText(entry);
            BoardLists->CodeEdit4KeyPress(u'\r', TBoardLists::EnterSource::CodeList);
        } else {
            ShowChartCodeEntry(*this, entry);
        }
    };
    list->show();
}

std::optional<bool> TQVMainFrame::FrameShortcutAction(const TKeyAction& a)
{
    // The window's own handler goes first; BoardLists is asked only when it returns no value, and
    // a false counts as an answer.
    if (const std::optional<bool> done = MainFrameShortcutAction(*this, a))
        return done;
    return BoardLists->ShortcutAction(a);
}

void TQVMainFrame::CodeNextSBClick(int tag) { StepChartView(*this, tag); }

void TQVMainFrame::CodeNextCIClick(int tag) { StepCompanyPage(*this, tag); }

void TQVMainFrame::LoadTickerCodes()
{
    QString why;
    const std::vector<TRequestCode> codes =
        LoadTickerCodeFile(DataFolderPath() + QStringLiteral("TICKCODE.DAT"), RegInfo.TickNikkeiDow, &why);
    if (!why.isEmpty())
        TraceLog(QStringLiteral("【エラー】TICKCODE.DAT: ") + why);
    // The codes are taken over even when the reader gave a reason, which goes to the trace.
    // Lowering the changed mark afterwards keeps the next tick from reading the file again.
    replies_.TickerCodes = codes;
    SetTickerCodesChanged(false);
}

void TQVMainFrame::BuildQuoteTicker()
{
    // Items at their x and in their rise/fall colours; repeated codes are hidden.
    static TMainStatus status;
    const QImage line = BuildQuoteTickerLine(replies_, status, ScrImage->height());
    // Without a new line the ticker keeps the one it shows.
    if (line.isNull())
        return;
    ScrImage->SetLine(line);
    if (ScrImage->Scroll.direction < 2 && replies_.TickerVisible)
        ScrImage->StartTicker();
}

void TQVMainFrame::TickTimerTimer()
{
    // Returns with the timer still running, so the next tick tries again.
    if (TickerBusy)
        return;
    TickTimer->SetEnabled(false);
    RequestServerDate(handle_);
    if (TickerCodesChanged()) {
        // New codes: the next ticker request asks for full quotes of them.
        LoadTickerCodes();
        // The old rows belong to other codes. Dropping them along with the flag makes the request
        // below ask for TickerBasic.
        replies_.TickerRowCount = 0;
        replies_.TickerBasicLoaded = false;
        if (replies_.TickerCodes.empty() || !RegInfo.TickerImageVisible01) {
            ScrImage->SetLine(QImage());
            ScrImage->StopTicker();
        }
        if (!RegInfo.TickerImageVisible02)
            ScrImage2->StopTicker();
        // Leaves the timer off, as nothing is shown that would need a request.
        if (!replies_.TickerVisible)
            return;
    } else {
        if (!replies_.TickerVisible)
            return;
        // Taken before the request, while the rows still hold the values of the last reply. New
        // codes have no such rows, so their branch goes without.
        SnapshotTickerRows(replies_);
    }
    RequestServerData(replies_.TickerBasicLoaded ? TRecvMode::TickerUpdate : TRecvMode::TickerBasic, 0, 0, 0, QString(),
                      handle_);
}

void TQVMainFrame::QVSearch1Click()
{
    // A running request or an empty board returns before the timer is touched.
    if (BoardBusy || replies_.BoardCodes.empty())
        return;
    BoardTimer->SetEnabled(false);
    if (PendingMaxDispBoardCount != RegInfo.MaxDispBoardCount) {
        // The new capacity is put in force and the shown list loaded again for it.
        BoardLists->ApplyBoardCapacity(BoardLists->BoardListNo);
        return;
    }
    // Stays disabled until rearmTimers has dealt with the board's reply, failed or not.
    QVSearch1->setEnabled(false);
    RequestServerDate(handle_);
    SnapshotBoardRows(replies_);
    RequestServerData(replies_.BoardBasicLoaded ? TRecvMode::BoardUpdate : TRecvMode::BoardBasic, 0, 0, 0, QString(),
                      handle_);
}

void TQVMainFrame::QVSearch5Click()
{
    // Works like QVSearch1Click, without the step for a changed capacity.
    if (Board225Busy || replies_.Board225Codes.empty())
        return;
    Bd225Timer->SetEnabled(false);
    QVSearch5->setEnabled(false);
    RequestServerDate(handle_);
    Snapshot225Rows(replies_);
    RequestServerData(replies_.Board225BasicLoaded ? TRecvMode::Board225Update : TRecvMode::Board225Basic, 0, 0, 0,
                      QString(), handle_);
}

void TQVMainFrame::CompanyTimerTimer()
{
    // One shot: rearmTimers starts this timer after a failed company request, and a further
    // failure starts it again.
    CompanyTimer->SetEnabled(false);
    Screens().Company().Search();
}

std::intptr_t TQVMainFrame::handleMessage(uint32_t msg, std::intptr_t wp, std::intptr_t lp)
{
    // A finished request is reported here; the other messages are treated as if they had come over
    // the bus.
    if (msg == WM_QV_DATAREADY) {
        DataReady(RecvModeOf(int(wp)), int(lp));
        return 0;
    }
    return busMessage(msg, wp, lp);
}

int64_t TQVMainFrame::busMessage(uint32_t msg, int64_t wp, int64_t lp)
{
    if (msg != WM_QV_SHOWCHART && msg != WM_QV_RELOADBOARD && msg != WM_QV_SHOWCOMPANY)
        return 0;
    if (holdHandOffs_) {
        // Until the window is ready (the login dialog is up or the start has not reached the
        // views) it is kept, the latest of each kind, and carried out then.
        std::erase_if(keptHandOffs_, [msg](const TKeptHandOff& h) { return h.msg == msg; });
        keptHandOffs_.push_back({msg, wp, lp});
        // The sender is told the request was taken, although it runs only later.
        return kHandOffTaken;
    }
    return takeHandOff(msg, wp, lp);
}

int64_t TQVMainFrame::takeHandOff(uint32_t msg, int64_t wp, int64_t lp)
{
    switch (msg) {
    case WM_QV_SHOWCHART: {
        // The last two digits choose the action, as in ShowChartRequest: 9 to 13 open separate
        // chart windows. 211 and 11 both give 11 here.
        const int d = LowHalf(lp) % 100;
        if (d >= 9 && d <= 13 && QVSearch4->isEnabled()) {
            // New chart windows come in front of this window: it comes forward first.
            if (isVisible() && !isMinimized()) {
                raise();
                activateWindow();
            }
            ShowChartRequest(wp, lp);
            return kHandOffShown;
        }
        ShowChartRequest(wp, lp);
        return kHandOffTaken;
    }
    case WM_QV_RELOADBOARD:
        ReloadBoardRequest(wp);
        return kHandOffTaken;
    case WM_QV_SHOWCOMPANY:
        ShowCompanyRequest(wp, lp);
        return kHandOffTaken;
    default:
        return 0;
    }
}

void TQVMainFrame::ShowMessage(const QString& title, const QString& line1, const QString& line2, int icon)
{
    ShowTimedMessage(title, line1, line2, icon, 0);
}

void TQVMainFrame::ShowTimedMessage(const QString& title, const QString& line1, const QString& line2, int icon,
                                    int seconds)
{
    // With OnReport set no window opens, and the display time is not passed on.
    if (OnReport)
        OnReport(title, line1, line2, icon);
    else
        ShowInfoMessage(title, line1, line2, QString(), icon, true, seconds);
}

void TQVMainFrame::CloseMainWindow() { close(); }

void TQVMainFrame::StopDataTimers()
{
    for (TTimer* t : {TickTimer, BoardTimer, Bd225Timer, ChartTimer, RankTimer, RirarTimer})
        t->SetEnabled(false);
}

void TQVMainFrame::DataReady(TRecvMode mode, int result)
{
    using M = TRecvMode;
    // A second ask of the date (a check for a new trading day) reports nothing and starts no chain.
    const bool dateRecheck = mode == M::ServerDate && std::exchange(ServerDateRecheckActive, false);
    // Failures are counted per family and reported once the family reached its limit.
    bool failed = false;
    // The test below compares before it counts. With a limit of 3, failures one to three raise the
    // count to 3 and the fourth is reported; it resets the count and is itself counted as 1, so
    // the seventh is the next one reported. The first ask of the date, the names and the alpha
    // codes are reported at their first failure.
    if (IsCountedFailure(result)) {
        const int limit = ReceiveErrorLimit(RegInfo.Interval);
        const TRequestFamily fam = CountedFamilyOf(mode);
        // The main chart's failures are counted by its screen.
        const bool counted = fam != TRequestFamily::None && fam != TRequestFamily::Chart;
        if ((mode == M::ServerDate && !dateRecheck) || mode == M::CodeNames || mode == M::AlphaCodes ||
            (counted && ErrorCount[fam] >= limit)) {
            TellReceiveError(result, mode);
            if (counted)
                ErrorCount[fam] = 0;
            // After a reported failure the ranking and the market lists stop refreshing by
            // themselves, because rankRearm reads these boxes.
            if (mode == M::Ranking)
                SetAutoUpdate(TAutoUpdate::Ranking, false);
            else if (isMarketList(mode))
                SetAutoUpdate(TAutoUpdate::MarketLists, false);
        }
        if (counted && ErrorCount[fam] < limit)
            ++ErrorCount[fam];
        LastAttestTick = 0; // the next request asks a balancer first
        failed = true;
    }

    // This continues a close that FormCloseQuery refused while the request ran. The reply is not
    // drawn and no timer starts again.
    if (Closing()) {
        close();
        return;
    }

    // The label is written again only when the date differs from the one drawn last.
    if (!replies_.ServerDate.isEmpty() && (!ServerDateShown || ServerDateDrawn != replies_.ServerDate)) {
        DateLabel->setText(ServerDateText(replies_.ServerDate.toInt()));
        ServerDateShown = true;
        ServerDateDrawn = replies_.ServerDate;
    }

    rearmTimers(mode, failed, result);
    if (!dateRecheck)
        startChain(mode, failed);
}

void TQVMainFrame::rearmTimers(TRecvMode mode, bool failed, int result)
{
    using M = TRecvMode;
    const TRequestFamily family = FamilyOf(mode);
    // An interval of 0 is taken as one second; a timer of 0 ms would fire without a pause.
    const int intervalMs = std::max(RegInfo.Interval, 1) * 1000;
    // The 225 board's update reply carries the news line the ticker shows.
    const bool tickerMode = family == TRequestFamily::Ticker || CarriesTicker(mode) || mode == M::Board225Update;
    if (tickerMode) {
        if (!failed) {
            // Only replies with full ticker quotes raise the flag; from then on TickTimerTimer
            // asks for updates.
            if (mode == M::TickerBasic || mode == M::TickerBasicBoardUpdate)
                replies_.TickerBasicLoaded = true;
            ErrorCount[TRequestFamily::Ticker] = 0;
            if (mode != M::TickerBasicBoardUpdate && mode != M::Board225Update)
                MergeTickerUpdates(replies_, mode);
            // The rows are brought up to date before the quote line is drawn from the replies.
            BuildTickerRows(replies_);
            if (mode != M::Board225Update)
                BuildQuoteTicker();
            if (mode != M::TickerBasic)
                ShowNewsLine();
            if (CarriesTicker(mode))
                SnapshotTickerRows(replies_);
        }
        // A failed request waits the normal interval as well. A hidden ticker stays off.
        TickTimer->SetInterval(intervalMs);
        TickTimer->SetEnabled(replies_.TickerVisible);
    } else if (replies_.TickerVisible && (!replies_.RefreshStopped || TickerCodesChanged())) {
        // Other replies restart the ticker's countdown, but never put off its first request, which
        // is due sooner: the start chain's replies come in right after the first show and would
        // leave the tickers empty for a whole interval.
        const bool firstDue = !replies_.TickerBasicLoaded && TickTimer->Enabled() && TickTimer->Interval() < intervalMs;
        // Example: with a refresh interval of 10 seconds, a first request armed at 100 ms is left
        // to run. New ticker codes shorten the wait to 10 ms.
        if (!firstDue) {
            TickTimer->SetInterval(TickerCodesChanged() ? 10 : intervalMs);
            TickTimer->SetEnabled(true);
        }
    }

    if (family == TRequestFamily::Board) {
        if (!failed) {
            ErrorCount[TRequestFamily::Board] = 0;
            // Full records make the next refresh ask for updates. An update reply leaves the flag
            // as it is: a new trading day or a night session that cleared it while the request ran
            // still asks for full records next.
            const bool updates =
                mode == M::TickerBasicBoardUpdate || mode == M::TickerUpdateBoardUpdate || mode == M::BoardUpdate;
            if (updates)
                MergeBoardUpdates(replies_, replies_.BoardBasicLoaded);
            else
                replies_.BoardBasicLoaded = true;
            // Lowered before the rows and table cells are redrawn, since their price alarms belong
            // to this reply; BoardAlarmSound follows when all cells are done.
            BoardAlarmFired = false;
            BuildBoardRows(replies_);
            SyncListTableWithBoard(replies_); // the board's cells raise their price alarms
            BoardAlarmSound();
        }
        Screens().Board().DataArrived(mode, result);
        Screens().ListTable().DataArrived(mode, result);
        // A waiting change of capacity is applied almost at once: 20 ms later QVSearch1Click finds
        // the two counts unequal.
        BoardTimer->SetInterval(PendingMaxDispBoardCount != RegInfo.MaxDispBoardCount ? 20 : intervalMs);
        // The board goes on refreshing in other views while its alarm is on.
        BoardTimer->SetEnabled(!replies_.RefreshStopped && (BoardAlarmOn() || IsBoardOrList(currentView_)));
        QVSearch1->setEnabled(true);
    }

    if (family == TRequestFamily::Board225) {
        if (!failed) {
            ErrorCount[TRequestFamily::Board225] = 0;
            if (mode == M::Board225Basic)
                replies_.Board225BasicLoaded = true;
            Merge225Updates(replies_, mode);
            Build225Rows(replies_);
            // This loop can lower RefreshStopped, which decides below whether Bd225Timer runs
            // again, so it has to come first.
            for (int n = 1; n <= replies_.Board225RowCount; ++n) {
                Screens().Board225().Draw225Cell(n);
                // Index and night-session cells keep the shown 225 board refreshing after the close.
                const TTickerRow& row = replies_.Board225Rows[size_t(n - 1)];
                const int sk = GetSessionKind(row.CodeNo, row.Market);
                if (currentView_ == TViewNo::Board225 &&
                    (IsRangeIndexCode(row.CodeNo, row.Kind, 0) || sk == 3 || sk == 8))
                    replies_.RefreshStopped = false;
            }
            if (replies_.TickerVisible)
                replies_.RefreshStopped = false;
        }
        Screens().Board225().DataArrived(mode, result);
        Bd225Timer->SetInterval(intervalMs);
        Bd225Timer->SetEnabled(!replies_.RefreshStopped && currentView_ == TViewNo::Board225);
        QVSearch5->setEnabled(true);
    }

    auto rankRearm = [&](TAutoUpdate box, int seconds) {
        // A failure is tried again after 2 seconds, a success after the view's own interval, which
        // counts as at least 1 second.
        if (failed) {
            RankTimer->SetInterval(2000);
        } else {
            ErrorCount[family] = 0;
            RankTimer->SetInterval(std::max(seconds, 1) * 1000);
        }
        // When refreshing has stopped, the box is switched off, except for the indices. The timer
        // then follows the box, so a box switched off in DataReady also ends the refresh.
        if (replies_.RefreshStopped && box != TAutoUpdate::MarketIndices)
            SetAutoUpdate(box, false);
        RankTimer->SetEnabled(AutoUpdate(box));
    };
    if (mode == M::Ranking) {
        Screens().Ranking().DataArrived(mode, result);
        QVSearch2->setEnabled(true);
        rankRearm(TAutoUpdate::Ranking, RegInfo.RankInterval);
    }
    if (isMarketList(mode)) {
        Screens().Market().DataArrived(mode, result);
        QVSearch3->setEnabled(true);
        rankRearm(TAutoUpdate::MarketLists, RegInfo.RankInterval);
    }
    if (family == TRequestFamily::Index) {
        Screens().Market().DataArrived(mode, result);
        if (result != TResultCode::NoData && !failed)
            QVSearch3->setEnabled(true);
        rankRearm(TAutoUpdate::MarketIndices, RegInfo.MshiInterval);
    }

    // The chart screen counts its failures and re-arms its own timer.
    if (family == TRequestFamily::Chart)
        Screens().Chart().DataArrived(mode, result);

    if (mode == M::CodeNames) {
        // The names have arrived: the list button that asked for them resumes, unless another
        // command of the view still waits for them too. After a failure the buttons that asked
        // are only enabled again, so the user can try once more.
        const bool chartIdle = BoardLists->QVCodeName2->isEnabled() && QVMainteButton->isEnabled() &&
                               BoardLists->QVRegistChart->isEnabled();
        const bool companyIdle = BoardLists->QVCodeName4->isEnabled() && QVMainteButton->isEnabled() &&
                                 BoardLists->QVRegistCompany->isEnabled();
        // Both flags are taken down before the list button is pressed again: CodeListSBClick
        // raises them anew if it still finds no names and has to ask once more.
        const bool chartAsked = std::exchange(CodeListAskedNames, false);
        const bool companyAsked = std::exchange(CodeListCIAskedNames, false);
        if (TChartCodeSteps steps = ChartCodeSteps(); chartAsked && !steps.Chart.List) {
            steps.Chart.List = true;
            SetChartCodeSteps(steps);
            if (currentView_ == TViewNo::Chart && chartIdle && !failed)
                CodeListSBClick();
        }
        if (TChartCodeSteps steps = ChartCodeSteps(); companyAsked && !steps.Company.List) {
            steps.Company.List = true;
            SetChartCodeSteps(steps);
            if (currentView_ == TViewNo::Company && companyIdle && !failed)
                CodeListSBClick();
        }
        BoardLists->NamesArrived(!failed);
    }
    if (mode == M::CompanyInfo) {
        Screens().Company().DataArrived(mode, result);
        // After a failure CompanyTimer asks again in 2 seconds. QVSearch6 is enabled only when an
        // answer has come, with or without data, so company hand-offs are turned away as long as
        // it stays disabled.
        if (failed) {
            CompanyTimer->SetEnabled(true);
        } else {
            ErrorCount[TRequestFamily::Company] = 0;
            QVSearch6->setEnabled(true);
            if (result == TResultCode::NoData) {
                TellNoCompanyData();
            } else {
                BoardLists->QVRegistCompany->setEnabled(true); // the page shows a company
            }
        }
    }
}

void TQVMainFrame::ShowMessage3(const QString& title, const QString& line1, const QString& line2, const QString& line3,
                                int icon, QChar joint)
{
    if (OnReport)
        OnReport(title, line1, line2 + joint + line3, icon);
    else
        ShowInfoMessage(title, line1, line2, line3, icon, true, 0);
}

void TQVMainFrame::TellHomepageFileFailed(const QString& file)
{
    ShowMessage3(QStringLiteral("エラー デバッグモード"), QStringLiteral("ファイルの取得に失敗しました"), file,
                 QStringLiteral("このメッセージはデバッグモードのみ出ます"), 3, QLatin1Char('\n'));
}

void TQVMainFrame::TellHomepageFileSaved()
{
    ShowMessage(QStringLiteral("情報 デバッグモード"),
                QStringLiteral("HOMEPAGE.DATファイルのダウンロードが完了しました"),
                QStringLiteral("このメッセージはデバッグモードのみ出ます"), 0);
}

void TQVMainFrame::TellSettingsNotSaved()
{
    const TSettingsWriteFailure f = SettingsWriteFailure(Registry::currentUser());
    TraceLog(f.TraceLine);
    ShowMessage(f.Title, f.Line, QString(), 3);
}

void TQVMainFrame::TellNoCompanyData()
{
    // The code is shown with at least four digits: "130" becomes "0130".
    const QString code = CompanyCodeText().rightJustified(4, QLatin1Char('0'));
    const int market = BoardLists->CompanyMarket;
    const QString title = code + NoDataMarketLabel(IsStockCode(code), market, GetSessionKind(CompanyCodeNo(), market));
    if (OnReport)
        OnReport(title, QStringLiteral("表示データはありません  "), QString(), 0);
    else
        ShowInfoMessage(title, QStringLiteral("表示データはありません  "), QString(), QString(), 0, true, 2);
}

void TQVMainFrame::startChain(TRecvMode mode, bool failed)
{
    using M = TRecvMode;
    // The chain runs from the server date to the alpha codes, which are skipped when already
    // loaded, then to the home page check, and on to the home page file only if the check found an
    // update.
    if (!IsStartChainMode(mode))
        return;
    // Whatever ends here ends the chain; a request made below continues it.
    StartChainActive = false;
    if (FamilyOf(mode) == TRequestFamily::Homepage) {
        if (failed) {
            const QString file =
                mode == M::HomepageCheck ? QStringLiteral("Homepage.inf") : QStringLiteral("HOMEPAGE.DAT");
            TraceLog(QStringLiteral("【エラー】") + file + QStringLiteral("ファイルの取得に失敗しました"));
            if (DebugMode)
                TellHomepageFileFailed(file);
            return;
        }
    }
    // A failure at any step ends the chain here, so HomepageUpdatePending stays set when the file
    // could not be fetched.
    if (failed)
        return;
    auto next = [this](TRecvMode m) {
        // Raised before the request, so that it already holds while the request is being made.
        StartChainActive = true;
        RequestServerData(m, 0, 0, 0, QString(), handle_);
    };
    switch (mode) {
    case M::ServerDate:
        next(replies_.AlphaCodeCount == 0 ? M::AlphaCodes : M::HomepageCheck);
        break;
    case M::AlphaCodes:
        next(M::HomepageCheck);
        break;
    case M::HomepageCheck:
        if (replies_.HomepageUpdatePending)
            next(M::HomepageFile);
        break;
    case M::HomepageFile:
        replies_.HomepageUpdatePending = false;
        if (DebugMode)
            TellHomepageFileSaved();
        break;
    default:
        break;
    }
}

namespace {

// A companion's result list; a damaged, cut or overlong one is written to the trace.
bool readResultList(const QString& folder, int listNo, TResultList& list)
{
    const QString name = ResultListFileName(listNo);
    QString why;
    if (!ReadResultList(folder + name, list, &why)) {
        // A missing list is no error: the companion handed none.
        if (QFileInfo::exists(folder + name))
            TraceLog(QStringLiteral("【エラー】") + name + QStringLiteral(": ") + why);
        return false;
    }
    // A list that was cut is reported but still used; only an unreadable one makes the function
    // fail.
    if (list.cutShort)
        TraceLog(QStringLiteral("【エラー】") + name + QStringLiteral(": the last record is cut short and left out"));
    if (list.cutAtMax)
        TraceLog(QStringLiteral("【エラー】") + name +
                 QStringLiteral(": more than %1 codes; the first %1 are used").arg(kChartCodeListMax));
    return true;
}

} // namespace

void TQVMainFrame::loadResultList(int listNo, const QString& match, bool registered, bool companyTitle)
{
    TResultList list;
    if (!readResultList(DataFolderPath(), listNo, list))
        return; // no list: the chart keeps the one it had
    TChartCodeSteps steps = ChartCodeSteps();
    TChartCodeList& codes = steps.List;
    codes.Codes = list.entries;
    // match is the code followed by its market digit, for instance "13011". The first equal entry
    // gives the 1-based position, and 0 stands for not found.
    codes.Pos = 0;
    for (int i = 0; i < codes.Codes.size(); ++i)
        if (codes.Codes[i] == match) {
            codes.Pos = i + 1;
            break;
        }
    if (companyTitle)
        codes.Title = ResultListKindName(list.header) + QStringLiteral(" %1番").arg(listNo, 3);
    else
        codes.Title = ChartCodeListTitleFor(list.header, registered, listNo);
    const int count = int(codes.Codes.size());
    // With fewer than two codes there is nothing to step through, and the chart's three buttons go
    // off.
    if (count < 2) {
        steps.Chart = {};
    } else {
        // A code that is not in the list counts as standing at the first entry. Of three entries,
        // a match on the second allows a step either way; a match on the third allows only the
        // step back.
        codes.Pos = std::max(codes.Pos, 1);
        steps.Chart = {codes.Pos<count, codes.Pos> 1, true};
    }
    SetChartCodeSteps(steps);
}

void TQVMainFrame::ShowChartRequest(int64_t wp, int64_t lp)
{
    if (!QVSearch4->isEnabled())
        return;
    // wp carries the code in its low half and the market in its high half; lp carries the kind of
    // request and the number of the result list.
    const int codeNo = LowHalf(wp);
    int market = HighHalf(wp);
    const int k = LowHalf(lp);
    const int listNo = HighHalf(lp);
    const QString codeText = NumberToCodeText(codeNo);
    // A registered code has 100 added to its market: 101 means registered, market 1.
    const bool registered = market >= 100;
    if (registered)
        market -= 100;
    const int d = k % 100;
    if (d >= 9 && d <= 13) {
        // In k the hundreds tell where the codes come from, and the last two digits less 9 give
        // the chart type from 0 to 4. So 211 opens windows of type 2 for the codes of the result
        // list, and 11 opens one for the code in wp.
        if (k / 100 == 2) {
            TResultList list;
            if (!readResultList(DataFolderPath(), listNo, list))
                return;
            // Records beyond the fourth open window are passed over.
            for (const QString& e : list.entries) {
                if (ChartWindowCount() >= kMaxChartWindows)
                    continue;
                const QString code = e.left(4);
                const QChar m = e.size() > 4 ? e[4] : QChar();
                OpenChartWindow(CodeTextToNumber(code), m.isDigit() ? m.digitValue() : 0, d - 9, code);
                // Gives the new window half a second to handle its messages before the next one.
                // Windows can close in that time, which is why the count is read again for each
                // entry.
                WaitWithMessages(500);
            }
        } else {
            OpenChartWindow(codeNo, market, d - 9, codeText);
        }
        return;
    }
    // What is left is 0 to 4, the types shown in the main window; other values are ignored.
    if (d > 4)
        return;
    // The code is set before the view is switched, because MainMenuButtonClick reads it to check
    // the market and to decide whether to ask for the chart.
    SetChartCode({codeNo, market, d, codeText});
    loadResultList(listNo, codeText + QString::number(market), registered, false);
    MainMenuButtonClick(TViewNo::Chart);
    Screens().Chart().Search();
}

void TQVMainFrame::ShowCompanyRequest(int64_t wp, int64_t lp)
{
    if (!QVSearch6->isEnabled())
        return;
    const int codeNo = LowHalf(wp);
    const QString codeText = NumberToCodeText(codeNo);
    TakeCompanyCode(codeNo, codeText);
    BoardLists->CodeEdit4->setText(codeText);
    loadResultList(HighHalf(lp), codeText + QString::number(HighHalf(wp)), false, true);
    MainMenuButtonClick(TViewNo::Company);
    Screens().Company().Search();
    // loadResultList works out the chart's step buttons only. The company page steps through the
    // same list, so it takes them over when there is more than one code.
    if (TChartCodeSteps steps = ChartCodeSteps(); steps.List.Codes.size() > 1) {
        steps.Company = steps.Chart;
        SetChartCodeSteps(steps);
    }
}

void TQVMainFrame::ReloadBoardRequest(int64_t wp)
{
    // A request that meets a running board request is dropped, not kept for later.
    if (BoardBusy)
        return;
    // A missing or unreadable code file leaves the board as it was.
    QStringList entries;
    QString why;
    // Read before anything is cleared, so that a failure can still leave the board whole.
    if (!ReadScreenCodeFile(DataFolderPath() + QStringLiteral("SCQVCODE.DAT"), entries, &why)) {
        TraceLog(QStringLiteral("【エラー】SCQVCODE.DAT: ") + why);
        return;
    }
    BoardTimer->SetEnabled(false);
    SetBoardAlarmOn(false);
    TBoardServices* views = BoardServices();
    if (views)
        views->SetBoardTitle(QString());
    // The old codes' quotes and rows go before the new codes come in.
    for (TBoardRow& r : replies_.BoardRows) {
        r = TBoardRow{};
        r.RawTime = 65535;
    }
    if (views) {
        // The frames and table rows are cleared up to the full capacity, not just as far as the
        // new codes will reach.
        for (int i = 1; i <= RegInfo.MaxDispBoardCount; ++i) {
            views->DrawBoardFrames(i);
            views->ClearTableRow(i);
        }
    }
    replies_.BoardCodes.clear();
    for (const QString& e : entries) {
        TRequestCode c;
        c.Code = e.left(4);
        const QChar m = e.size() > 4 ? e[4] : QChar();
        // An entry without a market digit gets market 0.
        c.Market = m.isDigit() ? uint8_t(m.digitValue()) : 0;
        replies_.BoardCodes.push_back(c);
    }
    BoardLists->ForgetShownList();
    replies_.BoardBasicLoaded = false;
    // Counts as a fresh receipt, so the view switch below finds no refresh due and only arms
    // BoardTimer. With the old time it could ask for the board itself, ahead of the request at the
    // end.
    replies_.ReceiptTicks[RcBoard] = GetTickCount();
    MainMenuButtonClick(LowHalf(wp) == 1 ? TViewNo::ListTable : TViewNo::Board);
    if (views)
        views->ResetListTable();
    RequestServerData(TRecvMode::BoardBasic, 0, 0, 0, QString(), handle_);
}

void TQVMainFrame::SendCloseNotice()
{
    SessionCallActive = true;
    // An error while logging out is swallowed so that it cannot hold up the close, and the flag is
    // lowered in either case.
    try {
        SendLogoutMessage();
    } catch (...) {
    }
    SessionCallActive = false;
}

void TQVMainFrame::closeCompanionsForUpdate()
{
    struct Rule {
        const char* cls;
        QStringList words;
    };
    const Rule rules[4] = {
        {"TMainFrame", {QStringLiteral("Quorvel"), QStringLiteral("スクリーニング")}},
        {"TForm1", {QStringLiteral("スクリーニング"), QStringLiteral("ビューア")}},
        {"TQVNMainForm", {QStringLiteral("Quorvel"), QStringLiteral("ニュースリーダー")}},
        {"TQVMainFrame", {QStringLiteral("Quorvel"), QStringLiteral("シミュレーション")}},
    };
    for (const Rule& r : rules) {
        BusWindow found;
        bool any = false;
        // Asks for the windows of all classes and picks by class name here.
        for (const BusWindow& w : FindWindows(QString())) {
            if (&r == &rules[0])
                TraceLog(QStringLiteral("QVScreenCallBackMessage"));
            if (w.className != QLatin1String(r.cls))
                continue;
            // The caption must contain all the words of the rule. This window is left out by its
            // bus id, and of several matches the last one is closed.
            bool all = true;
            for (const QString& word : r.words)
                all = all && w.caption.contains(word);
            if (all && (!bus_ || w.id != bus_->Id())) {
                found = w;
                any = true;
            }
        }
        // The companion may ask its user first (an unsaved edit): the wait lasts until it has
        // answered, or its program ended.
        if (any)
            SendBusMessage(found, WM_CLOSE, 0, 0, -1);
    }
}

bool TQVMainFrame::FormCloseQuery()
{
    // A close is possible only while no request or chart window refresh is running.
    bool canClose = !AnyRecvBusy() && !RirarRefreshBusy;
    if (canClose) {
        // Stopped before the logout, so that no timer asks for data after the session has ended.
        for (TTimer* t :
             {TickTimer, BoardTimer, Bd225Timer, ChartTimer, RankTimer, RirarTimer, CompanyTimer, LiveMsgTimer})
            t->SetEnabled(false);
        SendCloseNotice();
        // The companions close before the updater is started in FormClose.
        if (UpdateRequested)
            closeCompanionsForUpdate();
    }
    // A refused close is remembered: the running request ends early and its arrival closes again.
    SetClosing(true);
    ChartWindows->SetClosingFlags();
    return canClose;
}

void TQVMainFrame::FormClose()
{
    // A maximised window keeps the rectangle it restores to, so that the next start maximises
    // over it and restoring still has a place to go.
    const QRect g = isMaximized() ? normalGeometry() : geometry();
    // A window that is not visible leaves the stored place as it is.
    if (isVisible() && g.isValid()) {
        RegInfo.MainFormLeft = g.left();
        RegInfo.MainFormTop = g.top();
        RegInfo.MainFormWidth = g.width();
        RegInfo.MainFormHeight = g.height();
    }
    RegInfo.MainFormMaximize = isMaximized() ? 1 : 0;
    // A thrown ticker keeps its direction and speed across runs.
    for (int n = 0; n < 2; ++n) {
        TTickerImage* t = n == 0 ? ScrImage : ScrImage2;
        TickScrollSwitch[n] = t->Scroll.direction;
        TickScrollStep[n] = t->Scroll.step;
        TickScrollSpeed[n] = t->Scroll.pause;
    }
    // The chart windows' places are kept for the next start, then the windows close.
    ChartWindows->SaveChartWindowSlots();
    ChartWindows->CloseChartWindows();
    TSettingsSaveState state;
    state.Closing = true;
    // The column widths and order the table grids show now; a view without its screen adds
    // nothing, and its stored widths stay as they are.
    for (TViewNo v : {TViewNo::ListTable, TViewNo::Ranking, TViewNo::Market})
        if (const TTableScreen* t = Screens().TableOfView(ViewNumber(v)))
            t->PutTableLayouts(state);
    if (!SaveSettings(state)) {
        // The old store stays whole; the user learns before the program ends that this
        // session's settings are not in it.
        TellSettingsNotSaved();
    }
    ScrImage->StopTicker();
    ScrImage2->StopTicker();
    CloseHomepageFile();
    // Comes after the settings are saved and the home page file is closed; the updater starts only
    // if its program is there.
    if (UpdateRequested) {
        const QString updater = ProgramFolderPath + QLatin1Char('/') + QLatin1String(kUpdaterFile);
        if (QFileInfo(updater).isExecutable())
            StartProcess(updater, {}, ProgramFolderPath);
    }
    if (bus_)
        bus_->Unregister();
}

void TQVMainFrame::closeEvent(QCloseEvent* e)
{
    // A window can receive another close event after it has closed. Without this test the logout
    // would be sent and the settings saved a second time.
    if (closed_) {
        e->accept();
        return;
    }
    if (!FormCloseQuery()) {
        // The window stays open for now; DataReady calls close() again when the running request
        // has ended.
        e->ignore();
        return;
    }
    FormClose();
    closed_ = true;
    e->accept();
    // Called last, when the settings are stored and the event is accepted.
    if (OnClosed)
        OnClosed();
}

} // namespace qv
