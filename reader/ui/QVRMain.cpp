/*
 * Runs the news reader's main window: two lists, a body pane and floating panels for date, code
 * and internal settings. A timer, the view buttons, calendar days and bus messages all lead to
 * GetNewsListGuarded, which loads the store, refills the grids and raises the alert. Opening an
 * item fetches its body, writes it to one file in the data folder and points the body pane at it.
 * Waiting pumps events, so handlers can run inside one another: Idle marks a load under way,
 * Stopping ends work at closing, and Ready is set after the first poll.
 */
#include "reader/ui/QVRMain.h"

#include "core/ui/EditKeyFilters.h"
#include "core/ui/HandOff.h"
#include "platform/browser/BrowserView.h"
#include "platform/files/CheckedWriter.h"
#include "platform/grid/StringGrid.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/settings/Registry.h"
#include "platform/sys/Process.h"
#include "platform/print/Printer.h"
#include "platform/sys/Sound.h"
#include "platform/text/Sjis.h"
#include "reader/engine/NewsBody.h"
#include "reader/engine/QVRComn.h"
#include "reader/engine/ReaderCommand.h"
#include "reader/ui/NewsGrid.h"
#include "reader/ui/QVRInfo.h"
#include "reader/ui/QVRTrace.h"
#include "core/settings/RegInfo.h"
#include "platform/forms/WidgetColour.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QShowEvent>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeDatabase>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QScopeGuard>
#include <QGridLayout>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::reader {

namespace {


// The colour fills both places of %1, text and focus frame. The transparent border holds the
// frame's room, so the text does not shift when the focus arrives.
void setLabelColor(QLabel* l, const char* color)
{
    // A dotted frame marks the link that has the keyboard.
    l->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid transparent; }"
                                    " QLabel:focus { border: 1px dotted %1; }")
                         .arg(QLatin1String(color)));
}

// A link: clicked, or Enter or Space while it has the keyboard (Tab reaches it).
QLabel* linkLabel(const QString& text, QWidget* parent, const QString& name)
{
    // The label does nothing by itself. The caller installs this window's event filter on it, and
    // eventFilter recognises it by its pointer.
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    setLabelColor(l, "blue");
    l->setCursor(Qt::PointingHandCursor);
    l->setFocusPolicy(Qt::StrongFocus);
    return l;
}

QPixmap paneImage(int list, bool highlighted)
{
    QPixmap p(14, 14);
    // A new pixmap has undefined contents, which would show around the rounded corners.
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(Qt::NoPen);
    const QColor normal = list == 1 ? QColor(70, 110, 170) : QColor(70, 140, 90);
    g.setBrush(highlighted ? QColor(255, 140, 0) : normal);
    g.drawRoundedRect(1, 1, 12, 12, 3, 3);
    return p;
}

} // namespace

// Connects the client and store callbacks, builds the widgets, applies the stored layout and
// starts the timer at the end, because callbacks and polls use the labels, grids and panels made
// here.
TQVNMainForm::TQVNMainForm(TReaderSettings& settings, const TNewsServiceConfig& service, const QString& receptNo,
                           const QString& command, QWidget* parent)
    : QWidget(parent), Settings(settings), Client(service), Store(Client), ReceptNo(receptNo)
{
    setObjectName(QStringLiteral("QVNMainForm"));
    DebugMode = Settings.DebugMode || service.DebugMode;
    Client.Config.DebugMode = DebugMode;
    setWindowTitle(QString::fromUtf8(kReaderCaption) + (DebugMode ? QStringLiteral(" [DebugMode]") : QString()));
    // Debug mode puts a fixed number in place of the one passed in, before the client takes its
    // copy below. HasReceptNo accepts it, so no login is asked for.
    if (DebugMode) {
        ReceptNo = QStringLiteral("000001");
        TReaderTrace::instance().Open(Settings.NonThreadMode);
        if (!command.isEmpty())
            TReaderTrace::instance().Pair(ReceptNo, command);
    }
    // The client holds a copy of its own, which is why EnsureLogin copies the number again after
    // the login dialog.
    Client.ReceptNo = ReceptNo;
    Client.Stopping = [this] { return Stopping; };
    Client.ShowCommError = [this](const QString& t) { showCommError(t); };
    Client.Trace = [](const QString& line) { TReaderTrace::instance().Line(line); };
    Client.OnNewsDate = [this](int date) {
        // Until the user has picked a day the calendar follows the service's date; afterwards it
        // stays on the month being looked at.
        if (ChosenDate == 0)
            SetCalendarMonth(date);
    };
    Store.Trace = Client.Trace;
    Store.TraceHeader = [](const TListHeader& h, int pages) { TReaderTrace::instance().ListHeader(h, pages); };
    Store.EnsureLogin = [this] {
        if (HasReceptNo())
            return true;
        // With no login dialog set, the login counts as refused.
        const bool done = LoginDialog && LoginDialog();
        Client.ReceptNo = ReceptNo;
        // Without a login the lists stay empty and the poll stops: the title line says why and
        // which button asks for the login again.
        const QString why = QStringLiteral(
            "ログインしていないため、ニュースを表示できません。"
            "「最新ニュース」を押すとログインできます。");
        if (!done) {
            TitlePanel->setText(why);
            TitlePanel->setToolTip(why);
        } else if (TitlePanel->text() == why) {
            // Clears the line if it still shows the login reason; a headline put there by OpenItem
            // is left alone.
            TitlePanel->clear();
            TitlePanel->setToolTip(QString());
        }
        return done;
    };

    resize(Settings.Width, Settings.Height);
    // Both values at -1 mean that no position is stored, and the desktop places the window. One of
    // them may be -1 for a real position.
    if (Settings.Top != -1 || Settings.Left != -1)
        move(Settings.Left, Settings.Top);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    buildTop();
    v->addWidget(TopPanel);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("LinePanel"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: black;"));
    v->addWidget(line);
    BasePanel = new QWidget(this);
    BasePanel->setObjectName(QStringLiteral("BasePanel"));
    v->addWidget(BasePanel, 1);
    // The panes need BasePanel, which is the parent of their splitter. The three panels built
    // after them are children of the window but in no layout, so they float above the panes.
    buildPanes();
    buildCalendar();
    buildCodePanel();
    buildSecretPanel();

    // Fonts come before widths, since automatic widths have to be renewed whenever the font
    // changes (see FontButtonClick). LayComboBoxChange repeats the same order.
    for (int pane = 1; pane <= 3; ++pane)
        ApplyFontSize(pane);
    for (TNewsListGrid* g : {NewsListGrid, DiscListGrid}) {
        g->MapColumns();
        g->WriteHeaders();
        g->ApplyWidths();
    }
    // Layouts count from 1 and entries from 0. Setting the index from the program does not send
    // activated, so LayComboBoxChange does not run here.
    LayComboBox->setCurrentIndex(Settings.LayoutNo - 1);
    ArrangeLayout(Settings.LayoutNo);
    NewsComboBox->setCurrentIndex(Settings.Layout().Grid[0].Category);
    // Disclosure categories start at 20, so category 28 is entry 8; news categories equal their
    // entry numbers.
    DiscComboBox->setCurrentIndex(Settings.Layout().Grid[1].Category - 20);

    // The command of argument 2.
    const TReaderCommand c = DecodeReaderCommand(command, [this](int n) { return Client.ToServiceCode(n); });
    // The command is merely noted here. The first timer tick loads the list for this view and code
    // and then opens the target item.
    View = c.View;
    Code = c.Code;
    TargetItem = c.TargetItem;
    CodeEdit->setText(Code);
    setViewButtons(View);

    NewsTimer = new QTimer(this);
    NewsTimer->setObjectName(QStringLiteral("NewsTimer"));
    NewsTimer->setSingleShot(false);
    connect(NewsTimer, &QTimer::timeout, this, [this] { NewsTimerTimer(); });
    // The first poll comes half a second later from the event loop, not from within the
    // constructor.
    NewsTimer->start(500);
    // A filter on the application sees the keys of whichever widget has the focus; Escape, Tab in
    // the panels and the shortcuts depend on that.
    qApp->installEventFilter(this);
    // A floating panel lies over the window's other stops: once the focus moves from it to one of
    // them (a click beside it), it closes.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Focus that goes nowhere or to another window, such as a message box, is no move within
        // this window and leaves the panel open.
        if (!old || !now || now->window() != this)
            return;
        // Hidden directly and not through closePanel, because the focus already stands where the
        // user put it.
        if (QWidget* panel = panelOf(old); panel && !panel->isAncestorOf(now))
            panel->hide();
    });
}

TQVNMainForm::~TQVNMainForm()
{
    qApp->removeEventFilter(this);
    // The panels go with the base widget, after this: no focus change may look at them then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // Set before the abort, so that a load ending because of it finds the flag and leaves the
    // lists alone.
    Stopping = true;
    Client.Abort();
}

// ---- building ----

