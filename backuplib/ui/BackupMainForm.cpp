/*
 * Runs the window that copies registered files between a local data folder and three server areas
 * and deletes files in the user's area. Each command follows one path: disable the panels,
 * connect, let the engine's batch function work with this object as its partner for questions and
 * progress, disconnect, enable again. ViewLevel (0 nothing open, 1 kinds, 2 files, 3 groups of
 * area 3) decides what the grids show and what a command acts on. Selection lives in selFlags_,
 * outside the grids, and goes by row number. serverFiles_ is changed in memory first and then
 * stored as a whole, which requires that the area's catalogue was fetched or reported absent.
 */
#include "backuplib/ui/BackupMainForm.h"

#include "core/settings/RegInfo.h"
#include "core/system/SysHelpers.h"
#include "platform/canvas/Canvas.h"
#include "platform/fonts/FontTable.h"
#include "platform/grid/StringGrid.h"
#include "platform/settings/Registry.h"
#include "platform/text/Sjis.h"
#include "platform/files/CheckedWriter.h"
#include "platform/forms/Fitting.h"
#include "platform/forms/Placement.h"
#include "platform/forms/WidgetColour.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCollator>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace qv::backup {

namespace {

const QString kMainKey = QStringLiteral("Software\\DWL\\QUORVEL2");
const QString kFileKey = QStringLiteral("Software\\DWL\\QUORVEL2\\QVFILE");
const QString kWindowFace = QStringLiteral("ＭＳ ゴシック");
constexpr TColor kBackColor = RGB(116, 113, 166);
constexpr TColor kEvenRow = RGB(54, 54, 54);
constexpr int kBand = 2 + 20; // border width + 20

QString ReadRegStr(const QString& key, const QString& name, const QString& def)
{
    return Registry::currentUser().readString(key, name).value_or(def);
}

// A stored value of 0x80000000 or more turns negative in the cast. The timeout is clamped and the
// area number masked after reading.
int ReadRegInt(const QString& key, const QString& name, int def)
{
    const auto v = Registry::currentUser().readDword(key, name);
    return v ? int(*v) : def;
}

void WriteRegInt(const QString& key, const QString& name, int value)
{
    Registry::currentUser().writeDword(key, name, uint32_t(value));
}

// Deletes the files of the folder and the folder, only a temporary download folder.
void DeleteTmpFile(const QString& folder)
{
    // The test is on the text of the path, with a forward slash; any other folder is left
    // untouched.
    if (!folder.contains(QLatin1String("dltmp/")))
        return;
    QDir d(folder);
    for (const QString& f : d.entryList(QDir::Files | QDir::Hidden | QDir::System))
        d.remove(f);
    // rmdir removes an empty folder only, so one that still holds a subfolder or an undeletable
    // file stays.
    QDir().rmdir(folder);
}

void paint(QWidget* w, TColor c)
{
    // A plain child widget shows its parent's background unless it is told to fill its own.
    w->setAutoFillBackground(true);
    FillBackground(w, toQColor(c));
}

QLabel* panelLabel(QWidget* parent, TColor back, TColor text, bool bold, int height = 12)
{
    auto* l = new QLabel(parent);
    paint(l, back);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, toQColor(text));
    l->setPalette(p);
    l->setFont(MakeFont(kWindowFace, -height, bold));
    l->setContentsMargins(4, 2, 4, 2);
    return l;
}

// The caption bar's glyphs, 17 x 16, cyan on gray: 0 a window, 1 two windows, 2 a bar, 3 a cross.
QPixmap captionGlyph(int index)
{
    QPixmap pm(17, 16);
    pm.fill(toQColor(clGray));
    QPainter p(&pm);
    p.setPen(QPen(toQColor(clAqua), 1));
    switch (index) {
    case 0:
        p.drawRect(3, 3, 10, 9);
        p.drawLine(3, 4, 13, 4);
        break;
    case 1:
        p.drawRect(5, 2, 8, 7);
        p.drawRect(2, 6, 8, 7);
        break;
    case 2:
        p.drawLine(3, 12, 13, 12);
        break;
    default:
        p.setPen(QPen(toQColor(clAqua), 2));
        p.drawLine(4, 4, 12, 12);
        p.drawLine(12, 4, 4, 12);
        break;
    }
    return pm;
}

// Row icons: a yellow folder or a note-pad document on the row's background.
QImage rowIcon(bool file, TColor back)
{
    // The format has no alpha channel, so the row's colour has to be filled in first; otherwise a
    // selected row would show a box of another colour behind its icon.
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(toQColor(back));
    QPainter p(&img);
    if (file) {
        p.fillRect(3, 1, 10, 14, Qt::white);
        p.setPen(Qt::darkGray);
        p.drawRect(3, 1, 10, 14);
        for (int y = 4; y < 14; y += 3)
            p.drawLine(5, y, 11, y);
    } else {
        p.fillRect(1, 4, 14, 10, QColor(255, 210, 40));
        p.fillRect(1, 2, 6, 3, QColor(255, 210, 40));
        p.setPen(QColor(160, 120, 0));
        p.drawRect(1, 4, 14, 10);
    }
    return img;
}

// Gives an empty string for a column or row past the grid's counts. CheckUDBtn passes a row worked
// out from an offset.
QString cellOr(const TStringGrid* g, int col, int row)
{
    return row < g->RowCount() && col < g->ColCount() ? g->Cell(col, row) : QString();
}

} // namespace

// ---------------------------------------------------------------- window creation

