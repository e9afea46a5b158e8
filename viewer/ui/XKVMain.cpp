/*
 * Builds the viewer's main window and its history window, switches between their pages and saves
 * everything when the window closes. A switch runs from ShowGroup, which sets CurrentGroup,
 * through ShowFace, which picks the tabs, to ShowFacePanel, which derives DisplayState; that
 * number then selects the grid settings and colours, so the order must be kept. In the result grid
 * the hits start at row 4 and Marks runs parallel to the grid rows, so mouse, keyboard and menus
 * all work on the same marks. Busy is set while a result loads, and the handlers that would load
 * or leave a page return at once during that time.
 */
#include "viewer/ui/XKVMain.h"

#include "core/vocabulary/ChartMode.h"
#include "core/ui/HandOff.h"

#include "viewer/ui/XKVColor.h"
#include "viewer/ui/XKVPalette.h"
#include "viewer/ui/XKVTrace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QActionGroup>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedLayout>
#include <QTabBar>
#include <QVBoxLayout>

#include <cmath>

#include "core/settings/GridFont.h"
#include "core/system/SysHelpers.h"
#include "core/ui/QVInfo.h"
#include "core/ui/QVMargin.h"
#include "core/ui/QVPrint.h"
#include "platform/forms/EnterAnswer.h"
#include "platform/forms/Placement.h"
#include "platform/print/Printer.h"
#include "platform/browser/BrowserView.h"
#include "platform/canvas/Canvas.h"
#include "platform/fonts/FontTable.h"
#include "platform/forms/Input.h"
#include "platform/grid/StringGrid.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/text/Real48.h"
#include "platform/text/Sjis.h"
#include "screening/engine/ConditionFile.h"
#include "screening/engine/ResultSort.h"
#include "screening/engine/QVSTools.h"
#include "screening/engine/ResultMenus.h"
#include "screening/engine/SearchDriver.h"
#include "screening/ui/ColItmSel.h"
#include "screening/ui/MainPlace.h"
#include "screening/ui/ResultCells.h"
#include "screening/ui/ResultGrid.h"
#include "screening/ui/QVSADDReg.h"
#include "platform/forms/FileDialogs.h"
#include "core/settings/RegInfo.h"
#include "platform/settings/Registry.h"

namespace qv::viewer {

namespace {

// First the group minus 1, then the tab. The position of a caption decides which index TabChange
// loads (11 or 21 plus the position), so captions can't be reordered on their own.
const char16_t* const kTabNames[2][8] = {
    {u"値動きで検索", u"テクニカルで検索", u"ローソク足で検索", u"チャートの形で検索", u"業績指標で検索",
     u"投資タイプ別で検索", u"買いで検索", u"売りで検索"},
    {u"株価・値動きで検索", u"テクニカルで検索", u"足型で検索", u"株価パターンで検索", u"株価基調で検索", u"週足で検索",
     u"月足で検索", u"業績・テーマで検索"}};
// Button i sends i + 1 to MarketClick, and that number is kept in the settings; a new order would
// change the meaning of the stored choice.
const char16_t* const kMarketButtons[6] = {u"全市場",           u"東証全",       u"東証プライム",
                                           u"東証スタンダード", u"東証グロース", u"貸借"};

// The size the caption needs becomes the minimum, so a narrow window can't cut the text off.
QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setMinimumWidth(b->sizeHint().width());
    return b;
}

} // namespace

// ---- history window

THistoryF::THistoryF(TForm1* main, int group)
    : QWidget(main, Qt::Tool | Qt::WindowStaysOnTopHint), Group(group), main_(main)
{
    setObjectName(QStringLiteral("HistoryF"));
    setWindowTitle(QStringLiteral("　履歴"));
    // Closing also deletes the window, so code that may run past a close must hold it through a
    // QPointer, as ListBox1DblClick does.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(496, 225);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    auto* title = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("　履歴"), this);
    Label5 = new QLabel(QStringLiteral("×"), this);
    Label5->setToolTip(QStringLiteral("閉じる"));
    // A QLabel has no click signal; eventFilter turns the mouse release on it into a close.
    Label5->installEventFilter(this);
    title->addWidget(caption, 1);
    title->addWidget(Label5);
    v->addLayout(title);
    ListBox1 = new QListWidget(this);
    ListBox1->setFont(MakeFont(QStringLiteral("ＭＳ ゴシック"), -15, true));
    ListBox1->setAlternatingRowColors(true);
    // The lines are those of one group only. ListBox1DblClick finds the entry again by counting
    // that group's entries in the same order.
    ListBox1->addItems(main->Histories[size_t(group - 1)].Lines(group));
    v->addWidget(ListBox1, 1);
    // Mouse events of a list arrive at its viewport, key events at the list itself, hence two
    // filters.
    ListBox1->viewport()->installEventFilter(this);
    ListBox1->installEventFilter(this);
    // Enter on the list picks the row, as a double click does.
    NameAnswer(this, nullptr, {ListBox1});
}

void THistoryF::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool THistoryF::eventFilter(QObject* o, QEvent* e)
{
    // Enter is taken only when a row is current; otherwise it goes on to the usual handling.
    if (o == ListBox1 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && ListBox1->currentRow() >= 0) {
            ListBox1DblClick();
            return true;
        }
    }
    if (o == Label5 && e->type() == QEvent::MouseButtonRelease) {
        close();
        return true;
    }
    if (o == ListBox1->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        // The position is relative to the viewport, as indexAt expects. A double click below the
        // last row is swallowed without opening anything.
        const QModelIndex at = ListBox1->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        if (at.isValid()) {
            ListBox1->setCurrentRow(at.row());
            ListBox1DblClick();
        }
        return true;
    }
    return QWidget::eventFilter(o, e);
}

// The place goes into Settings, where SpeedButton1Click looks for it when the window is opened
// again.
void THistoryF::closeEvent(QCloseEvent* e)
{
    main_->Settings.HistFx = x();
    main_->Settings.HistFy = y();
    QWidget::closeEvent(e);
    // The keyboard goes back to the main window.
    if (main_->isVisible())
        main_->activateWindow();
}

// Reopens the condition of the current row through CheckHistry. Refused while a result is loading.
void THistoryF::ListBox1DblClick()
{
    if (main_->Busy)
        return;
    const int row = ListBox1->currentRow();
    // The row-th listed entry of the group.
    const THistoryList& list = main_->Histories[size_t(Group - 1)];
    // Counts only entries of this group. With entries of groups 1, 2, 1 and row 1 in group 1's
    // window, i = 0 raises listed to 0, i = 1 is skipped without counting, and i = 2 raises it to
    // 1 and matches.
    int listed = -1;
    for (int i = 0; i < list.Count; ++i) {
        const THistoryEntry& e = list.Entries[size_t(i)];
        if (e.Group != Group || ++listed != row)
            continue;
        // A copy, so the call below does not depend on the list staying unchanged while it runs.
        const THistoryEntry copy = e;
        setEnabled(false);
        // CheckHistry can show messages and load a result, and this window may be closed and
        // deleted meanwhile. self is then null, and setEnabled must not be called.
        QPointer<THistoryF> self(this);
        main_->CheckHistry(copy.Group, copy.Tab + 1, copy.Category, copy.Index, copy.Number, copy.Name, copy.BarKind,
                           true);
        if (self)
            setEnabled(true);
        return;
    }
}

// ---- main window