void TQVNMainForm::buildTop()
{
    TopPanel = new QFrame(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->setAutoFillBackground(true);
    FillBackground(TopPanel, Qt::white);
    auto* h = new QHBoxLayout(TopPanel);
    h->setContentsMargins(4, 3, 4, 3);
    h->setSpacing(6);
    Image1 = new QLabel(QStringLiteral("<b>QUORVEL</b> News"), TopPanel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->installEventFilter(this);
    h->addWidget(Image1);
    auto viewButton = [this, h](const QString& text, const QString& hint, int tag, const QString& name) {
        auto* b = new QToolButton(TopPanel);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        b->setCheckable(true);
        b->setAutoRaise(false);
        connect(b, &QToolButton::clicked, this, [this, tag] {
            // A click toggles a checkable button by itself. The marks are first put back to the
            // view being shown, since the date and code buttons may just open a panel;
            // ImageNewClick moves the mark after its load.
            setViewButtons(View);
            if (tag == 0)
                ImageNewClick(0);
            else if (tag == 1)
                ImageDateClick();
            else
                ImageCodeClick();
        });
        h->addWidget(b);
        return b;
    };
    ImageNew = viewButton(QStringLiteral("最新ニュース"), QStringLiteral("すべての銘柄の最新情報を表示します"), 0,
                          QStringLiteral("ImageNew"));
    ImageDate = viewButton(QStringLiteral("日付指定"), QStringLiteral("日付を指定して表示します"), 1,
                           QStringLiteral("ImageDate"));
    ImageCode = viewButton(QStringLiteral("銘柄指定"), QStringLiteral("銘柄を指定して最新情報を表示します"), 2,
                           QStringLiteral("ImageCode"));
    h->addSpacing(12);
    LayComboBox = new QComboBox(TopPanel);
    LayComboBox->setObjectName(QStringLiteral("LayComboBox"));
    static const char16_t* const digits[5] = {u"１", u"２", u"３", u"４", u"５"};
    for (const char16_t* d : digits)
        LayComboBox->addItem(QStringLiteral(" レイアウト") + QString::fromUtf16(d));
    connect(LayComboBox, &QComboBox::activated, this, [this](int i) { LayComboBoxChange(i); });
    h->addWidget(LayComboBox);
    InitialLabel = linkLabel(QStringLiteral("初期設定に戻す"), TopPanel, QStringLiteral("InitialLabel"));
    InitialLabel->setToolTip(QStringLiteral("現在のレイアウトを初期状態に戻します"));
    h->addWidget(InitialLabel);
    h->addStretch(1);
    CustomLabel = linkLabel(QStringLiteral("各種設定"), TopPanel, QStringLiteral("CustomLabel"));
    HelpLabel = linkLabel(QStringLiteral("ヘルプ"), TopPanel, QStringLiteral("HelpLabel"));
    NewsSiteLabel = linkLabel(QStringLiteral("ニュースサイト"), TopPanel, QStringLiteral("NewsSiteLabel"));
    for (QLabel* l : {InitialLabel, CustomLabel, HelpLabel, NewsSiteLabel}) {
        l->installEventFilter(this);
        // InitialLabel already stands left of the stretch, beside the layout choice; the other
        // three go to the right end.
        if (l != InitialLabel)
            h->addWidget(l);
    }
}

QWidget* TQVNMainForm::buildPane(int tag)
{
    // Has no parent yet: ArrangeLayout puts the pane into one of the splitters, which then owns
    // it.
    auto* pane = new QWidget;
    pane->setObjectName(tag == 1   ? QStringLiteral("NewsBasePanel")
                        : tag == 2 ? QStringLiteral("DiscBasePanel")
                                   : QStringLiteral("BrowBasePanel"));
    auto* v = new QVBoxLayout(pane);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* head = new QFrame(pane);
    head->setObjectName(tag == 1   ? QStringLiteral("NewsCatePanel")
                        : tag == 2 ? QStringLiteral("DiscCatePanel")
                                   : QStringLiteral("BrowCatePanel"));
    head->setFrameShape(QFrame::StyledPanel);
    auto* h = new QHBoxLayout(head);
    h->setContentsMargins(2, 2, 2, 2);
    h->setSpacing(2);
    if (tag != 3) {
        // A reference to the member pointer lets one piece of code fill the news or the disclosure
        // member, as with the boxes and grids below.
        QLabel*& image = tag == 1 ? ImageNews : ImageDisc;
        image = new QLabel(head);
        image->setObjectName(tag == 1 ? QStringLiteral("ImageNews") : QStringLiteral("ImageDisc"));
        image->setPixmap(paneImage(tag, false));
        image->installEventFilter(this);
        h->addWidget(image);
    }
    auto* title = new QLabel(tag == 1   ? QStringLiteral("市場ニュース")
                             : tag == 2 ? QStringLiteral("開示情報")
                                        : QStringLiteral("本文"),
                             head);
    title->setObjectName(tag == 1   ? QStringLiteral("NewsPanel")
                         : tag == 2 ? QStringLiteral("DiscPanel")
                                    : QStringLiteral("BrowPanel"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    h->addWidget(title);
    if (tag != 3) {
        QComboBox*& box = tag == 1 ? NewsComboBox : DiscComboBox;
        box = new QComboBox(head);
        box->setObjectName(tag == 1 ? QStringLiteral("NewsComboBox") : QStringLiteral("DiscComboBox"));
        // Adds categories 0 to 12 or 20 to 28 without a gap, so entry number and category differ
        // by a fixed 0 or 20. CategoryChange and the calls that set the entry rely on this.
        for (int c = tag == 1 ? 0 : 20; c <= (tag == 1 ? 12 : 28); ++c)
            box->addItem(CategoryName(c));
        connect(box, &QComboBox::activated, this, [this, tag](int i) { CategoryChange(tag, i); });
        h->addWidget(box);
        QToolButton*& my = tag == 1 ? SpeedButton11 : SpeedButton12;
        my = new QToolButton(head);
        my->setObjectName(tag == 1 ? QStringLiteral("SpeedButton11") : QStringLiteral("SpeedButton12"));
        my->setText(QStringLiteral("My設定"));
        my->setToolTip(QStringLiteral("My設定を表示します"));
        // The tag doubles as the form number: 1 opens the news settings and 2 the disclosure
        // settings.
        connect(my, &QToolButton::clicked, this, [this, tag] { CustomLabelClick(tag); });
        h->addWidget(my);
    }
    h->addStretch(1);
    // Its parent must be the header itself, because updateSizeLabels finds the header through this
    // label.
    SizeLabels[tag - 1] = new QLabel(QStringLiteral("文字サイズ"), head);
    SizeLabels[tag - 1]->setObjectName(QStringLiteral("Label%1").arg(tag == 1 ? 5 : tag == 2 ? 4 : 3));
    h->addWidget(SizeLabels[tag - 1]);
    static const char16_t* const sizes[3] = {u"大", u"中", u"小"};
    static const char* const prefixes[3] = {"NewsFontBtn", "DiscFontBtn", "BrowFontBtn"};
    for (int c = 1; c <= 3; ++c) {
        auto* b = new QToolButton(head);
        b->setObjectName(QLatin1String(prefixes[tag - 1]) + QString::number(c));
        b->setText(QString::fromUtf16(sizes[c - 1]));
        b->setCheckable(true);
        connect(b, &QToolButton::clicked, this, [this, tag, c] { FontButtonClick(tag, c); });
        h->addWidget(b);
        FontButtons[tag - 1][c - 1] = b;
    }
    v->addWidget(head);
    if (tag == 3) {
        TitlePanel = new QLabel(pane);
        TitlePanel->setObjectName(QStringLiteral("TitlePanel"));
        TitlePanel->setTextFormat(Qt::PlainText);
        TitlePanel->setFrameShape(QFrame::StyledPanel);
        TitlePanel->setMinimumWidth(40);
        // A line longer than the pane (a long headline, the reason the lists are empty) goes on
        // to a second line rather than being cut.
        TitlePanel->setWordWrap(true);
        // Ignoring the width hint keeps a long headline from forcing the pane wider; the height
        // then follows from the width as the text wraps.
        QSizePolicy titleSize(QSizePolicy::Ignored, QSizePolicy::Minimum);
        titleSize.setHeightForWidth(true);
        TitlePanel->setSizePolicy(titleSize);
        v->addWidget(TitlePanel);
        WebBrowser = new BrowserView(pane);
        WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
        WebBrowser->SetAllowedHosts({});
        // The body page is a local file in the data folder, so that folder has to be allowed for
        // the pane to load it.
        WebBrowser->SetAllowedFolders({Client.Config.DataFolder});
        WebBrowser->OnBeforeNavigate = [this](QUrl& url, bool& cancel) {
            // A link that HandleLink takes must not load in the pane as well; an address it leaves
            // alone goes on as usual.
            if (HandleLink(url.toString()))
                cancel = true;
        };
        WebBrowser->OpenExternal = [](const QUrl&) { return false; };
        WebBrowser->OnNavigateComplete = [this](const QUrl& url) {
            // Each address contains the empty string, so without the first test a missing PdfUrl
            // would make every page count as a PDF and disable the size buttons.
            const bool pdf = !Client.PdfUrl.isEmpty() && url.toString().contains(Client.PdfUrl);
            SizeLabels[2]->setEnabled(!pdf);
            for (QToolButton* b : FontButtons[2])
                b->setEnabled(!pdf);
            // RestyleBody goes by this mark: 0 means a blank pane with nothing to restyle.
            WebBrowser->Tag = url.toString() == QLatin1String("about:blank") ? 0 : 1;
        };
        WebBrowser->setContextMenuPolicy(Qt::CustomContextMenu);
        BrowsPopup = new QMenu(this);
        BrowsPopup->setObjectName(QStringLiteral("BrowsPopup"));
        QAction* print = BrowsPopup->addAction(QStringLiteral("印刷"));
        print->setObjectName(QStringLiteral("nPrint"));
        QAction* preview = BrowsPopup->addAction(QStringLiteral("印刷プレビュー"));
        preview->setObjectName(QStringLiteral("nPreview"));
        QAction* setup = BrowsPopup->addAction(QStringLiteral("ページ設定"));
        setup->setObjectName(QStringLiteral("nPageset"));
        // The program's printer: the page set-up applies to the next print and preview.
        connect(print, &QAction::triggered, this, [this] {
            QPrintDialog d(&Printer().qprinter(), this);
            if (ExecPrintDialog(d) == QDialog::Accepted)
                printBody(&Printer().qprinter());
        });
        connect(preview, &QAction::triggered, this, [this] {
            QPrintPreviewDialog d(&Printer().qprinter(), this);
            // The preview asks for its pages through this signal, again whenever its settings
            // change, so the body is laid out anew for each request.
            connect(&d, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { printBody(p); });
            d.exec();
        });
        connect(setup, &QAction::triggered, this, [this] {
            QPageSetupDialog d(&Printer().qprinter(), this);
            d.exec();
        });
        connect(WebBrowser, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& p) { BrowsPopup->popup(WebBrowser->viewport()->mapToGlobal(p)); });
        // Comes after the callbacks are set, so that OnNavigateComplete can mark the blank pane
        // with Tag 0.
        WebBrowser->Navigate(QStringLiteral("about:blank"));
        v->addWidget(WebBrowser, 1);
    } else {
        TNewsListGrid*& grid = tag == 1 ? NewsListGrid : DiscListGrid;
        grid = new TNewsListGrid(tag, pane);
        const int index = tag - 1;
        // The grid asks for its settings at each use because Settings.Layout() changes with
        // LayoutNo; a reference kept from here would stay with the layout of the start.
        grid->Settings = [this, index]() -> TGridSettings& { return Settings.Layout().Grid[index]; };
        grid->Store = &Store;
        grid->Client = &Client;
        grid->OnOpenRow = [this, tag](int row) { OpenItem(tag, row); };
        // Items are numbered from 1 and 0 stands for an empty row, so item 1 is Store.Items[0] and
        // has the first title.
        grid->OnItemClick = [this](int item) {
            if (item > 0)
                TReaderTrace::instance().Item(Store.Items[size_t(item - 1)], Store.Titles.value(item - 1));
        };
        v->addWidget(grid, 1);
    }
    // The splitters keep what the user or the layout gave; a header narrower than its controls
    // first drops its "文字サイズ" label.
    pane->setMinimumSize(40, 40);
    // Dragging a splitter resizes the panes without resizing the window; eventFilter watches for
    // that to renew the size labels.
    pane->installEventFilter(this);
    return pane;
}

// Creates the panes and the two nested splitters but leaves the splitters empty, since the places
// of the panes depend on the layout and are given by ArrangeLayout.
void TQVNMainForm::buildPanes()
{
    NewsBasePanel = buildPane(1);
    DiscBasePanel = buildPane(2);
    BrowBasePanel = buildPane(3);
    auto* v = new QVBoxLayout(BasePanel);
    v->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(BasePanel);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter2 = new QSplitter(Splitter1);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setMinimumSize(40, 40);
    for (QSplitter* s : {Splitter1, Splitter2}) {
        s->setHandleWidth(4);
        // Together with the panes' minimum size this keeps a pane from being dragged away
        // altogether.
        s->setChildrenCollapsible(false);
        connect(s, &QSplitter::splitterMoved, this, [this] { StoreSplitterSizes(); });
    }
    v->addWidget(Splitter1);
    // The store calls this when it drops its items, so that rows, title and body do not go on
    // showing them.
    Store.OnClear = [this] { ClearNewsLists(); };
}

void TQVNMainForm::buildCalendar()
{
    CalendarPanel = new QFrame(this);
    CalendarPanel->setObjectName(QStringLiteral("CalendarPanel"));
    CalendarPanel->setFrameShape(QFrame::Box);
    SetColours(CalendarPanel, LightPanelColour(), Qt::black);
    auto* v = new QVBoxLayout(CalendarPanel);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(2);
    auto* h = new QHBoxLayout;
    YFImage = new QToolButton(CalendarPanel);
    YFImage->setObjectName(QStringLiteral("YFImage"));
    YFImage->setArrowType(Qt::LeftArrow);
    YNImage = new QToolButton(CalendarPanel);
    YNImage->setObjectName(QStringLiteral("YNImage"));
    YNImage->setArrowType(Qt::RightArrow);
    DateLabel = new QLabel(CalendarPanel);
    DateLabel->setObjectName(QStringLiteral("DateLabel"));
    DateLabel->setAlignment(Qt::AlignCenter);
    Label2 = linkLabel(QStringLiteral("閉じる [×]"), CalendarPanel, QStringLiteral("Label2"));
    Label2->installEventFilter(this);
    h->addWidget(YFImage);
    h->addWidget(DateLabel, 1);
    h->addWidget(YNImage);
    h->addWidget(Label2);
    v->addLayout(h);
    connect(YFImage, &QToolButton::clicked, this, [this] { CalendarArrow(-1); });
    connect(YNImage, &QToolButton::clicked, this, [this] { CalendarArrow(1); });
    CalendarGrid = new TStringGrid(CalendarPanel);
    CalendarGrid->setObjectName(QStringLiteral("CalendarGrid"));
    CalendarGrid->SetColCount(7);
    // Row 0 holds the weekday names and rows 1 to 6 the weeks. Six are needed: 31 days starting in
    // the last column take 6 + 31 = 37 cells, more than the 35 of five rows.
    CalendarGrid->SetRowCount(7);
    CalendarGrid->SetFixedCols(0);
    CalendarGrid->SetFixedRows(0);
    CalendarGrid->SetDefaultColWidth(26);
    CalendarGrid->SetDefaultRowHeight(18);
    CalendarGrid->SetGridLineWidth(1);
    CalendarGrid->SetDefaultDrawing(false);
    CalendarGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CalendarGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A cell takes its size plus one grid line, 27 by 19, with 4 pixels over for the border: 193
    // by 137 in all. With the scroll bars off, a smaller grid would hide cells.
    CalendarGrid->setFixedSize(7 * 27 + 4, 7 * 19 + 4);
    static const char16_t* const days[7] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};
    for (int c = 0; c < 7; ++c)
        CalendarGrid->SetCell(c, 0, QString::fromUtf16(days[c]));
    CalendarGrid->OnDrawCell = [this](int c, int r, const TRect& rect, TGridDrawState s) {
        drawCalendarCell(c, r, rect, s);
    };
    // The user can choose days with news alone. The program's own moves pass, because
    // selectValidDay sets column and row one after the other and the cell in between may be blank.
    CalendarGrid->OnSelectCell = [this](int c, int r, bool& can) {
        can = calSelecting_ || (r > 0 && ValidDay(CalendarDateAt(c, r)));
    };
    // The day under the pointer is the one clicked (a day that cannot be chosen never becomes
    // the current cell); selecting a day from the program is no click of the user's.
    CalendarGrid->OnMouseDown = [this](TMouseButton, TShiftState, int x, int y) {
        CalendarGrid->MouseToCell(x, y, calClickCol_, calClickRow_);
    };
    CalendarGrid->OnClick = [this] {
        if (calSelecting_)
            return;
        // Uses the cell noted at the mouse press if there is one, otherwise the current cell. The
        // note is cleared straight after, so a later click from the keyboard does not repeat an
        // old position.
        const int c = calClickRow_ >= 0 ? calClickCol_ : CalendarGrid->Col();
        const int r = calClickRow_ >= 0 ? calClickRow_ : CalendarGrid->Row();
        calClickCol_ = calClickRow_ = -1;
        CalendarCellClick(c, r);
    };
    v->addWidget(CalendarGrid);
    CalendarPanel->adjustSize();
    CalendarPanel->hide();
    const QDate today = QDate::currentDate();
    // Starts on the computer's month; OnNewsDate moves it once the service has told its date.
    // SetCalendarMonth does not use the day part.
    SetCalendarMonth(today.year() * 10000 + today.month() * 100 + 1);
}

void TQVNMainForm::buildCodePanel()
{
    CodePanel = new QFrame(this);
    CodePanel->setObjectName(QStringLiteral("CodePanel"));
    CodePanel->setFrameShape(QFrame::Box);
    SetColours(CodePanel, LightPanelColour(), Qt::black);
    auto* v = new QVBoxLayout(CodePanel);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(2);
    auto* h = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("コード入力"), CodePanel);
    title->setObjectName(QStringLiteral("Label6"));
    Label7 = linkLabel(QStringLiteral("閉じる [×]"), CodePanel, QStringLiteral("Label7"));
    Label7->installEventFilter(this);
    h->addWidget(title, 1);
    h->addWidget(Label7);
    v->addLayout(h);
    CodeEdit = new QLineEdit(CodePanel);
    CodeEdit->setObjectName(QStringLiteral("CodeEdit"));
    // Codes are plain letters and digits; an input method would take the keys for itself before
    // they arrive here as single characters.
    CodeEdit->setAttribute(Qt::WA_InputMethodEnabled, false);
    CodeEdit->installEventFilter(this);
    v->addWidget(CodeEdit);
    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    static const char* const keys[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "A", "E"};
    for (int i = 0; i < 12; ++i) {
        auto* b = new QToolButton(CodePanel);
        // The ten digit keys are SpeedButton1 to 10, "A" is 14 and "E" is 13, so the names do not
        // follow the order on the pad.
        b->setObjectName(QStringLiteral("SpeedButton%1").arg(i < 10 ? i + 1 : i == 10 ? 14 : 13));
        b->setText(QLatin1String(keys[i]));
        // A click must not take the focus from the code field, which is where the typed key has to
        // go.
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumSize(26, 22);
        if (i == 11)
            b->setToolTip(QStringLiteral("Enter"));
        // The key marked "E" stands for Enter and sends a carriage return, not the letter.
        const QChar key = i == 11 ? QChar(u'\r') : QChar(QLatin1Char(keys[i][0]));
        connect(b, &QToolButton::clicked, this, [this, key] { codeKey(key); });
        grid->addWidget(b, i / 3, i % 3);
        KeyButtons[i] = b;
    }
    v->addLayout(grid);
    CodePanel->adjustSize();
    CodePanel->hide();
}

// Stays hidden until CustomLabelClick(0) is called while the help cursor is on; the links in it
// are handled in eventFilter.
void TQVNMainForm::buildSecretPanel()
{
    SecretPanel = new QFrame(this);
    SecretPanel->setObjectName(QStringLiteral("SecretPanel"));
    SecretPanel->setFrameShape(QFrame::Box);
    SetColours(SecretPanel, LightPanelColour(), Qt::black);
    auto* v = new QVBoxLayout(SecretPanel);
    v->setContentsMargins(6, 4, 6, 4);
    auto* title = new QLabel(QStringLiteral("内部設定"), SecretPanel);
    v->addWidget(title);
    ThModeCBox = new QCheckBox(QStringLiteral("スレッドを使用しない"), SecretPanel);
    ThModeCBox->setObjectName(QStringLiteral("ThModeCBox"));
    v->addWidget(ThModeCBox);
    auto* h = new QHBoxLayout;
    SecretLabel = linkLabel(QStringLiteral("[ 変 更 ]"), SecretPanel, QStringLiteral("SecretLabel"));
    Label9 = linkLabel(QStringLiteral("[ トレース ]"), SecretPanel, QStringLiteral("Label9"));
    Label8 = linkLabel(QStringLiteral("閉じる [×]"), SecretPanel, QStringLiteral("Label8"));
    for (QLabel* l : {SecretLabel, Label9, Label8}) {
        l->installEventFilter(this);
        h->addWidget(l);
    }
    v->addLayout(h);
    SecretPanel->adjustSize();
    SecretPanel->hide();
}

// ---- polling and lists ----

bool TQVNMainForm::WaitUntilIdle()
{
    // Events are handled during this wait, so other handlers may have changed the view, the lists
    // or the focus when it ends. Running out of time and closing both make the answer false, and
    // callers then drop their request.
    PumpUntil([this] { return Idle; }, [this] { return Stopping; }, 5000);
    return Idle && !Stopping;
}

void TQVNMainForm::NewsTimerTimer()
{
    // Stopped so that no tick arrives during the load; it starts again below, and the interval
    // thus counts from the end of a load.
    NewsTimer->stop();
    if (!WaitUntilIdle())
        return;
    TReaderTrace::instance().Busy(true);
    // The value is a date in the date view alone; the other views pass 1.
    GetNewsListGuarded(View, View == 1 ? ChosenDate : 1, Code);
    if (Stopping)
        return;
    // A target set by the start command or by a bus message waits for a load to bring the items.
    // GoToTargetItem clears it, so it is tried once.
    if ((View == 0 || View == 2) && !TargetItem.isEmpty())
        GoToTargetItem();
    // An earlier day is polled once a minute; the newest list and the service's current day every
    // 5 seconds.
    const int interval = View == 1 && ChosenDate != Client.NewsDate ? 60000 : 5000;
    bool ok = false;
    // Without a usable number above 0 the polling rests. The interval is set all the same, as
    // ImageNewClick later starts the timer with whatever interval it has.
    const int recept = ReceptNo.trimmed().toInt(&ok);
    if (ok && recept > 0 && !Stopping)
        NewsTimer->start(interval);
    else
        NewsTimer->setInterval(interval);
    // From here the window may close and bus messages load at once; before, they just leave their
    // request for this first poll.
    Ready = true;
    TReaderTrace::instance().Busy(false);
}

// The one way into the store's load. Errors are caught here, so Idle is set again afterwards and
// no exception leaves through the event loop that called the handler.
void TQVNMainForm::GetNewsListGuarded(int view, int value, const QString& code)
{
    Idle = false;
    // Counts displayed rows, not items held: a new item that the category choice hides raises no
    // alert.
    const int newsBefore = NewsListGrid->ShownRows(), discBefore = DiscListGrid->ShownRows();
    TNewsStore::Result r;
    try {
        r = Store.GetNewsList(view, value, code);
    } catch (const TNewsClient::ConfError& e) {
        // Not modal, so that polling goes on while the box is open.
        ShowReaderMessage(QStringLiteral("例外エラー[GetNewsList]"), e.text, 3, false);
    } catch (const std::exception& e) {
        ShowReaderMessage(QStringLiteral("例外エラー[GetNewsList]"), QString::fromLocal8Bit(e.what()), 3, false);
    }
    // An empty store refills the grids too, even with its count unchanged, so that no old rows
    // stay.
    if (!Stopping && (r.countChanged || int(Store.Items.size()) == 0)) {
        FillListGrids();
        if (DebugMode && !Client.Config.DataFolder.isEmpty()) {
            // A debugging aid: a failed write keeps the old list and is not worth a message.
            CheckedWriter f(QDir(Client.Config.DataFolder).filePath(QStringLiteral("NewsList.txt")));
            // Written from the last item to the first, with titles and items sharing one index.
            // The test lowers the index before use, so 3 titles give 2, 1, 0 and none gives no
            // pass at all.
            for (qsizetype i = Store.Titles.size(); i-- > 0;)
                f.write(toSjis(Store.Items[size_t(i)].Fname + u'\t' + Store.Titles[i]) + "\r\n");
            f.commit();
        }
    }
    // Items must have been held before: the first load fills an empty store, and its items are not
    // news to be announced.
    if (!Stopping && r.countChanged && r.heldBefore >= 1) {
        int bits = 0;
        if (NewsListGrid->ShownRows() > newsBefore) {
            // Row 0 is the header, so row 1 brings the start of the list into view.
            NewsListGrid->SetTopRow(1);
            bits |= 1;
        }
        if (DiscListGrid->ShownRows() > discBefore) {
            DiscListGrid->SetTopRow(1);
            bits |= 2;
        }
        if (bits)
            AlertNewItems(bits);
    }
    // Set after the alert, which pumps events while the icon is lit. Idle is still false during
    // that time, so a request arriving then does not start a second load.
    Idle = true;
}

void TQVNMainForm::FillListGrids()
{
    NewsListGrid->Fill(Settings.Layout());
    DiscListGrid->Fill(Settings.Layout());
}

void TQVNMainForm::ClearNewsLists()
{
    for (TNewsListGrid* g : {NewsListGrid, DiscListGrid}) {
        // The row maps hold item numbers of the store being cleared; emptied with it, no row leads
        // to an item that has gone.
        g->Settings().RowMap.clear();
        for (int r = 1; r < g->RowCount(); ++r)
            g->ClearRow(r);
    }
    NewsListGrid->Fill(Settings.Layout());
    DiscListGrid->Fill(Settings.Layout());
    TitlePanel->clear();
    TitlePanel->setToolTip(QString());
    WebBrowser->Navigate(QStringLiteral("about:blank"));
}

void TQVNMainForm::printBody(QPrinter* printer)
{
    // The body's font sizes are screen pixels: laid out at the screen's resolution on pages of
    // the printer's size, and scaled up as it prints, the print reads as the screen does (laid
    // out on the printer itself, a pixel is a printer dot and the text all but vanishes).
    std::unique_ptr<QTextDocument> doc(WebBrowser->document()->clone());
    const QRectF page = printer->pageLayout().paintRect(QPageLayout::Point);
    // The page size comes in points, 72 to the inch, and is turned into screen pixels: at 96 dots
    // per inch a width of 540 points becomes 720 pixels.
    doc->setPageSize(page.size() * (logicalDpiX() / 72.0));
    doc->print(printer);
}

void TQVNMainForm::setPaneImage(int list, bool highlighted)
{
    (list == 1 ? ImageNews : ImageDisc)->setPixmap(paneImage(list, highlighted));
    (list == 1 ? ImageNews : ImageDisc)->setProperty("highlighted", highlighted);
}

// The list numbers 1 and 2 serve as bit values as well: 3 lights both icons and 2 the disclosure
// icon alone.
void TQVNMainForm::AlertNewItems(int bits)
{
    ++alerts_;
    for (int list = 1; list <= 2; ++list) {
        if (!(bits & list))
            continue;
        setPaneImage(list, true);
        // With PlayAlert set, it replaces the sound altogether. Otherwise the chosen file is
        // played, and a beep stands in when none is chosen or it cannot be played.
        if (Settings.PlaySoundMode[size_t(list - 1)]) {
            if (PlayAlert)
                PlayAlert(list);
            else if (Settings.PlaySoundFile[size_t(list - 1)].isEmpty() ||
                     !PlaySoundFile(Settings.PlaySoundFile[size_t(list - 1)]))
                QApplication::beep();
        }
    }
    // Keeps the icons lit for a moment while the window goes on working; closing cuts it short.
    WaitPumping(1000, [this] { return Stopping; });
    for (int list = 1; list <= 2; ++list)
        if (bits & list)
            setPaneImage(list, false);
}

void TQVNMainForm::GoToTargetItem()
{
    // Copied and cleared first, so that a target missing from the list is not looked for again
    // after each poll.
    const QString target = TargetItem;
    TargetItem.clear();
    const int item = Store.FindItem(target);
    if (item == 0)
        return;
    // Looks through the news list's rows alone; an item without a row there is still opened below
    // by its number.
    const auto& map = Settings.Layout().Grid[0].RowMap;
    for (size_t r = 0; r < map.size(); ++r)
        if (map[r] == item) {
            // The map starts with the first row under the header, so index 0 is grid row 1.
            const int row = int(r) + 1;
            // Scrolls no further than needed. A row above the view becomes the top one, a row
            // below it the last visible one: with 10 rows visible, row 25 needs 25 - 10 + 1 = 16
            // at the top.
            if (row < NewsListGrid->TopRow())
                NewsListGrid->SetTopRow(row);
            else if (row >= NewsListGrid->TopRow() + NewsListGrid->VisibleRowCount())
                NewsListGrid->SetTopRow(std::max(1, row - NewsListGrid->VisibleRowCount() + 1));
            NewsListGrid->SetRow(row);
            break;
        }
    const TNewsItem it = Store.Items[size_t(item - 1)];
    const int grid = it.Clas == 2 ? 2 : 1;
    const auto& m = Settings.Layout().Grid[grid - 1].RowMap;
    int row = 0;
    for (size_t r = 0; r < m.size(); ++r)
        if (m[r] == item)
            row = int(r) + 1;
    // The item opens also when no row shows it.
    openingItem_ = false;
    Q_UNUSED(row);
    // The item number goes in negated, with fromTarget set, so that OpenItem can open it without a
    // grid row.
    OpenItem(grid, -item, true);
}

// ---- the body ----

QString TQVNMainForm::BodyFile() const
{
    // One fixed name: each opened item replaces the page before it, and RestyleBody finds the
    // current page here.
    return QDir(Client.Config.DataFolder).filePath(QStringLiteral("newsbody.html"));
}

// The row is a grid row, or with fromTarget a negated item number: -12 opens item 12 whether or
// not a row shows it.
void TQVNMainForm::OpenItem(int grid, int row, bool fromTarget)
{
    // A second double-click meanwhile does nothing.
    if (openingItem_)
        return;
    TNewsListGrid* g = grid == 2 ? DiscListGrid : NewsListGrid;
    const int item = fromTarget ? -row : g->ItemOfRow(row);
    // Covers clicks on empty rows, which give 0, and numbers beyond the items now held.
    if (item <= 0 || item > int(Store.Items.size()))
        return;
    openingItem_ = true;
    // Item and title are copied, so the rest of the work does not depend on the store staying as
    // it is during the fetch.
    const TNewsItem it = Store.Items[size_t(item - 1)];
    const QString title = Store.Titles.value(item - 1);
    // Clears the flag on each way out, including the early returns; left set, it would block every
    // later opening by double-click.
    auto done = qScopeGuard([this] { openingItem_ = false; });
    if (!Client.FetchUrl(Client.BodyUrl(it.Fname)))
        return;
    const TBodyTrailer t = SplitBodyTrailer(toSjis(Client.BodyAnswer));
    const int face = t.present ? t.FontFace : 0;
    // A disclosure without a body opens its document at once (the title bar stays).
    if (it.Clas == 2 && fromSjis(t.Text).trimmed().isEmpty() && !it.Pdf.isEmpty() && Settings.Layout().DirectPdf) {
        // Puts the document's address in the form of a body link and lets HandleLink fetch and
        // open it, as if that link had been clicked.
        HandleLink(QStringLiteral("qvpdf:%1&%2.pdf").arg(it.Date).arg(it.Pdf));
        return;
    }
    const QString head = ListDateText(0, it.Date) + u' ' + ListDateText(1, it.Time) + QStringLiteral("  ") + title;
    TitlePanel->setText(head);
    // A tool tip may read its text as markup, so the headline is escaped; the panel itself is set
    // to plain text and takes it as it is.
    TitlePanel->setToolTip(head.toHtmlEscaped());
    TBodyItem body;
    body.Clas = it.Clas;
    body.Cate = it.Cate;
    body.Date = it.Date;
    body.Fname = it.Fname.toLatin1();
    body.Pdf = it.Pdf.toLatin1();
    body.Title = toSjis(title.toHtmlEscaped());
    // BodyHtml asks this about codes in the text; a code passes when the service's list has it
    // with a market from 1 to 4.
    const QByteArray text = BodyHtml(t, body, Client.SiteAddress().toLatin1(), [this](const QByteArray& code) {
        const TCodeEntry* e = Client.CodeEntry(QString::fromLatin1(code));
        return e && e->Market >= 1 && e->Market <= 4;
    });
    // Kept because RestyleBody needs the face this page was written with.
    bodyFace_ = face;
    // The pane loads a file, so the page is written first; if that fails, the pane is not sent to
    // it.
    if (!writeFileChecked(BodyFile(), BodyPage(text, face, Settings.Layout().FontSize[2]))) {
        ShowReaderMessage(QStringLiteral("例外エラー"), QStringLiteral("本文を保存できません: ") + BodyFile(), 3,
                          false);
        return;
    }
    // The focus stays where it was (the list), so the next item is a key away.
    WebBrowser->Navigate(QUrl::fromLocalFile(BodyFile()));
}

// Carries out the links of a body and returns true when it took the address, which makes the
// browser pane cancel its own navigation.
bool TQVNMainForm::HandleLink(const QString& address)
{
    const TLinkAction a = ClassifyLink(address, Client.PdfUrl);
    switch (a.kind) {
    case TLinkAction::Code: {
        CodeEdit->setText(a.code);
        // When set, this callback gets the code as text, and the numeric message below is not
        // sent.
        if (SendShowChart) {
            SendShowChart(a.code);
        } else {
            // The code as a number: digits as they are, alphabetic codes through the replacement list.
            bool ok = false;
            // Plain digits such as 1234 convert directly. For others the replacement list is
            // searched until one entry gives a number, and a code without any sends no message.
            int number = a.code.toInt(&ok);
            for (const auto& [text, num] : Client.Replacements)
                if (!ok && text == a.code)
                    number = num.toInt(&ok);
            if (ok)
                SendShowChartToMain(MakeParam(uint16_t(number), 0), MakeParam(uint16_t(Settings.DrawChartMode), 65535),
                                    true);
        }
        return true;
    }
    case TLinkAction::Pdf: {
        const QString url = Client.PdfUrl + a.date + u'/' + a.pdfName;
        // The fetched document is expected in the data folder under "dc_" and its name; formClose
        // deletes the files with that prefix.
        if (Client.FetchUrl(url))
            ShellOpen(QDir(Client.Config.DataFolder).filePath(QStringLiteral("dc_") + a.pdfName));
        return true;
    }
    case TLinkAction::Web:
        ShellOpen(a.url);
        return true;
    default:
        return false;
    }
}

bool TQVNMainForm::ShellOpen(const QString& target)
{
    // When set, the hook decides alone, and nothing is started here.
    if (OpenHook)
        return OpenHook(target);
    const QUrl url(target);
    bool ok = false;
    if (IsWebUrl(url)) {
        // A link without a browser is reported where the opener fails.
        return OpenUrl(url);
    } else {
        // Only files inside the data folder, through the desktop's opener.
        const QString folder = QFileInfo(Client.Config.DataFolder).canonicalFilePath();
        // The canonical path has links and ".." resolved, so the comparison sees the real place;
        // it is empty for a missing file, which then fails the test. The added slash keeps a
        // sibling such as "data2" from passing as "data".
        const QString file = QFileInfo(target).canonicalFilePath();
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (!folder.isEmpty() && file.startsWith(folder + u'/') && !opener.isEmpty()) {
            // The opener fails quietly when no program takes the file's type: said here.
            if (!HasDesktopHandler(QMimeDatabase().mimeTypeForFile(file).name())) {
                ShowReaderMessage(
                    QStringLiteral("起動エラー"),
                    QStringLiteral("指定されたファイル名拡張子には､ アプリケーションが関連付けられていません.\n") +
                        target,
                    3, true);
                // Returns here because the reason has been told already; the general message below
                // would be a second box.
                return false;
            }
            // Tells just whether the opener started, not whether the document came up in its
            // program.
            ok = StartProcess(opener, {file});
        }
    }
    if (!ok)
        ShowReaderMessage(QStringLiteral("起動エラー"),
                          QStringLiteral("ファイルの起動に失敗しました.") + QStringLiteral("\n") + target, 3, true);
    return ok;
}

void TQVNMainForm::RestyleBody(int oldSize, int newSize)
{
    // Works on the saved page, so a size change needs no new fetch. A blank pane or a missing file
    // has nothing to change.
    if (WebBrowser->Tag != 1 || !QFile::exists(BodyFile()))
        return;
    QFile in(BodyFile());
    if (!in.open(QIODevice::ReadOnly))
        return;
    QByteArray page = in.readAll();
    in.close();
    // Changes the page in memory; when it reports no change, neither the file nor the pane is
    // touched.
    if (!RestylePage(page, bodyFace_, oldSize, newSize))
        return;
    if (writeFileChecked(BodyFile(), page))
        WebBrowser->Navigate(QUrl::fromLocalFile(BodyFile()));
}

// ---- layouts ----

void TQVNMainForm::ArrangeLayout(int layout)
{
    // The clamp keeps the index within the five stored layouts.
    TLayoutSettings& l = Settings.Layouts[size_t(std::clamp(layout, 1, 5) - 1)];
    const bool horizontalOuter = layout == 5;
    // Horizontal means side by side. The outer pair is stacked except in layout 5, the inner pair
    // side by side except in layout 3.
    Splitter1->setOrientation(horizontalOuter ? Qt::Horizontal : Qt::Vertical);
    Splitter2->setOrientation(layout == 3 ? Qt::Vertical : Qt::Horizontal);
    // The resulting places are: 1, news and body above disclosures; 2, news and disclosures above
    // the body; 3, news, disclosures and body stacked; 4, disclosures above body and news; 5, news
    // and disclosures to the left of the body.
    QWidget *outerFirst = Splitter2, *outerSecond = nullptr, *innerFirst = nullptr, *innerSecond = nullptr;
    switch (layout) {
    case 1:
        outerSecond = DiscBasePanel, innerFirst = NewsBasePanel, innerSecond = BrowBasePanel;
        break;
    case 4:
        outerFirst = DiscBasePanel, outerSecond = Splitter2, innerFirst = BrowBasePanel, innerSecond = NewsBasePanel;
        break;
    default:
        outerSecond = BrowBasePanel, innerFirst = NewsBasePanel, innerSecond = DiscBasePanel;
        break;
    }
    // Inserting a widget that sits elsewhere moves it there, so the same panes are used again for
    // each layout.
    Splitter1->insertWidget(0, outerFirst);
    Splitter1->insertWidget(1, outerSecond);
    Splitter2->insertWidget(0, innerFirst);
    Splitter2->insertWidget(1, innerSecond);
    // Qt hides a widget when its parent changes, so the moved panes have to be shown again.
    for (QWidget* w : {NewsBasePanel, DiscBasePanel, BrowBasePanel, static_cast<QWidget*>(Splitter2)})
        w->show();
    const int clientW = std::max(100, BasePanel->width()), clientH = std::max(100, BasePanel->height());
    if (!shownOnce_)
        return; // sized at the first show
    const int outerTotal = horizontalOuter ? clientW : clientH;
    // A size below 0 means none is stored. At a height of 600 the outer pane gets 400, or 300 in
    // layout 4; in layout 5 two thirds of the width count instead. The result is stored with the
    // layout.
    if (l.PaneSize1 < 0)
        l.PaneSize1 = layout == 4 ? clientH / 2 : horizontalOuter ? clientW / 3 * 2 : clientH / 3 * 2;
    // The 4 is the handle width set in buildPanes: of 600 with a first pane of 400, 196 remain.
    // The second size is kept at 1 or more when the stored one is too large for the window.
    Splitter1->setSizes({l.PaneSize1, std::max(1, outerTotal - l.PaneSize1 - 4)});
    // The inner split's parent: the outer pane that holds it.
    const int innerW = layout == 5 ? l.PaneSize1 : clientW;
    // Layout 4 has the inner splitter in the second outer pane, so it gets what the first leaves:
    // 600 - 300 - 4 = 296.
    const int innerH = layout == 4 ? clientH - l.PaneSize1 - 4 : layout == 5 ? clientH : l.PaneSize1;
    // The inner split runs along the height in layout 3 alone; there a height of 400 gives 200 to
    // the first pane and 196 to the second.
    const int innerTotal = layout == 3 ? innerH : innerW;
    if (l.PaneSize2 < 0)
        l.PaneSize2 = innerTotal / 2;
    Splitter2->setSizes({l.PaneSize2, std::max(1, innerTotal - l.PaneSize2 - 4)});
}

// Writes into the layout that LayoutNo names at this moment, so a change of layout has to call it
// first. The first size of each splitter is enough, as ArrangeLayout works out the second.
void TQVNMainForm::StoreSplitterSizes()
{
    TLayoutSettings& l = Settings.Layout();
    const QList<int> outer = Splitter1->sizes(), inner = Splitter2->sizes();
    if (outer.size() < 2 || inner.size() < 2)
        return;
    l.PaneSize1 = outer[0];
    l.PaneSize2 = inner[0];
}

void TQVNMainForm::ApplyFontSize(int pane)
{
    // Settings outside 1 to 3 are brought into range, because the choice indexes the font and row
    // height tables.
    const int choice = std::clamp(Settings.Layout().FontSize[size_t(pane - 1)], 1, 3);
    for (int c = 1; c <= 3; ++c) {
        QToolButton* b = FontButtons[pane - 1][c - 1];
        // Also puts back the mark of a button that was clicked while already chosen and so
        // switched itself off.
        b->setChecked(c == choice);
        QFont f = b->font();
        f.setBold(c == choice);
        b->setFont(f);
    }
    if (pane == 1)
        NewsListGrid->ApplyFont(choice);
    else if (pane == 2)
        DiscListGrid->ApplyFont(choice);
    else {
        QFont f = TitlePanel->font();
        f.setPointSize(kFontPoints[choice - 1]);
        TitlePanel->setFont(f);
        // At least the row height of the same choice, but more where the font needs it: the middle
        // choice starts from 18 + 2 = 20 pixels.
        TitlePanel->setMinimumHeight(std::max(kRowHeights[choice - 1] + 2, QFontMetrics(f).height() + 4));
    }
}

void TQVNMainForm::FontButtonClick(int pane, int choice)
{
    int& current = Settings.Layout().FontSize[size_t(pane - 1)];
    const int old = current;
    // Nothing changes, but the click has toggled the button, and ApplyFontSize marks it again.
    if (choice == old) {
        ApplyFontSize(pane);
        return;
    }
    current = choice;
    ApplyFontSize(pane);
    if (pane == 3) {
        // The body page has its sizes written into it, so the old choice goes along to tell what
        // is to be replaced.
        RestyleBody(old, choice);
        return;
    }
    TNewsListGrid* g = pane == 1 ? NewsListGrid : DiscListGrid;
    // Widths below 0 mean automatic ones. Widths the user had dragged are given up here, as they
    // belonged to the old font.
    g->Settings().ColsWidth.fill(-1);
    g->AutoColumnWidths();
    g->InvalidateGrid();
}

void TQVNMainForm::LayComboBoxChange(int index)
{
    const int layout = index + 1;
    // Choosing the current layout again does nothing, so its sizes and scroll positions stay.
    if (layout == Settings.LayoutNo || layout < 1 || layout > 5)
        return;
    setLabelColor(InitialLabel, "blue");
    NewsListGrid->setFocus();
    const int oldBody = Settings.Layout().FontSize[2];
    // Must come before LayoutNo changes, otherwise the old layout's pane sizes would be written
    // into the new one.
    StoreSplitterSizes();
    Settings.LayoutNo = layout;
    for (int pane = 1; pane <= 3; ++pane)
        ApplyFontSize(pane);
    ArrangeLayout(layout);
    for (TNewsListGrid* g : {NewsListGrid, DiscListGrid}) {
        g->MapColumns();
        g->WriteHeaders();
        g->ApplyWidths();
    }
    // Set from the program, these do not run CategoryChange; the refill below applies both
    // categories at once.
    NewsComboBox->setCurrentIndex(Settings.Layout().Grid[0].Category);
    DiscComboBox->setCurrentIndex(Settings.Layout().Grid[1].Category - 20);
    FillListGrids();
    // The saved page still has the old layout's size, so it is rewritten if the two differ.
    if (Settings.Layout().FontSize[2] != oldBody)
        RestyleBody(oldBody, Settings.Layout().FontSize[2]);
}

void TQVNMainForm::DefaultSBClick()
{
    // The link stays navy while the question is open and turns blue again whatever the answer.
    setLabelColor(InitialLabel, "navy");
    const int n = Settings.LayoutNo;
    static const char16_t* const digits[5] = {u"１", u"２", u"３", u"４", u"５"};
    if (ShowReaderMessage(
            QStringLiteral("確認"),
            QStringLiteral("レイアウト") + QString::fromUtf16(digits[n - 1]) +
                QStringLiteral("を初期状態にしてもよろしいですか？\r\n文字サイズや列の幅、並びが初期設定に戻ります。"),
            1, true)) {
        TLayoutSettings& l = Settings.Layout();
        const int oldBody = l.FontSize[2];
        // Below 0 both sizes count as not stored, so ArrangeLayout works out the defaults and
        // stores them.
        l.PaneSize1 = l.PaneSize2 = -1;
        ArrangeLayout(n);
        l.FontSize = {2, 2, 2};
        for (int pane = 1; pane <= 3; ++pane)
            ApplyFontSize(pane);
        NewsComboBox->setCurrentIndex(0);
        DiscComboBox->setCurrentIndex(0);
        // Setting the boxes above does not run CategoryChange, so the stored categories are reset
        // here; 20 is the first disclosure category.
        l.Grid[0].Category = 0;
        l.Grid[1].Category = 20;
        for (int g = 0; g < 2; ++g) {
            // Back to the plain order, each column in its own place; MapColumns below takes it
            // over before headers and widths are set.
            l.Grid[g].ColsIndex = {0, 1, 2, 3, 4, 5};
            l.Grid[g].ColsWidth.fill(-1);
        }
        for (TNewsListGrid* g : {NewsListGrid, DiscListGrid}) {
            g->MapColumns();
            g->WriteHeaders();
            g->AutoColumnWidths();
        }
        FillListGrids();
        RestyleBody(oldBody, 2);
    }
    setLabelColor(InitialLabel, "blue");
}

void TQVNMainForm::CategoryChange(int grid, int index)
{
    // Turns the entry into a category: entry 3 is 3 for news and 23 for disclosures.
    Settings.Layout().Grid[grid - 1].Category = index + (grid == 2 ? 20 : 0);
    FillListGrids();
}

void TQVNMainForm::updateSizeLabels()
{
    for (int pane = 0; pane < 3; ++pane) {
        QWidget* p = pane == 0 ? NewsBasePanel : pane == 1 ? DiscBasePanel : BrowBasePanel;
        QWidget* head = SizeLabels[pane]->parentWidget();
        // The layout leaves out hidden widgets, so this width includes the label just while it
        // shows. With 200 for the controls and 60 for the label (spacing aside), a hidden label
        // returns at 200 + 60 and a visible one stays down to 260: the same limit, without
        // flicker.
        const int need = head->layout()->minimumSize().width();
        SizeLabels[pane]->setVisible(p->width() >= need + SizeLabels[pane]->sizeHint().width() ||
                                     (SizeLabels[pane]->isVisible() && p->width() >= need));
    }
}

void TQVNMainForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!shownOnce_) {
        // The pane sizes need the window's real size: the panes are arranged once it has it.
        shownOnce_ = true;
        // Activating the layouts gives BasePanel its real size now; ArrangeLayout would otherwise
        // divide a size from before the first layout.
        if (layout())
            layout()->activate();
        if (BasePanel->layout())
            BasePanel->layout()->activate();
        ArrangeLayout(Settings.LayoutNo);
    }
}

void TQVNMainForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    updateSizeLabels();
}

void TQVNMainForm::CustomLabelClick(int form)
{
    // The help cursor comes from double-clicking the logo twice. While it is on, this link opens
    // the internal settings in place of the usual form.
    if (form == 0 && helpCursor_) {
        helpCursor_ = false;
        // Qt keeps override cursors on a stack. The flag is cleared along with it, so the timer
        // set in eventFilter does not take a second one off.
        QApplication::restoreOverrideCursor();
        ThModeCBox->setChecked(Settings.NonThreadMode);
        SecretPanel->adjustSize();
        SecretPanel->move(width() - SecretPanel->width() - 2, BasePanel->y() + 1);
        SecretPanel->show();
        SecretPanel->raise();
        return;
    }
    setLabelColor(CustomLabel, "navy");
    const bool changed = EditReaderSettings(form, Settings);
    setLabelColor(CustomLabel, "blue");
    // A changed filter matters to the rows shown only while one of the boxes stands on its last
    // entry, news category 12 or disclosure category 28.
    if (changed && (NewsComboBox->currentIndex() == 12 || DiscComboBox->currentIndex() == 8))
        FillListGrids();
}

// ---- view buttons, calendar, code entry ----

bool TQVNMainForm::HasReceptNo() const
{
    // An empty or non-numeric number fails to convert and counts as not logged in.
    bool ok = false;
    const int n = ReceptNo.trimmed().toInt(&ok);
    return ok && n >= 0;
}

