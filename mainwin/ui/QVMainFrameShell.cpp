// The main window's frame handlers: its panels, debug servers, system commands, full screen,
// banner, printing, keep-alive, sub-menu strip, ticker panels, news line, board alarm.
#include "mainwin/ui/QVMainFrame.h"

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTrace.h"
#include "core/settings/RegInfo.h"
#include "core/system/SysHelpers.h"
#include "core/vocabulary/ViewNo.h"
#include "core/ui/BoardServices.h"
#include "core/ui/MainStatus.h"
#include "core/ui/QVMargin.h"
#include "core/ui/QVPrint.h"
#include "core/ui/QVTrace.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/ChartSlider.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/ChartWindows.h"
#include "mainwin/ui/Companions.h"
#include "mainwin/ui/QVBrows.h"
#include "mainwin/ui/MainFrameShell.h"
#include "mainwin/ui/Tickers.h"
#include "mainwin/ui/ViewSwitch.h"
#include "platform/browser/BrowserView.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Image.h"
#include "platform/forms/BorderlessDialog.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Timer.h"
#include "platform/forms/WidgetColour.h"
#include "platform/print/Printer.h"
#include "platform/settings/IniFile.h"
#include "platform/sys/Sound.h"
#include "platform/sys/TickCount.h"
#include "platform/forms/WidgetColour.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>
#include <QtEndian>

#include <cmath>
#include <memory>