TForm1::TForm1(TRegInfo& settings, TDownloadConnection& connection, const QString& dataFolder, QWidget* parent)
    : QWidget(parent), Settings(settings), Connection(connection), DataFolder(dataFolder)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(kViewerTitle));
    setMinimumSize(600, 500);
    resize(800, 600);
    // Every message of the form goes through this one function object, so it can be replaced in a
    // single place.
    Message = [](const QString& t, const QString& l1, const QString& l2, const QString& l3, int icon) {
        ShowInfoMessage(t, l1, l2, l3, icon, true);
    };
    LoadColorScheme(StoredColors);
    // StoredColors is what gets saved at the end, WorkColors what the grids are drawn with; they
    // start out equal.
    WorkColors = StoredColors;
    // Both lists are set to empty first, so a history that can't be loaded leaves no undefined
    // entries.
    for (auto& h : Histories)
        h = THistoryList();
    LoadViewHistory(DataFolder, Histories);
    // Done here and again in closeEvent, so neither the start nor the end of a run leaves old
    // downloads to be taken for current ones.
    PurgeCachedFiles(DataFolder);
    HomePages = std::make_unique<scr::TScreenData>(DataFolder);
    HomePages->OpenHomePageFile();

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // buildTop creates MainTopPanel, so it has to run before the panel is put into the layout.
    buildTop();
    v->addWidget(MainTopPanel);
    auto* stackHolder = new QWidget(this);
    auto* stack = new QStackedLayout(stackHolder);
    stack->setStackingMode(QStackedLayout::StackOne);
    // Panel 1 holds the condition lists, panel 2 the result, panel 3 the service's page. All three
    // must exist before the build methods, which use them as parents.
    BasePanel1 = new QWidget(stackHolder);
    BasePanel2 = new QWidget(stackHolder);
    BasePanel3 = new QWidget(stackHolder);
    for (QWidget* p : {BasePanel1, BasePanel2, BasePanel3})
        stack->addWidget(p);
    buildConditionPages();
    buildResultView();
    auto* b3 = new QVBoxLayout(BasePanel3);
    b3->setContentsMargins(0, 0, 0, 0);
    WebBrowser1 = new BrowserView(BasePanel3);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    // The service's page is made for a white page with blue links.
    FillBackground(WebBrowser1, Qt::white);
    SetRoleColour(WebBrowser1, QPalette::Link, Qt::blue);
    b3->addWidget(WebBrowser1);
    const QUrl page = ConditionListUrl();
    WebBrowser1->SetAllowedHosts(ServiceHosts());
    // A link with "page:" is not an address to load but an order to the viewer: the navigation is
    // cancelled and the text goes to PageLink. Other links pass unchanged.
    WebBrowser1->OnBeforeNavigate = [this](QUrl& url, bool& cancel) {
        const QString text = url.toString();
        if (!text.contains(QStringLiteral("page:")))
            return;
        cancel = true;
        // Queued: the link's click handler ends before a result loads.
        QMetaObject::invokeMethod(
            this, [this, text] { PageLink(text); }, Qt::QueuedConnection);
    };
    v->addWidget(stackHolder, 1);
    // Not part of a layout: CheckHistry sizes it to the window and raises it as a cover while
    // pages change.
    Panel23 = new QWidget(this);
    Panel23->setObjectName(QStringLiteral("Panel23"));
    setBackground(Panel23, 0xC0C0C0);
    Panel23->hide();

    // Created before the callbacks of Connection are set, since two of them write to it.
    Trace = new TTraceForm(this);
    Trace->OnTempServer = [this](const QString& a) { Connection.TempServer = a; };
    Trace->CurrentTempServer = [this] { return Connection.TempServer; };
    // Connection belongs to the caller and may outlive this form. The QPointer becomes null when
    // the trace window is deleted, and later lines are dropped.
    Connection.Trace = [t = QPointer<TTraceForm>(Trace)](const QString& line) {
        if (t)
            t->TraceLine(line);
    };
    Connection.Report = [t = QPointer<TTraceForm>(Trace)](int code, const QString& text) {
        if (t)
            t->CommCallback(code, text);
    };
    Connection.ShowError = [this](const QString& title, const QString& text) {
        Message(title, text, QString(), QString(), 3);
    };
    // On the application, not on the window, so that eventFilter sees the trace keys whichever
    // window of the program has the focus.
    qApp->installEventFilter(this);
}

// The application must not keep a filter that points at a deleted form.
TForm1::~TForm1() { qApp->removeEventFilter(this); }

// The base address depends on the user's login id. It may come with or without a final slash; one
// is added only when missing, or the path would run into the last part of the address.
QUrl TForm1::ConditionListUrl() const
{
    QString base = WebBaseAddress(SplitLoginText(Connection.UserId).id);
    if (!base.endsWith(u'/'))
        base += u'/';
    return QUrl(base + QStringLiteral("xkviewer/"));
}

void TForm1::buildTop()
{
    MainTopPanel = new QWidget(this);
    MainTopPanel->setObjectName(QStringLiteral("MainTopPanel"));
    auto* h = new QHBoxLayout(MainTopPanel);
    h->setContentsMargins(4, 2, 4, 2);
    Image2 = new QLabel(QStringLiteral("日足スクリーニング"), MainTopPanel);
    Image3 = new QLabel(QStringLiteral("前引け・大引けスクリーニング"), MainTopPanel);
    // The two headings share one place and only the one of the current group is visible. The
    // filter lets a double click on either open the trace window.
    for (QLabel* l : {Image2, Image3}) {
        l->setFont(MakeFont(QStringLiteral("ＭＳ Ｐゴシック"), -15, true));
        l->installEventFilter(this);
        h->addWidget(l);
    }
    Image3->hide();
    // The update times concern group 2 only, so the panel starts hidden and ShowFacePanel decides
    // when it appears.
    OTimePanel = new QWidget(MainTopPanel);
    auto* ov = new QVBoxLayout(OTimePanel);
    ov->setContentsMargins(0, 0, 0, 0);
    ov->setSpacing(0);
    ov->addWidget(new QLabel(QStringLiteral("   前引け検索の更新時間…毎日11:30"), OTimePanel));
    ov->addWidget(new QLabel(QStringLiteral("   大引け検索の更新時間…毎日15:30"), OTimePanel));
    OTimePanel->hide();
    h->addWidget(OTimePanel);
    h->addStretch(1);
    ButtonPanel = new QWidget(MainTopPanel);
    auto* bh = new QHBoxLayout(ButtonPanel);
    bh->setContentsMargins(0, 0, 0, 0);
    SpeedButton2 = button(QStringLiteral("戻る"), ButtonPanel);
    SpeedButton1 = button(QStringLiteral("履歴"), ButtonPanel);
    QVGuideButton = button(QStringLiteral("ﾎｰﾑ"), ButtonPanel);
    for (QPushButton* b : {SpeedButton2, SpeedButton1, QVGuideButton})
        bh->addWidget(b);
    h->addWidget(ButtonPanel);
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(QVGuideButton, &QPushButton::clicked, this, [this] { QVGuideButtonClick(); });
}