// The three buttons are in no exclusive group, so their marks are set together here; a value
// outside 0 to 2 clears them all.
void TQVNMainForm::setViewButtons(int pressed)
{
    ImageNew->setChecked(pressed == 0);
    ImageDate->setChecked(pressed == 1);
    ImageCode->setChecked(pressed == 2);
}

// Loads any of the three views in spite of its name: tag 0 is the newest list, 1 the chosen date
// and 2 the code. ChosenDate or Code must be set before the call.
void TQVNMainForm::ImageNewClick(int tag)
{
    if (!WaitUntilIdle() || Stopping)
        return;
    closePanel(CodePanel);
    closePanel(CalendarPanel);
    // Disabled while the view loads, a view button with the focus hands it on down the Tab order
    // (to the layout choice): it takes it back once the buttons are enabled again, unless the
    // user put it elsewhere meanwhile.
    QPointer<QWidget> keyButton = focusWidget();
    // Any other widget keeps its focus while the buttons are disabled, so there is nothing to give
    // back.
    if (keyButton != ImageNew && keyButton != ImageDate && keyButton != ImageCode)
        keyButton = nullptr;
    for (QToolButton* b : {ImageNew, ImageDate, ImageCode})
        b->setEnabled(false);
    // Notes where Qt put the focus after the buttons were disabled. If it is still there after the
    // load, the user has not moved it and the button may have it back.
    const QPointer<QWidget> parkedOn = keyButton ? focusWidget() : nullptr;
    // No poll may fall due during this load; the timer is started again below with the interval it
    // had.
    NewsTimer->stop();
    View = tag;
    GetNewsListGuarded(tag, tag == 1 ? ChosenDate : 1, Code);
    if (Stopping)
        return;
    for (QToolButton* b : {ImageNew, ImageDate, ImageCode})
        b->setEnabled(true);
    if (keyButton && focusWidget() == parkedOn)
        keyButton->setFocus(Qt::OtherFocusReason);
    NewsTimer->start();
    setViewButtons(tag);
    if ((tag == 0 || tag == 2) && !TargetItem.isEmpty())
        GoToTargetItem();
}

