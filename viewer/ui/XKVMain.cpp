#include "viewer/ui/XKVMain.h"

#include "core/ChartMode.h"
#include "core/ui/HandOff.h"

#include "viewer/ui/XKVColor.h"
#include "viewer/ui/XKVTrace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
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

#include "core/GridFont.h"
#include "core/SysHelpers.h"
#include "core/ui/QVInfo.h"
#include "core/ui/QVMargin.h"
#include "core/ui/QVPrint.h"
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

namespace qv::viewer {

namespace {

const char16_t* const kTabNames[2][8] = {
    {u"値動きで検索", u"テクニカルで検索", u"ローソク足で検索", u"チャートの形で検索", u"業績指標で検索",
     u"投資タイプ別で検索", u"買いで検索", u"売りで検索"},
    {u"株価・値動きで検索", u"テクニカルで検索", u"足型で検索", u"株価パターンで検索", u"株価基調で検索", u"週足で検索",
     u"月足で検索", u"業績・テーマで検索"}};
const char16_t* const kMarketButtons[6] = {u"全市場",           u"東証全",       u"東証プライム",
                                           u"東証スタンダード", u"東証グロース", u"貸借"};
const char16_t* const kColumnTitles[5] = {u"銘柄数", u"時刻  ", u"ｺｰﾄﾞ", u"銘柄名", u"市場  "};

QString barLetter(int kind)
{
    switch (kind) {
    case 1:
        return QStringLiteral("日");
    case 2:
        return QStringLiteral("週");
    case 3:
        return QStringLiteral("月");
    case 4:
        return QStringLiteral("分");
    default:
        return QString();
    }
}

// The date index of a result: business state and result type.
int dateIndex(int state, int type)
{
    if (state == 0 && (type == 11 || type == 12))
        return 2;
    if (state == 1 && type == 12)
        return 2;
    return 1;
}

void setBackground(QWidget* w, uint32_t bgr)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor::fromRgb(ToRgb(bgr)));
    p.setColor(QPalette::Base, QColor::fromRgb(ToRgb(bgr)));
    w->setPalette(p);
}

void setTextColor(QWidget* w, uint32_t bgr)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Text, QColor::fromRgb(ToRgb(bgr)));
    p.setColor(QPalette::WindowText, QColor::fromRgb(ToRgb(bgr)));
    w->setPalette(p);
}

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
    setAttribute(Qt::WA_DeleteOnClose);
    resize(496, 225);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    auto* title = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("　履歴"), this);
    Label5 = new QLabel(QStringLiteral("×"), this);
    Label5->setToolTip(QStringLiteral("閉じる"));
    Label5->installEventFilter(this);
    title->addWidget(caption, 1);
    title->addWidget(Label5);
    v->addLayout(title);
    ListBox1 = new QListWidget(this);
    ListBox1->setFont(MakeFont(QStringLiteral("ＭＳ ゴシック"), -15, true));
    ListBox1->setAlternatingRowColors(true);
    ListBox1->addItems(main->Histories[size_t(group - 1)].Lines(group));
    v->addWidget(ListBox1, 1);
    ListBox1->viewport()->installEventFilter(this);
}

bool THistoryF::eventFilter(QObject* o, QEvent* e)
{
    if (o == Label5 && e->type() == QEvent::MouseButtonRelease) {
        close();
        return true;
    }
    if (o == ListBox1->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        const QModelIndex at = ListBox1->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        if (at.isValid()) {
            ListBox1->setCurrentRow(at.row());
            ListBox1DblClick();
        }
        return true;
    }
    return QWidget::eventFilter(o, e);
}

void THistoryF::closeEvent(QCloseEvent* e)
{
    main_->Settings.HistFx = x();
    main_->Settings.HistFy = y();
    QWidget::closeEvent(e);
}