void TForm1::buildConditionPages()
{
    auto* v = new QVBoxLayout(BasePanel1);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // One tab bar for each group, both above the same two lists; ShowFace shows one bar and hides
    // the other.
    for (int g = 0; g < 2; ++g) {
        auto* tabs = new QTabBar(BasePanel1);
        tabs->setObjectName(g == 0 ? QStringLiteral("PageControl1") : QStringLiteral("PageControl2"));
        tabs->setExpanding(false);
        tabs->setUsesScrollButtons(true);
        for (int t = 0; t < 8; ++t)
            tabs->addTab(QString::fromUtf16(kTabNames[g][t]));
        // The captions are black and red: the tabs stay light under a dark desktop.
        SetColours(tabs, LightPanelColour(), Qt::black, false);
        // Connected after the tabs are added: the first addTab makes a tab current and emits
        // currentChanged, and TabChange would then use grids that don't exist yet.
        connect(tabs, &QTabBar::currentChanged, this, [this, tabs](int) { TabChange(tabs); });
        v->addWidget(tabs);
        (g == 0 ? PageControl1 : PageControl2) = tabs;
    }
    PageControl2->hide();
    auto* h = new QHBoxLayout;
    h->setSpacing(0);
    StringGrid1 = new TStringGrid(BasePanel1);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->SetColCount(1);
    StringGrid1->SetFixedCols(0);
    StringGrid1->SetRowCount(50);
    StringGrid1->SetColWidths(0, 140);
    StringGrid1->setFixedWidth(140 + 20);
    StringGrid1->Cells[0][0] = QStringLiteral("表示種別");
    KekJknGrid = new TStringGrid(BasePanel1);
    KekJknGrid->setObjectName(QStringLiteral("KekJknGrid"));
    KekJknGrid->SetColCount(3);
    KekJknGrid->SetFixedCols(0);
    KekJknGrid->SetRowCount(2);
    const int widths[3] = {55, 300, 35};
    for (int c = 0; c < 3; ++c)
        KekJknGrid->SetColWidths(c, widths[c]);
    KekJknGrid->Cells[0][0] = QStringLiteral("番号");
    KekJknGrid->Cells[1][0] = QStringLiteral("条件名");
    KekJknGrid->Cells[2][0] = QStringLiteral("足");
    KekJknGrid->setMinimumWidth(55 + 300 + 35 + 20);
    for (TStringGrid* g : {StringGrid1, KekJknGrid}) {
        TFont f = g->Font();
        f.Height = -15;
        f.Style = fsBold;
        g->SetFont(f);
        // The grid paints nothing of its own accord; drawList draws each cell, colours and marks
        // included.
        g->SetDefaultDrawing(false);
        g->setMouseTracking(true);
        g->OnDrawCell = [this, g](int c, int r, const TRect& rect, TGridDrawState s) { drawList(g, c, r, rect, s); };
        // Off until LoadState, so nothing can be opened before the business state is known.
        g->setEnabled(false);
    }
    // Reacts to the release, not the press. categoryClick sorts out the title row and empty space,
    // so the row needs no test here.
    StringGrid1->OnMouseUp = [this](TMouseButton b, TShiftState, int x, int y) {
        if (b == mbRight) {
            GridPopup1->popup(StringGrid1->viewport()->mapToGlobal(QPoint(x, y)));
            return;
        }
        if (b != mbLeft)
            return;
        int c = 0, r = 0;
        StringGrid1->MouseToCell(x, y, c, r);
        categoryClick(r);
    };
    // The middle button opens a condition just as the left one does.
    KekJknGrid->OnMouseUp = [this](TMouseButton b, TShiftState, int x, int y) {
        if (b == mbRight)
            GridPopup1->popup(KekJknGrid->viewport()->mapToGlobal(QPoint(x, y)));
        else if (b == mbLeft || b == mbMiddle)
            kekMouseUp(x, y);
    };
    // The wheel moves the list one row while it has a current data row.
    KekJknGrid->OnMouseWheel = [this](TShiftState, int delta, QPoint, bool& handled) {
        // Set before the tests, so the grid never scrolls in its own way, not even when the list
        // is empty.
        handled = true;
        if (KekJknGrid->Row() < 1 || KekJknGrid->Cell(0, KekJknGrid->Row()).trimmed().isEmpty())
            return;
        const int top = KekJknGrid->TopRow();
        // Stops when the last row is in view: with 30 rows and 10 visible, the top row goes up to
        // 20, where 20 + 10 is no longer less than 30. Upwards it stops at 1, below the title.
        if (delta < 0 && top + KekJknGrid->VisibleRowCount() < KekJknGrid->RowCount())
            KekJknGrid->SetTopRow(top + 1);
        else if (delta > 0 && top > 1)
            KekJknGrid->SetTopRow(top - 1);
        // The current row follows only if the list really moved; at either end it stays where the
        // user put it.
        if (KekJknGrid->TopRow() != top)
            KekJknGrid->SetRow(KekJknGrid->TopRow());
    };
    // At the keyboard: the arrows move through the lists (a condition's explanation follows), Enter
    // or Space does what a click does.
    StringGrid1->OnKeyDown = [this](uint16_t& key, TShiftState) {
        // Setting key to 0 marks it as used, so the grid does nothing more with it.
        if (key == VK_RETURN || key == VK_SPACE) {
            categoryClick(StringGrid1->Row());
            key = 0;
        }
    };
    KekJknGrid->OnKeyDown = [this](uint16_t& key, TShiftState) {
        if (key == VK_RETURN || key == VK_SPACE) {
            openCondition(KekJknGrid->Row());
            key = 0;
        }
    };
    // Shows the explanation for the current row, so it also follows the arrow keys and not just
    // the pointer.
    KekJknGrid->OnClick = [this] { ChangeInfo(KekJknGrid->Row()); };
    buildConditionPopup();
    KekJknGrid->OnMouseMove = [this](TShiftState, int x, int y) { kekMouseMove(x, y); };
    h->addWidget(StringGrid1);
    h->addWidget(KekJknGrid);
    Panel20 = new QWidget(BasePanel1);
    Panel20->setObjectName(QStringLiteral("Panel20"));
    auto* pv = new QVBoxLayout(Panel20);
    pv->setContentsMargins(4, 0, 4, 4);
    Panel26 = new QLabel(QStringLiteral("解説"), Panel20);
    Memo2 = new QPlainTextEdit(Panel20);
    Memo2->setReadOnly(true);
    // One line for the title of the explanation; the rest of the height goes to Memo1, which alone
    // has a stretch factor.
    Memo2->setFixedHeight(Memo2->minimumSizeHint().height());
    Memo1 = new QPlainTextEdit(Panel20);
    Memo1->setReadOnly(true);
    // The explanation follows the pointer over the list; the keys pass it by.
    for (QPlainTextEdit* m : {Memo1, Memo2})
        m->setFocusPolicy(Qt::NoFocus);
    Image1 = new QLabel(Panel20);
    Image1->setObjectName(QStringLiteral("Image1"));
    // A fixed size, because ChangeInfo makes the picture to fit the label and the label must not
    // grow with its picture.
    Image1->setFixedSize(110, 80);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setFrameShape(QFrame::Box);
    Image1->hide();
    pv->addWidget(Panel26);
    pv->addWidget(Memo2);
    pv->addWidget(Image1);
    pv->addWidget(Memo1, 1);
    h->addWidget(Panel20, 1);
    v->addLayout(h, 1);
}