void TQVNMainForm::ImageDateClick()
{
    // The days that can be picked are the service's: without a login there are none, so the
    // login is asked for first (cancelled, nothing else happens); logged in, the view shown loads
    // and with it the service's dates.
    if (!HasReceptNo()) {
        if (!WaitUntilIdle() || Stopping || !Store.EnsureLogin())
            return;
        // Loads the view that was showing, so that the store can learn the service's dates before
        // the calendar opens.
        ImageNewClick(View);
        if (Stopping)
            return;
    }
    // Comes before closePanel, which may itself move the focus.
    rememberFocusBeforePanel();
    closePanel(CodePanel);
    CalendarPanel->adjustSize();
    CalendarPanel->move(220, TopPanel->height() + 2);
    CalendarPanel->show();
    CalendarPanel->raise();
    CalendarGrid->setFocus();
}

void TQVNMainForm::ImageCodeClick()
{
    rememberFocusBeforePanel();
    closePanel(CalendarPanel);
    CodePanel->adjustSize();
    CodePanel->move(265, TopPanel->height() + 2);
    CodePanel->show();
    CodePanel->raise();
    // With the old code selected, the first typed character replaces it.
    CodeEdit->selectAll();
    CodeEdit->setFocus();
}

void TQVNMainForm::SetCalendarMonth(int date)
{
    // Dates are numbers built as year * 10000 + month * 100 + day; dividing by 100 drops the day
    // and the remainder by 100 leaves the month.
    calYear_ = date / 10000;
    calMonth_ = date / 100 % 100;
    if (calMonth_ < 1 || calMonth_ > 12)
        calMonth_ = 1;
    DateLabel->setText(QStringLiteral("%1年%2月").arg(calYear_).arg(calMonth_));
    for (int r = 1; r < 7; ++r)
        for (int c = 0; c < 7; ++c)
            CalendarGrid->SetCell(c, r, QString());
    const QDate first(calYear_, calMonth_, 1);
    // Qt counts Monday as 1 and Sunday as 7, so the remainder by 7 puts Sunday in column 0 and
    // Saturday in column 6. An invalid month start leaves the grid blank.
    int col = first.isValid() ? first.dayOfWeek() % 7 : 0, row = 1;
    for (int d = 1; first.isValid() && d <= first.daysInMonth(); ++d) {
        CalendarGrid->SetCell(col, row, QStringLiteral("%1").arg(d, 2));
        if (++col == 7) {
            col = 0;
            ++row;
        }
    }
    selectValidDay();
    CalendarGrid->InvalidateGrid();
}