TMainForm::TMainForm(const QString& userName, QWidget* owner) : QDialog(owner)
{
    // There is no system frame, so eventFilter does the moving, sizing, maximising and closing.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("MainForm"));
    // The task bar names the program as its caption bar does.
    setWindowTitle(QStringLiteral("登録ファイル管理 Version 1.14"));
    setFont(MakeFont(kWindowFace, -12));
    setMinimumSize(500, 80);

    // Connection record and folders.
    user_.UserName = userName;
    user_.Password = GetPass(userName);
    // The lookups nest: the file key wins, then the main key, then the local machine. The second
    // address falls back to the first in the end, so a setup with one server uses it for both.
    user_.Address1 = ReadRegStr(kFileKey, QStringLiteral("FileServerAddress1"),
                                ReadRegStr(kMainKey, QStringLiteral("QV_Address0"), QStringLiteral("127.0.0.1")));
    user_.Address2 = ReadRegStr(kFileKey, QStringLiteral("FileServerAddress2"),
                                ReadRegStr(kMainKey, QStringLiteral("QV_Address1"), user_.Address1));
    user_.Port = ReadRegInt(kFileKey, QStringLiteral("FileServerPort"), 9221);
    // A stored 0 becomes 1 second and 5000 becomes 3600.
    user_.ReadTimeoutSec = std::clamp(ReadRegInt(kFileKey, QStringLiteral("ReadTimeout"), 60), 1, 3600);
    user_.ProxyUse = 0;
    user_.ProxyPort = 0;
    QString dataDir = ReadRegStr(kMainKey, QStringLiteral("INSTALLDATADIR"), QString()).trimmed();
    // A missing or blank setting means the Data folder beside the program.
    if (dataDir.isEmpty())
        dataDir = QCoreApplication::applicationDirPath() + QStringLiteral("/Data");
    // From here on DataDir ends in a slash, so a name can be appended directly.
    if (!dataDir.endsWith(u'/'))
        dataDir += u'/';
    work_.DataDir = dataDir;
    // mkpath creates missing parents and is content with a folder that exists. It has to come
    // before the sweep of that folder.
    QDir().mkpath(work_.TempDir());
    // Downloads a killed run left half done there go; ones written now stay.
    SweepLeftoverWrites(work_.TempDir());

    session_.OnLog = [this](const QString& l) { addLogLine(l); };
    session_.OnErrorRecord = [this](const QString& l) { errorRecord_ << l; };
    // The session calls this hook while it works, and it pumps the event queue. That keeps the
    // window painted and the cancel button alive, but it also means handlers of this class can run
    // in the middle of a session call.
    session_.OnIdle = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); };
    // A total of 0 or less is replaced by the expected size kept in work_. BarForm is created
    // further down, so no transfer may run before the constructor is through.
    session_.OnProgress = [this](qint64 done, qint64 total) {
        BarForm->SetProgress(done, total > 0 ? total : work_.ExpectedSize);
    };

    // ---- layout ----
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    WinStatus = new QFrame(this);
    WinStatus->setObjectName(QStringLiteral("WinStatus"));
    paint(WinStatus, clBlue);
    // Tracking delivers mouse moves while no button is held, which UpdateCursor needs to show the
    // sizing shapes over the border.
    WinStatus->setMouseTracking(true);
    WinStatus->installEventFilter(this);
    top->addWidget(WinStatus);
    auto* outer = new QVBoxLayout(WinStatus);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(0);

    auto* topBack = new QFrame(WinStatus);
    paint(topBack, kBackColor);
    auto* tb = new QVBoxLayout(topBack);
    tb->setContentsMargins(2, 2, 2, 2);
    tb->setSpacing(2);
    TopPanel = new QFrame(topBack);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    paint(TopPanel, clNavy);
    TopPanel->installEventFilter(this);
    auto* tp = new QHBoxLayout(TopPanel);
    tp->setContentsMargins(6, 2, 2, 2);
    Label1 = panelLabel(TopPanel, clNavy, clAqua, true, 16);
    Label1->setText(QStringLiteral("登録ファイル管理"));
    Label1->installEventFilter(this);
    VersionLabel = panelLabel(TopPanel, clNavy, clWhite, false);
    VersionLabel->setText(QStringLiteral("Version 1.14"));
    VersionLabel->installEventFilter(this);
    tp->addWidget(Label1);
    tp->addWidget(VersionLabel);
    tp->addStretch();
    const char* areaButtons[3] = {"ﾕｰｻﾞｰﾌｧｲﾙ", "初期ﾌｧｲﾙ", "ｻﾝﾌﾟﾙﾌｧｲﾙ"};
    // The band's buttons show the focus as the settings dialog's band does: a dotted frame in the
    // caption's colour, which reads on the navy where the style's thin blue outline does not.
    for (int i = 0; i < 3; ++i) {
        auto* b = new TFocusFramedButton(QString::fromUtf8(areaButtons[i]), TopPanel);
        b->setObjectName(QStringLiteral("IDButton%1").arg(i + 1));
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(MakeFont(QStringLiteral("ＭＳ Ｐゴシック"), -15, true));
        // The colour doubles as state: IDButtonClick looks for "red" in this string to tell
        // whether the area is already open, so a change of the style must keep that word.
        b->setStyleSheet(QStringLiteral("color: lime; border: none; padding: 2px 8px;"));
        // The number passed is the area, 1 to 3. i is captured by value because the loop has ended
        // long before a click arrives.
        connect(b, &QPushButton::clicked, this, [this, i] { IDButtonClick(i + 1); });
        IDButton[i] = b;
        tp->addWidget(b);
    }
    HelpButton = new TFocusFramedButton(QStringLiteral("ヘルプ"), TopPanel);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    HelpButton->setFlat(true);
    HelpButton->setCursor(Qt::PointingHandCursor);
    HelpButton->setFont(MakeFont(QStringLiteral("ＭＳ Ｐゴシック"), -15, true));
    HelpButton->setStyleSheet(QStringLiteral("color: lime; border: none; padding: 2px 8px;"));
    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
    tp->addWidget(HelpButton);
    auto* images = new QFrame(TopPanel);
    paint(images, clGray);
    auto* il = new QHBoxLayout(images);
    il->setContentsMargins(1, 1, 1, 1);
    il->setSpacing(2);
    SysImage2 = new QLabel(images);
    SysImage2->setObjectName(QStringLiteral("SysImage2"));
    SysImage2->setPixmap(captionGlyph(0));
    SysImage2->setToolTip(QStringLiteral("最大化"));
    SysImage1 = new QLabel(images);
    SysImage1->setObjectName(QStringLiteral("SysImage1"));
    SysImage1->setPixmap(captionGlyph(3));
    SysImage1->setToolTip(QStringLiteral("閉じる"));
    // These are plain labels; the event filter turns a release over them into closing or
    // maximising.
    for (QLabel* l : {SysImage2, SysImage1}) {
        l->setFixedSize(17, 16);
        l->installEventFilter(this);
        il->addWidget(l);
    }
    tp->addWidget(images);
    tb->addWidget(TopPanel);
    CommentPanel = panelLabel(topBack, clBlack, clWhite, false, 12);
    CommentPanel->setObjectName(QStringLiteral("CommentPanel"));
    tb->addWidget(CommentPanel);
    outer->addWidget(topBack);

    BackPanel = new QFrame(WinStatus);
    BackPanel->setObjectName(QStringLiteral("backpanel"));
    paint(BackPanel, kBackColor);
    auto* bp = new QVBoxLayout(BackPanel);
    bp->setContentsMargins(2, 2, 2, 2);
    auto* split = new QSplitter(Qt::Horizontal, BackPanel);
    split->setChildrenCollapsible(false);
    // Builds one side of the splitter. Both sides have the same parts and differ in object names
    // and in the members that receive the pointers, so those members are unset until the matching
    // call has run.
    auto makeSide = [&](bool local) {
        auto* panel = new QFrame(split);
        paint(panel, clNavy);
        auto* v = new QVBoxLayout(panel);
        v->setContentsMargins(2, 2, 2, 2);
        v->setSpacing(2);
        auto* h = new QHBoxLayout;
        auto* up = new QPushButton(QStringLiteral("上へ"), panel);
        up->setObjectName(local ? QStringLiteral("LocalDirBtn") : QStringLiteral("ServerDirBtn"));
        // Either button moves both sides up, because the two grids share one ViewLevel.
        connect(up, &QPushButton::clicked, this, [this] { DirBtnClick(); });
        auto* label = panelLabel(panel, clBlack, clAqua, true);
        label->setObjectName(local ? QStringLiteral("PanelLocal") : QStringLiteral("PanelServer"));
        h->addWidget(up);
        h->addWidget(label, 1);
        v->addLayout(h);
        // The grid's place stays black while the grid is hidden.
        auto* holder = new QFrame(panel);
        paint(holder, clBlack);
        auto* hl = new QVBoxLayout(holder);
        hl->setContentsMargins(0, 0, 0, 0);
        auto* grid = new TStringGrid(holder);
        grid->setObjectName(local ? QStringLiteral("LocalGrid") : QStringLiteral("ServerGrid"));
        grid->SetFixedCols(0);
        grid->SetFixedRows(1);
        grid->SetColCount(4);
        // Row 0 is the header and the count does not go below 2, so an empty list appears as one
        // blank row. IsGridEmpty recognises that form.
        grid->SetRowCount(2);
        grid->SetDefaultRowHeight(20);
        grid->SetColor(clBlack);
        grid->SetOptions(goColSizing | goRowSelect | goThumbTracking);
        // Cells are painted by GridDrawCell alone, including the selection, which the grid itself
        // does not know about.
        grid->SetDefaultDrawing(false);
        grid->setFrameShape(QFrame::NoFrame);
        hl->addWidget(grid);
        v->addWidget(holder, 1);
        if (local) {
            LocalDirBtn = up;
            PanelLocal = label;
            LocalGrid = grid;
            panel->setMinimumWidth(30);
        } else {
            ServerDirBtn = up;
            PanelServer = label;
            ServerGrid = grid;
        }
        return panel;
    };
    QFrame* localPanel = makeSide(true);
    auto* center = new QFrame(split);
    paint(center, clGray);
    center->setFixedWidth(80);
    auto* cl = new QVBoxLayout(center);
    cl->addStretch();
    UPLoadBtn = new QPushButton(QStringLiteral("ｱｯﾌﾟﾛｰﾄﾞ"), center);
    UPLoadBtn->setObjectName(QStringLiteral("UPLoadBtn"));
    UPLoadBtn->setToolTip(QStringLiteral("アップロード"));
    DOWNLoadBtn = new QPushButton(QStringLiteral("ﾀﾞｳﾝﾛｰﾄﾞ"), center);
    DOWNLoadBtn->setObjectName(QStringLiteral("DOWNLoadBtn"));
    DOWNLoadBtn->setToolTip(QStringLiteral("ダウンロード"));
    for (QPushButton* b : {UPLoadBtn, DOWNLoadBtn})
        cl->addWidget(b);
    cl->addStretch();
    // UpDownProc enables the panels again before its closing message. The centre stays disabled
    // until the call has returned, so events pumped in between cannot start a second run from
    // these buttons.
    connect(UPLoadBtn, &QPushButton::clicked, this, [this, center] {
        center->setEnabled(false);
        UpDownProc(true);
        center->setEnabled(true);
    });
    connect(DOWNLoadBtn, &QPushButton::clicked, this, [this, center] {
        center->setEnabled(false);
        UpDownProc(false);
        center->setEnabled(true);
    });
    QFrame* serverPanel = makeSide(false);
    split->addWidget(localPanel);
    split->addWidget(center);
    split->addWidget(serverPanel);
    // Extra width goes to the two sides; the centre keeps its fixed 80.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(2, 1);
    split->setSizes({374, 80, 374});
    bp->addWidget(split, 1);
    LogPanel = new QFrame(BackPanel);
    LogPanel->setObjectName(QStringLiteral("LogPanel"));
    auto* lp = new QVBoxLayout(LogPanel);
    lp->setContentsMargins(0, 0, 0, 0);
    DebugListBox = new QListWidget(LogPanel);
    DebugListBox->setObjectName(QStringLiteral("DebugListBox"));
    DebugListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    DebugListBox->setMinimumHeight(120);
    lp->addWidget(DebugListBox);
    LogPanel->hide();
    bp->addWidget(LogPanel);
    connect(DebugListBox, &QListWidget::customContextMenuRequested, this, [this](QPoint pos) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("すべてコピー(&C)"), this, [this] { CopyLog(); });
        menu.exec(DebugListBox->viewport()->mapToGlobal(pos));
    });
    outer->addWidget(BackPanel, 1);

    // Menus.
    LocalPopupMenu = new QMenu(this);
    N_up = LocalPopupMenu->addAction(QStringLiteral("アップロード"), this, [this] { UpDownProc(true); });
    N_changeup =
        LocalPopupMenu->addAction(QStringLiteral("番号指定アップロード"), this, [this] { NumberCommand(true); });
    N_allup = LocalPopupMenu->addAction(QStringLiteral("すべてをアップロード"), this, [this] { AllCommand(true); });
    ServerPopupMenu = new QMenu(this);
    N_down = ServerPopupMenu->addAction(QStringLiteral("ダウンロード"), this, [this] { UpDownProc(false); });
    N_changedown =
        ServerPopupMenu->addAction(QStringLiteral("番号指定ダウンロード"), this, [this] { NumberCommand(false); });
    N_alldown = ServerPopupMenu->addAction(QStringLiteral("すべてをダウンロード"), this, [this] { AllCommand(false); });
    ServerPopupMenu->addSeparator()->setEnabled(false);
    N_delete = ServerPopupMenu->addAction(QStringLiteral("削除"), this, [this] { DeleteProc(); });

    // Both grids share the same handlers. The captured g tells them which selection flags and
    // anchor to use.
    for (TStringGrid* g : {LocalGrid, ServerGrid}) {
        g->OnDrawCell = [this, g](int c, int r, const TRect& rect, TGridDrawState s) {
            GridDrawCell(g, c, r, rect, s);
        };
        g->OnMouseDown = [this, g](TMouseButton b, TShiftState s, int x, int y) { GridMouseDown(g, b, s, x, y); };
        g->OnMouseUp = [this, g](TMouseButton b, TShiftState s, int x, int y) { GridMouseUp(g, b, s, x, y); };
        g->OnKeyDown = [this, g](uint16_t& key, TShiftState s) { GridKeyDown(g, key, s); };
        g->OnDblClick = [this, g] { GridDblClick(g); };
        // The right press has selected its row; the menu key takes the focused row when nothing is.
        OpenRowPopupFromKeys(
            *g,
            [this, g](int row) {
                if (GetSelCount(g) == 0)
                    SelectForMenu(g, row);
            },
            [this, g](QPoint at) { PopupMenu(g, at); }, true);
        // A wheel turn moves the selection by one row, whatever the size of delta. handled becomes
        // true just where the local grid may not be selected; elsewhere the grid still reacts and
        // moves its own current row.
        g->OnMouseWheel = [this, g](TShiftState, int delta, QPoint, bool& handled) {
            UpDownSelectionRows(g, delta < 0 ? 1 : -1);
            handled = !CheckSelectGrid(g, 1);
        };
        g->hide();
    }

    BarForm = new TBarForm(this);
    // Runs from inside a transfer, through the pumped events. The flag stops the loop over the
    // kinds, Abort goes to the session in use, and ChangeEnable hides the progress window and
    // gives the panels back at once.
    BarForm->OnCancel = [this] {
        work_.CancelFlag = true;
        session_.Abort();
        ChangeEnable(true, false);
    };

    // This touches the grids, panels, menu actions and buttons, so it must come after all of them
    // have been built.
    SetNoPage();
    TopPanel->setEnabled(true);
    timer1_ = new QTimer(this);
    // The start waits 100 ms so that the window can appear first; StartProc reads folders and
    // connects, which would hold up the first painting.
    timer1_->setSingleShot(true);
    timer1_->setInterval(100);
    connect(timer1_, &QTimer::timeout, this, [this] { StartNow(); });
}