void TForm1::buildResultView()
{
    auto* v = new QVBoxLayout(BasePanel2);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* top = new QHBoxLayout;
    TitleLabel = new QLabel(QStringLiteral(" "), BasePanel2);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setFont(MakeFont(QStringLiteral("ＭＳ Ｐゴシック"), -15, true));
    DateLabel = new QLabel(QString(), BasePanel2);
    DateLabel->setObjectName(QStringLiteral("DateLabel"));
    top->addWidget(TitleLabel, 1);
    top->addWidget(DateLabel);
    v->addLayout(top);
    auto* buttons = new QHBoxLayout;
    auto* panel7 = new QWidget(BasePanel2);
    // The market captions are black and red (the chosen one): a light panel under any desktop.
    SetColours(panel7, LightPanelColour(), Qt::black);
    auto* mh = new QHBoxLayout(panel7);
    mh->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 6; ++i) {
        auto* r = new QRadioButton(QString::fromUtf16(kMarketButtons[i]), panel7);
        r->setObjectName(QStringLiteral("Market%1").arg(i + 1));
        MarketButtons[size_t(i)] = r;
        mh->addWidget(r);
        // clicked comes only from the user. Checking a button from code does not start MarketClick
        // and so does not read the result again.
        connect(r, &QRadioButton::clicked, this, [this, i] { MarketClick(i + 1); });
    }
    buttons->addWidget(panel7);
    buttons->addStretch(1);
    Panel_1 = button(QStringLiteral("前引結果"), BasePanel2);
    Panel_2 = button(QStringLiteral("大引結果"), BasePanel2);
    Panel_4 = button(QStringLiteral("更  新"), BasePanel2);
    SpeedButton3 = button(QStringLiteral("条件一覧表へ戻る"), BasePanel2);
    for (QPushButton* b : {Panel_1, Panel_2, Panel_4, SpeedButton3})
        buttons->addWidget(b);
    // Group 2 opens with the closing result, so at first only the button for the morning one is
    // offered.
    Panel_2->hide();
    connect(Panel_1, &QPushButton::clicked, this, [this] { OtherResult(0); });
    connect(Panel_2, &QPushButton::clicked, this, [this] { OtherResult(1); });
    connect(Panel_4, &QPushButton::clicked, this, [this] { Reload(); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    v->addLayout(buttons);
    ResultGrid = new TStringGrid(BasePanel2);
    ResultGrid->setObjectName(QStringLiteral("ResultGrid"));
    ResultGrid->SetFixedCols(0);
    // Four title rows: hit k stands in row k + 4. The number 4 returns in all handlers below and
    // in ViewRSL, and they must change together.
    ResultGrid->SetFixedRows(4);
    ResultGrid->SetColCount(7);
    ResultGrid->SetRowCount(104);
    const int widths[7] = {40, 80, 80, 200, 80, 120, 120};
    for (int c = 0; c < 7; ++c)
        ResultGrid->SetColWidths(c, widths[c]);
    TFont f = ResultGrid->Font();
    // Fixed pitch: the default widths count blanks.
    f.Name = QStringLiteral("ＭＳ ゴシック");
    f.Height = -15;
    f.Style = fsBold;
    ResultGrid->SetFont(f);
    // All cells are painted by drawResult.
    ResultGrid->SetDefaultDrawing(false);
    ResultGrid->SetOptions(ResultGrid->Options() | goColSizing | goColMoving);
    ResultGrid->OnDrawCell = [this](int c, int r, const TRect& rect, TGridDrawState s) { drawResult(c, r, rect, s); };
    // The grid has already moved the column; this brings ColumnOrder into line so the order
    // survives the next layout. Header.RowCount() + 5 is the number of column ids in use. Without
    // hits there is no layout to keep.
    ResultGrid->OnColumnMoved = [this](int from, int to) {
        if (Result.Header.RowCount() > 0 && !Result.Hits.empty())
            scr::MoveColumnOrder(Result.Header.ColumnOrder, from, to, Result.Header.RowCount() + 5);
    };
    ResultGrid->OnMouseUp = [this](TMouseButton b, TShiftState shift, int x, int y) {
        int c = 0, r = 0;
        ResultGrid->MouseToCell(x, y, c, r);
        // Both flags are copied and cleared before the first return, so no path can leave a title
        // press pending for the next click.
        const bool pressed = HeaderPressed, dragged = Dragging;
        HeaderPressed = Dragging = false;
        ResultGrid->viewport()->unsetCursor();
        if (b == mbRight) {
            GridPopup->popup(ResultGrid->viewport()->mapToGlobal(QPoint(x, y)));
            return;
        }
        if (b != mbLeft || Marks.empty())
            return;
        // Alt and a click on a title go to DispwidthZero. OnMouseDown leaves Alt presses out of
        // HeaderPressed, so the same click can't sort as well.
        if ((shift & ssAlt) && r == 0) {
            DispwidthZero(c);
            return;
        }
        // Tested ahead of the single Ctrl and Shift cases below, which would otherwise take the
        // click.
        if ((shift & ssCtrl) && (shift & ssShift)) {
            ClearSelectionArray();
            return;
        }
        // The press began on a title. It sorts only if the release is on the title row too and the
        // pointer was not dragged; a drag was a column move. Either way the grid returns to its
        // first hit row.
        if (pressed) {
            if (r == 0 && !dragged)
                SortByColumn(idOf(c));
            if (ResultGrid->RowCount() > 4)
                ResultGrid->SetRow(4);
            return;
        }
        // Titles and the empty rows after the last hit change no marks.
        if (r < 4 || r >= int(Result.Hits.size()) + 4)
            return;
        if (shift & ssCtrl) {
            // Ctrl turns one row over and leaves the other marks alone.
            Marks[size_t(r)] = !Marks[size_t(r)];
        } else {
            // From the anchor to the clicked row (a plain click: the row alone).
            const int from = (shift & ssShift) ? std::min(AnchorRow, r) : r;
            const int to = (shift & ssShift) ? std::max(AnchorRow, r) : r;
            // The loop runs over all marks, so those outside the range are cleared: anchor 6 and a
            // Shift click on 9 leave exactly rows 6 to 9 marked.
            for (size_t k = 0; k < Marks.size(); ++k)
                Marks[k] = int(k) >= from && int(k) <= to ? 1 : 0;
        }
        // The clicked row becomes the next anchor, with Shift as well; the keyboard handler, by
        // contrast, keeps the anchor while Shift is down.
        AnchorRow = r;
        ResultGrid->InvalidateGrid();
    };
    // The keyboard's way to the menu. The row is marked first, as a right press does, because the
    // menu's entries depend on the marks when it opens.
    OpenRowPopupFromKeys(
        *ResultGrid, [this](int row) { markForPopup(row); },
        [this](QPoint at) { GridPopup->popup(ResultGrid->viewport()->mapToGlobal(at)); });
    ResultGrid->OnMouseDown = [this](TMouseButton b, TShiftState shift, int x, int y) {
        int c = 0, r = 0;
        ResultGrid->MouseToCell(x, y, c, r);
        // On the press, while the menu opens on the release: the mark is there by the time
        // aboutToShow looks for marked hits.
        if (b == mbRight)
            markForPopup(r);
        if (b == mbLeft && r == 0 && !(shift & ssAlt)) {
            HeaderPressed = true;
            PressX = x;
        }
    };
    ResultGrid->OnMouseMove = [this](TShiftState, int x, int y) {
        scr::UpdateTitleSizing(*ResultGrid, x, y);
        // More than 4 pixels from the press counts as a drag; a smaller slip still sorts. The
        // cursor is set once, when the drag begins.
        if (HeaderPressed && !Dragging && std::abs(x - PressX) > 4) {
            Dragging = true;
            ResultGrid->viewport()->setCursor(Qt::DragMoveCursor);
        }
    };
    ResultGrid->OnKeyDown = [this](uint16_t& key, TShiftState shift) {
        // Ctrl+A: every data row ("全銘柄選択").
        if (key == 'A' && (shift & ssCtrl)) {
            // Bounded by both the marks and the hits, since Marks has a fixed length that does not
            // depend on the number of hits.
            for (size_t r = 4; r < Marks.size() && r < Result.Hits.size() + 4; ++r)
                Marks[r] = 1;
            ResultGrid->InvalidateGrid();
            key = 0;
            return;
        }
        // With no hits last is 3, below first, and there is no row to move to. clamp also requires
        // this order of its limits.
        const int first = 4, last = int(Result.Hits.size()) + 3;
        if (Marks.empty() || last < first)
            return;
        // Enter does what a double click does.
        if (key == VK_RETURN) {
            resultDoubleClick();
            key = 0;
            return;
        }
        // The arrows and page keys move the mark as a click does (with Shift: from the anchor).
        const int page = std::max(1, ResultGrid->VisibleRowCount());
        // The start is pulled onto a hit row first. With 20 hits (rows 4 to 23), page down from
        // row 20 by 10 gives 30, which the second clamp brings back to 23. Keys other than these
        // four return with key unchanged, so the grid handles them.
        int row = std::clamp(ResultGrid->Row(), first, last);
        if (key == VK_UP)
            row -= 1;
        else if (key == VK_DOWN)
            row += 1;
        else if (key == VK_PRIOR)
            row -= page;
        else if (key == VK_NEXT)
            row += page;
        else
            return;
        row = std::clamp(row, first, last);
        const int from = (shift & ssShift) ? std::min(AnchorRow, row) : row;
        const int to = (shift & ssShift) ? std::max(AnchorRow, row) : row;
        for (size_t k = 0; k < Marks.size(); ++k)
            Marks[k] = int(k) >= from && int(k) <= to ? 1 : 0;
        // The anchor stays while Shift is held, so a range can grow and shrink again: from anchor
        // 6, Shift and two steps down mark 6 to 8, one step up then 6 to 7.
        if (!(shift & ssShift))
            AnchorRow = row;
        ResultGrid->SetRow(row);
        ResultGrid->InvalidateGrid();
        key = 0;
    };
    // The wheel moves the single mark by one row instead of scrolling. At the first and last hit
    // it does nothing, but the event still counts as handled.
    ResultGrid->OnMouseWheel = [this](TShiftState, int delta, QPoint, bool& handled) {
        handled = true;
        const int row = ResultGrid->Row();
        const int next = delta < 0 ? row + 1 : row - 1;
        if (Marks.empty() || next < 4 || next >= int(Result.Hits.size()) + 4)
            return;
        std::fill(Marks.begin(), Marks.end(), 0);
        Marks[size_t(next)] = 1;
        AnchorRow = next;
        ResultGrid->SetRow(next);
        ResultGrid->InvalidateGrid();
    };
    ResultGrid->OnDblClick = [this] { resultDoubleClick(); };
    buildResultPopup();
    v->addWidget(ResultGrid, 1);
}

// The menu acts on the row it opens at when nothing is marked.
void TForm1::markForPopup(int r)
{
    // Existing marks are left alone, even if the menu opens on an unmarked row; the menu then acts
    // on those.
    if (r >= 4 && r < int(Result.Hits.size()) + 4 && !Marks.empty() &&
        std::none_of(Marks.begin(), Marks.end(), [](uint8_t m) { return m != 0; })) {
        Marks[size_t(r)] = 1;
        ResultGrid->InvalidateRow(r);
    }
}

// The stored action is a chart mode 0 to 4, the same mode plus 9 for a new window, or 5 for the
// company page: 2 is the daily chart, 11 the daily chart in a new window. Other values, such as 7,
// do nothing.
void TForm1::resultDoubleClick()
{
    const int action = Settings.Grid[size_t(DisplayState)].WCAction;
    if (action == 5)
        DrawCompGo();
    else if ((action >= 0 && action <= 4) || (action >= 9 && action <= 13))
        DrawChartGo(action);
}

void TForm1::buildConditionPopup()
{
    GridPopup1 = new QMenu(this);
    GridPopup1->setObjectName(QStringLiteral("GridPopup1"));
    QMenu* size = GridPopup1->addMenu(QStringLiteral("ﾌｫﾝﾄｻｲｽﾞ変更"));
    const char16_t* sizes[5] = {u"最大", u"大", u"中", u"小", u"最小"};
    auto* sizeGroup = new QActionGroup(size);
    for (int i = 0; i < 5; ++i) {
        QAction* a = size->addAction(QString::fromUtf16(sizes[i]));
        a->setCheckable(true);
        // The tags run from 5 for the largest to 1 for the smallest, and FontSizeNo is the tag
        // minus 3: the largest is +2, the middle one 0, the smallest -2.
        a->setData(5 - i);
        sizeGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, tag = 5 - i] {
            // Looked up when the entry is chosen, since DisplayState changes after the menu is
            // built. Each of the states has settings of its own.
            TGridRegInfo& g = Settings.Grid[size_t(DisplayState)];
            g.FontSizeNo = tag - 3;
            ApplyGridFont(g.FontSizeNo, false, KekJknGrid, g.FontHighNo);
            ApplyGridFont(g.FontSizeNo, false, StringGrid1, g.FontHighNo);
            // The lists are filled again in the new font, and the explanation panel below takes
            // the same point size.
            FillCategoryList();
            FillConditionList(StringGrid1->Row());
            QFont f = Memo1->font();
            f.setPointSize(GridFontPoints(g.FontSizeNo));
            for (QWidget* w :
                 {static_cast<QWidget*>(Memo1), static_cast<QWidget*>(Memo2), static_cast<QWidget*>(Panel26)})
                w->setFont(f);
        });
    }
    QMenu* height = GridPopup1->addMenu(QStringLiteral("行の高さ変更"));
    const char16_t* heights[3] = {u"大", u"中", u"小"};
    auto* heightGroup = new QActionGroup(height);
    for (int i = 0; i < 3; ++i) {
        QAction* a = height->addAction(QString::fromUtf16(heights[i]));
        a->setCheckable(true);
        // Tags 3, 2 and 1 for large, medium and small; here the tag itself is the stored step.
        a->setData(3 - i);
        heightGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, tag = 3 - i] {
            TGridRegInfo& g = Settings.Grid[size_t(DisplayState)];
            g.FontHighNo = tag;
            ApplyGridFont(g.FontSizeNo, false, KekJknGrid, g.FontHighNo);
            ApplyGridFont(g.FontSizeNo, false, StringGrid1, g.FontHighNo);
        });
    }
    QMenu* style = GridPopup1->addMenu(QStringLiteral("ﾌｫﾝﾄｽﾀｲﾙ変更"));
    auto* styleGroup = new QActionGroup(style);
    for (int tag : {1, 0}) {
        QAction* a = style->addAction(tag == 1 ? QStringLiteral("太字") : QStringLiteral("細字"));
        a->setCheckable(true);
        a->setData(tag);
        styleGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, tag] {
            // Thickness is the tag plus 1: 2 is bold, 1 is normal. ApplyGridFont tests for 2.
            Settings.Grid[size_t(DisplayState)].Thickness = tag + 1;
            for (QWidget* w :
                 {static_cast<QWidget*>(Memo1), static_cast<QWidget*>(Memo2), static_cast<QWidget*>(Panel26)}) {
                QFont f = w->font();
                f.setBold(tag == 1);
                w->setFont(f);
            }
            StringGrid1->InvalidateGrid();
            KekJknGrid->InvalidateGrid();
        });
    }
    N1 = GridPopup1->addAction(QStringLiteral("色調設定"));
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    // The ticks are set each time the menu opens, because another page may have other settings.
    // The entries' data is compared with the settings by the same sums the handlers use to store
    // them.
    connect(GridPopup1, &QMenu::aboutToShow, this, [this, size, height, style] {
        const TGridRegInfo& g = Settings.Grid[size_t(DisplayState)];
        // A stored size outside -2 to 2 is shown as the middle one, so one entry is always ticked.
        const int step = g.FontSizeNo >= -2 && g.FontSizeNo <= 2 ? g.FontSizeNo : 0;
        for (QAction* a : size->actions())
            a->setChecked(a->data().toInt() - 3 == step);
        for (QAction* a : height->actions())
            a->setChecked(a->data().toInt() == std::clamp(g.FontHighNo, 1, 3));
        for (QAction* a : style->actions())
            a->setChecked(a->data().toInt() + 1 == (g.Thickness == 2 ? 2 : 1));
        // Group 2 has no colours of its own to choose; ApplyCustomColors takes over stored sets
        // for states 0 and 1 only.
        N1->setVisible(CurrentGroup != 2);
    });
}