int TQVNMainForm::CalendarDateAt(int col, int row) const
{
    // Gives 0 for the weekday row and, through the failed conversion, for blank cells; callers
    // take 0 as no day.
    if (row < 1)
        return 0;
    bool ok = false;
    const int day = CalendarGrid->Cell(col, row).trimmed().toInt(&ok);
    return ok ? calYear_ * 10000 + calMonth_ * 100 + day : 0;
}

// Both ends count. Year, month and day stand in that order in the number, so a plain comparison
// follows the calendar.
bool TQVNMainForm::ValidDay(int date) const { return date > 0 && date >= Client.OldestDate && date <= Client.NewsDate; }

void TQVNMainForm::selectValidDay()
{
    const int month = calYear_ * 100 + calMonth_;
    for (int r = 1; r < 7; ++r)
        for (int c = 0; c < 7; ++c) {
            const int d = CalendarDateAt(c, r);
            if (d == 0)
                continue;
            // Takes the first match, row by row: the service's newest or oldest day when the month
            // has one, otherwise the first day that can be chosen. Without a match the current
            // cell stays.
            if (d == Client.NewsDate || d == Client.OldestDate ||
                (month != Client.NewsDate / 100 && month != Client.OldestDate / 100 && ValidDay(d))) {
                // Lets the two moves below through OnSelectCell and keeps OnClick from treating
                // them as the user's choice.
                calSelecting_ = true;
                CalendarGrid->SetCol(c);
                CalendarGrid->SetRow(r);
                calSelecting_ = false;
                return;
            }
        }
}