TMainForm::~TMainForm() = default;

void TMainForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A show event also comes when a hidden window returns. Size, position and start belong to the
    // first one.
    if (!started_ && !timer1_->isActive()) {
        resize(846 + 8, 600 + 8);
        if (QScreen* s = screen())
            move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
        timer1_->start();
    }
}

void TMainForm::StartNow()
{
    if (started_)
        return;
    // Set before StartProc, which pumps events: a nested call during the start finds the flag and
    // returns.
    started_ = true;
    timer1_->stop();
    StartProc();
}

// ---------------------------------------------------------------- start and areas

void TMainForm::StartProc()
{
    // Every kind's local files are read up front with events pumped meanwhile. Marking them loaded
    // lets localList answer from memory later.
    for (int k = 0; k < kKindCount; ++k) {
        localFiles_[size_t(k)] = GetFileInfo(k, work_.DataDir, [] { QCoreApplication::processEvents(); });
        localLoaded_[size_t(k)] = true;
    }
    GetCaptionFile();
    // The low byte counts: 0x102 gives area 2. A result of 0 or above 3 falls back to area 1.
    int area = ReadRegInt(kFileKey, QStringLiteral("IDNum"), 1) & 0xFF;
    if (area == 0 || area > 3)
        area = 1;
    // GetCaptionFile has left IDNum at 3, and the login goes by this field, so it must be set
    // before ChangeID connects.
    user_.IDNum = uint8_t(area);
    ChangeID(area);
}

void TMainForm::GetCaptionFile()
{
    // The captions are fetched with area 3's login. The caller has to set the real area
    // afterwards.
    user_.IDNum = 3;
    ChangeEnable(false, false);
    if (!UserConnect()) {
        UserDisConnect();
        ChangeEnable(true, false);
        return;
    }
    DownCommentFile();
    UserDisConnect();
    ChangeEnable(true, false);
    const QString path = work_.TempDir() + QStringLiteral("QVFILE_CAPTION.DAT");
    QFile f(path);
    // DownCommentFile removes the local file when the download fails, so a failure ends in the
    // built-in captions, as does an empty file.
    if (f.open(QIODevice::ReadOnly) && f.size() > 0) {
        const QList<QByteArray> lines = f.readAll().split('\n');
        // At most one line for each of the three areas is taken; a shorter file leaves the
        // remaining captions unchanged.
        for (int i = 0; i < 3 && i < lines.size(); ++i) {
            QByteArray l = lines[i];
            while (l.endsWith('\r'))
                l.chop(1);
            // A text ending in a newline splits into one more, empty element: "a\nb\n" gives three
            // parts. Skipping the last keeps it from blanking the third caption.
            if (i == lines.size() - 1 && l.isEmpty())
                break;
            areaCaption_[size_t(i)] = fromSjis(l);
        }
    } else {
        areaCaption_ = {QStringLiteral("ユーザーファイル"), QStringLiteral("初期ファイル"),
                        QStringLiteral("サンプルファイル")};
    }
}

// Opens an area: connects, fetches its catalogue, disconnects, reads the fetched file and fills
// both grids. The caller must have set user_.IDNum to the same area, since the login uses that and
// not the argument. False means that no connection was made.
bool TMainForm::ChangeID(int area)
{
    // Connecting pumps events, so the whole window is disabled to keep a click from opening
    // another area in the middle.
    setEnabled(false);
    for (int i = 0; i < 3; ++i)
        IDButton[i]->setStyleSheet(i + 1 == area ? QStringLiteral("color: red; border: none; padding: 2px 8px;")
                                                 : QStringLiteral("color: lime; border: none; padding: 2px 8px;"));
    UPLoadBtn->setVisible(area == 1);
    CommentPanel->setText(QStringLiteral("　") + areaCaption_[size_t(area - 1)]);
    work_.Area = area;
    ChangeEnable(false, false);
    bool ok = UserConnect();
    if (ok) {
        // The outcome is kept in catalogueKnown_. After a failed fetch the lists are still filled,
        // but uploading and deleting are refused.
        UpDownBackFile(false, area);
        UserDisConnect();
        ChangeEnable(true, false);
        // Area 3 has a catalogue with groups and fills sample_; serverFiles_ receives a group's
        // files when that group is opened.
        if (area == 3)
            sample_ = ReadBackFile2(work_.TempDir() + QStringLiteral("QVback2.DAT"));
        else
            serverFiles_ = ReadBackFile(work_.TempDir() + QStringLiteral("QVback.dat"));
        // The comparison with the server's real directory is made once in the life of the window.
        if (area == 1 && !listChecked_) {
            listChecked_ = true;
            CheckGetList();
        }
        // SetDirList counts the entries of the lists just read, so it has to follow the reading.
        SetDirList(LocalGrid);
        SetDirList(ServerGrid);
    } else {
        // With the colour back to lime, IDButtonClick does not take the area for open and the user
        // can try it again.
        IDButton[area - 1]->setStyleSheet(QStringLiteral("color: lime; border: none; padding: 2px 8px;"));
        UPLoadBtn->setVisible(true);
        UserDisConnect();
        ChangeEnable(true, false);
    }
    setEnabled(true);
    // The window was disabled while it connected, which left it with no control focused: the list
    // of the user's files takes the keyboard, its current row framed.
    if (const QWidget* f = QApplication::focusWidget(); (!f || f->window() != this) && LocalGrid->isVisible())
        LocalGrid->setFocus(Qt::OtherFocusReason);
    return ok;
}

void TMainForm::IDButtonClick(int tag)
{
    if (IDButton[tag - 1]->styleSheet().contains(QLatin1String("red")))
        return; // the area already open
    TopPanel->setEnabled(false);
    // The old page is cleared first, so a failed connection does not leave the former area's lists
    // on screen under a new area number.
    SetNoPage();
    user_.IDNum = uint8_t(tag);
    ChangeID(tag);
    TopPanel->setEnabled(true);
}

void TMainForm::HelpButtonClick()
{
    if (user_.UserName.isEmpty())
        return;
    // A user name that begins with a digit takes web setting 0, any other takes setting 1. The
    // test for an empty name above protects the index.
    const bool digit = user_.UserName[0].isDigit();
    OpenUrl(WebBaseSetting(digit ? 0 : 1) + QStringLiteral("qvhelp/set.html#file"), true);
}

void TMainForm::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    // Activating this window can bring it in front of the progress window, which is then raised
    // again. BarForm is created late in the constructor, hence the null test.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && BarForm && BarForm->isVisible())
        BarForm->raise();
}

// QDialog sends Escape here. Going through close makes it pass closeEvent, where the session is
// ended and the area remembered.
void TMainForm::reject() { close(); }

void TMainForm::closeEvent(QCloseEvent* e)
{
    // Set first, so that a batch loop still on the call stack sees it when control returns there.
    work_.CancelFlag = true;
    if (session_.IsConnected()) {
        session_.Abort();
        session_.UserDisConnect();
    }
    // StartProc reads this value back and opens the same area next time.
    WriteRegInt(kFileKey, QStringLiteral("IDNum"), user_.IDNum);
    // The session has been ended by now, so the downloads in this folder are no longer in use.
    DeleteTmpFile(work_.TempDir());
    BarForm->hide();
    e->accept();
    // Ends the exec call in ShowBackUp.
    done(2);
}

// ---------------------------------------------------------------- sessions and catalogues

void TMainForm::addLogLine(const QString& line)
{
    DebugListBox->addItem(line);
    // Making the newest line current keeps it scrolled into view.
    DebugListBox->setCurrentRow(DebugListBox->count() - 1);
}

// Reports two of the outcomes; any other ends without a message.
void TMainForm::showConnectFailure(TBackupSession::Connect r)
{
    if (r == TBackupSession::Connect::NoServer) {
        ShowMsg(this, QStringLiteral("エラー"), QStringLiteral("サーバーに接続できません"), {}, {}, 0, kIconError);
    } else if (r == TBackupSession::Connect::LoginFailed) {
        const QString line = QStringLiteral("ログインできません(%1)").arg(session_.LoginCode());
        // For code 530 in the user's own area the box adds that new members can use the service
        // from the next business day. Other codes show the number alone.
        if (session_.LoginCode() == 530 && user_.IDNum == 1)
            ShowMsg(this, QStringLiteral("エラー"), line, QStringLiteral("新規に入会された方は"),
                    QStringLiteral("翌営業日からのご利用になります。"), 0, kIconError);
        else
            ShowMsg(this, QStringLiteral("エラー"), line, {}, {}, 0, kIconError);
    }
}