namespace qv {

namespace {

QRect screenRect(const QWidget* w)
{
    const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

// The banner pictures: a logo, a tile repeated to the right and the right-hand line. The logo's
// name is left out where buttons stand over it: bits of its letters would show between them.
QImage bannerPicture(int kind, int width, int height, bool named = true)
{
    QImage pic(width, height, QImage::Format_RGB32);
    TCanvas c(&pic);
    c.Brush.Color = kind == 1 ? clNavy : 0x00602000;
    c.FillRect(Rect(0, 0, width, height));
    if (kind == 0 && named) {
        c.Font.Name = QStringLiteral("ＭＳ Ｐゴシック");
        c.Font.Height = -14;
        c.Font.Style = fsBold;
        c.Font.Color = clWhite;
        c.Brush.Style = bsClear;
        c.TextOut(6, 4, QStringLiteral("Quorvel"));
    }
    return pic;
}

} // namespace

// ---- the frame's panels ----

QWidget* TQVMainFrame::BuildTickerPanels()
{
    Menu2Panel = new QWidget(this);
    Menu2Panel->setObjectName(QStringLiteral("Menu2Panel"));
    auto* v = new QVBoxLayout(Menu2Panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    BGImage3 = new TImage(Menu2Panel);
    BGImage3->setObjectName(QStringLiteral("BGImage3"));
    BGImage3->setFixedHeight(22);
    v->addWidget(BGImage3);
    auto panel = [&](const char* name, TTickerImage* image) {
        auto* p = new QWidget(Menu2Panel);
        p->setObjectName(QLatin1String(name));
        p->setFixedHeight(22);
        auto* row = new QHBoxLayout(p);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        image->setParent(p);
        image->setFixedHeight(22);
        row->addWidget(image, 1);
        v->addWidget(p);
        return p;
    };
    InfoPanel = panel("InfoPanel", ScrImage);
    SpacesPanel2 = new QWidget(Menu2Panel);
    SpacesPanel2->setObjectName(QStringLiteral("SpacesPanel2"));
    SpacesPanel2->setFixedHeight(2);
    v->addWidget(SpacesPanel2);
    InfoPanel2 = panel("InfoPanel2", ScrImage2);
    NewsButton = new QPushButton(QStringLiteral("ニュース"), InfoPanel2);
    NewsButton->setObjectName(QStringLiteral("NewsButton"));
    NewsButton->setFixedHeight(22);
    InfoPanel2->layout()->addWidget(NewsButton);
    v->addStretch(1);
    Menu2Panel->setFixedHeight(68);
    return Menu2Panel;
}

void TQVMainFrame::SetUpFrameHandlers()
{
    // The window is never narrower than its toolbar (nor smaller than its views need).
    layout()->setSizeConstraint(QLayout::SetMinimumSize);
    Status = std::make_unique<TMainStatus>();
    TMainStatus& s = *Status;
    s.InfoPanel = InfoPanel;
    s.InfoPanel2 = InfoPanel2;
    s.SpacesPanel2 = SpacesPanel2;
    s.Menu2Panel = Menu2Panel;
    s.BGImage3 = BGImage3;
    s.DateInMenuBar = true; // until the first show moves it away (not fixed)
    s.MessageTickerBitmap = QImage(1, ScrImage2->height(), QImage::Format_RGB32);
    s.MessageTickerBitmap.fill(Qt::black);
    s.PaintMessageTicker = [this] {
        ScrImage2->SetLine(Status->MessageTickerBitmap);
        ScrImage2->repaint();
    };
    s.SetNewsButtonImage = [this](int image) {
        NewsButtonImage = image;
        // Asked at every news line: colours set again each time would leave another drawing of the
        // button in the style's cache, so they change only with the state.
        const bool alert = image == 1;
        if (NewsButton->font().bold() != alert) {
            QFont font = NewsButton->font();
            font.setBold(alert);
            NewsButton->setFont(font);
            if (alert)
                SetButtonColours(NewsButton, Qt::red);
            else
                NewsButton->setPalette(QPalette());
        }
    };

    // Banner images behind the toolbar's buttons.
    if (auto* menu = findChild<QWidget*>(QStringLiteral("MenuPanel"))) {
        s.MenuPanel = menu;
        BGImage1 = new TImage(menu);
        BGImage1->setObjectName(QStringLiteral("BGImage1"));
        BGImage1->setMouseTracking(true);
        BGImage1->lower();
        BGImage2 = new TImage(menu);
        BGImage2->setObjectName(QStringLiteral("BGImage2"));
        BGImage2->lower();
        s.BGImage1 = BGImage1;
        s.BGImage2 = BGImage2;
        menu->installEventFilter(this);
        connect(BGImage1, &TImage::mouseMove, this,
                [this](Qt::KeyboardModifiers, int x, int y) { BGImage1MouseMove(x, y); });
        connect(BGImage1, &TImage::dblClick, this, [this] { BGImage2DblClick(); });
        connect(BGImage2, &TImage::dblClick, this, [this] { BGImage2DblClick(); });
        // The debug server box sits in the toolbar; it shows only with a server list.
        DebugComboBox = new QComboBox(menu);
        DebugComboBox->setObjectName(QStringLiteral("DebugComboBox"));
        DebugComboBox->hide();
        if (auto* row = qobject_cast<QHBoxLayout*>(menu->layout()))
            row->insertWidget(8, DebugComboBox);
        connect(DebugComboBox, &QComboBox::activated, this, [this](int item) { DebugComboBoxChange(item); });
    }
    DateLabel->installEventFilter(this);
    connect(NewsButton, &QPushButton::clicked, this, [this] { NewsButtonClick(); });
    connect(QVHelpButton, &QPushButton::clicked, this, [this] { QVHelpButtonClick(); });
    // No data group has been received for this window yet.
    for (auto& t : replies_.ReceiptTicks)
        t = 0;
    // Nothing to register from the chart or the company page until they show a stock.
    BoardLists->QVRegistChart->setEnabled(false);
    BoardLists->QVRegistCompany->setEnabled(false);
    wireChartPage();

    MenuCloseTimer = new TTimer(this);
    MenuCloseTimer->SetEnabled(false);
    MenuCloseTimer->SetInterval(500);
    MenuCloseTimer->OnTimer = [this] { MenuCloseTimerTimer(); };
    LiveMsgTimer->OnTimer = [this] { LiveMsgTimerTimer(); };
    // A market that closed stops the refresh; the session is then kept alive by the timer alone.
    replies_.OnRefreshStopped = [this] {
        LiveMsgTimer->SetInterval(3000);
        LiveMsgTimer->SetEnabled(true);
    };

    // Nothing of an earlier chart waits in the main chart's engine (a new one starts empty).
    if (MainChart.made()) {
        MainChart->ForgetRecords();
    }

    // The settings command closes an open sub-menu first, and after a change of the sub-menu
    // setting lets the strip settle before laying it out once more.
    BoardLists->OnCloseSubMenu = [this] {
        if (MenuCloseTimer->Enabled())
            MenuCloseTimerTimer();
    };
    BoardLists->OnSubMenuFixChanged = [this] {
        const QPointer<TQVMainFrame> self(this);
        while (self && MenuCloseTimer->Enabled() && !Closing())
            WaitWithMessages(20);
        if (self)
            MenuCloseTimerTimer();
    };
    ArrangeTickerPanels();
    LoadDebugServerList();
}

bool TQVMainFrame::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == DateLabel && e->type() == QEvent::MouseButtonDblClick)
        DateImageDblClick();
    else if (watched == Status->MenuPanel && e->type() == QEvent::Resize)
        MenuPanelResize();
    return QWidget::eventFilter(watched, e);
}

// ---- debug servers ----

void TQVMainFrame::LoadDebugServerList()
{
    // The list redirects requests only in debug mode.
    const int index = DebugMode
                          ? ReadDebugServerList(ProgramFolderPath + QStringLiteral("/QVdebug.ini"), IPAddressInfoTable)
                          : ReadDebugServerList(QString(), IPAddressInfoTable);
    if (DebugComboBox)
        DebugComboBox->hide();
    if (index < 0)
        return;
    if (!DebugServerAddress.trimmed().isEmpty())
        IPAddressInfoTable[0].Label = IPAddressInfoTable[0].Address = DebugServerAddress;
    if (DebugComboBox) {
        DebugComboBox->clear();
        // Each item remembers its entry, so a gap in the list cannot shift the choice.
        DebugComboBox->addItem(IPAddressInfoTable[0].Label, 0);
        for (int n = 1; n <= 20; ++n)
            if (!IPAddressInfoTable[size_t(n)].Address.isEmpty())
                DebugComboBox->addItem(IPAddressInfoTable[size_t(n)].Label, n);
        DebugComboBox->setCurrentIndex(std::max(0, DebugComboBox->findData(index)));
        DebugComboBox->show();
    }
    DebugServerAddress = IPAddressInfoTable[size_t(index)].Address;
}

void TQVMainFrame::DebugComboBoxChange(int item)
{
    int entry = 0;
    if (DebugComboBox && item >= 0 && item < DebugComboBox->count())
        entry = DebugComboBox->itemData(item).toInt();
    if (entry < 0 || entry > 20)
        entry = 0;
    DebugServerAddress = IPAddressInfoTable[size_t(entry)].Address;
}

// ---- window commands ----

void TQVMainFrame::WMSysCommand(int command)
{
    if (command == kScMinimize) {
        if (ChartWindowCount() > 0) {
            // Only the main window: the chart windows stay on the desktop.
            setWindowState(windowState() | Qt::WindowMinimized);
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isWindow() && w != this && w->parentWidget() == nullptr)
                w->setWindowState(w->windowState() | Qt::WindowMinimized);
        setWindowState(windowState() | Qt::WindowMinimized);
    } else if (command == kScRestore) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        if (!isMaximized())
            setGeometry(RestoredWindowRect(geometry(), screenRect(this).height()));
    }
}