void TQVNMainForm::drawCalendarCell(int c, int r, const TRect& rect, unsigned)
{
    TCanvas& cv = CalendarGrid->Canvas();
    // Sunday's orange and the grey of days that cannot be chosen are dark enough to read on.
    if (r == 0) {
        cv.Brush.Color = c == 0 ? RGB(214, 100, 0) : c == 6 ? RGB(128, 128, 128) : RGB(117, 117, 255);
        cv.Font.Color = clWhite;
    } else {
        const int d = CalendarDateAt(c, r);
        const bool current = c == CalendarGrid->Col() && r == CalendarGrid->Row();
        cv.Brush.Color = current ? RGB(185, 220, 255) : RGB(255, 251, 240);
        cv.Font.Color = current ? RGB(0, 0, 255) : d != 0 && !ValidDay(d) ? RGB(128, 128, 128) : clBlack;
    }
    cv.FillRect(rect);
    // A clear brush keeps the text from painting a box of its own over the cell; it is set back to
    // solid because the canvas is shared by the cells that follow.
    cv.Brush.Style = bsClear;
    cv.TextOut(rect.Left + 8, rect.Top + 2, CalendarGrid->Cell(c, r));
    cv.Brush.Style = bsSolid;
}

void TQVNMainForm::CalendarArrow(int dir)
{
    int y = calYear_, m = calMonth_;
    if (dir < 0) {
        // Goes back only while the oldest day lies before the first of the month shown.
        if (!(Client.OldestDate < y * 10000 + m * 100 + 1))
            return;
        if (--m < 1) {
            m = 12;
            --y;
        }
    } else {
        // 31 serves for months of any length, as the numbers are merely compared: only a newest
        // day in a later month is larger.
        if (!(y * 10000 + m * 100 + 31 < Client.NewsDate))
            return;
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    SetCalendarMonth(y * 10000 + m * 100 + 1);
}

void TQVNMainForm::CalendarCellClick(int col, int row)
{
    const int d = CalendarDateAt(col, row);
    if (!ValidDay(d))
        return;
    // Set before the load, because ImageNewClick(1) and the later polls take the date from here.
    ChosenDate = d;
    closePanel(CalendarPanel);
    ImageNewClick(1);
}

// Sends the pad's keys as real key events, so eventFilter applies the same checks, Enter handling
// and name lookup as for the keyboard.
void TQVNMainForm::codeKey(QChar key)
{
    // With the focus outside the panel the key goes to the code field.
    QWidget* target = QApplication::focusWidget();
    if (!target || !CodePanel->isAncestorOf(target))
        target = CodeEdit;
    const int k = key == u'\r' ? int(Qt::Key_Return) : key.unicode();
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, key == u'\r' ? QStringLiteral("\r") : QString(key));
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, key == u'\r' ? QStringLiteral("\r") : QString(key));
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

bool TQVNMainForm::knownCode(const QString& code) const
{
    // Without the service's code list nothing can be told apart: the service answers.
    return !Client.CodeListLoaded || Client.CodeEntries.empty() || Client.CodeEntry(code) != nullptr;
}

void TQVNMainForm::codeEditChanged()
{
    const QString t = CodeEdit->text();
    // Acts on exactly 4 characters. Once the name is added the text is longer, so the next key
    // release does not add it again; users of the field therefore take the first 4 characters.
    if (t.size() != 4)
        return;
    if (const TCodeEntry* e = Client.CodeEntry(t)) {
        CodeEdit->setText(t + u' ' + e->Name.trimmed());
        CodeEdit->selectAll();
    }
}