// A failure is reported here and also closes the page. ViewLevel is then 0, which makes UpDownProc
// return at once until an area has been opened.
bool TMainForm::UserConnect()
{
    const TBackupSession::Connect r = session_.UserConnect(user_);
    if (r == TBackupSession::Connect::Ok)
        return true;
    showConnectFailure(r);
    SetNoPage();
    return false;
}

void TMainForm::UserDisConnect() { session_.UserDisConnect(); }

// Moves the catalogue file between the server's root and the temporary folder over a session that
// must already be connected. The return value is true in every case; what happened shows in
// CancelFlag and, for a fetch, in catalogueKnown_.
bool TMainForm::UpDownBackFile(bool put, int area)
{
    const QString name = area == 3 ? QStringLiteral("QVback2.DAT") : QStringLiteral("QVback.dat");
    const QString local = work_.TempDir() + name;
    if (put) {
        if (!session_.Store(local, u'/' + name))
            work_.CancelFlag = true;
    } else {
        switch (session_.Fetch(u'/' + name, local)) {
        case TBackupSession::Result::Ok:
            catalogueKnown_ = true;
            break;
        case TBackupSession::Result::NotFound:
            // Only "no such file" means an area without documents.
            QFile::remove(local);
            catalogueKnown_ = true;
            break;
        case TBackupSession::Result::Failed:
            // Without the removal a partial or older copy could be read as this area's catalogue.
            QFile::remove(local);
            catalogueKnown_ = false;
            work_.CancelFlag = true;
            break;
        }
    }
    BarForm->SetCaption(1, name);
    return true;
}

bool TMainForm::DownCommentFile()
{
    const QString local = work_.TempDir() + QStringLiteral("QVFILE_CAPTION.DAT");
    if (session_.Fetch(QStringLiteral("/QVFILE_CAPTION.DAT"), local) != TBackupSession::Result::Ok) {
        // GetCaptionFile finds no file then and uses the built-in captions.
        QFile::remove(local);
        work_.CancelFlag = true;
    }
    return true;
}

// Compares the server's directory with the catalogue kind by kind and stores the catalogue if an
// entry changed. It uses a session of its own, closed before StoreCatalogue opens the next.
void TMainForm::CheckGetList()
{
    if (!catalogueKnown_)
        return;
    if (!UserConnect())
        return;
    QByteArray listing;
    const bool listed = session_.List(QStringLiteral("/"), listing);
    UserDisConnect();
    // A failed listing is not an empty directory; going on would compare the catalogue with
    // nothing.
    if (!listed)
        return;
    const TQVFileLists entries = ListedEntries(ParseListing(listing));
    bool changed = false;
    // The |= does not short-circuit, so each kind is compared even after an earlier one has
    // reported a change.
    for (int k = 0; k < kKindCount; ++k)
        changed |= CheckQVData(entries[size_t(k)], serverFiles_[size_t(k)]);
    if (changed)
        StoreCatalogue();
}

// Writes serverFiles_ to the temporary folder and uploads that file in a session of its own, so
// the caller must have disconnected. False means the file could not be written or no connection
// was made.
bool TMainForm::StoreCatalogue()
{
    const QString path = work_.TempDir() + QStringLiteral("QVback.dat");
    if (!WriteBackFile(path, serverFiles_)) {
        // Nothing goes to the server: the area keeps its stored catalogue.
        ShowMsg(this, QStringLiteral("ＩＯエラー"), path + QStringLiteral("の書き込みに失敗しました"), {}, {}, 0,
                kIconError);
        return false;
    }
    ChangeEnable(false, false);
    if (!UserConnect()) {
        ChangeEnable(true, false);
        return false;
    }
    UpDownBackFile(true, work_.Area);
    UserDisConnect();
    ChangeEnable(true, false);
    return true;
}

bool TMainForm::CatalogueReady()
{
    if (catalogueKnown_)
        return true;
    // Without the area's catalogue a change would store one that lost the area's entries.
    ShowMsg(this, QStringLiteral("エラー"), QStringLiteral("サーバーのファイル一覧を取得できません"), {}, {}, 0,
            kIconError);
    return false;
}

// Returns a reference into the cache, so what UpDownProc merges into it after a download stays
// there without reading the folder again. kind is used as an index and must lie between 0 and
// kKindCount - 1.
TQVFile& TMainForm::localList(int kind)
{
    if (!localLoaded_[size_t(kind)]) {
        localFiles_[size_t(kind)] = GetFileInfo(kind, work_.DataDir, [] { QCoreApplication::processEvents(); });
        localLoaded_[size_t(kind)] = true;
    }
    return localFiles_[size_t(kind)];
}

// ---------------------------------------------------------------- commands

void TMainForm::UpDownProc(bool upload)
{
    // Both directions run the same steps with source and destination swapped. In the kinds view
    // each selected row stands for all files of its kind; in the file view the selected files of
    // CurrentKind are taken.
    TStringGrid* src = upload ? LocalGrid : ServerGrid;
    if (ViewLevel == 0 || GetSelCount(src) == 0)
        return;
    if (upload && !CatalogueReady())
        return;
    // Both fields may still hold the outcome of an earlier run, and the flag would end this one
    // after its first kind.
    work_.CancelFlag = false;
    work_.TransferError.clear();
    // Handed to each batch of the run, so a choice can carry over from one kind to the next. A
    // value of -1 after a batch ends the run.
    int dlMode = 0;
    bool anything = false;
    ChangeEnable(false, false);
    if (!UserConnect()) {
        ChangeEnable(true, false);
        UserDisConnect();
        return;
    }
    // The files of an opened group lie in that group's folder, which GridDblClick has put into
    // sampleDir_. In the other cases the root is used.
    const QString folder = work_.Area == 3 && ViewLevel == 2 ? sampleDir_ : QStringLiteral("/");
    auto batch = [&](int kind, const QStringList& names) {
        TQVFile& srcList = upload ? localList(kind) : serverFiles_[size_t(kind)];
        TQVFile& dstList = upload ? serverFiles_[size_t(kind)] : localList(kind);
        const TQVFile done =
            UpDownData(session_, work_, *this, upload, names, kind, srcList, dstList, ViewLevel, folder, dlMode);
        // The destination list takes in just what the batch reports as done, so a run cut short
        // still records the files that got through.
        if (!done.empty()) {
            ChangeQVData(done, dstList);
            anything = true;
        }
    };
    if (ViewLevel == 1) {
        // The flags cover rows up to 1000, so the loop must stop there as well.
        for (int row = 1; row < src->RowCount() && row <= 1000; ++row) {
            if (!selFlags_[size_t(gridIndex(src))][size_t(row)])
                continue;
            bool ok = false;
            // The row number does not give the kind, since the server grid leaves out kinds
            // without files; hidden column 2 carries it.
            int kind = src->Cell(2, row).toInt(&ok);
            if (!ok || kind < 0 || kind >= kKindCount)
                kind = 0;
            const TQVFile& list = upload ? localList(kind) : serverFiles_[size_t(kind)];
            QStringList names;
            for (const TQVFileRec& e : list)
                names << e.Name();
            if (names.isEmpty())
                continue;
            batch(kind, names);
            if (dlMode == -1 || work_.CancelFlag)
                break;
        }
    } else if (ViewLevel == 2) {
        QStringList names;
        for (int row = 1; row < src->RowCount() && row <= 1000; ++row)
            if (selFlags_[size_t(gridIndex(src))][size_t(row)])
                names << src->Cell(2, row);
        // The files go in name order, whatever sorting the grid shows.
        names.sort();
        batch(CurrentKind, names);
    }
    UserDisConnect();
    // Every way out gives the window back; an upload whose catalogue was not stored ends
    // without the refresh.
    const bool stored = !(upload && anything) || StoreCatalogue();
    ChangeEnable(true, false);
    if (!work_.TransferError.isEmpty())
        ShowMsg(this, QStringLiteral("エラー"), QStringLiteral("ファイルを転送できません"), work_.TransferError, {}, 0,
                kIconError);
    if (anything && stored) {
        // The source side has not changed, so just the receiving grid is refilled, in the view
        // that is open.
        TStringGrid* dst = upload ? ServerGrid : LocalGrid;
        if (ViewLevel == 1)
            SetDirList(dst);
        else if (ViewLevel == 2)
            SetFileList(dst, upload ? serverFiles_[size_t(CurrentKind)] : localList(CurrentKind), false);
    }
}

// The mode holds for a single run. UpDownData sees it through work_, and the reset keeps the next
// ordinary command from asking for numbers.
void TMainForm::NumberCommand(bool upload)
{
    work_.NumberChoiceMode = true;
    UpDownProc(upload);
    work_.NumberChoiceMode = false;
}

// Marks up to 1000 rows and then runs the ordinary command, so in the kinds view this covers every
// listed kind.
void TMainForm::AllCommand(bool upload)
{
    TStringGrid* g = upload ? LocalGrid : ServerGrid;
    auto& flags = selFlags_[size_t(gridIndex(g))];
    for (int row = 1; row < g->RowCount() && row <= 1000; ++row)
        flags[size_t(row)] = true;
    g->InvalidateGrid();
    UpDownProc(upload);
}

// The session is already open when DeleteDataFile asks for confirmation, and it is closed before
// StoreCatalogue opens its own. The grid is refilled after the shortened catalogue has gone
// through that step.
void TMainForm::DeleteProc()
{
    if (!CatalogueReady())
        return;
    work_.CancelFlag = false;
    ChangeEnable(false, false);
    if (!UserConnect()) {
        UserDisConnect();
        ChangeEnable(true, false);
        return;
    }
    const bool deleted = DeleteDataFile();
    UserDisConnect();
    ChangeEnable(true, false);
    if (!deleted || !StoreCatalogue())
        return;
    if (ViewLevel == 1)
        SetDirList(ServerGrid);
    else
        SetFileList(ServerGrid, serverFiles_[size_t(CurrentKind)], false);
}