void TQVMainFrame::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange)
        return;
    const auto* sc = static_cast<QWindowStateChangeEvent*>(e);
    // A window restored from the task bar must not stay off the screen.
    if ((sc->oldState() & Qt::WindowMinimized) && !isMinimized() && !isMaximized())
        setGeometry(RestoredWindowRect(geometry(), screenRect(this).height()));
}

void TQVMainFrame::BGImage2DblClick()
{
    if (TickerBusy || BoardBusy || Board225Busy || RankBusy || ChartBusy || CompanyBusy)
        return;
    if (!FullScreenOn) {
        FullScreenRect = geometry();
        setWindowFlag(Qt::FramelessWindowHint, true);
        setGeometry(screenRect(this));
        FullScreenOn = true;
    } else {
        setWindowFlag(Qt::FramelessWindowHint, false);
        setGeometry(FullScreenRect);
        FullScreenOn = false;
    }
    show(); // a changed window flag hides the window
    // The chart windows stay above the full-screen window.
    ForEachChartWindow([on = FullScreenOn](TRirarForm& w) {
        const bool visible = w.isVisible();
        w.setWindowFlag(Qt::WindowStaysOnTopHint, on);
        if (visible)
            w.show();
    });
    if (OnFullScreenChanged)
        OnFullScreenChanged(FullScreenOn);
    if (FullScreenOn && currentView_ == TViewNo::Chart)
        Screens().Chart().BasePanelResize();
    if (currentView_ == TViewNo::Info && BrowserPane->HomePageLoaded)
        BrowserPane->WebBrowser->GoHome();
    FocusCodeEdit(*this);
}