void TForm1::buildResultPopup()
{
    GridPopup = new QMenu(this);
    GridPopup->setObjectName(QStringLiteral("GridPopup"));
    connect(GridPopup->addAction(QStringLiteral("ボード表示")), &QAction::triggered, this, [this] { QVBISendGo(0); });
    connect(GridPopup->addAction(QStringLiteral("一覧表示")), &QAction::triggered, this, [this] { QVBISendGo(1); });
    QMenu* chart = GridPopup->addMenu(QStringLiteral("ﾁｬｰﾄ表示"));
    QMenu* window = GridPopup->addMenu(QStringLiteral("新しいｳｨﾝﾄﾞｳでﾁｬｰﾄ表示"));
    // The second menu sends the mode plus 9, the form in which DrawChartGo and WCAction know a new
    // window.
    for (int k = 0; k < kChartModes; ++k) {
        connect(chart->addAction(ChartModeName(k)), &QAction::triggered, this, [this, k] { DrawChartGo(k); });
        connect(window->addAction(ChartModeName(k)), &QAction::triggered, this, [this, k] { DrawChartGo(k + 9); });
    }
    connect(GridPopup->addAction(QStringLiteral("企業情報表示")), &QAction::triggered, this, [this] { DrawCompGo(); });
    VHPItem = GridPopup->addAction(QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞ表示"));
    // HomePageUrl is looked up while the menu opens, for the row that is current then.
    connect(VHPItem, &QAction::triggered, this, [this] {
        if (!HomePageUrl.isEmpty())
            OpenUrl(HomePageUrl, true);
    });
    MTouItem = GridPopup->addAction(QStringLiteral("スクリーニング銘柄登録"));
    connect(MTouItem, &QAction::triggered, this, [this] { ShowKekAddForm(); });
    GridPopup->addSeparator();
    Delete2 = GridPopup->addAction(QStringLiteral("消去"));
    connect(Delete2, &QAction::triggered, this, [this] { Delete2Click(); });
    connect(GridPopup->addAction(QStringLiteral("全銘柄選択")), &QAction::triggered, this, [this] {
        // The same bounds as for Ctrl+A: hit rows only, and never past the end of Marks.
        for (size_t r = 4; r < Marks.size() && r < Result.Hits.size() + 4; ++r)
            Marks[r] = 1;
        ResultGrid->InvalidateGrid();
    });
    connect(GridPopup->addAction(QStringLiteral("全銘柄消去")), &QAction::triggered, this, [this] { DelItemClick(); });
    GridPopup->addSeparator();
    const char16_t* layouts[3] = {u"初期状態に戻す", u"順番を元に戻す", u"列幅を元に戻す"};
    for (int t = 0; t < 3; ++t)
        connect(GridPopup->addAction(QString::fromUtf16(layouts[t])), &QAction::triggered, this,
                [this, t] { TableMenuItem0sClick(t); });
    connect(GridPopup->addAction(QStringLiteral("項目表示設定")), &QAction::triggered, this,
            [this] { MenuItem8Click(); });
    N7 = GridPopup->addAction(QStringLiteral("色調設定"));
    connect(N7, &QAction::triggered, this, [this] { N1Click(); });
    QMenu* size = GridPopup->addMenu(QStringLiteral("ﾌｫﾝﾄｻｲｽﾞ変更"));
    const char16_t* sizes[5] = {u"最大", u"大", u"中", u"小", u"最小"};
    for (int i = 0; i < 5; ++i) {
        QAction* a = size->addAction(QString::fromUtf16(sizes[i]));
        a->setCheckable(true);
        a->setData(5 - i);
        connect(a, &QAction::triggered, this, [this, tag = 5 - i] {
            TGridRegInfo& g = Settings.Grid[size_t(DisplayState)];
            g.FontSizeNo = tag - 3;
            // True, because other letter sizes need other column widths. The titles are built
            // again afterwards to match them.
            ApplyGridFont(g.FontSizeNo, true, ResultGrid, g.FontHighNo);
            BuildResultHeader();
        });
    }
    QMenu* style = GridPopup->addMenu(QStringLiteral("ﾌｫﾝﾄｽﾀｲﾙ変更"));
    for (int tag : {1, 0}) {
        QAction* a = style->addAction(tag == 1 ? QStringLiteral("太字") : QStringLiteral("細字"));
        a->setCheckable(true);
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, tag] {
            TGridRegInfo& g = Settings.Grid[size_t(DisplayState)];
            g.Thickness = tag + 1;
            // Weight alone leaves the size as it is, so the widths are not touched.
            ApplyGridFont(g.FontSizeNo, false, ResultGrid, g.FontHighNo);
            ResultGrid->InvalidateGrid();
        });
    }
    QMenu* height = GridPopup->addMenu(QStringLiteral("行の高さ変更"));
    const char16_t* heights[3] = {u"大", u"中", u"小"};
    for (int i = 0; i < 3; ++i) {
        QAction* a = height->addAction(QString::fromUtf16(heights[i]));
        a->setCheckable(true);
        a->setData(3 - i);
        connect(a, &QAction::triggered, this, [this, tag = 3 - i] {
            TGridRegInfo& g = Settings.Grid[size_t(DisplayState)];
            g.FontHighNo = tag;
            ApplyGridFont(g.FontSizeNo, false, ResultGrid, g.FontHighNo);
        });
    }
    QMenu* action = GridPopup->addMenu(QStringLiteral("ﾀﾞﾌﾞﾙｸﾘｯｸ時の動作設定"));
    // The tag is the value stored in WCAction, except 20, which exists in the menu only and is
    // stored as kNoAction.
    struct Act {
        int tag;
        const char16_t* caption;
    };
    const Act acts[12] = {{0, u"ティック表示"},
                          {1, u"分足表示"},
                          {2, u"日足表示"},
                          {3, u"週足表示"},
                          {4, u"月足表示"},
                          {5, u"企業情報表示"},
                          {9, u"新しいｳｨﾝﾄﾞｳでティックを表示"},
                          {10, u"新しいｳｨﾝﾄﾞｳで分足を表示"},
                          {11, u"新しいｳｨﾝﾄﾞｳで日足を表示"},
                          {12, u"新しいｳｨﾝﾄﾞｳで週足を表示"},
                          {13, u"新しいｳｨﾝﾄﾞｳで月足を表示"},
                          {20, u"何も表示しない"}};
    for (const Act& x : acts) {
        QAction* a = action->addAction(QString::fromUtf16(x.caption));
        a->setCheckable(true);
        a->setData(x.tag);
        connect(a, &QAction::triggered, this,
                [this, tag = x.tag] { Settings.Grid[size_t(DisplayState)].WCAction = tag == 20 ? kNoAction : tag; });
    }
    GridPopup->addSeparator();
    connect(GridPopup->addAction(QStringLiteral("ﾃﾞｰﾀをCSVで保存")), &QAction::triggered, this, [this] {
        TGridRegInfo& g = Settings.Grid[size_t(DisplayState)];
        // The suggested name holds the condition in four digits: condition 15 gives XKKEK0015. The
        // folder is remembered only after the file was really written, so a cancelled or failed
        // save does not change it.
        const QString path = ChooseFileToSave(
            this, {.Title = QStringLiteral("検索データの保存"),
                   .Filter = QStringLiteral("CSV files (*.csv)|*.csv"),
                   .Path = FileDialogPath(g.CsvInitialDir,
                                          QStringLiteral("XKKEK%1").arg(ShownCondition, 4, 10, QLatin1Char('0'))),
                   .DefaultSuffix = QStringLiteral("csv")});
        if (!path.isEmpty() && SaveCsv(path))
            g.CsvInitialDir = QFileInfo(path).absolutePath();
    });
    connect(GridPopup->addAction(QStringLiteral("印刷")), &QAction::triggered, this, [this] { Print4Click(); });
    connect(GridPopup->addAction(QStringLiteral("ﾌﾟﾘﾝﾀｰ設定")), &QAction::triggered, this,
            [this] { PSetupItemClick(); });
    connect(GridPopup->addAction(QStringLiteral("ﾏｰｼﾞﾝ設定")), &QAction::triggered, this, [this] {
        TMarginForm form(this);
        // The dialog works on copies; the settings change only when it is accepted.
        for (int i = 0; i < 4; ++i)
            form.Margins[i] = Settings.Margins[size_t(i)];
        if (form.exec() == QDialog::Accepted)
            for (int i = 0; i < 4; ++i)
                Settings.Margins[size_t(i)] = form.Margins[i];
    });
    // Fits the menu to the moment it opens: which entries apply, which are ticked, and whether the
    // stock has a home page.
    connect(GridPopup, &QMenu::aboutToShow, this, [this, chart, window, size, style, height, action] {
        const TGridRegInfo& g = Settings.Grid[size_t(DisplayState)];
        const int row = ResultGrid->Row();
        // Needs both a current row on a hit and at least one marked hit. With 20 hits the rows 4
        // to 23 qualify.
        const bool onHit = row > 3 && row <= int(Result.Hits.size()) + 3 && !MarkedHits().empty();
        Delete2->setText(onHit ? QStringLiteral("選択銘柄の消去") : QStringLiteral("消去"));
        // Cleared first, so the address of a stock looked at earlier can't be opened by mistake.
        HomePageUrl.clear();
        if (onHit) {
            // Row 4 is hit 0. Exactly four bytes of the code are taken, so the text needs no
            // closing zero.
            const scr::THitRecord& h = Result.Hits[size_t(row - 4)];
            HomePageUrl = HomePages->LookupHomePage(QString::fromLatin1(QByteArray(h.CodeText.data(), 4)));
        }
        for (QAction* a : GridPopup->actions()) {
            // Entries are told apart by their captions, and the three layout entries by their
            // common ending. Those listed are always offered, the rest only on a hit, so a caption
            // changed above must be changed here as well.
            const QString t = a->text();
            if (t == QStringLiteral("全銘柄選択") || t == QStringLiteral("ﾌﾟﾘﾝﾀｰ設定") ||
                t == QStringLiteral("ﾏｰｼﾞﾝ設定") || a->isSeparator() || a->menu() == size || a->menu() == style ||
                a->menu() == height || a->menu() == action || t.endsWith(QStringLiteral("に戻す")))
                continue;
            a->setVisible(onHit || t == QStringLiteral("ﾃﾞｰﾀをCSVで保存") || a == N7);
        }
        chart->menuAction()->setVisible(onHit);
        window->menuAction()->setVisible(onHit);
        // After the loop, which shows this entry for every group; set earlier, the choice would be
        // lost.
        N7->setVisible(CurrentGroup != 2);
        VHPItem->setEnabled(!HomePageUrl.isEmpty());
        const int step = g.FontSizeNo >= -2 && g.FontSizeNo <= 2 ? g.FontSizeNo : 0;
        for (QAction* a : size->actions())
            a->setChecked(a->data().toInt() - 3 == step);
        for (QAction* a : style->actions())
            a->setChecked(a->data().toInt() + 1 == (g.Thickness == 2 ? 2 : 1));
        for (QAction* a : height->actions())
            a->setChecked(a->data().toInt() == (g.FontHighNo == 3 ? 3 : g.FontHighNo == 2 ? 2 : 1));
        // "Nothing" is ticked for kNoAction and also for any stored number the menu does not know,
        // such as 7, since resultDoubleClick does nothing for those either.
        for (QAction* a : action->actions())
            a->setChecked(a->data().toInt() == (g.WCAction == kNoAction ? 20 : g.WCAction) ||
                          (a->data().toInt() == 20 && (g.WCAction < 0 || (g.WCAction > 5 && g.WCAction < 9) ||
                                                       (g.WCAction > 13 && g.WCAction != kNoAction))));
    });
}