// Collects the selected files, asks once, deletes them and takes the deleted entries out of
// serverFiles_. It returns true once the user has agreed, even if the deletion stopped early,
// because the entries already gone must still reach the stored catalogue.
bool TMainForm::DeleteDataFile()
{
    if (GetSelCount(ServerGrid) == 0)
        return false;
    std::vector<TDeleteItem> items;
    // Names whose entries stay. It is read in the file view alone, where the list of the kind is
    // rebuilt from it.
    QStringList keep;
    QString line1;
    const auto& flags = selFlags_[1];
    if (ViewLevel == 1) {
        for (int row = 1; row < ServerGrid->RowCount() && row <= 1000; ++row) {
            if (!flags[size_t(row)])
                continue;
            bool ok = false;
            const int kind = ServerGrid->Cell(2, row).toInt(&ok);
            // A transfer falls back to kind 0 for an unreadable cell; a deletion skips the row, so
            // no other kind's files are drawn in.
            if (!ok || kind < 0 || kind >= kKindCount)
                continue;
            for (const TQVFileRec& e : serverFiles_[size_t(kind)])
                items.push_back({e.Name(), e.TitleText(), kind});
        }
    } else {
        int selected = 0;
        for (int row = 1; row < ServerGrid->RowCount() && row <= 1000; ++row) {
            if (flags[size_t(row)]) {
                items.push_back({ServerGrid->Cell(2, row), ServerGrid->Cell(0, row), CurrentKind});
                ++selected;
            } else {
                keep << ServerGrid->Cell(2, row);
            }
        }
        if (selected == 1)
            line1 = items.front().Title;
    }
    // The count replaces a single title: seven files give a question about "these 7 files".
    if (items.size() > 1)
        line1 = QStringLiteral("これらの%1個のファイルを").arg(items.size());
    if (ShowMsg(this, QStringLiteral("ファイルの削除"), line1, {}, QStringLiteral("削除してもよろしいですか？"), 1,
                kIconQuestion) != 1)
        return false;
    BarForm->show();
    // The result counts from the front of items. With five items and 3 processed, items 0 to 2
    // leave the catalogue while 3 and 4 are kept.
    const int processed = DeleteFiles(session_, work_, *this, items);
    // Entries of the files processed leave the catalogue; the rest stay.
    for (int i = processed; i < int(items.size()); ++i)
        keep << items[size_t(i)].Name;
    if (ViewLevel == 1) {
        // Only the deleted entries leave; an entry of size 0 that was not deleted stays.
        for (int i = 0; i < processed; ++i) {
            TQVFile& l = serverFiles_[size_t(items[size_t(i)].Kind)];
            l.erase(std::remove_if(l.begin(), l.end(),
                                   [&](const TQVFileRec& e) { return e.Name() == items[size_t(i)].Name; }),
                    l.end());
        }
    } else {
        TQVFile rebuilt;
        TQVFileRec e;
        // The rebuilt list has the unselected names first and then the selected ones not reached.
        // A name without an entry drops out.
        for (const QString& name : keep)
            if (GetQVFileInfo(name, serverFiles_[size_t(CurrentKind)], e))
                rebuilt.push_back(e);
        serverFiles_[size_t(CurrentKind)] = std::move(rebuilt);
    }
    // The progress window is reused, so its bar is left visible for the next job.
    BarForm->SetBarVisible(true);
    return true;
}

// ---------------------------------------------------------------- TBackupAsk

int TMainForm::AskConflict(const TQVFileRec& source, const TQVFileRec& destination, int defaultMode, bool several,
                           bool upload)
{
    TCheckForm f(this);
    // The dialog is centred on this window's outer frame. The flag for several files becomes 1 or
    // 0, which decides whether "以降すべてに適用" can be pressed.
    const QPoint c = OuterRect(this).center();
    return f.ShowDialog(c.x(), c.y(), defaultMode,
                        upload ? QStringLiteral(" (アップロード)") : QStringLiteral(" (ダウンロード)"), source,
                        destination, several ? 1 : 0);
}

int TMainForm::AskNumber(const QString& nameLine, int kind, const QStringList& freeNumbers)
{
    // The dialog is temporary, but it writes the chosen way of input into numberInputMode_, so the
    // next question starts the same way.
    TMsgFileForm f(numberInputMode_, this);
    return f.ShowMsgFile(nameLine, kind, freeNumbers);
}

// Returns true for an explicit yes; any other way out of the box counts as no.
bool TMainForm::AskOverwrite(const TQVFileRec& existing)
{
    return ShowMsg(this, QStringLiteral("同じ登録番号のファイルがあります"),
                   GetFileNumStr(existing.Kind, existing.Name()) + existing.TitleText(), {},
                   QStringLiteral("上書きしてもよろしいですか？"), 1, kIconQuestion) == 1;
}

void TMainForm::SetCaption(int line, const QString& text) { BarForm->SetCaption(line, text); }

void TMainForm::ShowProgress(bool barVisible)
{
    // The bar can be hidden separately, so the same window also serves steps that show captions
    // alone.
    BarForm->SetBarVisible(barVisible);
    if (!BarForm->isVisible())
        BarForm->move(OuterRect(this).center() - QPoint(BarForm->width() / 2, BarForm->height() / 2));
    // Shown already, it stays over this window when the window has moved meanwhile.
    BringForwardOver(BarForm, this);
}

void TMainForm::ShowDestination(const TQVFile& list)
{
    // The transfer's direction decides the grid: the one not holding the source selection.
    TStringGrid* dst = GetSelCount(LocalGrid) > 0 ? ServerGrid : LocalGrid;
    // The level is kept because UpDownProc still goes by ViewLevel after the batch. SetFileList
    // clears the selection of the receiving grid alone, so the source selection survives.
    SetFileList(dst, list, true);
}

// Waits without freezing the window. processEvents returns early once no event is pending, so the
// loop repeats until the time is up. The limit passed is at least 1, as the remaining time can
// reach 0 between the two readings of the clock.
void TMainForm::WaitTime(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, std::max<int>(1, ms - int(t.elapsed())));
}

// ---------------------------------------------------------------- grids

void TMainForm::ChangePanelLocal(const QString& text)
{
    // An empty text blanks the label, "title" shows the heading alone, and any other text follows
    // the heading: "ABC" gives "[登録ファイル]ABC".
    const QString t = text.isEmpty() || text == QLatin1String("title") ? QString() : text;
    const QString shown = text.isEmpty() ? QString() : QStringLiteral("[登録ファイル]") + t;
    PanelLocal->setText(shown);
    PanelLocal->setToolTip(shown);
}

// "title" picks the area's long heading; other text gets a short tag in front. Area indexes the
// arrays, so it must be 1 to 3 whenever the text is not empty. SetNoPage passes an empty one and
// needs no area.
void TMainForm::ChangePanelServer(const QString& text)
{
    QString shown;
    if (text == QLatin1String("title")) {
        const char* titles[3] = {"[ユーザーファイルサーバー]", "[初期ファイルサーバー]", "[サンプルファイルサーバー]"};
        shown = QString::fromUtf8(titles[work_.Area - 1]);
    } else if (!text.isEmpty()) {
        const char* tags[3] = {"[ﾕｰｻﾞｰ]", "[初期]", "[ｻﾝﾌﾟﾙ]"};
        shown = QString::fromUtf8(tags[work_.Area - 1]) + text;
    }
    PanelServer->setText(shown);
    PanelServer->setToolTip(shown);
}

void TMainForm::ChangeGridSize(TStringGrid* g, int layout)
{
    // Layout 1 is for kinds and groups, layout 2 for files. The last two columns have no width but
    // hold data the code reads back: the kind and file count in layout 1, the file name in layout
    // 2.
    const int widths[2][4] = {{304, 40, 0, 0}, {244, 100, 0, 0}};
    for (int c = 0; c < 4; ++c)
        g->SetColWidths(c, widths[layout - 1][c]);
}

void TMainForm::ClearGrid(TStringGrid* g)
{
    g->BeginUpdate();
    // The rows are emptied before the count drops, because the header and row 1 would otherwise
    // keep their old text.
    for (int r = 0; r < g->RowCount(); ++r)
        g->ClearRow(r);
    g->SetRowCount(2);
    g->SetRow(1);
    g->EndUpdate();
    selFlags_[size_t(gridIndex(g))].fill(false);
    // 0 means no anchor; GridMouseUp raises it to row 1.
    anchorRow_[size_t(gridIndex(g))] = 0;
}

// Fills one grid with a row per kind. Level, headings and up buttons are shared by both sides, so
// a change from another view calls this for both grids.
void TMainForm::SetDirList(TStringGrid* g)
{
    g->hide();
    ViewLevel = 1;
    ChangeUDbtn(false, false);
    ChangeDirBtn(false);
    ChangePanelLocal(QStringLiteral("title"));
    ChangePanelServer(QStringLiteral("title"));
    ClearGrid(g);
    ChangeGridSize(g, 1);
    g->BeginUpdate();
    g->SetCell(0, 0, QStringLiteral("名　前"));
    g->SetCell(1, 0, QStringLiteral("ﾌｧｲﾙ数"));
    int rows = 0;
    if (g == LocalGrid) {
        // The local side lists every kind, with files or without.
        g->SetRowCount(kKindCount + 1);
        for (int k = 0; k < kKindCount; ++k) {
            const int n = int(localList(k).size());
            g->SetCell(0, k + 1, KindCaption(k));
            g->SetCell(1, k + 1, QString::number(n));
            g->SetCell(2, k + 1, QString::number(k));
            g->SetCell(3, k + 1, QString::number(n));
        }
        rows = kKindCount;
    } else {
        if (work_.Area == 3)
            g->SetCell(1, 0, QString());
        for (int k = 0; k < kKindCount; ++k) {
            const int n = work_.Area == 3 ? int(sample_.Groups[size_t(k)].size()) : int(serverFiles_[size_t(k)].size());
            // A kind without files gets no row on the server side, so rows and kinds drift apart:
            // if kind 0 is empty, row 1 can be kind 1.
            if (n == 0)
                continue;
            ++rows;
            g->SetRowCount(std::max(2, rows + 1));
            const QString tag = work_.Area == 2   ? QStringLiteral("[初期]")
                                : work_.Area == 3 ? QStringLiteral("[ｻﾝﾌﾟﾙ]")
                                                  : QString();
            g->SetCell(0, rows, tag + KindCaption(k));
            // Area 3 shows no count here, but column 3 still receives it, and CheckUDBtn reads
            // that column.
            g->SetCell(1, rows, work_.Area == 3 ? QString() : QString::number(n));
            g->SetCell(2, rows, QString::number(k));
            g->SetCell(3, rows, QString::number(n));
        }
    }
    g->SetRowCount(std::max(2, rows + 1));
    g->EndUpdate();
    g->show();
}