void TQVMainFrame::DateImageDblClick()
{
    if (TraceForm) {
        TraceForm->show();
        TraceForm->raise();
    }
}

void TQVMainFrame::MenuPanelResize()
{
    const int width = screenRect(this).width();
    if (width > BannerScreenWidth && Status->MenuPanel) {
        const int h = std::max(Status->MenuPanel->height(), 1);
        DrawBannerImages(*Status, 1, bannerPicture(0, 96, h, false), bannerPicture(1, 32, h), bannerPicture(2, 8, h));
        DrawBannerImages(*Status, 2, bannerPicture(0, 96, 22), bannerPicture(1, 32, 22), bannerPicture(2, 8, 22));
        BGImage1->lower();
        BGImage2->lower();
        BannerScreenWidth = width;
    }
    // The right-hand line keeps to the panel's right edge at every width of the window.
    if (BGImage2 && Status->MenuPanel)
        BGImage2->move(Status->MenuPanel->width() - BGImage2->width(), 0);
    if (Status->MenuPanel)
        Status->MenuPanel->update();
}

// ---- printing ----

void TQVMainFrame::PrinterSetting()
{
    Printer().SetOrientation(StoredPrintOrientation(RegInfo.Print.Orientation));
    const bool ok = RunPrinterSetup ? RunPrinterSetup() : PrinterSetupDialog(this);
    if (ok)
        RegInfo.Print.Orientation = Printer().Orientation() == poLandscape ? 1 : 0;
}

void TQVMainFrame::Print3Click()
{
    int32_t m[4] = {RegInfo.Print.MarginLeft, RegInfo.Print.MarginTop, RegInfo.Print.MarginRight,
                    RegInfo.Print.MarginBottom};
    TMarginForm f(this);
    std::copy(std::begin(m), std::end(m), f.Margins);
    if (f.ShowModal() != mrOk)
        return;
    std::copy(std::begin(f.Margins), std::end(f.Margins), m);
    RegInfo.Print.MarginLeft = m[0];
    RegInfo.Print.MarginTop = m[1];
    RegInfo.Print.MarginRight = m[2];
    RegInfo.Print.MarginBottom = m[3];
    SetPrintMargins(m, 0);
}

// ---- keep-alive ----

void TQVMainFrame::LiveMsgTimerTimer()
{
    LiveMsgTimer->SetEnabled(false);
    try {
        RequestServerData(TRecvMode::KeepAlive, 0, 0, 0, QString(), handle_);
    } catch (...) {
        TraceLog(QStringLiteral("[SendLiveMessage] failed"));
    }
    LiveMsgTimer->SetInterval(std::max(RegInfo.SLAccessInterval, 1) * 1000);
    LiveMsgTimer->SetEnabled(true);
}