// Replaces the working colours of the current page with the stored ones. ShowFacePanel calls it at
// every change of page, after DisplayState is set.
void TForm1::ApplyCustomColors()
{
    if (DisplayState == 0 || DisplayState == 1)
        WorkColors[size_t(DisplayState)] = StoredColors[size_t(DisplayState)];
}

// Applies size, weight and row height to one grid. widen asks for new column widths as well and
// works for the result grid only.
void TForm1::ApplyGridFont(int step, bool widen, TStringGrid* grid, int heightStep)
{
    TFont f = grid->Font();
    f.Style = Settings.Grid[size_t(DisplayState)].Thickness == 2 ? fsBold : 0;
    const int points = GridFontPoints(step);
    // Set in every case, as the height step can change while the font stays the same.
    grid->SetDefaultRowHeight(GridRowHeight(points, heightStep));
    if (f.Size() != points) {
        f.SetSize(points);
        grid->SetFont(f);
        if (widen && grid == ResultGrid) {
            // The widths on screen are taken into the header first, so that columns hidden by now
            // (width 0) are known and stay hidden. The visible ones get the default width for the
            // new font.
            keepGridWidths();
            for (int id = 1; id <= Result.Header.RowCount() + 5; ++id)
                if (colOf(id) >= 0 && Result.Header.Widths[size_t(id - 1)] > 0)
                    Result.Header.Widths[size_t(id - 1)] = uint16_t(defaultColumnWidth(id));
            ApplyResultColumnLayout();
        }
    } else {
        // The size is the same, but the weight may have changed, so the font is still handed over.
        grid->SetFont(f);
    }
    // After SetDefaultRowHeight, so that row 2 ends up with its own height and not the default
    // one.
    if (grid == ResultGrid && grid->RowCount() > 2)
        grid->SetRowHeights(2, -1);
}