bool TQVNMainForm::shortCut(QKeyEvent* e)
{
    if (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return false;
    QWidget* active = QApplication::activeWindow();
    // With a message box or the settings form in front, the keys are meant for that window.
    if (active && active != this)
        return false;
    const int k = e->key();
    if (k == Qt::Key_F1) {
        ImageNewClick(0);
        return true;
    }
    if (k == Qt::Key_F2) {
        ImageDateClick();
        return true;
    }
    if (k == Qt::Key_F3) {
        ImageCodeClick();
        return true;
    }
    // A digit typed anywhere in the window starts a code: the panel opens, the digit replaces the
    // old text, and the cursor goes behind it for the next one.
    if (!CodePanel->isVisible() && k >= Qt::Key_0 && k <= Qt::Key_9) {
        ImageCodeClick();
        CodeEdit->setText(QString(QChar(u'0' + (k - Qt::Key_0))));
        CodeEdit->setCursorPosition(1);
        return true;
    }
    return false;
}

// ---- messages, events, closing ----

int64_t TQVNMainForm::OnBusMessage(uint32_t msg, int64_t wParam, int64_t lParam)
{
    // Handled after the sender got its answer: the load may take a while.
    QTimer::singleShot(0, this, [this, msg, wParam, lParam] {
        // Closing may have begun between the message and this delayed call.
        if (Stopping)
            return;
        if (msg == WM_QV_READERCODE) {
            Code = Client.ToServiceCode(LowHalf(wParam));
            CodeEdit->setText(Code);
            if (Ready)
                ImageNewClick(2);
            else {
                // Before the first poll has ended nothing is loaded here; that poll picks up view
                // and code.
                View = 2;
                setViewButtons(2);
            }
        } else if (msg == WM_QV_READERNEWS) {
            // If the window is not ready, the target waits in TargetItem for the first poll.
            TargetItem = NewsMessageTarget(wParam, lParam);
            if (Ready)
                ImageNewClick(0);
        } else if (msg == WM_QV_READERMULTI) {
            // The last four decimal digits are the code's number: 12345678 gives 5678.
            Code = Client.ToServiceCode(int(lParam % 10000));
            CodeEdit->setText(Code);
            TargetItem = MultiMessageTarget(wParam, lParam);
            if (Ready)
                ImageNewClick(2);
            else {
                View = 2;
                setViewButtons(2);
            }
        }
    });
    return 0;
}

void TQVNMainForm::closePanel(QWidget* panel)
{
    // Asked before hiding, because a hidden panel loses the focus and the answer would be false.
    const bool hadFocus = panel->isAncestorOf(QApplication::focusWidget());
    panel->hide();
    if (!hadFocus)
        return;
    QWidget* back = panelReturn_;
    // The remembered place may be hidden, disabled, in another window or in a panel by now; the
    // news list then takes the focus, so the keyboard keeps working.
    if (!back || !back->isVisible() || !back->isEnabled() || back->window() != this || panelOf(back))
        back = NewsListGrid;
    back->setFocus(Qt::OtherFocusReason);
}

// Just visible panels count. The pointers are tested as well, since the event filter can run while
// the window is still being built.
QWidget* TQVNMainForm::panelOf(const QWidget* w) const
{
    for (QWidget* panel :
         {static_cast<QWidget*>(CalendarPanel), static_cast<QWidget*>(CodePanel), static_cast<QWidget*>(SecretPanel)})
        if (w && panel && panel->isVisible() && panel->isAncestorOf(w))
            return panel;
    return nullptr;
}

void TQVNMainForm::rememberFocusBeforePanel()
{
    // Moving from one panel to the other keeps the place the first one came from.
    QWidget* f = QApplication::focusWidget();
    if (f && f->window() == this && !panelOf(f))
        panelReturn_ = f;
}

bool TQVNMainForm::tabInPanel(QWidget* w, bool forward)
{
    QWidget* panel = panelOf(w);
    if (!panel)
        return false;
    QList<QWidget*> stops;
    // The focus chain is a ring through the whole window, so the walk ends on coming back to the
    // panel, and what lies outside it is passed over.
    for (QWidget* s = panel->nextInFocusChain(); s && s != panel; s = s->nextInFocusChain())
        if (panel->isAncestorOf(s) && s->isVisible() && s->isEnabled() && (s->focusPolicy() & Qt::TabFocus) &&
            s->focusProxy() == nullptr && !stops.contains(s))
            stops << s;
    // Tab is still taken, so it cannot lead to a control behind the panel.
    if (stops.isEmpty())
        return true;
    qsizetype at = stops.indexOf(w);
    // If the widget is no stop itself, these starts lead forward to the first stop and backward to
    // the last.
    if (at < 0)
        at = forward ? -1 : 0;
    // Goes round at both ends: with 3 stops, forward from 2 gives 3 % 3 = 0 and backward from 0
    // gives 2 % 3 = 2.
    const qsizetype next = (at + (forward ? 1 : stops.size() - 1)) % stops.size();
    stops[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// The order of the tests matters. Escape and Tab go to an open panel first, then the code field
// handles its own keys, and the window's shortcuts follow, so digits typed in the field do not
// reopen the panel. Returning true keeps the event from its receiver.
bool TQVNMainForm::eventFilter(QObject* o, QEvent* e)
{
    const QEvent::Type t = e->type();
    if (t == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && o->isWidgetType() &&
        static_cast<QWidget*>(o)->window() == this) {
        for (QWidget* panel : {static_cast<QWidget*>(CalendarPanel), static_cast<QWidget*>(CodePanel),
                               static_cast<QWidget*>(SecretPanel)})
            if (panel->isVisible()) {
                closePanel(panel);
                return true;
            }
    }
    // A floating panel keeps Tab while it is open: its stops go round, none behind it is reached.
    if (t == QEvent::KeyPress && o->isWidgetType() && o == QApplication::focusWidget()) {
        const auto* k = static_cast<QKeyEvent*>(e);
        // Shift is allowed because it reverses the direction, and the keypad flag because it
        // changes nothing; with Ctrl or Alt the key is left alone.
        const bool noOther = !(k->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
        if (noOther && (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
            tabInPanel(static_cast<QWidget*>(o), k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier)))
            return true;
    }
    if (t == QEvent::KeyPress && o == CodeEdit) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            const QString text = CodeEdit->text();
            // The field may hold code and name together, so the first 4 characters are tested.
            // Fewer than 4 make Enter do nothing.
            if (text.size() >= 4 && !knownCode(text.left(4))) {
                // The service would answer an empty list: keep what is shown and say why.
                ShowReaderMessage(QStringLiteral("コード入力"), QStringLiteral("該当する銘柄がありません"), 2, true);
                // The box runs its own event loop, during which the window may have begun to
                // close.
                if (!Stopping) {
                    CodeEdit->setFocus();
                    CodeEdit->selectAll();
                }
                return true;
            }
            if (text.size() >= 4) {
                closePanel(CodePanel);
                Code = text.left(4);
                // Drops the name that codeEditChanged may have added.
                CodeEdit->setText(Code);
                ImageNewClick(2);
            }
            return true;
        }
        // Leaves combinations such as copy and paste to the field itself.
        if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        const char16_t typed = TypedChar(k);
        if (typed == 0)
            return false;
        // Lower case goes up first; then only the code alphabet, at most 4 characters.
        const char16_t upper = QChar(typed).toUpper().unicode();
        if (FilterEditKey(CodeEdit, upper, 4, CodeAlphabet()) == 0)
            return true;
        // The field would insert the lower case letter, so for "a" the "A" is inserted here and
        // the key is taken; a character that needs no change goes on to the field.
        if (upper != typed) {
            CodeEdit->insert(QString(QChar(upper)));
            return true;
        }
        return false;
    }
    if (t == QEvent::KeyRelease && o == CodeEdit) {
        // Looked up on release, when the typed character is already in the text.
        codeEditChanged();
        return false;
    }
    if (t == QEvent::KeyPress && o->isWidgetType() && static_cast<QWidget*>(o)->window() == this && !Stopping) {
        if (shortCut(static_cast<QKeyEvent*>(e)))
            return true;
    }
    const auto linkKey = [e] {
        const auto* k = static_cast<QKeyEvent*>(e);
        return k->modifiers() == Qt::NoModifier &&
               (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Space);
    };
    if ((t == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) ||
        (t == QEvent::KeyPress && qobject_cast<QLabel*>(o) && linkKey())) {
        if (o == CustomLabel) {
            CustomLabelClick(0);
            return true;
        }
        if (o == InitialLabel) {
            DefaultSBClick();
            return true;
        }
        if (o == HelpLabel || o == NewsSiteLabel) {
            auto* l = static_cast<QLabel*>(o);
            setLabelColor(l, "navy");
            // A stored base address goes first for the help page; without one the service's own
            // site address is used.
            const QString base = Registry::currentUser()
                                     .readString(QString::fromLatin1(kQuorvelKey), QStringLiteral("WebBaseAddress1"))
                                     .value_or(QString());
            ShellOpen(o == HelpLabel ? (base.isEmpty() ? Client.SiteAddress() + QStringLiteral("/quorvel/") : base) +
                                           QStringLiteral("qvhelp/help.html")
                                     : Client.SiteAddress() + u'/');
            setLabelColor(l, "blue");
            return true;
        }
        if (o == Label2) {
            closePanel(CalendarPanel);
            return true;
        }
        if (o == Label7) {
            closePanel(CodePanel);
            return true;
        }
        if (o == SecretLabel || o == Label9 || o == Label8) {
            // "変更" takes over the check box and "トレース" switches debug mode on; all three links
            // then hide the panel and pass the current mode to the trace.
            if (o == SecretLabel)
                Settings.NonThreadMode = ThModeCBox->isChecked();
            if (o == Label9) {
                DebugMode = true;
                TReaderTrace::instance().Open(Settings.NonThreadMode);
            }
            SecretPanel->hide();
            TReaderTrace::instance().SetThreadMode(Settings.NonThreadMode);
            return true;
        }
    }
    if (t == QEvent::MouseButtonDblClick) {
        if (o == ImageNews || o == ImageDisc) {
            // A double-click on a list's icon silences an alert that is still playing.
            StopSound();
            return true;
        }
        if (o == Image1) {
            Client.LoadCodeReplacements();
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            // The first double-click sets a deadline 700 ms ahead. Another one before it turns the
            // help cursor on for 5 seconds, and a click on "各種設定" in that time opens the internal
            // settings.
            if (now < logoDeadline_) {
                if (!helpCursor_) {
                    helpCursor_ = true;
                    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
                    QTimer::singleShot(5000, this, [this] {
                        // CustomLabelClick may have ended the help cursor already; restoring it
                        // again would take off a cursor that is not ours.
                        if (helpCursor_) {
                            helpCursor_ = false;
                            QApplication::restoreOverrideCursor();
                        }
                    });
                }
            } else {
                logoDeadline_ = now + 700;
            }
            return true;
        }
    }
    if (t == QEvent::Resize && (o == NewsBasePanel || o == DiscBasePanel || o == BrowBasePanel))
        updateSizeLabels();
    return QWidget::eventFilter(o, e);
}

void TQVNMainForm::showCommError(const QString& text)
{
    // The modal box keeps events running, so another request can fail while it is open; one box is
    // enough.
    if (commErrorOpen_)
        return;
    commErrorOpen_ = true;
    ShowReaderMessage(QStringLiteral("通信障害"), text, 3, true);
    commErrorOpen_ = false;
}

void TQVNMainForm::closeEvent(QCloseEvent* e)
{
    // Closing is refused until the first poll has ended and set Ready.
    if (!Ready) {
        e->ignore();
        return;
    }
    formClose();
    e->accept();
}

void TQVNMainForm::formClose()
{
    // A second call finds the work done and must not save or clean up again.
    if (closed_)
        return;
    closed_ = true;
    Stopping = true;
    NewsTimer->stop();
    WaitUntilIdle();
    StoreSplitterSizes();
    // A maximized or minimized window has no size worth keeping, so the values stored before stay
    // for the next start.
    if (!isMaximized() && !isMinimized()) {
        Settings.Top = y();
        Settings.Left = x();
        Settings.Width = width();
        Settings.Height = height();
    }
    if (!SaveReaderSettings(Settings, Registry::currentUser())) {
        // The old store stays whole; the user learns before the program ends that this
        // session's settings are not in it.
        const TSettingsWriteFailure f = SettingsWriteFailure(Registry::currentUser());
        TReaderTrace::instance().Line(f.TraceLine);
        ShowReaderMessage(f.Title, f.Line, 3, true);
    }
    // Removes the documents that HandleLink fetched in the data folder; with no folder set there
    // is nothing to look through.
    if (!Client.Config.DataFolder.isEmpty())
        DeleteMatchingFiles(Client.Config.DataFolder, QStringLiteral("dc_*.pdf"));
    // Comes last, because a failed save above still writes its line to the trace.
    TReaderTrace::instance().Close();
}

} // namespace qv::reader