// ---- sub-menu strip ----

void TQVMainFrame::BGImage1MouseMove(int /*x*/, int y)
{
    if (y < BGImage1->height() - 10) {
        SubMenuHoverTick = 0;
        return;
    }
    if (RegInfo.SubMenuFixFlag == 1 || Status->DateInMenuBar)
        return;
    if (SubMenuHoverTick == 0) {
        SubMenuHoverTick = std::max<uint32_t>(GetTickCount(), 1);
        return;
    }
    if (TickElapsed(SubMenuHoverTick, GetTickCount()) > 150) {
        ToggleDateImage(replies_, *Status);
        BGImage3->setVisible(Status->DateInMenuBar);
        MenuCloseTimer->SetEnabled(true);
        SubMenuHoverTick = 0;
        InfoPanelResize();
    }
}

void TQVMainFrame::PlaceSubMenuStrip()
{
    if (RegInfo.SubMenuFixFlag != 1 && Status->DateInMenuBar)
        ToggleDateImage(replies_, *Status);
    BGImage3->setVisible(Status->DateInMenuBar);
}

void TQVMainFrame::MenuCloseTimerTimer()
{
    bool goOn = false;
    if (RegInfo.SubMenuFixFlag == 1 && !Status->DateInMenuBar) {
        ToggleDateImage(replies_, *Status);
    } else if (Status->DateInMenuBar) {
        const QPoint p = BGImage3->mapFromGlobal(QCursor::pos());
        goOn = p.x() > 0 && p.x() < BGImage3->width() && p.y() >= -9 && p.y() < BGImage3->height();
        if (!goOn)
            ToggleDateImage(replies_, *Status);
    }
    BGImage3->setVisible(Status->DateInMenuBar);
    MenuCloseTimer->SetInterval(500);
    MenuCloseTimer->SetEnabled(goOn);
}

// ---- ticker panels and the news line ----

void TQVMainFrame::ArrangeTickerPanels()
{
    const bool quote = RegInfo.TickerImageVisible01 != 0;
    const bool news = RegInfo.TickerImageVisible02 != 0;
    if (quote && news) {
        InfoPanel->hide();
        InfoPanel2->hide();
        SpacesPanel2->hide();
        Menu2Panel->setFixedHeight(68);
        InfoPanel2->show();
        SpacesPanel2->show();
        InfoPanel->show();
    } else {
        InfoPanel->setVisible(quote);
        InfoPanel2->setVisible(news);
        SpacesPanel2->hide();
        Menu2Panel->setFixedHeight(quote || news ? 44 : 22);
        if (!quote)
            ScrImage->StopTicker();
        if (!news)
            ScrImage2->StopTicker();
    }
    if (quote)
        ScrImage->StartTicker();
    if (news)
        ScrImage2->StartTicker();
}

void TQVMainFrame::InfoPanelResize()
{
    if (!Status->MessageTickerText.isEmpty())
        ScrImage2->SetLine(Status->MessageTickerBitmap);
    ScrImage->update();
    ScrImage2->update();
}

void TQVMainFrame::ShowNewsLine()
{
    if (replies_.NewsPending <= 0 || RegInfo.TickerImageVisible02 == 0)
        return;
    DrawMessageLine(replies_, *Status, QStringLiteral("      ") + NewsLineText(replies_.NewsBlock));
    replies_.NewsPending = 0;
    InfoPanelResize();
}

void TQVMainFrame::BoardAlarmSound()
{
    if (!BoardAlarmFired)
        return;
    if (RegInfo.PlayAlarm != 0) {
        TraceLog(QStringLiteral("Beep!"));
        PlaySoundFile(AlarmSoundFile(RegInfo.SoundDef, RegInfo.SoundInfo));
    } else {
        StopBoardAlarm(255);
    }
}

// ---- news reader and help ----