// ---- faces

void TForm1::ShowFacePanel(int p)
{
    // The stack is not kept in a member; it is the layout of the panels' common parent.
    if (auto* stack = qobject_cast<QStackedLayout*>(BasePanel1->parentWidget()->layout()))
        stack->setCurrentWidget(p == 1 ? BasePanel1 : p == 2 ? BasePanel2 : BasePanel3);
    if (p == 1) {
        // Lists have the even states, 0 and 2, results the odd ones, 1 and 3. Panel 3 leaves
        // DisplayState as it was.
        DisplayState = CurrentGroup == 1 ? 0 : 2;
        OTimePanel->setVisible(CurrentGroup != 1);
    } else if (p == 2) {
        DisplayState = CurrentGroup == 1 ? 1 : 3;
        // Only group 1 has the reload button.
        Panel_4->setVisible(CurrentGroup == 1);
        OTimePanel->setVisible(CurrentGroup != 1);
    }
    // Last, since both calls go by the new DisplayState.
    ApplyCustomColors();
    applyListColors();
}

// Colours only the grids of the page in front; the others get theirs when ShowFacePanel brings
// them up.
void TForm1::applyListColors()
{
    const TColorRec& c = colors();
    if (DisplayState == 1 || DisplayState == 3) {
        ResultGrid->SetColor(TColor(c.c[clBGround1]));
        ResultGrid->InvalidateGrid();
    } else {
        StringGrid1->SetColor(TColor(c.c[clBGround1]));
        KekJknGrid->SetColor(TColor(c.c[clBGround1]));
        StringGrid1->InvalidateGrid();
        KekJknGrid->InvalidateGrid();
    }
}