void THistoryF::ListBox1DblClick()
{
    if (main_->Busy)
        return;
    const int row = ListBox1->currentRow();
    // The row-th listed entry of the group.
    const THistoryList& list = main_->Histories[size_t(Group - 1)];
    int listed = -1;
    for (int i = 0; i < list.Count; ++i) {
        const THistoryEntry& e = list.Entries[size_t(i)];
        if (e.Group != Group || ++listed != row)
            continue;
        const THistoryEntry copy = e;
        setEnabled(false);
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
    Message = [](const QString& t, const QString& l1, const QString& l2, const QString& l3, int icon) {
        ShowInfoMessage(t, l1, l2, l3, icon, true);
    };
    LoadColorScheme(StoredColors);
    WorkColors = StoredColors;
    for (auto& h : Histories)
        h = THistoryList();
    LoadViewHistory(DataFolder, Histories);
    PurgeCachedFiles(DataFolder);
    HomePages = std::make_unique<scr::TScreenData>(DataFolder);
    HomePages->OpenHomePageFile();

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    buildTop();
    v->addWidget(MainTopPanel);
    auto* stackHolder = new QWidget(this);
    auto* stack = new QStackedLayout(stackHolder);
    stack->setStackingMode(QStackedLayout::StackOne);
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
    b3->addWidget(WebBrowser1);
    const QUrl page = ConditionListUrl();
    WebBrowser1->SetAllowedHosts(ServiceHosts());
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
    Panel23 = new QWidget(this);
    Panel23->setObjectName(QStringLiteral("Panel23"));
    setBackground(Panel23, 0xC0C0C0);
    Panel23->hide();

    Trace = new TTraceForm(this);
    Trace->OnTempServer = [this](const QString& a) { Connection.TempServer = a; };
    Trace->CurrentTempServer = [this] { return Connection.TempServer; };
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
    qApp->installEventFilter(this);
}

TForm1::~TForm1() { qApp->removeEventFilter(this); }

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
    for (QLabel* l : {Image2, Image3}) {
        l->setFont(MakeFont(QStringLiteral("ＭＳ Ｐゴシック"), -15, true));
        l->installEventFilter(this);
        h->addWidget(l);
    }
    Image3->hide();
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
    for (int g = 0; g < 2; ++g) {
        auto* tabs = new QTabBar(BasePanel1);
        tabs->setObjectName(g == 0 ? QStringLiteral("PageControl1") : QStringLiteral("PageControl2"));
        tabs->setExpanding(false);
        tabs->setUsesScrollButtons(true);
        for (int t = 0; t < 8; ++t)
            tabs->addTab(QString::fromUtf16(kTabNames[g][t]));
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
        g->SetDefaultDrawing(false);
        g->setMouseTracking(true);
        g->OnDrawCell = [this, g](int c, int r, const TRect& rect, TGridDrawState s) { drawList(g, c, r, rect, s); };
        g->setEnabled(false);
    }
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
    KekJknGrid->OnMouseUp = [this](TMouseButton b, TShiftState, int x, int y) {
        if (b == mbRight)
            GridPopup1->popup(KekJknGrid->viewport()->mapToGlobal(QPoint(x, y)));
        else if (b == mbLeft || b == mbMiddle)
            kekMouseUp(x, y);
    };
    // The wheel moves the list one row while it has a current data row.
    KekJknGrid->OnMouseWheel = [this](TShiftState, int delta, QPoint, bool& handled) {
        handled = true;
        if (KekJknGrid->Row() < 1 || KekJknGrid->Cell(0, KekJknGrid->Row()).trimmed().isEmpty())
            return;
        const int top = KekJknGrid->TopRow();
        if (delta < 0 && top + KekJknGrid->VisibleRowCount() < KekJknGrid->RowCount())
            KekJknGrid->SetTopRow(top + 1);
        else if (delta > 0 && top > 1)
            KekJknGrid->SetTopRow(top - 1);
        if (KekJknGrid->TopRow() != top)
            KekJknGrid->SetRow(KekJknGrid->TopRow());
    };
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
    Memo2->setFixedHeight(Memo2->minimumSizeHint().height());
    Memo1 = new QPlainTextEdit(Panel20);
    Memo1->setReadOnly(true);
    Image1 = new QLabel(Panel20);
    Image1->setObjectName(QStringLiteral("Image1"));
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
    auto* mh = new QHBoxLayout(panel7);
    mh->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 6; ++i) {
        auto* r = new QRadioButton(QString::fromUtf16(kMarketButtons[i]), panel7);
        r->setObjectName(QStringLiteral("Market%1").arg(i + 1));
        MarketButtons[size_t(i)] = r;
        mh->addWidget(r);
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
    Panel_2->hide();
    connect(Panel_1, &QPushButton::clicked, this, [this] { OtherResult(0); });
    connect(Panel_2, &QPushButton::clicked, this, [this] { OtherResult(1); });
    connect(Panel_4, &QPushButton::clicked, this, [this] { Reload(); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    v->addLayout(buttons);
    ResultGrid = new TStringGrid(BasePanel2);
    ResultGrid->setObjectName(QStringLiteral("ResultGrid"));
    ResultGrid->SetFixedCols(0);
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
    ResultGrid->SetDefaultDrawing(false);
    ResultGrid->SetOptions(ResultGrid->Options() | goColSizing | goColMoving);
    ResultGrid->OnDrawCell = [this](int c, int r, const TRect& rect, TGridDrawState s) { drawResult(c, r, rect, s); };
    ResultGrid->OnColumnMoved = [this](int from, int to) {
        if (Result.Header.RowCount() > 0 && !Result.Hits.empty())
            scr::MoveColumnOrder(Result.Header.ColumnOrder, from, to, Result.Header.RowCount() + 5);
    };
    ResultGrid->OnMouseUp = [this](TMouseButton b, TShiftState shift, int x, int y) {
        int c = 0, r = 0;
        ResultGrid->MouseToCell(x, y, c, r);
        const bool pressed = HeaderPressed, dragged = Dragging;
        HeaderPressed = Dragging = false;
        ResultGrid->viewport()->unsetCursor();
        if (b == mbRight) {
            GridPopup->popup(ResultGrid->viewport()->mapToGlobal(QPoint(x, y)));
            return;
        }
        if (b != mbLeft || Marks.empty())
            return;
        if ((shift & ssAlt) && r == 0) {
            DispwidthZero(c);
            return;
        }
        if ((shift & ssCtrl) && (shift & ssShift)) {
            ClearSelectionArray();
            return;
        }
        if (pressed) {
            if (r == 0 && !dragged)
                SortByColumn(idOf(c));
            if (ResultGrid->RowCount() > 4)
                ResultGrid->SetRow(4);
            return;
        }
        if (r < 4 || r >= int(Result.Hits.size()) + 4)
            return;
        if (shift & ssCtrl) {
            Marks[size_t(r)] = !Marks[size_t(r)];
        } else {
            // From the anchor to the clicked row (a plain click: the row alone).
            const int from = (shift & ssShift) ? std::min(AnchorRow, r) : r;
            const int to = (shift & ssShift) ? std::max(AnchorRow, r) : r;
            for (size_t k = 0; k < Marks.size(); ++k)
                Marks[k] = int(k) >= from && int(k) <= to ? 1 : 0;
        }
        AnchorRow = r;
        ResultGrid->InvalidateGrid();
    };
    ResultGrid->OnMouseDown = [this](TMouseButton b, TShiftState shift, int x, int y) {
        int c = 0, r = 0;
        ResultGrid->MouseToCell(x, y, c, r);
        // Right button with nothing marked marks the row under the mouse.
        if (b == mbRight && r >= 4 && r < int(Result.Hits.size()) + 4 && !Marks.empty() &&
            std::none_of(Marks.begin(), Marks.end(), [](uint8_t m) { return m != 0; })) {
            Marks[size_t(r)] = 1;
            ResultGrid->InvalidateRow(r);
        }
        if (b == mbLeft && r == 0 && !(shift & ssAlt)) {
            HeaderPressed = true;
            PressX = x;
        }
    };
    ResultGrid->OnMouseMove = [this](TShiftState, int x, int y) {
        scr::UpdateTitleSizing(*ResultGrid, x, y);
        if (HeaderPressed && !Dragging && std::abs(x - PressX) > 4) {
            Dragging = true;
            ResultGrid->viewport()->setCursor(Qt::DragMoveCursor);
        }
    };
    ResultGrid->OnKeyDown = [this](uint16_t& key, TShiftState shift) {
        // Ctrl+A: every data row ("全銘柄選択").
        if (key == 'A' && (shift & ssCtrl)) {
            for (size_t r = 4; r < Marks.size() && r < Result.Hits.size() + 4; ++r)
                Marks[r] = 1;
            ResultGrid->InvalidateGrid();
            key = 0;
        }
    };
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
    ResultGrid->OnDblClick = [this] {
        const int action = Settings.Grid[size_t(DisplayState)].WCAction;
        if (action == 5)
            DrawCompGo();
        else if ((action >= 0 && action <= 4) || (action >= 9 && action <= 13))
            DrawChartGo(action);
    };
    buildResultPopup();
    v->addWidget(ResultGrid, 1);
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
        a->setData(5 - i);
        sizeGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, tag = 5 - i] {
            TGridRegInfo& g = Settings.Grid[size_t(DisplayState)];
            g.FontSizeNo = tag - 3;
            ApplyGridFont(g.FontSizeNo, false, KekJknGrid, g.FontHighNo);
            ApplyGridFont(g.FontSizeNo, false, StringGrid1, g.FontHighNo);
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
    connect(GridPopup1, &QMenu::aboutToShow, this, [this, size, height, style] {
        const TGridRegInfo& g = Settings.Grid[size_t(DisplayState)];
        const int step = g.FontSizeNo >= -2 && g.FontSizeNo <= 2 ? g.FontSizeNo : 0;
        for (QAction* a : size->actions())
            a->setChecked(a->data().toInt() - 3 == step);
        for (QAction* a : height->actions())
            a->setChecked(a->data().toInt() == std::clamp(g.FontHighNo, 1, 3));
        for (QAction* a : style->actions())
            a->setChecked(a->data().toInt() + 1 == (g.Thickness == 2 ? 2 : 1));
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
    for (int k = 0; k < kChartModes; ++k) {
        connect(chart->addAction(ChartModeName(k)), &QAction::triggered, this, [this, k] { DrawChartGo(k); });
        connect(window->addAction(ChartModeName(k)), &QAction::triggered, this, [this, k] { DrawChartGo(k + 9); });
    }
    connect(GridPopup->addAction(QStringLiteral("企業情報表示")), &QAction::triggered, this, [this] { DrawCompGo(); });
    VHPItem = GridPopup->addAction(QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞ表示"));
    connect(VHPItem, &QAction::triggered, this, [this] {
        if (!HomePageUrl.isEmpty())
            scr::OpenWithShell(HomePageUrl);
    });
    MTouItem = GridPopup->addAction(QStringLiteral("スクリーニング銘柄登録"));
    connect(MTouItem, &QAction::triggered, this, [this] { ShowKekAddForm(); });
    GridPopup->addSeparator();
    Delete2 = GridPopup->addAction(QStringLiteral("消去"));
    connect(Delete2, &QAction::triggered, this, [this] { Delete2Click(); });
    connect(GridPopup->addAction(QStringLiteral("全銘柄選択")), &QAction::triggered, this, [this] {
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
        QFileDialog dlg(this, QStringLiteral("検索データの保存"), FileDialogFolder(g.CsvInitialDir),
                        QStringLiteral("CSV files (*.csv)"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("csv"));
        dlg.selectFile(QStringLiteral("XKKEK%1").arg(ShownCondition, 4, 10, QLatin1Char('0')));
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() && SaveCsv(dlg.selectedFiles().first()))
            g.CsvInitialDir = QFileInfo(dlg.selectedFiles().first()).absolutePath();
    });
    connect(GridPopup->addAction(QStringLiteral("印刷")), &QAction::triggered, this, [this] { Print4Click(); });
    connect(GridPopup->addAction(QStringLiteral("ﾌﾟﾘﾝﾀｰ設定")), &QAction::triggered, this,
            [this] { PSetupItemClick(); });
    connect(GridPopup->addAction(QStringLiteral("ﾏｰｼﾞﾝ設定")), &QAction::triggered, this, [this] {
        TMarginForm form(this);
        for (int i = 0; i < 4; ++i)
            form.Margins[i] = Settings.Margins[size_t(i)];
        if (form.exec() == QDialog::Accepted)
            for (int i = 0; i < 4; ++i)
                Settings.Margins[size_t(i)] = form.Margins[i];
    });
    connect(GridPopup, &QMenu::aboutToShow, this, [this, chart, window, size, style, height, action] {
        const TGridRegInfo& g = Settings.Grid[size_t(DisplayState)];
        const int row = ResultGrid->Row();
        const bool onHit = row > 3 && row <= int(Result.Hits.size()) + 3 && !MarkedHits().empty();
        Delete2->setText(onHit ? QStringLiteral("選択銘柄の消去") : QStringLiteral("消去"));
        HomePageUrl.clear();
        if (onHit) {
            const scr::THitRecord& h = Result.Hits[size_t(row - 4)];
            HomePageUrl = HomePages->LookupHomePage(QString::fromLatin1(QByteArray(h.CodeText.data(), 4)));
        }
        for (QAction* a : GridPopup->actions()) {
            const QString t = a->text();
            if (t == QStringLiteral("全銘柄選択") || t == QStringLiteral("ﾌﾟﾘﾝﾀｰ設定") ||
                t == QStringLiteral("ﾏｰｼﾞﾝ設定") || a->isSeparator() || a->menu() == size || a->menu() == style ||
                a->menu() == height || a->menu() == action || t.endsWith(QStringLiteral("に戻す")))
                continue;
            a->setVisible(onHit || t == QStringLiteral("ﾃﾞｰﾀをCSVで保存") || a == N7);
        }
        chart->menuAction()->setVisible(onHit);
        window->menuAction()->setVisible(onHit);
        N7->setVisible(CurrentGroup != 2);
        VHPItem->setEnabled(!HomePageUrl.isEmpty());
        const int step = g.FontSizeNo >= -2 && g.FontSizeNo <= 2 ? g.FontSizeNo : 0;
        for (QAction* a : size->actions())
            a->setChecked(a->data().toInt() - 3 == step);
        for (QAction* a : style->actions())
            a->setChecked(a->data().toInt() + 1 == (g.Thickness == 2 ? 2 : 1));
        for (QAction* a : height->actions())
            a->setChecked(a->data().toInt() == (g.FontHighNo == 3 ? 3 : g.FontHighNo == 2 ? 2 : 1));
        for (QAction* a : action->actions())
            a->setChecked(a->data().toInt() == (g.WCAction == kNoAction ? 20 : g.WCAction) ||
                          (a->data().toInt() == 20 && (g.WCAction < 0 || (g.WCAction > 5 && g.WCAction < 9) ||
                                                       (g.WCAction > 13 && g.WCAction != kNoAction))));
    });
}

void TForm1::ApplyCustomColors()
{
    if (DisplayState == 0 || DisplayState == 1)
        WorkColors[size_t(DisplayState)] = StoredColors[size_t(DisplayState)];
}

void TForm1::ApplyGridFont(int step, bool widen, TStringGrid* grid, int heightStep)
{
    TFont f = grid->Font();
    f.Style = Settings.Grid[size_t(DisplayState)].Thickness == 2 ? fsBold : 0;
    const int points = GridFontPoints(step);
    grid->SetDefaultRowHeight(GridRowHeight(points, heightStep));
    if (f.Size() != points) {
        f.SetSize(points);
        grid->SetFont(f);
        if (widen && grid == ResultGrid) {
            keepGridWidths();
            for (int id = 1; id <= Result.Header.RowCount() + 5; ++id)
                if (colOf(id) >= 0 && Result.Header.Widths[size_t(id - 1)] > 0)
                    Result.Header.Widths[size_t(id - 1)] = uint16_t(defaultColumnWidth(id));
            ApplyResultColumnLayout();
        }
    } else {
        grid->SetFont(f);
    }
    if (grid == ResultGrid && grid->RowCount() > 2)
        grid->SetRowHeights(2, -1);
}

void TForm1::N1Click()
{
    TColorForm form(StoredColors, WorkColors, DisplayState, this);
    form.OnRecolor = [this] {
        applyListColors();
        ChangeInfo(KekJknGrid->Row());
    };
    form.exec();
    ApplyCustomColors();
    applyListColors();
    ChangeInfo(KekJknGrid->Row());
}

void TForm1::Delete2Click()
{
    const std::vector<int> marked = MarkedHits();
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) {
        Result.Hits.erase(Result.Hits.begin() + *it);
        Marks[size_t(*it + 4)] = 0;
    }
    // The marks of the rows below moved with their hits: none stay marked.
    std::fill(Marks.begin(), Marks.end(), 0);
    Result.Header.Count = uint16_t(Result.Hits.size());
    BuildResultHeader();
    ResultGrid->InvalidateGrid();
}

void TForm1::DelItemClick()
{
    Result.Hits.clear();
    Result.Header.Count = 0;
    std::fill(Marks.begin(), Marks.end(), 0);
    BuildResultHeader();
    ResultGrid->InvalidateGrid();
}

void TForm1::TableMenuItem0sClick(int tag)
{
    if (Result.Hits.empty() || ResultGrid->RowCount() <= 5)
        return;
    resetColumnWidths(tag == 0 || tag == 2, tag == 0 || tag == 1);
}

void TForm1::resetColumnWidths(bool widths, bool order)
{
    keepGridWidths();
    if (order)
        for (int c = 0; c < scr::kResultColumns; ++c)
            Result.Header.ColumnOrder[size_t(c)] = uint8_t(c + 1);
    if (widths)
        for (int id = 1; id <= scr::kResultColumns; ++id)
            // No time column in group 2's results.
            Result.Header.Widths[size_t(id - 1)] = uint16_t(id == 2 && DisplayState == 3 ? 0 : defaultColumnWidth(id));
    ApplyResultColumnLayout();
    BuildResultHeader();
    ResultGrid->InvalidateGrid();
}

void TForm1::PSetupItemClick()
{
    Printer().SetOrientation(StoredPrintOrientation(Settings.Orientation));
    const bool ok = RunPrinterSetup ? RunPrinterSetup() : PrinterSetupDialog(this);
    if (ok)
        Settings.Orientation = Printer().Orientation() == poLandscape ? 1 : 0;
}

QString TForm1::PrintTitle(const QDateTime& now) const
{
    QString name = TitleLabel->text();
    name = name.size() > 5 ? name.mid(5).trimmed() : QString();
    QString title = QStringLiteral("印刷日[") + now.toString(QStringLiteral("yyyy/MM/dd HH:mm")) +
                    QStringLiteral("][") + DateLabel->text().trimmed() + QStringLiteral("]番号[") +
                    QStringLiteral("%1").arg(ShownCondition, 3, 10, QLatin1Char('0')) + QStringLiteral("]条件名[") +
                    name + u']';
    const int kind = barKind();
    if (kind >= 4 && kind <= 7)
        title += QStringLiteral("[分足]");
    else if (kind == 1)
        title += QStringLiteral("[日足]");
    else if (kind == 2)
        title += QStringLiteral("[週足]");
    else if (kind == 3)
        title += QStringLiteral("[月足]");
    return title;
}

void TForm1::Print4Click()
{
    if (Result.Hits.empty())
        return;
    Printer().SetOrientation(StoredPrintOrientation(Settings.Orientation));
    // The printed copy: the hidden header row 2 left out, rows 0-1 the header.
    TStringGrid copy;
    const int cols = ResultGrid->ColCount(), rows = ResultGrid->RowCount() - 1;
    copy.SetColCount(cols);
    copy.SetRowCount(rows);
    copy.SetFixedCols(0);
    copy.SetFixedRows(2);
    copy.SetFont(ResultGrid->Font());
    const TGridRegInfo& g = Settings.Grid[size_t(DisplayState)];
    copy.SetDefaultRowHeight(GridRowHeight(GridFontPoints(g.FontSizeNo), g.FontHighNo));
    int total = 0;
    for (int c = 0; c < cols; ++c) {
        copy.SetColWidths(c, ResultGrid->ColWidths(c));
        total += std::max(0, ResultGrid->ColWidths(c));
        for (int r = 0, to = 0; r < ResultGrid->RowCount(); ++r)
            if (r != 2)
                copy.Cells[c][to++] = ResultGrid->Cell(c, r);
    }
    ResultGrid->setEnabled(false);
    AllocPrintCellColors(cols, rows);
    const TColorRec& colorSet = colors();
    const int conditionRows = Result.Header.RowCount();
    for (size_t i = 0; i < Result.Hits.size(); ++i) {
        const scr::THitRecord& h = Result.Hits[i];
        const int row = int(i) + 3; // grid row i + 4 without row 2
        const QString code = ResultGrid->Cell(colOf(3), int(i) + 4);
        if (code.left(2).contains(u'*'))
            for (int c : {colOf(3), colOf(4)})
                if (TPrintCellColor* cell = PrintCellColors(c, row))
                    cell->FontColor = 0xFF0000;
        if (h.LimitMark == 0)
            continue;
        for (int k = 0; k < conditionRows; ++k) {
            if (Result.Header.CriterionIds[size_t(k)] != 1 || Result.Header.Display[size_t(k)] != 1)
                continue;
            const TLimitDigits d =
                LimitMarkDigits(Result.Header.IndicatorIds[size_t(k)], h.LimitMark, h.CloseAtLimit, LimitMarkFormat);
            int32_t color = kNoPrintColor;
            if (d.Units != 0)
                color = int32_t(colorSet.c[d.Units == 1 ? clValueReversB1 : clValueReversB2]);
            if (d.Tens != 0)
                color = int32_t(colorSet.c[d.Tens == 1 ? clValueRevers1 : clValueRevers2]);
            if (TPrintCellColor* cell = PrintCellColors(colOf(6 + k), row); cell && color != kNoPrintColor)
                cell->FontColor = color;
        }
    }
    int32_t colorMode = Settings.ColorFlag;
    int32_t margins[4] = {Settings.Margins[0], Settings.Margins[1], Settings.Margins[2], Settings.Margins[3]};
    bool pageFlag = Settings.PageFlag != 0;
    (void)total;
    ShowPrintGridDialog(PrintTitle(QDateTime::currentDateTime()), &copy, rows, 2, colorMode, margins, pageFlag);
    Settings.ColorFlag = colorMode;
    for (int i = 0; i < 4; ++i)
        Settings.Margins[size_t(i)] = margins[i];
    Settings.PageFlag = pageFlag ? 1 : 0;
    FreePrintCellColors();
    ResultGrid->setEnabled(true);
    BuildResultHeader();
}

void TForm1::MenuItem8Click()
{
    const int rows = Result.Header.RowCount();
    scr::TSearchHeader h;
    h.IndicatorIds = Result.Header.IndicatorIds;
    h.CriterionIds = Result.Header.CriterionIds;
    const bool timeOff = DisplayState == 3 || Result.Header.DateIndex != 1;
    // Flags by column id, wherever the id is shown.
    std::vector<bool> shown;
    for (int id = 1; id <= rows + 5; ++id)
        shown.push_back(colOf(id) >= 0 && colOf(id) < ResultGrid->ColCount() && ResultGrid->ColWidths(colOf(id)) > 0);
    scr::TColItmSelF form(scr::ColumnChooserItems(h, rows, timeOff), shown, this);
    form.CenterOnScreen();
    if (form.ShowModal() != mrOk)
        return;
    const std::vector<bool>& now = form.Shown();
    for (size_t i = 0; i < now.size(); ++i) {
        const int id = int(i) + 1, col = colOf(id);
        if (col < 0 || col >= ResultGrid->ColCount())
            continue;
        if (!now[i] || (id == 2 && timeOff))
            ResultGrid->SetColWidths(col, 0);
        else if (ResultGrid->ColWidths(col) <= 0)
            ResultGrid->SetColWidths(col, defaultColumnWidth(id));
    }
    keepGridWidths();
}

int TForm1::ShowKekAddForm()
{
    scr::TListGridLook look;
    scr::TKekAddForm form(*HomePages, scr::TKekAddForm::Register, look, this);
    form.ListTitle = TitleLabel->text().trimmed();
    for (int i : MarkedHits()) {
        const QByteArray e = CodeListEntry(Result.Hits[size_t(i)]);
        form.Entries.push_back({QString::fromLatin1(e.left(4)), e.at(4)});
    }
    form.CenterOnScreen();
    return form.ShowModal();
}

void TForm1::ClearSelectionArray()
{
    for (size_t r = 0; r < Marks.size(); ++r)
        if (Marks[r]) {
            Marks[r] = 0;
            if (int(r) < ResultGrid->RowCount())
                ResultGrid->InvalidateRow(int(r));
        }
}

void TForm1::SortByColumn(int id)
{
    const int n = int(Result.Hits.size());
    if (n == 0 || Result.Header.RowCount() == 0 || id < 1 || id > Result.Header.RowCount() + 5)
        return;
    uint8_t& column = Result.Header.SortColumn;
    uint8_t& state = Result.Header.SortDirection;
    if (column != id)
        state = 0;
    state = uint8_t((state + 1) % 3);
    column = uint8_t(id);
    auto& hits = Result.Hits;
    // The engine's run ordering counts the time column as kind 1 and the hit number as 0.
    const int runKind = id == 2 ? 1 : id == 1 ? 0 : id;
    if (state == 1) {
        if (id == 4) {
            scr::SortHitsByName(hits, 1, n, false);
        } else if (id <= 5) {
            scr::SortHitsByKey(hits, 1, n, id, false);
        } else {
            scr::SortHitsByValue(hits, 1, n, id - 5, false);
            scr::MoveUncomputableLast(hits, id - 5);
        }
        if (id != 4)
            scr::SortEqualRunsByCode(hits, 1, n, runKind);
    } else if (state == 2) {
        scr::ExchangeHitRange(hits, 1, n);
        if (id != 4)
            scr::SortEqualRunsByCode(hits, 1, n, runKind);
    } else {
        scr::SortHitsByKey(hits, 1, n, 3, false);
        column = 0;
    }
    BuildResultHeader();
    ResultGrid->InvalidateGrid();
}

// ---- faces

void TForm1::ShowFacePanel(int p)
{
    if (auto* stack = qobject_cast<QStackedLayout*>(BasePanel1->parentWidget()->layout()))
        stack->setCurrentWidget(p == 1 ? BasePanel1 : p == 2 ? BasePanel2 : BasePanel3);
    if (p == 1) {
        DisplayState = CurrentGroup == 1 ? 0 : 2;
        OTimePanel->setVisible(CurrentGroup != 1);
    } else if (p == 2) {
        DisplayState = CurrentGroup == 1 ? 1 : 3;
        Panel_4->setVisible(CurrentGroup == 1);
        OTimePanel->setVisible(CurrentGroup != 1);
    }
    ApplyCustomColors();
    applyListColors();
}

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

void TForm1::ShowFace(int f, bool flag)
{
    if (f < 1 || f > 3)
        return;
    CurrentFace = f;
    MainTopPanel->setVisible(f != 3);
    if (f == 1) {
        ShowFacePanel(1);
        PageControl1->show();
        PageControl2->hide();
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
        CloseHistoryWindow();
        if (NavigateFlag)
            WebBrowser1->Navigate(ConditionListUrl());
        ShowFacePanel(3);
        Image3->hide();
    }
}

void TForm1::ShowGroup(int g)
{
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

// ---- tabs, categories, conditions

void TForm1::TabChange(QTabBar* sender)
{
    // The active tab's caption in red.
    for (int i = 0; i < sender->count(); ++i)
        sender->setTabTextColor(i, i == sender->currentIndex() ? Qt::red : Qt::black);
    const int n = sender->currentIndex() + (CurrentFace == 1 ? 11 : 21);
    const int group = CurrentFace == 1 ? 1 : 2;
    if (n != LoadedIndex) {
        Memo1->clear();
        Memo2->clear();
        Image1->hide();
        CurrentCategory[size_t(group)] = 1;
        StringGrid1->SetRow(1);
        MarkedCondition[size_t(group)] = kNoAction;
        LoadedIndex = n;
        sender->setEnabled(false);
        if (!QFile::exists(QDir(DataFolder).filePath(IndexFileName(n))) && Download(IndexFileName(n)) != 0)
            Message(QStringLiteral("警告"), QStringLiteral("インデックス情報取得に失敗しました"),
                    QStringLiteral("処理を中止します"), QString(), 2);
        sender->setEnabled(true);
        LoadConditionIndex(DataFolder, n, Index, Message);
    }
    FillCategoryList();
    FillConditionList(StringGrid1->Row());
    if (FirstTabChange) {
        FirstTabChange = false;
        CurrentCategory[size_t(group)] = 1;
        StringGrid1->SetRow(1);
    }
    FillConditionList(StringGrid1->Row());
}

void TForm1::FillCategoryList()
{
    StringGrid1->SetRowCount(int(Index.Groups.size()) + 1 < 2 ? 2 : int(Index.Groups.size()) + 1);
    for (int r = 1; r < StringGrid1->RowCount(); ++r)
        StringGrid1->Cells[0][r] = size_t(r - 1) < Index.Groups.size() ? Index.Groups[size_t(r - 1)].name() : QString();
}

void TForm1::FillConditionList(int c)
{
    for (int r = 1; r < KekJknGrid->RowCount(); ++r)
        KekJknGrid->ClearRow(r);
    KekJknGrid->SetRowCount(2);
    if (c > 0 && c < StringGrid1->RowCount() && size_t(c - 1) < Index.Groups.size()) {
        const auto& conds = Index.Groups[size_t(c - 1)].Conditions;
        KekJknGrid->SetRowCount(std::max<int>(2, int(conds.size()) + 1));
        for (size_t i = 0; i < conds.size(); ++i) {
            const int r = int(i) + 1;
            KekJknGrid->Cells[0][r] = QStringLiteral("%1").arg(conds[i].Number, 4, 10, QLatin1Char('0'));
            KekJknGrid->Cells[1][r] = conds[i].name();
            KekJknGrid->Cells[2][r] = barLetter(conds[i].BarKind);
        }
    }
    KekJknGrid->InvalidateGrid();
}

const TConditionEntry* TForm1::shownEntry(int category, int index) const
{
    if (category < 1 || size_t(category - 1) >= Index.Groups.size())
        return nullptr;
    const auto& conds = Index.Groups[size_t(category - 1)].Conditions;
    if (index < 1 || size_t(index) > conds.size())
        return nullptr;
    return &conds[size_t(index - 1)];
}

void TForm1::ChangeInfo(int r)
{
    const TColorRec& c = colors();
    for (QWidget* w : {static_cast<QWidget*>(Panel20), static_cast<QWidget*>(Memo1), static_cast<QWidget*>(Memo2)})
        setBackground(w, c.c[clMemoBack]);
    setTextColor(Memo1, c.c[clMemoWord]);
    setTextColor(Memo2, c.c[clMemoTitle]);
    const int group = CurrentGroup == 2 ? 2 : 1;
    const TConditionEntry* e =
        r > 0 && r < KekJknGrid->RowCount() ? shownEntry(CurrentCategory[size_t(group)], r) : nullptr;
    if (!e)
        return;
    if (e->Picture) {
        Image1->setText(QStringLiteral("SV%1").arg(e->Picture, 3, 10, QLatin1Char('0')));
        Image1->show();
    } else {
        Image1->hide();
    }
    const TExplanationParts x = SplitExplanation(e->explanation());
    Memo2->setPlainText(x.Title);
    Memo1->setPlainText(x.Body);
}

void TForm1::categoryClick(int row)
{
    const int group = CurrentGroup == 2 ? 2 : 1;
    if (row < 1 || row >= StringGrid1->RowCount() || row == CurrentCategory[size_t(group)])
        return;
    Memo1->clear();
    Memo2->clear();
    Image1->hide();
    MarkedCondition[size_t(group)] = kNoAction;
    CurrentCategory[size_t(group)] = row;
    FillConditionList(row);
    StringGrid1->InvalidateGrid();
    KekJknGrid->setFocus();
}

void TForm1::kekMouseMove(int x, int y)
{
    if (!HoverOn)
        return;
    int c = 0, r = 0;
    KekJknGrid->MouseToCell(x, y, c, r);
    if (c == 1 && r > 0 && !KekJknGrid->Cells[0][r].operator QString().trimmed().isEmpty()) {
        if (r == HoverRow)
            return;
        const int old = HoverRow;
        HoverRow = r;
        KekJknGrid->setCursor(Qt::PointingHandCursor);
        ChangeInfo(r);
        KekJknGrid->InvalidateRow(r);
        if (old > 0)
            KekJknGrid->InvalidateRow(old);
    } else {
        KekJknGrid->unsetCursor();
        if (HoverRow > 0) {
            const int old = HoverRow;
            HoverRow = -1;
            KekJknGrid->InvalidateRow(old);
        }
    }
}

void TForm1::kekMouseUp(int x, int y)
{
    int c = 0, r = 0;
    KekJknGrid->MouseToCell(x, y, c, r);
    if (c != 1 || r < 1 || Busy || KekJknGrid->Cells[0][r].operator QString().trimmed().isEmpty())
        return;
    const int group = CurrentGroup == 2 ? 2 : 1;
    const TConditionEntry* e = shownEntry(CurrentCategory[size_t(group)], r);
    if (!e)
        return;
    const TConditionEntry entry = *e;
    TitleLabel->setText(QStringLiteral(" %1 ").arg(entry.Number, 3, 10, QLatin1Char('0')) + KekJknGrid->Cells[1][r]);
    OpenedFrom = 2;
    StringGrid1->setEnabled(false);
    PageControl1->setEnabled(false);
    PageControl2->setEnabled(false);
    setResultButtonsEnabled(false);
    const QString name = ServerResultFileName(entry.Number, group == 1 ? 0 : 12);
    ShownIndex = r;
    ShownFile = name;
    KekTopRow = KekJknGrid->TopRow();
    const bool shown = ViewRSL(name, true);
    if (shown) {
        MarkedCondition[size_t(group)] = r;
        TitleLabel->setToolTip(WrapText(SplitExplanation(entry.explanation()).Body, 64));
        THistoryEntry h;
        h.Group = uint8_t(group);
        h.Tab = (group == 1 ? PageControl1 : PageControl2)->currentIndex();
        h.Category = CurrentCategory[size_t(group)];
        h.Index = r;
        h.Number = entry.Number;
        h.Name = entry.Name;
        h.BarKind = entry.BarKind;
        Histories[size_t(group - 1)].Add(h);
    }
    StringGrid1->setEnabled(true);
    PageControl1->setEnabled(true);
    PageControl2->setEnabled(true);
    setResultButtonsEnabled(true);
}

void TForm1::setResultButtonsEnabled(bool on)
{
    for (QPushButton* b : {Panel_1, Panel_2, Panel_4})
        b->setEnabled(on);
}

// ---- drawing

void TForm1::drawList(TStringGrid* g, int col, int row, const TRect& rect, unsigned state)
{
    TCanvas& cv = g->Canvas();
    const TColorRec& c = colors();
    const int group = CurrentGroup == 2 ? 2 : 1;
    cv.Font = g->Font();
    cv.Font.Style = Settings.Grid[size_t(DisplayState)].Thickness == 2 ? fsBold : 0;
    const QString text = g->Cell(col, row);
    if (row == 0) {
        cv.Brush.Color = RGB(0xF0, 0xF0, 0xF0);
        cv.FillRect(rect);
        cv.Font.Color = clBlack;
        cv.TextOut(rect.Left + 2, rect.Top + 2, text);
        cv.Pen.Color = clBlack;
        cv.MoveTo(rect.Right - 1, rect.Top);
        cv.LineTo(rect.Right - 1, rect.Bottom);
        return;
    }
    cv.Brush.Color = TColor(row % 2 ? c.c[clBGround1] : c.c[clBGround2]);
    cv.Font.Color = TColor(c.c[clValueSameFont]);
    if (g == StringGrid1) {
        if (state & gdSelected)
            cv.Brush.Color = TColor(c.c[clBGSelect]);
        cv.Font.Color = TColor(row == CurrentCategory[size_t(group)] ? c.c[clMarkUpColor] : c.c[clValueSameFont]);
    } else if (col == 1 && CurrentGroup != 3) {
        cv.Font.Style |= fsUnderline;
        if (row == MarkedCondition[size_t(group)])
            cv.Font.Color = TColor(c.c[clMarkUpColor]);
        if (row == HoverRow)
            cv.Font.Color = TColor(c.c[clMoveUpColor]);
    }
    cv.FillRect(rect);
    cv.TextOut(rect.Left + 2, rect.Top + 2, text);
}

int TForm1::colOf(int id) const
{
    const int p = scr::ColumnDisplayIndex(Result.Header.ColumnOrder, id);
    return p == 255 ? -1 : p - 1;
}

int TForm1::idOf(int col) const
{
    return col >= 0 && col < scr::kResultColumns ? Result.Header.ColumnOrder[size_t(col)] : 0;
}

void TForm1::setCellIfChanged(int col, int row, const QString& text)
{
    if (col >= 0 && col < ResultGrid->ColCount() && row < ResultGrid->RowCount() && ResultGrid->Cell(col, row) != text)
        ResultGrid->Cells[col][row] = text;
}

void TForm1::ApplyResultColumnLayout()
{
    scr::ApplyResultColumnLayout(*ResultGrid, Result.Header.ColumnOrder, Result.Header.Widths,
                                 Result.Header.RowCount());
}

void TForm1::keepGridWidths() { scr::KeepGridWidths(*ResultGrid, Result.Header.ColumnOrder, Result.Header.Widths); }

void TForm1::DispwidthZero(int c)
{
    scr::HideResultColumn(*ResultGrid, Result.Header.ColumnOrder, Result.Header.Widths, c);
}

int TForm1::defaultColumnWidth(int id) const
{
    static const int blanks[5] = {8, 8, 10, 15, 4};
    const TFont& f = ResultGrid->Font();
    const QFontMetrics fm(MakeFont(f.Name, f.Height, f.Style & fsBold));
    return fm.horizontalAdvance(QString(id >= 1 && id <= 5 ? blanks[id - 1] : 20, u' ')) + 16;
}

int TForm1::barKind() const
{
    const int group = CurrentGroup == 2 ? 2 : 1;
    const TConditionEntry* e = shownEntry(CurrentCategory[size_t(group)], ShownIndex);
    return e ? e->BarKind : 0;
}

void TForm1::BuildResultHeader()
{
    auto& h = Result.Header;
    const int rows = h.RowCount();
    ResultGrid->BeginUpdate();
    if (Result.Hits.empty()) {
        ResultGrid->SetRowCount(5);
        for (int c = 0; c < ResultGrid->ColCount(); ++c)
            for (int r = 0; r < 5; ++r)
                ResultGrid->Cells[c][r] = QString();
        ResultGrid->EndUpdate();
        return;
    }
    ResultGrid->SetRowCount(int(Result.Hits.size()) + 4);
    ResultGrid->SetColCount(rows + 5);
    for (int id = 1; id <= rows + 5; ++id) {
        const int col = colOf(id);
        if (col < 0)
            continue;
        for (int r = 1; r < 4; ++r)
            setCellIfChanged(col, r, QString());
        if (id <= 5) {
            setCellIfChanged(col, 0, QString::fromUtf16(kColumnTitles[id - 1]));
        } else {
            setCellIfChanged(col, 0, scr::IndicatorName(h.IndicatorIds[size_t(id - 6)]).trimmed());
            setCellIfChanged(col, 1, scr::CriterionName(h.CriterionIds[size_t(id - 6)]).trimmed());
        }
    }
    setCellIfChanged(colOf(1), 3, QStringLiteral(" 平均値"));
    setCellIfChanged(colOf(1), 1, QString::asprintf("%6d", int(Result.Hits.size())));
    for (size_t i = 0; i < Result.Hits.size(); ++i) {
        const scr::THitRecord& hit = Result.Hits[i];
        const int r = int(i) + 4;
        setCellIfChanged(colOf(1), r, QString::asprintf("%5d", int(i) + 1));
        if (h.DateIndex == 1) {
            bool write = false;
            const QString time = scr::TimeCellText(hit.Time, write);
            if (write)
                setCellIfChanged(colOf(2), r, time);
        }
        QByteArray code(hit.CodeText.data(), 4);
        if (code.indexOf('\0') >= 0)
            code.truncate(code.indexOf('\0'));
        const QString codeText =
            h.Format >= 7 ? QString::fromLatin1(code) : QStringLiteral("%1").arg(hit.Code, 4, 10, QLatin1Char('0'));
        setCellIfChanged(colOf(3), r,
                         QString((hit.Group & 1) ? u'*' : u' ') + QString(hit.Loan == 1 ? u'*' : u' ') + codeText);
        setCellIfChanged(colOf(4), r, sjisPadLeft(hit.name(), 12));
        setCellIfChanged(colOf(5), r, scr::MarketSectionText(hit.Market, hit.Section));
        for (int k = 0; k < rows; ++k)
            setCellIfChanged(
                colOf(6 + k), r,
                scr::FormatValueCell(h.IndicatorIds[size_t(k)], h.CriterionIds[size_t(k)],
                                     real48ToDouble(hit.Values[size_t(k)]), barKind(), hit.ShownDecimals, false));
    }
    // The averages of the screening table: every hit counts in the divisor.
    scr::TConditionRecord cond;
    cond.RowCount = rows;
    for (int k = 0; k < rows; ++k) {
        cond.Rows[size_t(k)].IndicatorId = h.IndicatorIds[size_t(k)];
        cond.Rows[size_t(k)].CriterionId = h.CriterionIds[size_t(k)];
    }
    const auto averages = scr::ComputeColumnAverages(Result.Hits, cond);
    for (int k = 0; k < rows; ++k)
        if (h.IndicatorIds[size_t(k)] != 230)
            setCellIfChanged(colOf(6 + k), 3,
                             scr::FormatValueCell(h.IndicatorIds[size_t(k)], h.CriterionIds[size_t(k)],
                                                  averages[size_t(k)], barKind(), 2, false));
    ResultGrid->EndUpdate();
    // The market button of the stored filter, without reading again.
    BuildingTable = true;
    const int mark = Settings.LastVlistMark >= 1 && Settings.LastVlistMark <= 5 ? Settings.LastVlistMark : 6;
    MarketButtons[size_t(mark - 1)]->setChecked(true);
    for (int i = 0; i < 6; ++i)
        setTextColor(MarketButtons[size_t(i)], i == mark - 1 ? 0x0000FF : 0x000000);
    BuildingTable = false;
    ResultGrid->SetRow(4);
}

void TForm1::drawResult(int col, int row, const TRect& rect, unsigned state)
{
    TCanvas& cv = ResultGrid->Canvas();
    const TColorRec& c = colors();
    cv.Font = ResultGrid->Font();
    cv.Font.Style = Settings.Grid[size_t(DisplayState)].Thickness == 2 ? fsBold : 0;
    const QString text = ResultGrid->Cell(col, row);
    const int id = idOf(col);
    cv.Pen.Color = clBlack;
    if (row == 0) {
        cv.Brush.Color = RGB(0xF0, 0xF0, 0xF0);
        cv.FillRect(rect);
        cv.Font.Color = TColor(c.c[clFixdButtonFont]);
        cv.TextOut(rect.Left + ((state & gdSelected) ? 3 : 2), rect.Top + ((state & gdSelected) ? 3 : 2), text);
        if (id == Result.Header.SortColumn && !Result.Hits.empty() && rect.Width() > 17) {
            const TFont keep = cv.Font;
            cv.Font.Color = clRed;
            cv.Font.SetSize(9);
            cv.TextOut(rect.Right - 17, rect.Bottom - std::abs(keep.Height) + 1,
                       Result.Header.SortDirection == 1 ? QStringLiteral("▲") : QStringLiteral("▼"));
            cv.Font = keep;
        }
    } else if (row < 4) {
        cv.Brush.Color = TColor(0x555555);
        cv.FillRect(rect);
        cv.Font.Color = RGB(0xFF, 0xFF, 0);
        const int x = row == 3 ? std::max(0, rect.Width() - cv.TextWidth(text) - 16) + 2 : 2;
        cv.TextOut(rect.Left + x, rect.Top + 2, text);
    } else {
        const size_t hit = size_t(row - 4);
        const bool marked = size_t(row) < Marks.size() && Marks[size_t(row)];
        cv.Brush.Color = TColor(marked ? c.c[clBGSelect] : row % 2 == 0 ? c.c[clBGround1] : c.c[clBGround2]);
        cv.Font.Color = TColor(marked ? c.c[clSelectSameFont] : c.c[clValueSameFont]);
        if (hit < Result.Hits.size()) {
            const scr::THitRecord& h = Result.Hits[hit];
            if (id == 3 || id == 4)
                cv.Font.Color = TColor(h.Loan == 1 ? c.c[clLoanNameFont] : c.c[clValueBaseFont]);
            const int k = id - 6;
            if (k >= 0 && k < 20 && Result.Header.CriterionIds[size_t(k)] == 1 &&
                Result.Header.Display[size_t(k)] == 1) {
                const TLimitDigits d = LimitMarkDigits(Result.Header.IndicatorIds[size_t(k)], h.LimitMark,
                                                       h.CloseAtLimit, LimitMarkFormat);
                if (d.Units != 0) {
                    const uint32_t text = c.c[d.Units == 1 ? clSelectReversB1 : clSelectReversB2];
                    cv.Font.Color = TColor(text);
                    // A text that would vanish in its background gets a background of its own.
                    if (LimitMarkFormat && uint32_t(cv.Brush.Color) == text)
                        cv.Brush.Color = d.Units == 1 ? TColor(0xFF00FF) : TColor(0xFFFF00);
                }
                if (d.Tens != 0)
                    cv.Font.Color = TColor(c.c[d.Tens == 1 ? clValueRevers1 : clValueRevers2]);
            }
        }
        cv.FillRect(rect);
        if (id == 2 || id == 4 || id == 5) {
            cv.TextOut(rect.Left + 2, rect.Top + 2, text);
        } else {
            const int w = cv.TextWidth(text);
            // A column too narrow shows the right-hand part of its text.
            cv.SetClipRect(rect);
            cv.TextOut(rect.Left + (rect.Width() < w + 16 ? rect.Width() - w - 14 : rect.Width() - w - 16 + 2),
                       rect.Top + 2, text);
            cv.ClearClipRect();
        }
    }
    cv.MoveTo(rect.Right - 1, rect.Top);
    cv.LineTo(rect.Right - 1, rect.Bottom);
}

// ---- loading

int TForm1::Download(const QString& name)
{
    Connection.DataFolder = DataFolder;
    return DownloadDataFile(Connection, name);
}

bool TForm1::PageLink(const QString& address)
{
    const int p = address.indexOf(QStringLiteral("page:"));
    if (p < 0)
        return false;
    const QString g = address.mid(p + 5, 1), t = address.mid(p + 6, 1);
    const QString r = address.mid(p + 7, 3), n = address.mid(p + 10, 4);
    auto digitsOrBlank = [](const QString& s) {
        for (QChar ch : s)
            if (!(ch.isDigit() && ch.unicode() < 128) && ch != u' ')
                return false;
        return true;
    };
    // Only well-formed links are taken; anything else is ignored.
    if ((g != QLatin1String("0") && g != QLatin1String("1")) || t.size() != 1 || t[0] < u'0' || t[0] > u'8' ||
        !digitsOrBlank(r) || !digitsOrBlank(n) || Busy)
        return false;
    const int group = g.toInt() + 1;
    CurrentGroup = group;
    QMetaObject::invokeMethod(
        this, [this] { LoadState(); }, Qt::QueuedConnection);
    OpenedFrom = 1;
    const int row = r.trimmed().toInt(), number = n.trimmed().toInt();
    CheckHistry(group, t.toInt(), row, row, number, QByteArray(), 0, false);
    return true;
}

void TForm1::LoadState()
{
    Download(QStringLiteral("CPSTATE.DAT"));
    if (Download(QStringLiteral("XKVCalendar.dat")) == 0)
        ReadCalendar(DataFolder, Calendar);
    else
        Message(QStringLiteral("警告"), QStringLiteral("カレンダー情報取得に失敗しました"),
                QStringLiteral("処理を中止します"), QString(), 2);
    BusinessState = ReadBusinessState(DataFolder);
    StringGrid1->setEnabled(true);
    KekJknGrid->setEnabled(true);
    HoverOn = true;
}

bool TForm1::CheckHistry(int g, int t, int c, int i, int n, const QByteArray& name, int barKind, bool fromHistory)
{
    (void)barKind;
    Panel23->setGeometry(rect());
    Panel23->raise();
    Panel23->show();
    if (g == 1)
        DisplayState = fromHistory || n > 0 ? 1 : 0;
    else
        DisplayState = fromHistory || n > 0 ? 3 : 2;
    if (t == 0)
        t = 1;
    if (c == 0)
        c = 1;
    const int idx = t + (g == 1 ? 10 : 20);
    QTabBar* tabs = g == 1 ? PageControl1 : PageControl2;
    {
        const QSignalBlocker block(tabs);
        tabs->setCurrentIndex(t - 1);
    }
    Image2->setVisible(g == 1);
    Image3->setVisible(g != 1);
    if (!QFile::exists(QDir(DataFolder).filePath(IndexFileName(idx))) && Download(IndexFileName(idx)) != 0)
        Message(QStringLiteral("警告"), QStringLiteral("インデックス情報取得に失敗しました"),
                QStringLiteral("処理を中止します"), QString(), 2);
    LoadConditionIndex(DataFolder, idx, Index, Message);
    LoadedIndex = idx;
    FillCategoryList();
    StringGrid1->SetRow(std::min(c, StringGrid1->RowCount() - 1));
    FillConditionList(c);
    CurrentCategory[size_t(g)] = c;
    bool opened = false;
    auto open = [&] {
        // The morning and closing results are a group-2 pair: group 1 has neither button.
        Panel_1->setVisible(g != 1);
        Panel_2->hide();
        const int type = g == 1 ? 0 : 12;
        ShownFile = ServerResultFileName(n, type);
        opened = ViewRSL(ShownFile, true);
        if (opened) {
            const TConditionEntry* e = shownEntry(c, ShownIndex);
            TitleLabel->setText(QStringLiteral(" %1 ").arg(n, 3, 10, QLatin1Char('0')) + (e ? e->name() : QString()));
            TitleLabel->setToolTip(e ? WrapText(SplitExplanation(e->explanation()).Body, 64) : QString());
            MarkedCondition[size_t(g)] = ShownIndex;
        }
    };
    if (fromHistory) {
        const TConditionEntry* e = shownEntry(c, i);
        if (e && e->Number == n && e->Name.left(33) == name.left(33).leftJustified(33, '\0')) {
            for (QPushButton* b : {Panel_1, Panel_2, Panel_4, SpeedButton3})
                b->setEnabled(false);
            CurrentGroup = g;
            ShownIndex = i;
            MarkedCondition[size_t(g)] = i;
            open();
            if (!opened)
                DisplayState = g == 1 ? 0 : 2;
            for (QPushButton* b : {Panel_1, Panel_2, Panel_4, SpeedButton3})
                b->setEnabled(true);
            OTimePanel->setVisible(g != 1);
        }
    } else {
        MainTopPanel->setEnabled(false);
        CurrentGroup = g;
        ShowFace(g, false);
        {
            const QSignalBlocker block(tabs);
            tabs->setCurrentIndex(t - 1);
        }
        if (c > 0) {
            StringGrid1->SetRow(std::min(c, StringGrid1->RowCount() - 1));
            CurrentCategory[size_t(g)] = c;
            FillConditionList(c);
        }
        if (n > 0) {
            ShownIndex = -1;
            if (c >= 1 && size_t(c - 1) < Index.Groups.size()) {
                const auto& conds = Index.Groups[size_t(c - 1)].Conditions;
                for (size_t k = 0; k < conds.size(); ++k)
                    if (conds[k].Number == n) {
                        ShownIndex = int(k) + 1;
                        break;
                    }
            }
            if (ShownIndex < 0) {
                Message(QStringLiteral("エラー"), QStringLiteral("指定された条件が存在しません"),
                        QStringLiteral("処理を中止します"), QString(), 3);
                NavigateFlag = false;
                ShowGroup(3);
                MainTopPanel->setEnabled(true);
                Panel23->hide();
                return false;
            }
            open();
            if (opened) {
                const TConditionEntry* e = shownEntry(c, ShownIndex);
                if (e) {
                    THistoryEntry h;
                    h.Group = uint8_t(g);
                    h.Tab = t - 1;
                    h.Category = c;
                    h.Index = ShownIndex;
                    h.Number = n;
                    h.Name = e->Name;
                    h.BarKind = e->BarKind;
                    Histories[size_t(g - 1)].Add(h);
                }
            }
        }
        MainTopPanel->setEnabled(true);
    }
    Panel23->hide();
    return opened;
}

bool TForm1::ViewRSL(const QString& name, bool resetWidths)
{
    Busy = true;
    struct Clear {
        bool& b;
        ~Clear() { b = false; }
    } clear{Busy};
    const int state = Download(QStringLiteral("CPSTATE.DAT"));
    if (state == 13) {
        Message(QStringLiteral("エラー!"), QStringLiteral("営業日日付情報の取得に失敗しました"),
                QStringLiteral("アプリケーションを終了します"), QStringLiteral("再起動してください。"), 3);
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return false;
    }
    bool ok = false;
    const int32_t date = ReadBusinessDate(DataFolder, &ok);
    if (!ok)
        return false;
    if (BusinessDate != 0 && date != BusinessDate) {
        // One run never mixes two business days.
        Message(QStringLiteral("注意"), QStringLiteral("営業日日付が変更されました"),
                QStringLiteral("アプリケーションを終了します"), QStringLiteral("再起動してください。"), 2);
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return false;
    }
    BusinessDate = date;
    KekJknGrid->setEnabled(false);
    if (Download(name) != 0) {
        Message(QStringLiteral("情報"), name.mid(7, 4) + QStringLiteral("番の検索結果は存在しません"), QString(),
                QString(), 1);
        KekJknGrid->setEnabled(true);
        return false;
    }
    ShowFacePanel(2);
    ShownFile = name;
    // A group-1 result (type 00) has no morning or closing result to switch to, however it opened.
    if (name.mid(11, 2) == QLatin1String("00")) {
        Panel_1->hide();
        Panel_2->hide();
    }
    Marks.assign(6001, 0);
    ViewItem(name, resetWidths);
    ResultGrid->SetColor(TColor(colors().c[clBGround1]));
    if (Marks.size() > 4 && !Result.Hits.empty())
        Marks[4] = 1;
    ResultGrid->SetRow(std::min(4, ResultGrid->RowCount() - 1));
    ResultGrid->InvalidateGrid();
    KekJknGrid->setEnabled(true);
    emit resultShown();
    return true;
}

void TForm1::ViewItem(const QString& name, bool resetWidths)
{
    const int number = name.mid(7, 4).toInt(), type = name.mid(11, 2).toInt();
    Result.Title = TitleLabel->text().trimmed();
    // The same result again keeps widths changed with the mouse.
    if (!resetWidths)
        keepGridWidths();
    ReadResultFile(DataFolder, number, type, resetWidths || Result.Condition != number, Settings.LastVlistMark,
                   BusinessDate, Result, Message);
    LimitMarkFormat = Result.Header.Format >= 6;
    const int di = dateIndex(BusinessState, type);
    const int32_t day = size_t(di - 1) < Calendar.size() ? Calendar[size_t(di - 1)] : 0;
    const QString digits = QStringLiteral("%1").arg(day, 8, 10, QLatin1Char('0'));
    QString label = digits.left(4) + QStringLiteral("年 ") + digits.mid(4, 2) + QStringLiteral("月") +
                    digits.mid(6, 2) + QStringLiteral("日 ");
    const QString time = fromTDateTime(Result.Header.BarDateTime).time().toString(QStringLiteral("HH:mm"));
    if (CurrentGroup == 1)
        label += time;
    else
        label += time == QLatin1String("15:15") ? QStringLiteral("大引け") : QStringLiteral("前引け");
    DateLabel->setText(label + QStringLiteral("の結果"));
    const int group = CurrentGroup == 2 ? 2 : 1;
    if (const TConditionEntry* e = shownEntry(CurrentCategory[size_t(group)], ShownIndex))
        ShownCondition = e->Number;
    else
        ShownCondition = number;
    const TGridRegInfo& g = Settings.Grid[size_t(DisplayState)];
    TFont f = ResultGrid->Font();
    f.SetSize(GridFontPoints(g.FontSizeNo));
    ResultGrid->SetFont(f);
    ResultGrid->SetDefaultRowHeight(GridRowHeight(GridFontPoints(g.FontSizeNo), g.FontHighNo));
    if (resetWidths) {
        for (int c = 0; c < scr::kResultColumns; ++c)
            Result.Header.ColumnOrder[size_t(c)] = uint8_t(c + 1);
        for (int id = 1; id <= scr::kResultColumns; ++id)
            Result.Header.Widths[size_t(id - 1)] = uint16_t(id == 2 && DisplayState == 3 ? 0 : defaultColumnWidth(id));
    }
    ApplyResultColumnLayout();
    BuildResultHeader();
    if (ResultGrid->RowCount() > 2)
        ResultGrid->SetRowHeights(2, -1);
    ResultGrid->setFocus();
}

void TForm1::MarketClick(int tag)
{
    if (Busy || BuildingTable)
        return;
    Settings.LastVlistMark = tag;
    for (QRadioButton* b : MarketButtons)
        b->setEnabled(false);
    if (!ShownFile.isEmpty()) {
        const auto keep = Marks;
        ViewItem(ShownFile, false);
        Marks = keep;
        ResultGrid->InvalidateGrid();
    }
    for (QRadioButton* b : MarketButtons)
        b->setEnabled(true);
}

void TForm1::OtherResult(int tag)
{
    if (ShownFile.size() < 11)
        return;
    Panel_1->setEnabled(false);
    Panel_2->setEnabled(false);
    const QString name = QStringLiteral("XKB0000") + ShownFile.mid(7, 4) +
                         (tag == 1 ? QStringLiteral("12") : QStringLiteral("11")) + QStringLiteral(".RSL");
    Panel_1->setVisible(tag == 1);
    Panel_2->setVisible(tag == 0);
    if (Download(name) != 0) {
        Message(QStringLiteral("エラー"), QStringLiteral("指定された結果が取得出来ません"),
                tag == 1 ? QStringLiteral("大引結果") : QStringLiteral("前引結果"), QString(), 3);
    } else {
        ShownFile = name;
        ViewRSL(name, true);
    }
    Panel_1->setEnabled(true);
    Panel_2->setEnabled(true);
}

void TForm1::Reload()
{
    if (ShownFile.isEmpty())
        return;
    Panel_4->setEnabled(false);
    ViewRSL(ShownFile, false);
    Panel_4->setEnabled(true);
}

// ---- top buttons

void TForm1::QVGuideButtonClick()
{
    if (Busy)
        return;
    NavigateFlag = true;
    ShowGroup(3);
}

void TForm1::SpeedButton2Click()
{
    if (Busy)
        return;
    if ((DisplayState == 1 || DisplayState == 3) && OpenedFrom == 2) {
        CloseHistoryWindow();
        CurrentGroup = DisplayState == 1 ? 1 : 2;
        ShowGroup(CurrentGroup);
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
        History = new THistoryF(this, CurrentGroup == 2 ? 2 : 1);
        History->move(Settings.HistFx, Settings.HistFy);
    }
    History->show();
    History->raise();
}

void TForm1::SpeedButton3Click()
{
    if (Busy)
        return;
    HoverRow = -1;
    KekJknGrid->InvalidateGrid();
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

bool TForm1::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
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
    if (shown_)
        return;
    shown_ = true;
    const QRect& m = Settings.MainForm;
    scr::RestoreMainWindowPlace(this, m.x(), m.y(), m.width(), m.height(), Settings.MainFormMaximize ? 1 : 0);
    CurrentGroup = 3;
    ShowFace(3, false);
    StringGrid1->setEnabled(false);
    KekJknGrid->setEnabled(false);
    HoverOn = false;
}

void TForm1::closeEvent(QCloseEvent* e)
{
    HomePages->CloseHomePageFile();
    Connection.Stop = true;
    Settings.MainFormMaximize = isMaximized();
    Settings.MainForm = isMaximized() ? normalGeometry() : geometry();
    SaveViewerSettings(Settings);
    SaveReceiveServerHistory(Connection);
    PurgeCachedFiles(DataFolder);
    SaveViewHistory(DataFolder, Histories);
    SaveColorScheme(StoredColors);
    CloseHistoryWindow();
    Trace->close();
    QWidget::closeEvent(e);
}

// ---- hand-off

std::vector<int> TForm1::MarkedHits() const
{
    std::vector<int> out;
    for (size_t r = 4; r < Marks.size() && r < Result.Hits.size() + 4; ++r)
        if (Marks[r])
            out.push_back(int(r - 4));
    return out;
}

void TForm1::QVBISendGo(int kind)
{
    const std::vector<int> marked = MarkedHits();
    if (marked.empty() || Result.Hits.empty())
        return;
    std::vector<const scr::THitRecord*> hits;
    for (int i : marked)
        hits.push_back(&Result.Hits[size_t(i)]);
    // A board file that cannot be written sends nothing: the main program would show an old list.
    if (!WriteBoardCodeFile(DataFolder, hits))
        return;
    SendReloadBoardToMain(kind, 0, true);
}

void TForm1::DrawChartGo(int kind)
{
    const std::vector<int> marked = MarkedHits();
    if (marked.empty())
        return;
    const scr::THitRecord& h = Result.Hits[size_t(marked.front())];
    if (!WriteResultCodeList(DataFolder, ShownCondition, Result, marked, ResultGrid->RowCount(), Message))
        return;
    const int digit = h.Market == 9 ? 4 : h.Market == 5 ? 5 : h.MarketSlot;
    const int64_t w = int64_t(h.Code) | (int64_t(digit) << 16);
    const int64_t l =
        int64_t(kind + (marked.size() == 1 ? 100 : 200)) | (int64_t(CodeListNumber(ShownCondition)) << 16);
    SendShowChartToMain(w, l);
}

void TForm1::DrawCompGo()
{
    const std::vector<int> marked = MarkedHits();
    if (marked.empty())
        return;
    const scr::THitRecord& h = Result.Hits[size_t(marked.front())];
    if (!WriteResultCodeList(DataFolder, ShownCondition, Result, marked, ResultGrid->RowCount(), Message))
        return;
    ResultGrid->setEnabled(false);
    const int digit = h.Market == 9 ? 4 : h.MarketSlot;
    const int64_t w = int64_t(h.Code) | (int64_t(digit) << 16);
    const int64_t l = int64_t(CodeListNumber(ShownCondition)) << 16;
    SendShowCompanyToMain(w, l, false);
    ResultGrid->setEnabled(true);
}

bool TForm1::SaveCsv(const QString& file)
{
    std::vector<QStringList> rows;
    std::vector<int> widths;
    for (int c = 0; c < ResultGrid->ColCount(); ++c)
        widths.push_back(ResultGrid->ColWidths(c));
    for (int r = 0; r < ResultGrid->RowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < ResultGrid->ColCount(); ++c)
            row << ResultGrid->Cell(c, r);
        rows.push_back(row);
    }
    return SaveResultCsv(file, rows, widths, colOf(3), Message);
}

} // namespace qv::viewer