bool TQVMainFrame::IsViewIdle() const
{
    // The first part still waiting for its data, as the debug trace names it.
    QString missing;
    if (TickerBusy)
        missing = QStringLiteral("ティッカー抜け1");
    else if (!replies_.TickerCodes.empty() && !replies_.TickerBasicLoaded)
        missing = QStringLiteral("ティッカー抜け2");
    else if (currentView_ == TViewNo::Chart && (!QVSearch4->isEnabled() || ChartBusy))
        missing = QStringLiteral("チャート抜け");
    else if (currentView_ == TViewNo::Board && BoardBusy)
        missing = QStringLiteral("ボード抜け");
    else if (currentView_ == TViewNo::ListTable && BoardBusy)
        missing = QStringLiteral("一覧表示抜け");
    else if (currentView_ == TViewNo::Ranking && RankBusy)
        missing = QStringLiteral("ランキング抜け");
    else if (currentView_ == TViewNo::Market && (RankBusy || IndexBusy))
        missing = QStringLiteral("市況一覧抜け");
    else if (currentView_ == TViewNo::Board225 && (!QVSearch5->isEnabled() || Board225Busy))
        missing = QStringLiteral("225ボード抜け");
    if (!missing.isEmpty() && DebugMode)
        TraceLog(missing);
    return missing.isEmpty();
}

void TQVMainFrame::NewsButtonClick()
{
    // Only with the news reader installed and nothing running for the current view.
    if (QVNewsButton->isHidden() || !IsViewIdle())
        return;
    const TReaderRequest r = NewsButtonRequest(replies_.NewsBlock);
    ActivateNewsReader(r.Kind, r.Number, r.Value);
    if (Status->SetNewsButtonImage)
        Status->SetNewsButtonImage(0);
}

void TQVMainFrame::NewsReaderSBClick()
{
    if (IsViewIdle())
        ActivateNewsReader(1, ChartCode().CodeNo, ChartCode().Market);
}

void TQVMainFrame::QVHelpButtonClick() { qv::QVHelpButtonClick(SplitLoginText(RegInfo.UserId).id); }

void TQVMainFrame::wireChartPage()
{
    // Without the news reader the chart view offers no news either.
    ChartMenus->NewsReaderSB->setHidden(QVNewsButton->isHidden());
    ChartMenus->NewsReaderItem->setVisible(!QVNewsButton->isHidden());
    connect(ChartMenus->NewsReaderSB, &QToolButton::clicked, this, [this] { NewsReaderSBClick(); });
    connect(ChartMenus->NewsReaderItem, &QAction::triggered, this, [this] { NewsReaderSBClick(); });
    // The chart's stock on the company page.
    connect(ChartMenus->FinanceSB, &QToolButton::clicked, this, [this] { Screens().Company().GoCompanyInfo1Click(); });
    connect(ChartMenus->GoCompanyInfo3, &QAction::triggered, this,
            [this] { Screens().Company().GoCompanyInfo1Click(); });
}

// ---- destruction ----

void TQVMainFrame::FormDestroy()
{
    replies_.OnRefreshStopped = nullptr;
    // Ending the ticker threads pumps events: no timer may start a request meanwhile.
    for (TTimer* t : {TickTimer, BoardTimer, Bd225Timer, CompanyTimer, ChartTimer, RankTimer, RirarTimer, LiveMsgTimer,
                      MenuCloseTimer})
        if (t)
            t->SetEnabled(false);
    if (ScrImage)
        ScrImage->StopTicker();
    if (ScrImage2)
        ScrImage2->StopTicker();
    // The screens attached as this window's children reach into the main chart's engine and
    // the pages' widgets: they go first, not after the engine when the children are deleted.
    DetachScreens();
    const QObjectList children = this->children();
    for (QObject* o : children)
        if (!o->isWidgetType() && dynamic_cast<TViewScreen*>(o))
            delete o;
    ChartSlider.reset();
    mainChartTarget_.reset();
    MainChart.reset();
    if (Status) {
        Status->QuoteTickerBitmap = QImage();
        Status->MessageTickerBitmap = QImage();
    }
}

} // namespace qv