// Shows face 1 or 2, the lists of the two groups, or face 3, the service's page. flag makes face 2
// keep the result panel instead of the list.
void TForm1::ShowFace(int f, bool flag)
{
    if (f < 1 || f > 3)
        return;
    // Before TabChange, which reads CurrentFace to decide between the index numbers from 11 and
    // those from 21.
    CurrentFace = f;
    MainTopPanel->setVisible(f != 3);
    if (f == 1) {
        ShowFacePanel(1);
        PageControl1->show();
        PageControl2->hide();
        // Called directly, because showing a tab bar emits no currentChanged. This fills the
        // lists, which both groups share, with those of the group now shown.
        TabChange(PageControl1);
        ChangeInfo(KekJknGrid->Row());
        OTimePanel->hide();
        Image2->show();
        Image3->hide();
    } else if (f == 2) {
        ShowFacePanel(flag ? 2 : 1);
        PageControl2->show();
        PageControl1->hide();
        TabChange(PageControl2);
        ChangeInfo(KekJknGrid->Row());
        Image3->show();
        Image2->hide();
    } else {
        // The history window belongs to a group's lists and is closed on the way to the service's
        // page.
        CloseHistoryWindow();
        // With NavigateFlag off the page stays as the user left it, scrolled place included.
        if (NavigateFlag)
            WebBrowser1->Navigate(ConditionListUrl());
        ShowFacePanel(3);
        Image3->hide();
    }
}

void TForm1::ShowGroup(int g)
{
    // Set first, as ShowFacePanel derives DisplayState from it. Group 3 stands for the service's
    // page.
    CurrentGroup = g;
    ShowFace(g, false);
    Panel_1->setVisible(g != 1);
    Panel_2->hide();
}

void TForm1::CloseHistoryWindow()
{
    if (History)
        History->close();
}

// ---- top buttons

void TForm1::QVGuideButtonClick()
{
    if (Busy)
        return;
    // The home button loads the page anew, while the back button returns to it as it is.
    NavigateFlag = true;
    ShowGroup(3);
}

void TForm1::SpeedButton2Click()
{
    if (Busy)
        return;
    // From a result that was opened in the list the way back leads to that list; from a list, or
    // from a result opened by a link, it leads to the service's page.
    if ((DisplayState == 1 || DisplayState == 3) && OpenedFrom == 2) {
        CloseHistoryWindow();
        CurrentGroup = DisplayState == 1 ? 1 : 2;
        ShowGroup(CurrentGroup);
        // The list has just been filled again and may be shorter than when the place was
        // remembered, so an old top row past its end is not used.
        if (KekTopRow < KekJknGrid->RowCount())
            KekJknGrid->SetTopRow(KekTopRow);
    } else {
        NavigateFlag = false;
        ShowGroup(3);
    }
}

void TForm1::SpeedButton1Click()
{
    if (Busy)
        return;
    if (!History) {
        // On the service's page, where CurrentGroup is 3, the window lists group 1.
        History = new THistoryF(this, CurrentGroup == 2 ? 2 : 1);
        // Where the user left it when it stands wholly over the viewer; else (never moved, or the
        // viewer has moved since, perhaps onto another monitor) in the viewer's middle.
        QRect place(QPoint(Settings.HistFx, Settings.HistFy), History->frameGeometry().size());
        if (Settings.HistFx < 0 || Settings.HistFy < 0)
            place.moveCenter(frameGeometry().center());
        History->move(PlaceOverOwner(place, frameGeometry()).topLeft());
    }
    // Already open, it comes over the viewer by the same rule, and at the keyboard's reach:
    // Escape closes it, Enter reopens the current entry.
    BringForwardToKeyboard(History, this, History->ListBox1);
}

void TForm1::SpeedButton3Click()
{
    if (Busy)
        return;
    // The pointer has left the lit row while the result covered the list, and no mouse move told
    // the grid so.
    HoverRow = -1;
    KekJknGrid->InvalidateGrid();
    // States 0 and 1 belong to group 1, 2 and 3 to group 2. Unlike the back button this one
    // returns to the list however the result was opened.
    CurrentGroup = DisplayState <= 1 ? 1 : 2;
    ShowGroup(CurrentGroup);
    CloseHistoryWindow();
    if (KekTopRow < KekJknGrid->RowCount())
        KekJknGrid->SetTopRow(KekTopRow);
}

void TForm1::ShowTrace()
{
    Trace->show();
    Trace->raise();
}

// Sees the events of the whole application, so everything not meant for the trace window must be
// passed on.
bool TForm1::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Ctrl+Shift+F1 opens the trace window from anywhere in the program and goes no further.
        if (k->key() == Qt::Key_F1 && (k->modifiers() & Qt::ControlModifier) && (k->modifiers() & Qt::ShiftModifier)) {
            ShowTrace();
            return true;
        }
    }
    if ((o == Image2 || o == Image3) && e->type() == QEvent::MouseButtonDblClick) {
        ShowTrace();
        return true;
    }
    return QWidget::eventFilter(o, e);
}

void TForm1::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // A window is shown again after it was hidden; the stored place and the start page apply only
    // the first time.
    if (shown_)
        return;
    shown_ = true;
    const QRect& m = Settings.MainForm;
    scr::RestoreMainWindowPlace(this, m.x(), m.y(), m.width(), m.height(), Settings.MainFormMaximize ? 1 : 0);
    // The program starts on the service's page with both lists off. The first link taken there
    // runs LoadState, which turns them on.
    CurrentGroup = 3;
    ShowFace(3, false);
    StringGrid1->setEnabled(false);
    KekJknGrid->setEnabled(false);
    HoverOn = false;
}

void TForm1::closeEvent(QCloseEvent* e)
{
    // closeEvent saves what the constructor loaded. The windows are closed at the end, since a
    // failed save still writes a line to the trace.
    HomePages->CloseHomePageFile();
    Connection.Stop = true;
    Settings.MainFormMaximize = isMaximized();
    // For a maximized window the normal size is stored, so that it has a sensible size to go back
    // to at the next start.
    Settings.MainForm = isMaximized() ? normalGeometry() : geometry();
    if (!SaveViewerSettings(Settings)) {
        // The old store stays whole; the user learns before the program ends that this
        // session's settings are not in it.
        const TSettingsWriteFailure f = SettingsWriteFailure(Registry::currentUser());
        Trace->TraceLine(f.TraceLine);
        Message(f.Title, f.Line, QString(), QString(), 3);
    }
    SaveReceiveServerHistory(Connection);
    PurgeCachedFiles(DataFolder);
    // The stored colours are saved, not the working ones, so only choices taken over into
    // StoredColors last beyond this run.
    SaveViewHistory(DataFolder, Histories);
    SaveColorScheme(StoredColors);
    CloseHistoryWindow();
    Trace->close();
    QWidget::closeEvent(e);
}

} // namespace qv::viewer