// Lists the groups of CurrentKind, which must be set beforehand. Row r stands for group r - 1;
// GridDblClick counts on that, so these rows must not be sorted.
void TMainForm::SetDirList2()
{
    TStringGrid* g = ServerGrid;
    ViewLevel = 3;
    ChangeUDbtn(false, false);
    ChangeDirBtn(true);
    ChangePanelLocal(KindCaption(CurrentKind));
    ChangePanelServer(KindCaption(CurrentKind));
    ClearGrid(g);
    ChangeGridSize(g, 1);
    g->BeginUpdate();
    g->SetCell(0, 0, QStringLiteral("名　前"));
    g->SetCell(1, 0, QStringLiteral("ﾌｧｲﾙ数"));
    const auto& groups = sample_.Groups[size_t(CurrentKind)];
    g->SetRowCount(std::max<int>(2, int(groups.size()) + 1));
    for (size_t i = 0; i < groups.size(); ++i) {
        g->SetCell(0, int(i) + 1, groups[i].Name());
        g->SetCell(1, int(i) + 1, QString::number(groups[i].FileCount));
        g->SetCell(2, int(i) + 1, QString::number(CurrentKind));
        g->SetCell(3, int(i) + 1, QString::number(groups[i].FileCount));
    }
    g->EndUpdate();
}

// With keepLevel false the window enters the file view. With true, as for the local list beside
// the groups or during a transfer, the level and the up buttons stay as they are. The number text
// is made from CurrentKind, so that has to match the list.
void TMainForm::SetFileList(TStringGrid* g, const TQVFile& list, bool keepLevel)
{
    g->hide();
    if (!keepLevel) {
        ViewLevel = 2;
        ChangeDirBtn(true);
    }
    ClearGrid(g);
    // The selection flags hold 1000 rows.
    const int n = std::min<int>(int(list.size()), 1000);
    g->BeginUpdate();
    g->SetRowCount(std::max(2, n + 1));
    ChangeGridSize(g, 2);
    g->SetCell(0, 0, QStringLiteral("名　前"));
    g->SetCell(1, 0, QStringLiteral("更新日時"));
    for (int i = 0; i < n; ++i) {
        const TQVFileRec& e = list[size_t(i)];
        // A record without a name leaves its row blank.
        if (e.Name().isEmpty())
            continue;
        g->SetCell(0, i + 1, GetFileNumStr(CurrentKind, e.Name()) + e.TitleText());
        g->SetCell(1, i + 1, e.Time());
        g->SetCell(2, i + 1, e.Name());
    }
    g->EndUpdate();
    // Each new list starts in the basic order with no arrow in the header.
    sortCol_ = 0;
    sortOrder_ = 0;
    GridSort(g, 0, 0);
    g->show();
}

// Order 1 sorts upwards and 2 downwards by the given column; 0 means the basic order, column 0
// upwards, whatever column is passed. Whole rows of four cells move, so the hidden file name stays
// with its title.
void TMainForm::GridSort(TStringGrid* g, int column, int order)
{
    const int key = order != 0 ? column : 0;
    std::vector<std::array<QString, 4>> rows;
    for (int r = 1; r < g->RowCount(); ++r)
        rows.push_back({g->Cell(0, r), g->Cell(1, r), g->Cell(2, r), g->Cell(3, r)});
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        return collator.compare(a[size_t(key)], b[size_t(key)]) < 0;
    });
    // Reversing the sorted rows also reverses those with equal keys.
    if (order == 2)
        std::reverse(rows.begin(), rows.end());
    g->BeginUpdate();
    for (size_t i = 0; i < rows.size(); ++i)
        for (int c = 0; c < 4; ++c)
            g->SetCell(c, int(i) + 1, rows[i][size_t(c)]);
    g->EndUpdate();
    // The flags go by row number and would mark other files after the sort.
    ClearSelection(g);
}

bool TMainForm::Selected(TStringGrid* g, int row) const
{
    // Rows past 1000 have no flag and count as not selected.
    return row >= 0 && row <= 1000 && selFlags_[size_t(gridIndex(g))][size_t(row)];
}

int TMainForm::GetSelCount(TStringGrid* g) const
{
    const auto& f = selFlags_[size_t(gridIndex(g))];
    return int(std::count(f.begin(), f.end(), true));
}

bool TMainForm::IsGridEmpty(TStringGrid* g) const
{
    // The grids keep at least two rows, so a blank first cell in the one data row is what marks an
    // empty list.
    return g->RowCount() < 2 || (g->RowCount() == 2 && g->Cell(0, 1).isEmpty());
}

void TMainForm::ClearSelection(TStringGrid* g)
{
    ClearSelectionArray(g);
    if (g->RowCount() > 1)
        g->SetRow(1);
}

void TMainForm::ClearSelectionArray(TStringGrid* g)
{
    auto& f = selFlags_[size_t(gridIndex(g))];
    // Just the rows that change are repainted.
    for (int r = 0; r <= 1000; ++r)
        if (f[size_t(r)]) {
            f[size_t(r)] = false;
            g->InvalidateRow(r);
        }
}

bool TMainForm::CheckSelectGrid(TStringGrid* g, int flag) const
{
    // False for one case: the local grid in area 2 or 3, where uploading is not possible. flag is
    // 1 or a row number, so the header, row 0, passes in all areas.
    return !(g == LocalGrid && flag != 0 && (work_.Area == 2 || work_.Area == 3));
}

void TMainForm::UpDownSelectionRows(TStringGrid* g, int step)
{
    if (!CheckSelectGrid(g, 1) || IsGridEmpty(g))
        return;
    // The grid has not moved its current row yet when this runs; it does so afterwards. The target
    // is therefore worked out here and the same step is handed to CheckUDBtn: at row 5 a step of 1
    // marks and examines row 6.
    const int row = g->Row() + step;
    if (row < 1 || row >= g->RowCount() || row > 1000)
        return;
    ClearSelectionArray(g);
    selFlags_[size_t(gridIndex(g))][size_t(row)] = true;
    g->InvalidateRow(row);
    anchorRow_[size_t(gridIndex(g))] = row;
    CheckUDBtn(g, step);
}

// Works out which direction is possible for the grid last used and enables that one alone. offset
// is the step the grid's current row is still about to take, and 0 after a mouse action.
void TMainForm::CheckUDBtn(TStringGrid* g, int offset)
{
    bool ok = offset != 0 || !IsGridEmpty(g);
    const int row = g->Row() + offset;
    // A kind with no files offers nothing to transfer.
    if (ok && ViewLevel == 1)
        ok = cellOr(g, 3, row) != QLatin1String("0");
    // In area 3 these views list folders; a download needs an opened group.
    if (work_.Area == 3 && (ViewLevel == 1 || ViewLevel == 3))
        ok = false;
    if (ok)
        ok = GetSelCount(g) > 0;
    if (!ok)
        ChangeUDbtn(false, false);
    else if (g == LocalGrid)
        ChangeUDbtn(true, false);
    else
        ChangeUDbtn(false, true);
}

void TMainForm::ChangeUDbtn(bool up, bool down)
{
    // The area rule is applied here, so no caller can enable uploading or deleting outside area 1.
    up = up && work_.Area == 1;
    for (QAction* a : {N_up, N_changeup, N_allup})
        a->setEnabled(up);
    UPLoadBtn->setEnabled(up);
    for (QAction* a : {N_down, N_changedown, N_alldown})
        a->setEnabled(down);
    DOWNLoadBtn->setEnabled(down);
    N_delete->setEnabled(down && work_.Area == 1);
}

void TMainForm::ChangeDirBtn(bool on)
{
    LocalDirBtn->setEnabled(on);
    ServerDirBtn->setEnabled(on);
}

// With progressVisible false the progress window is hidden even when the panels are being
// disabled, so a batch has to bring it back through ShowProgress.
void TMainForm::ChangeEnable(bool on, bool progressVisible)
{
    LocalGrid->setEnabled(on);
    ServerGrid->setEnabled(on);
    BackPanel->setEnabled(on);
    TopPanel->setEnabled(on);
    if (progressVisible) {
        ShowProgress(true);
    } else {
        BarForm->hide();
    }
}

// Puts the window in the state without an open area: lists hidden, commands off and the area
// buttons lime, so that each can be clicked.
void TMainForm::SetNoPage()
{
    ViewLevel = 0;
    CommentPanel->setText(QString());
    for (QPushButton* b : IDButton)
        b->setStyleSheet(QStringLiteral("color: lime; border: none; padding: 2px 8px;"));
    ChangePanelLocal(QString());
    ChangePanelServer(QString());
    LocalGrid->hide();
    ServerGrid->hide();
    ChangeUDbtn(false, false);
    ChangeDirBtn(false);
}

void TMainForm::GridDrawCell(TStringGrid* g, int col, int row, const TRect& rect, unsigned state)
{
    TCanvas& cv = g->Canvas();
    cv.Font.Name = kWindowFace;
    cv.Font.Height = -12;
    if (row == 0) {
        const bool pressed = (state & gdSelected) != 0 && headerDown_;
        cv.Brush.Color = clBtnFace;
        cv.FillRect(rect);
        cv.Font.Color = clBlack;
        // While the mouse is down the header text moves by one pixel, which makes it look pressed.
        const int off = pressed ? 3 : 2;
        cv.TextRect(rect, rect.Left + off, rect.Top + off, g->Cell(col, row));
        // The arrow takes 17 pixels at the right end, so a narrower column goes without it. The
        // basic order shows none.
        if (ViewLevel == 2 && col == sortCol_ && sortOrder_ != 0 && rect.Width() > 17) {
            cv.Font.Color = clRed;
            cv.TextOut(rect.Right - 17, rect.Top + 2, sortOrder_ == 1 ? QStringLiteral("▲") : QStringLiteral("▼"));
        }
    } else {
        if (IsGridEmpty(g) && row == 1) {
            cv.Brush.Color = clBlack;
            cv.FillRect(rect);
        } else {
            const bool sel = Selected(g, row);
            const TColor back = sel ? clGray : (row % 2 == 1 ? clBlack : kEvenRow);
            cv.Brush.Color = back;
            cv.FillRect(rect);
            cv.Font.Color = clWhite;
            const QString text = g->Cell(col, row);
            // In level 3 the two grids differ: the local one lists files, the server one groups,
            // so the icon depends on the grid too.
            if (col == 0) {
                // The text fills the cell; the icon goes over its left end.
                const bool fileIcon = ViewLevel == 2 || (g == LocalGrid && ViewLevel == 3);
                cv.TextRect(rect, rect.Left + 18, rect.Top + 4, text);
                if (!text.isEmpty())
                    cv.Draw(rect.Left, rect.Top, rowIcon(fileIcon, back));
            } else if (col == 1 && (ViewLevel == 1 || ViewLevel == 3)) {
                const int w = cv.TextWidth(text);
                // Numbers end 2 pixels before the right edge. In a column of 40, a text of 12
                // starts at Right - 14; one of 39 does not fit and starts at the left, so its
                // first digits stay visible.
                const int x = w + 2 > rect.Width() ? rect.Left + 2 : rect.Right - w - 2;
                cv.TextRect(rect, x, rect.Top + 4, text);
            } else {
                cv.TextRect(rect, rect.Left + 2, rect.Top + 4, text);
            }
        }
    }
    cv.Pen.Color = clBlack;
    cv.MoveTo(rect.Right - 1, rect.Top);
    cv.LineTo(rect.Right - 1, rect.Bottom);
    // An empty list frames its blank row, so the focus shows on it too.
    g->DrawRowFocusMark(col, row, rect, clWhite);
}

void TMainForm::GridMouseDown(TStringGrid* g, int button, unsigned shift, int x, int y)
{
    int col = -1, row = -1;
    g->MouseToCell(x, y, col, row);
    if (button == mbRight) {
        // The menu opens on this press (the window system's context request follows it), so a
        // row outside the selection becomes the selection first and the menu acts on it.
        SelectForMenu(g, row);
        return;
    }
    if (button != mbLeft || dblClickGuard_)
        return;
    // The press is just noted and drawn; sorting waits for the release in GridMouseUp.
    if (row == 0 && ViewLevel == 2) {
        headerDown_ = true;
        g->InvalidateRow(0);
        return;
    }
    if (!CheckSelectGrid(g, row) || IsGridEmpty(g) || row < 1)
        return;
    // A plain press sets the anchor and the release selects from there, so pressing on row 3 and
    // releasing on row 7 takes 3 to 7. With Alt the old anchor stays, which extends from the last
    // row used.
    if (!(shift & ssAlt))
        anchorRow_[size_t(gridIndex(g))] = row;
}

void TMainForm::GridMouseUp(TStringGrid* g, int button, unsigned shift, int x, int y)
{
    int col = -1, row = -1;
    g->MouseToCell(x, y, col, row);
    if (headerDown_) {
        headerDown_ = false;
        g->InvalidateRow(0);
        // A release outside the header row gives up the sort.
        if (row == 0 && col >= 0) {
            // Repeated clicks on one header go upwards, downwards and back to the basic order;
            // another column begins with upwards.
            if (col != sortCol_)
                sortOrder_ = 0;
            sortOrder_ = sortOrder_ == 2 ? 0 : sortOrder_ + 1;
            sortCol_ = col;
            GridSort(g, col, sortOrder_);
        }
        g->SetRow(1);
        // After a sort nothing is selected, so this greys out the commands.
        CheckUDBtn(g, 0);
        return;
    }
    auto& flags = selFlags_[size_t(gridIndex(g))];
    if (button != mbLeft)
        return;
    // This release ends a double click. The list may have been replaced under the mouse, and a
    // selection now would mark a row of the new one.
    if (dblClickGuard_) {
        dblClickGuard_ = false;
        return;
    }
    if (!CheckSelectGrid(g, row) || IsGridEmpty(g) || row < 1 || row > 1000)
        return;
    // Ctrl flips this row and leaves the others as they are.
    if (shift & ssCtrl) {
        flags[size_t(row)] = !flags[size_t(row)];
        g->InvalidateRow(row);
    } else {
        // The anchor is 0 after a list was filled, and row 0 is the header, so it is raised to 1.
        const int a = std::clamp(anchorRow_[size_t(gridIndex(g))], 1, 1000);
        const int lo = std::min(a, row), hi = std::max(a, row);
        // The loop covers all data flags, so rows outside the range lose their mark. Rows past the
        // last one are not marked even if the anchor lies there.
        for (int r = 1; r <= 1000; ++r) {
            const bool want = r >= lo && r <= hi && r < g->RowCount();
            if (flags[size_t(r)] != want) {
                flags[size_t(r)] = want;
                g->InvalidateRow(r);
            }
        }
        // The next extension with Alt starts from the row released on.
        anchorRow_[size_t(gridIndex(g))] = row;
    }
    CheckUDBtn(g, 0);
}

void TMainForm::GridKeyDown(TStringGrid* g, uint16_t& key, unsigned shift)
{
    if (key == VK_DOWN || key == VK_UP) {
        // The key is passed on so that the grid moves its current row itself. It is set to 0 where
        // the local grid may not be selected, which stops that move.
        UpDownSelectionRows(g, key == VK_DOWN ? 1 : -1);
        if (!CheckSelectGrid(g, 1))
            key = 0;
    } else if (key == 'A' && (shift & ssCtrl)) {
        // The number command is enabled exactly when CheckUDBtn has allowed a transfer for this
        // grid, so Ctrl+A needs a selection that can be transferred first.
        QAction* second = g == LocalGrid ? N_changeup : N_changedown;
        if (second->isEnabled()) {
            auto& flags = selFlags_[size_t(gridIndex(g))];
            for (int r = 0; r < g->RowCount() && r <= 1000; ++r)
                flags[size_t(r)] = true;
            g->InvalidateGrid();
        }
        key = 0;
    } else if (key == VK_F1 && (shift & ssShift)) {
        ToggleLog();
        key = 0;
    } else if ((key == VK_RETURN || key == VK_SPACE) && !(shift & (ssShift | ssAlt))) {
        // The row under the focus mark as a click takes it (Ctrl+Space as Ctrl and a click);
        // Enter or Space on a folder opens it as a double click does.
        const bool toggle = key == VK_SPACE && (shift & ssCtrl);
        // Selects or flips the current row and returns false, changing nothing, when no row can be
        // taken. It is called again after a folder has opened, because filling the list cleared
        // the flags.
        const auto takeRow = [this, g, toggle] {
            const int row = g->Row();
            if (row < 1 || row > 1000 || IsGridEmpty(g) || !CheckSelectGrid(g, 1))
                return false;
            auto& flags = selFlags_[size_t(gridIndex(g))];
            if (toggle) {
                flags[size_t(row)] = !flags[size_t(row)];
            } else {
                ClearSelectionArray(g);
                flags[size_t(row)] = true;
                anchorRow_[size_t(gridIndex(g))] = row;
            }
            g->InvalidateRow(row);
            CheckUDBtn(g, 0);
            return true;
        };
        // GridDblClick goes by the selection, so the row has to be taken before it is called. A
        // flip with Ctrl+Space does not open the folder.
        if (takeRow() && !toggle && (ViewLevel == 1 || ViewLevel == 3)) {
            GridDblClick(g);
            dblClickGuard_ = false; // no mouse release follows
            // The list was hidden while it changed: the keyboard stays with it, and the row
            // under its focus mark is the selection.
            if (g->isVisible()) {
                g->setFocus(Qt::OtherFocusReason);
                takeRow();
            }
        }
        key = 0;
    }
}

void TMainForm::ToggleLog() { LogPanel->setVisible(!LogPanel->isVisible()); }

void TMainForm::CopyLog()
{
    QString text;
    for (int i = 0; i < DebugListBox->count(); ++i)
        text += DebugListBox->item(i)->text() + QStringLiteral("\r\n");
    // The collected error lines are replaced by the copied text as one entry.
    errorRecord_ = {text};
    QApplication::clipboard()->setText(text);
}

// Opens the first selected kind or group and fills both grids for it; in the file view it does
// nothing but set the guard. It relies on an earlier click or key having set the selection.
void TMainForm::GridDblClick(TStringGrid* g)
{
    if (g == LocalGrid && (!CheckSelectGrid(g, 1) || ViewLevel == 3))
        return;
    // Set even if this double click opens nothing, since the mouse release that follows must be
    // swallowed either way.
    dblClickGuard_ = true;
    if (ViewLevel != 1 && ViewLevel != 3)
        return;
    int row = 0;
    for (int r = 1; r < g->RowCount() && r <= 1000; ++r)
        if (Selected(g, r)) {
            row = r;
            break;
        }
    if (row == 0)
        return;
    bool ok = false;
    int kind = g->Cell(2, row).toInt(&ok);
    if (!ok || kind < 0 || kind >= kKindCount)
        kind = 0;
    // Groups are listed from row 1 in their stored order, so row 3 is group 2.
    int group = row - 1;
    // Hiding the lists while they change drops the keyboard; it comes back to this list.
    const bool hadFocus = g->hasFocus();
    LocalGrid->hide();
    ServerGrid->hide();
    ChangeEnable(false, false);
    int level = ViewLevel;
    // A kind with a single group skips the group view: the level is set to 3 and the group to 0,
    // as though the user had picked that one.
    if (work_.Area == 3 && level == 1 && sample_.Groups[size_t(kind)].size() == 1) {
        CurrentKind = kind;
        level = 3;
        group = 0;
    } else if (level == 1) {
        CurrentKind = kind;
        group = 0;
    }
    ChangeDirBtn(true);
    // CurrentKind must be settled by now, as the lists, the captions and SetFileList's number
    // texts all follow it.
    TQVFile& local = localList(CurrentKind);
    const QString caption = KindCaption(CurrentKind);
    if (work_.Area != 3) {
        ChangePanelLocal(caption);
        ChangePanelServer(caption);
        SetFileList(LocalGrid, local, false);
        SetFileList(ServerGrid, serverFiles_[size_t(CurrentKind)], false);
    } else if (level == 1) {
        ChangePanelLocal(caption);
        ChangePanelServer(caption);
        // The level is kept here because SetDirList2 sets it to 3 right after.
        SetFileList(LocalGrid, local, true);
        SetDirList2();
    } else {
        const auto& groups = sample_.Groups[size_t(CurrentKind)];
        if (group >= 0 && group < int(groups.size())) {
            const QString name = groups[size_t(group)].Name();
            ChangePanelLocal(caption);
            ChangePanelServer(caption + QStringLiteral(" / ") + name);
            // A caption "A" and a group "B" give "/A/B/", the folder UpDownProc then downloads
            // from.
            sampleDir_ = u'/' + caption.trimmed() + u'/' + name + u'/';
            SetFileList(LocalGrid, local, false);
            // The group's files take the place of the kind's server list, so downloading and
            // refreshing work as in the other areas. Uploading and deleting are off in area 3, and
            // opening another area reads serverFiles_ afresh.
            serverFiles_[size_t(CurrentKind)] = sample_.FilesOf(CurrentKind, group);
            SetFileList(ServerGrid, serverFiles_[size_t(CurrentKind)], false);
        }
    }
    // Filling the lists has cleared the selection, so there is nothing to act on yet.
    ChangeUDbtn(false, false);
    LocalGrid->show();
    ServerGrid->show();
    ChangeEnable(true, false);
    if (hadFocus && g->isVisible())
        g->setFocus(Qt::OtherFocusReason);
}

void TMainForm::DirBtnClick()
{
    // No release over a grid follows this click, so a guard left set would swallow the next real
    // one.
    dblClickGuard_ = false;
    // From a group's files the way up leads to the list of groups, but only if there are several.
    // A single group was skipped on the way in and is skipped on the way back.
    if (work_.Area == 3 && ViewLevel == 2 && sample_.Groups[size_t(CurrentKind)].size() > 1) {
        SetFileList(LocalGrid, localList(CurrentKind), true);
        SetDirList2();
        ViewLevel = 3;
        return;
    }
    SetDirList(LocalGrid);
    SetDirList(ServerGrid);
}

// Makes the row the sole selection before a menu opens. A row already selected returns early, so a
// selection of several rows stays whole and the menu acts on all of them.
void TMainForm::SelectForMenu(TStringGrid* g, int row)
{
    auto& flags = selFlags_[size_t(gridIndex(g))];
    if (!CheckSelectGrid(g, row) || IsGridEmpty(g) || row < 1 || row > 1000 || row >= g->RowCount() ||
        flags[size_t(row)])
        return;
    for (int r = 1; r <= 1000; ++r) {
        if (flags[size_t(r)] != (r == row)) {
            flags[size_t(r)] = r == row;
            g->InvalidateRow(r);
        }
    }
    anchorRow_[size_t(gridIndex(g))] = row;
    g->SetRow(row);
}

void TMainForm::PopupMenu(TStringGrid* g, QPoint pos)
{
    // The menu entries are enabled for the present selection before the menu appears.
    CheckUDBtn(g, 0);
    (g == LocalGrid ? LocalPopupMenu : ServerPopupMenu)->popup(g->viewport()->mapToGlobal(pos));
}

// ---------------------------------------------------------------- frame

void TMainForm::ToggleMaximise()
{
    if (maximised_) {
        setGeometry(savedBounds_);
        SysImage2->setPixmap(captionGlyph(0));
        SysImage2->setToolTip(QStringLiteral("最大化"));
        maximised_ = false;
    } else {
        // The available area leaves the task bar free. The old bounds are saved before the
        // geometry changes, or restoring would have nothing to go back to.
        const QRect work = (screen() ? screen() : QGuiApplication::primaryScreen())->availableGeometry();
        savedBounds_ = geometry();
        setGeometry(work);
        SysImage2->setPixmap(captionGlyph(1));
        SysImage2->setToolTip(QStringLiteral("元に戻す(縮小)"));
        maximised_ = true;
    }
    WinStatus->setProperty("state", maximised_ ? 1 : 0);
}

// Edge commands: 1 left, 2 right, 3 top, 4 top-left, 5 top-right, 6 bottom, 7 bottom-left,
// 8 bottom-right; 0 none.
int TMainForm::SizeCommandAt(QPoint p) const
{
    // Corners win over edges. In a window of 800 by 600 with a band of 22, (10, 10) gives 4, (10,
    // 300) gives 1, (790, 590) gives 8 and (400, 300) gives 0.
    const int w = width(), h = height();
    if (p.x() <= kBand)
        return p.y() <= kBand ? 4 : p.y() >= h - kBand ? 7 : 1;
    if (p.x() >= w - kBand)
        return p.y() <= kBand ? 5 : p.y() >= h - kBand ? 8 : 2;
    if (p.y() <= kBand)
        return 3;
    if (p.y() >= h - kBand)
        return 6;
    return 0;
}

void TMainForm::UpdateCursor(QPoint p)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    const int w = width();
    // A maximised window cannot be sized and keeps the arrow. Otherwise the shape follows the
    // command that a press at this point would start.
    if (!maximised_ && (p.x() < 5 || p.x() >= w - 4 || p.y() < 5 || p.y() > 15)) {
        switch (SizeCommandAt(p)) {
        case 1:
        case 2:
            shape = Qt::SizeHorCursor;
            break;
        case 4:
        case 8:
            shape = Qt::SizeFDiagCursor;
            break;
        case 5:
        case 7:
            shape = Qt::SizeBDiagCursor;
            break;
        case 3:
        case 6:
            shape = Qt::SizeVerCursor;
            break;
        default:
            break;
        }
    }
    WinStatus->setCursor(shape);
}

// Stands in for the missing system frame: the caption moves and maximises the window, the border
// sizes it, and the two pictures act as buttons. Returning true ends the event here; the rest goes
// to the base class.
bool TMainForm::eventFilter(QObject* o, QEvent* e)
{
    const bool caption = o == TopPanel || o == Label1 || o == VersionLabel;
    if ((o == SysImage1 || o == SysImage2) && e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        // The release has to lie within the picture, so sliding off before letting go cancels the
        // click.
        if (me->button() == Qt::LeftButton && static_cast<QWidget*>(o)->rect().contains(me->position().toPoint())) {
            if (o == SysImage1)
                close();
            else
                ToggleMaximise();
        }
        return true;
    }
    if (caption || o == WinStatus) {
        switch (e->type()) {
        case QEvent::MouseButtonDblClick:
            if (caption) {
                ToggleMaximise();
                return true;
            }
            break;
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            // While maximised no press starts a move or a sizing.
            if (me->button() != Qt::LeftButton || maximised_)
                break;
            // Moves are measured from this point and geometry, not from the step before, so
            // rounding and stops at the minimum size do not add up. The position is global because
            // the window itself moves under the mouse.
            pressGlobal_ = me->globalPosition().toPoint();
            pressGeometry_ = geometry();
            if (caption) {
                update();
                moving_ = true;
                return true;
            }
            sizeCommand_ = SizeCommandAt(mapFromGlobal(pressGlobal_));
            // A press that hits no edge is passed on.
            return sizeCommand_ != 0;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            const QPoint d = me->globalPosition().toPoint() - pressGlobal_;
            if (moving_) {
                move(pressGeometry_.topLeft() + d);
                return true;
            }
            if (sizeCommand_ != 0) {
                QRect r = pressGeometry_;
                const int c = sizeCommand_;
                // The opposite edge stays fixed and the minimum size stops the drag. QRect's right
                // edge is left + width - 1, hence the 1: with right at 799 and a minimum of 500,
                // left goes no further than 300.
                if (c == 1 || c == 4 || c == 7)
                    r.setLeft(std::min(r.left() + d.x(), r.right() - minimumWidth() + 1));
                if (c == 2 || c == 5 || c == 8)
                    r.setRight(std::max(r.right() + d.x(), r.left() + minimumWidth() - 1));
                if (c == 3 || c == 4 || c == 5)
                    r.setTop(std::min(r.top() + d.y(), r.bottom() - minimumHeight() + 1));
                if (c == 6 || c == 7 || c == 8)
                    r.setBottom(std::max(r.bottom() + d.y(), r.top() + minimumHeight() - 1));
                setGeometry(r);
                return true;
            }
            // No drag is running, so just the pointer shape changes. The position is shifted from
            // the frame's coordinates to the window's, which SizeCommandAt expects.
            if (o == WinStatus)
                UpdateCursor(me->position().toPoint() + WinStatus->pos());
            break;
        }
        case QEvent::MouseButtonRelease:
            // Ends either kind of drag; a release without one is passed on.
            if (moving_ || sizeCommand_ != 0) {
                moving_ = false;
                sizeCommand_ = 0;
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(o, e);
}

// ---------------------------------------------------------------- the export

int ShowBackUp(const char* loginText, int highIndex, void* appWindow)
{
    // Blocks until the window is closed and then returns 2. A null login text or any exception
    // gives 0, so no exception leaves this function and reaches the caller.
    try {
        if (!loginText)
            return 0;
        // appWindow must be null or point to a QWidget, as the cast from void* is not checked.
        QWidget* owner = static_cast<QWidget*>(appWindow);
        const QString user = UserNameFromLogin(loginText, highIndex);
        TMainForm form(user, owner);
        form.exec();
        return 2;
    } catch (...) {
        return 0;
    }
}

} // namespace qv::backup
