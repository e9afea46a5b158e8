/*
 * Runs the strip of list buttons, code boxes and small action buttons for the main window's views,
 * and the code lists behind them. A list button or a typed code changes the code tables, blanks
 * the affected rows and starts a server request; the view's search button is disabled meanwhile,
 * and handlers test that state before starting more work. Codes from the history menu or the stock
 * search go through the same boxes as typed ones. Actions that need stock names request them first
 * and resume in NamesArrived. Drawing goes through BoardServices(), which may be null, so the
 * tables are kept up to date without it.
 */
#include "mainwin/ui/BoardLists.h"

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/codes/StockCodes.h"
#include "core/vocabulary/ViewNo.h"
#include "core/ui/BoardServices.h"
#include "core/ui/EditKeyFilters.h"
#include "core/ui/MainStatus.h"
#include "mainwin/engine/BoardListAdd.h"
#include "mainwin/engine/CodeHistory.h"
#include "mainwin/engine/CodeHistoryMenu.h"
#include "mainwin/engine/KeyAssign.h"
#include "mainwin/engine/MainHandlers.h"
#include "mainwin/ui/CodeForm.h"
#include "mainwin/ui/CodeHistoryPopup.h"
#include "mainwin/ui/MainFrameParts.h"
#include "mainwin/ui/OptionForm.h"
#include "mainwin/ui/QV225CodeForm.h"
#include "core/ui/SearchForm.h"
#include "platform/forms/Timer.h"
#include "platform/forms/WidgetColour.h"
#include "core/vocabulary/MarketDigit.h"

#include <QBoxLayout>

#include <algorithm>
#include <QColor>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace qv {

namespace {
// Stands for the Enter key in the key handlers. The timer, the history menu and the search dialog
// pass it too, to run a box's code without a key event.
constexpr char16_t kEnter = u'\r';

// A null button or one without the property gives 0.
int tagOf(const QPushButton* b) { return b ? b->property("tag").toInt() : 0; }

// Takes a 0-based row and does not check it, so callers must keep it within BoardRows.
void emptyBoardRow(TReplyTables& tables, int row)
{
    TBoardRow& r = tables.BoardRows[size_t(row)];
    r = TBoardRow{};
    // moveBoardRow sets the same value on a row whose cell has to be drawn anew.
    r.RawTime = 65535;
    r.Time = kEmptyField;
}
} // namespace

// The frame's window is the parent of this object and of Panel, so it owns both. The frame's
// QVMainteButton and QVSearch6 must exist already, because their clicks are connected here, and
// its data folder must be known, because the list titles are read before the constructor ends.
TBoardLists::TBoardLists(TMainFrameParts& frame) : QObject(frame.Window()), frame_(frame), tables_(frame.Tables())
{
    Panel = new QWidget(frame.Window());
    Panel->setObjectName(QStringLiteral("ListPanel"));
    auto* outer = new QHBoxLayout(Panel);
    outer->setContentsMargins(4, 0, 4, 0);
    outer->setSpacing(0);
    // One group of controls per view's top panel; only the current view's group shows.
    QHBoxLayout* row = nullptr;
    // Starts a new group and points row at its layout. The button and box calls that follow add to
    // that row, so the order of calls below is the order on screen. Adding a widget to the row
    // also moves it from Panel into the group, which is why hiding the group hides its controls.
    auto group = [&](int index) {
        auto* w = new QWidget(Panel);
        w->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        row = new QHBoxLayout(w);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        outer->addWidget(w);
        TopGroups[size_t(index)] = w;
    };
    // The tag means something different for each kind of button: a page for the arrows, a list
    // number for the list buttons, a search target for the ？ buttons and a history for the ↓
    // buttons.
    auto button = [&](const QString& name, const QString& caption, int tag) {
        auto* b = new QPushButton(caption, Panel);
        b->setObjectName(name);
        b->setProperty("tag", tag);
        // Small toolbar buttons, as wide as their captions.
        b->setFixedWidth(std::max(30, b->fontMetrics().horizontalAdvance(caption) + 14));
        // A caption 40 pixels wide gives a 54-pixel button; one of 10 pixels would give 24 and is
        // raised to 30.
        row->addWidget(b);
        return b;
    };
    // Typed keys reach FilterCodeKey through eventFilter, and pasted text reaches it through the
    // filter set here. Both use the same limit of 5, so a change to one belongs in the other as
    // well.
    auto box = [&](const char* name) {
        auto* e = new QLineEdit(Panel);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(5);
        e->setFixedWidth(60);
        e->installEventFilter(this);
        FilterPastedText(e, [](const QLineEdit* box, char16_t k) { return FilterCodeKey(box, k, 5, false); });
        row->addWidget(e);
        return e;
    };

    // Board and list table.
    group(0);
    // Slots 1 to 10 are the numbered buttons, 11 pages forward and 12 pages back. Slot 12 is
    // created first because the row places its buttons from left to right in creation order.
    QVcode[12] = button(QStringLiteral("QVcode12"), QStringLiteral("◀"), BackPageTag);
    QVcode[12]->setToolTip(QStringLiteral("若い番号へスクロール"));
    for (int b = 1; b <= 10; ++b) {
        QVcode[size_t(b)] = button(QStringLiteral("QVcode%1").arg(b), QString::number(b), b);
        // The handler gets the button's position, not a list number, because the number on the
        // button changes with the page.
        connect(QVcode[size_t(b)], &QPushButton::clicked, this, [this, b] { QVcode1Click(b); });
    }
    QVcode[11] = button(QStringLiteral("QVcode11"), QStringLiteral("▶"), ForwardPageTag);
    QVcode[11]->setToolTip(QStringLiteral("後ろの番号へスクロール"));
    connect(QVcode[11], &QPushButton::clicked, this, [this] { QVcode11Click(false); });
    connect(QVcode[12], &QPushButton::clicked, this, [this] { QVcode11Click(true); });
    CodeEdit = box("CodeEdit");
    // The tags of the ？ buttons (1, 6, 4 and 7) are the indexes of the Targets that
    // QVCodeNameClick fills in. A new tag needs a target of the same number there.
    QVCodeName = button(QStringLiteral("QVCodeName"), QStringLiteral("？"), 1);
    HisButton1 = button(QStringLiteral("HisButton1"), QStringLiteral("↓"), 0);
    QVRegist = button(QStringLiteral("QVRegist"), QStringLiteral("登録"), 0);

    // 225 board.
    group(1);
    // Button 0 is the built-in list, which has no file; buttons 1 to 5 each stand for a list file.
    Qv225Code[0] = button(QStringLiteral("Qv225Code0"), QStringLiteral("日経225"), 0);
    for (int t = 1; t <= 5; ++t)
        Qv225Code[size_t(t)] = button(QStringLiteral("Qv225Code%1").arg(t), QString::number(t), t);
    for (int t = 0; t <= 5; ++t)
        connect(Qv225Code[size_t(t)], &QPushButton::clicked, this, [this, t] { Qv225Code1Click(t); });
    CodeEdit3 = box("CodeEdit3");
    QVCodeName3 = button(QStringLiteral("QVCodeName3"), QStringLiteral("？"), 6);
    HisButton3 = button(QStringLiteral("HisButton3"), QStringLiteral("↓"), 2);
    QV225Regist = button(QStringLiteral("QV225Regist"), QStringLiteral("登録"), 0);
    connect(QV225Regist, &QPushButton::clicked, this, [this] { QV225RegistClick(); });

    // Chart view.
    group(2);
    QVCodeName2 = button(QStringLiteral("QVCodeName2"), QStringLiteral("？"), 4);
    QVRegistChart = button(QStringLiteral("QVRegistChart"), QStringLiteral("登録"), 0);

    // Company page.
    group(3);
    CodeEdit4 = box("CodeEdit4");
    QVCodeName4 = button(QStringLiteral("QVCodeName4"), QStringLiteral("？"), 7);
    HisButton5 = button(QStringLiteral("HisButton5"), QStringLiteral("↓"), 4);
    QVRegistCompany = button(QStringLiteral("QVRegistCompany"), QStringLiteral("登録"), 0);
    outer->addStretch(1);
    // Hides every group until a view is chosen.
    ShowViewControls(-1);

    // The clicked button is passed on because QVRegistClick has to remember which of the three to
    // press again when names are missing.
    for (QPushButton* b : {QVRegist, QVRegistChart, QVRegistCompany})
        connect(b, &QPushButton::clicked, this, [this, b] { QVRegistClick(b); });
    for (QPushButton* b : {QVCodeName, QVCodeName2, QVCodeName3, QVCodeName4})
        connect(b, &QPushButton::clicked, this, [this, b] { QVCodeNameClick(b); });
    HisPopup = new QMenu(Panel);
    HisPopup->setObjectName(QStringLiteral("HisPopup"));
    for (QPushButton* b : {HisButton1, HisButton3, HisButton5})
        connect(b, &QPushButton::clicked, this, [this, b] { HisButton1Click(b); });
    connect(frame.QVMainteButton, &QPushButton::clicked, this, [this] { QVMainteButtonClick(); });
    connect(frame.QVSearch6, &QPushButton::clicked, this, [this] { CodeEdit4KeyPress(kEnter); });

    // The timer retries an Enter that met a running request. It stays off until a box starts it,
    // and its Tag then says which box to run.
    InKeyTimer.SetEnabled(false);
    InKeyTimer.SetInterval(500);
    InKeyTimer.OnTimer = [this] { InKeyTimerTimer(); };

    // No list shown yet; the buttons' hints are their lists' titles.
    BoardListNo = 255;
    // BoardListNo has to hold 255 before this call, which paints the button of the current list
    // red; no number from 1 to 10 matches 255, so all ten come out black.
    ShowListPage(0);
    Set225Hints();
}

TBoardLists::~TBoardLists() = default;

// Folder and file name are joined as they are, with no separator added here.
QString TBoardLists::listPath(int listNo) const { return frame_.DataFolderPath() + CodeListFileName(listNo); }
QString TBoardLists::list225Path(int listNo) const { return frame_.DataFolderPath() + Code225ListFileName(listNo); }

void TBoardLists::colourButton(QPushButton* b, const QColor& colour) { SetButtonColours(b, colour); }

// ---- list buttons ----

void TBoardLists::ShowListPage(int page)
{
    // Puts the ten numbers of a 0-based page on the buttons: on page 2, button 3 becomes list 23.
    // Caption and tag change together, and later clicks read the number from the caption. Calling
    // it again for the same page rereads the titles, which is how the hints are refreshed after
    // the registration dialog.
    for (int b = 1; b <= 10; ++b) {
        const int n = b + 10 * page;
        QPushButton* btn = QVcode[size_t(b)];
        btn->setText(QString::number(n));
        btn->setProperty("tag", n);
        btn->setToolTip(ReadCodeListTitle(listPath(n)));
        // The mark is worked out from BoardListNo each time, so it disappears when the user pages
        // away from the shown list and comes back with its page.
        colourButton(btn, n == BoardListNo ? QColor(Qt::red) : QColor(Qt::black));
    }
}

void TBoardLists::Set225Hints()
{
    // Starts at 1 because the built-in list on button 0 has no file to take a title from.
    for (int t = 1; t <= 5; ++t)
        Qv225Code[size_t(t)]->setToolTip(ReadCodeListTitle(list225Path(t)));
}

void TBoardLists::QVcode11Click(bool back)
{
    const int page = back ? ListPageBack(BackPageTag) : ListPageForward(ForwardPageTag);
    // Both tags are set to the same page, so a step back after a step forward starts from the page
    // on screen.
    ForwardPageTag = BackPageTag = page;
    QVcode[11]->setProperty("tag", page);
    QVcode[12]->setProperty("tag", page);
    ShowListPage(page);
}

void TBoardLists::ChangeQVFont(bool board225, int listNo, const QColor& colour)
{
    if (board225) {
        // Board225ListNo is 255 when no list is shown. It fails this test, so callers may pass it
        // without checking.
        if (listNo >= 0 && listNo <= 5)
            colourButton(Qv225Code[size_t(listNo)], colour);
        return;
    }
    if (listNo < 1 || listNo > kRegListCount)
        return;
    const int b = ListButtonOf(listNo, ListPageOf(listNo));
    // The caption is compared because the same button serves a different list on each page. Button
    // 3 is list 3 on page 0 and list 13 on page 1, so with page 0 on screen a change for list 13
    // must not colour it; ShowListPage colours it when its page comes up.
    if (b > 0 && QVcode[size_t(b)]->text() == QString::number(listNo))
        colourButton(QVcode[size_t(b)], colour);
}

// Loads the list whose number the button shows. The click is dropped without notice while ticker
// codes are set but their basic data has not come, or while the board's search button is disabled.
void TBoardLists::QVcode1Click(int button)
{
    if (button < 1 || button > 10)
        return;
    if (!tables_.TickerCodes.empty() && !tables_.TickerBasicLoaded)
        return;
    if (!frame_.QVSearch1->isEnabled())
        return;
    const int n = QVcode[size_t(button)]->text().toInt();
    if (auto* s = BoardServices())
        s->ResetListTable();
    // When the settings dialog has left a new board capacity pending, ApplyBoardCapacity takes it
    // over first and then clicks the list's button again. By then the two values are equal, so the
    // second pass takes this branch and the clicks do not go round for ever.
    if (RegInfo.MaxDispBoardCount == PendingMaxDispBoardCount) {
        BoardShowsList = true;
        if (auto* s = BoardServices())
            s->CheckWholeBoardItem();
        GetBoardCodeList(n);
    } else {
        ApplyBoardCapacity(n);
    }
}

// Replaces the board's codes with a saved list and requests their data. If the file cannot be
// read, the codes, rows and red mark of the earlier list stay as they are and only BoardShowsList
// is dropped.
void TBoardLists::GetBoardCodeList(int listNo)
{
    if (!frame_.QVSearch1->isEnabled() || BoardBusy)
        return;
    if (listNo < 1 || listNo > kRegListCount || !LoadBoardCodeList(listNo)) {
        BoardShowsList = false;
        return;
    }
    // Runs after the load, so the count is that of the new list and each of its rows starts
    // without a quote from the old one.
    for (int i = 0; i < int(tables_.BoardCodes.size()); ++i)
        emptyBoardRow(tables_, i);
    if (auto* s = BoardServices()) {
        s->DrawBoardFrames(0);
        for (int i = 1; i <= RegInfo.MaxDispBoardCount; ++i)
            s->ClearTableRow(i);
        s->ScrollBoardIntoView();
    }
    tables_.BoardBasicLoaded = false;
    frame_.BoardTimer->SetEnabled(false);
    // From here until the button is enabled again, further list clicks and typed codes are turned
    // away or put off. It is disabled before the requests go out so that nothing can slip in
    // between.
    frame_.QVSearch1->setEnabled(false);
    RequestServerDate(frame_.Handle());
    RequestServerData(TRecvMode::BoardBasic, 0, 0, 0, QString(), frame_.Handle());
    // Black comes first and red last. When the shown list is loaded again both calls act on the
    // same button, and the other order would leave it black.
    ChangeQVFont(false, BoardListNo, Qt::black);
    BoardListNo = listNo;
    ChangeQVFont(false, listNo, Qt::red);
}

// Makes the pending capacity the current one, lays the board out for it and then loads the given
// list. Without a valid list number the board's present codes are searched again instead.
void TBoardLists::ApplyBoardCapacity(int listNo)
{
    RegInfo.MaxDispBoardCount = PendingMaxDispBoardCount;
    if (auto* s = BoardServices()) {
        s->SetBoardLayout(RegInfo.MaxDispBoardCount);
        s->DrawBoardFrames(0);
    }
    if (listNo < 1 || listNo > kRegListCount) {
        frame_.QVSearch1Click();
        return;
    }
    const int page = ListPageOf(listNo);
    ForwardPageTag = BackPageTag = page;
    // The page must be on the buttons before the click below, since QVcode1Click takes the list
    // number from the caption: for list 13, page 1 has to be shown so that button 3 reads 13.
    ShowListPage(page);
    QVcode[size_t(ListButtonOf(listNo, page))]->click();
}

// Reads into a local first, so a failed read returns false with the board's codes, row states and
// title unchanged.
bool TBoardLists::LoadBoardCodeList(int listNo)
{
    TBoardListLoad load;
    if (!ReadBoardCodeList(listPath(listNo), RegInfo.MaxDispBoardCount, tables_.ServerDate, load))
        return false;
    RowStates = {};
    frame_.SetBoardAlarmOn(load.AlarmActive);
    tables_.BoardCodes.clear();
    if (auto* s = BoardServices())
        s->SetBoardTitle(load.Title);
    // Stops at the size of RowStates so that code i and state i stay a pair. RowStateFromList is
    // given the row counted from 1, hence the added one.
    for (size_t i = 0; i < load.Codes.size() && i < RowStates.size(); ++i) {
        tables_.BoardCodes.push_back({load.Codes[i].Code, load.Codes[i].Market});
        RowStates[i] = RowStateFromList(load.Codes[i], int(i) + 1, RegInfo.BoardInfoMode);
    }
    return true;
}

void TBoardLists::ClearBoard()
{
    // Taken before the codes are cleared. The larger count wins because the board may have more
    // rows filled than the list has codes: with 12 codes and a BoardRowCount of 20, 20 rows are
    // emptied, as far as kBoardCapacity allows.
    const int shown =
        std::clamp(std::max(int(tables_.BoardCodes.size()), int(tables_.BoardRowCount)), 0, kBoardCapacity);
    tables_.BoardCodes.clear();
    RowStates = {};
    // No quote of the old list stays behind to be drawn again.
    for (int i = 0; i < shown; ++i)
        emptyBoardRow(tables_, i);
    if (auto* s = BoardServices()) {
        s->DrawBoardFrames(0);
        // The service counts rows from 1, while emptyBoardRow above counts from 0.
        for (int i = 1; i <= shown; ++i)
            s->ClearTableRow(i);
    }
    // Set to 0 before the grid is refreshed, so the refresh already finds an empty board.
    tables_.BoardRowCount = 0;
    if (auto* s = BoardServices())
        s->RefreshTableGrid();
    ChangeQVFont(false, BoardListNo, Qt::black);
    BoardListNo = 255;
    BoardShowsList = false;
}

// A view without controls of its own gives -1, which hides every group.
void TBoardLists::ShowViewControls(int view)
{
    const int shown = IsBoardOrList(view)         ? 0
                      : view == TViewNo::Board225 ? 1
                      : view == TViewNo::Chart    ? 2
                      : view == TViewNo::Company  ? 3
                                                  : -1;
    // The others go first: showing a group lays the window out at once, and with the old group
    // still there the strip would need both widths and widen the window for good.
    for (size_t g = 0; g < TopGroups.size(); ++g)
        if (int(g) != shown)
            TopGroups[g]->setVisible(false);
    if (shown >= 0)
        TopGroups[size_t(shown)]->setVisible(true);
}

// Drops the row states and the list's mark but, unlike ClearBoard, leaves the codes and quotes in
// the tables and draws nothing.
void TBoardLists::ForgetShownList()
{
    RowStates = {};
    // Must come before BoardListNo becomes 255, as the number is needed to find the red button.
    ChangeQVFont(false, BoardListNo, Qt::black);
    BoardListNo = 255;
    BoardShowsList = false;
}

// ---- 225-board lists ----

void TBoardLists::Qv225Code1Click(int tag)
{
    // The choice changes only when a load has started. It can differ from Board225ListNo, so a
    // refused click leaves the last list loaded through a button as the choice.
    if (GetBd225CodeList(tag))
        Board225ListChoice = tag;
}

// Returns true once the list is in the tables and its data has been requested. On false nothing
// has changed: the checks and the file read come before the first write. List 0 is the built-in
// one.
bool TBoardLists::GetBd225CodeList(int listNo)
{
    if (!frame_.QVSearch5->isEnabled() || Board225Busy || listNo < 0 || listNo > k225ListCount)
        return false;
    if (listNo >= 1) {
        if (!QFileInfo::exists(list225Path(listNo)))
            return false;
        T225CodeList list;
        // A file that cannot be read leaves the shown list as it is.
        if (Read225CodeList(list225Path(listNo), list) != ListFileStatus::Ok)
            return false;
        tables_.Board225Codes.clear();
        for (const T225Code& c : list.Codes)
            tables_.Board225Codes.push_back({c.Code, c.Market});
        if (auto* s = BoardServices())
            s->Set225Title(list.Title, false);
    } else {
        // The built-in list: the server names its 225 codes.
        tables_.Board225Codes.assign(size_t(k225ListCapacity), TRequestCode{});
        if (auto* s = BoardServices())
            s->Set225Title(QStringLiteral("日経225種採用銘柄"), true);
    }
    for (TTickerRow& r : tables_.Board225Rows)
        r = TTickerRow{};
    if (auto* s = BoardServices()) {
        s->Draw225Frames(0);
        s->Scroll225IntoView();
    }
    tables_.Board225BasicLoaded = false;
    frame_.Bd225Timer->SetEnabled(false);
    frame_.QVSearch5->setEnabled(false);
    // The old mark goes before the new one is set, as in GetBoardCodeList, so that reloading the
    // same list leaves its button red.
    ChangeQVFont(true, Board225ListNo, Qt::black);
    Board225ListNo = listNo;
    ChangeQVFont(true, listNo, Qt::red);
    RequestServerDate(frame_.Handle());
    RequestServerData(TRecvMode::Board225Basic, 0, 0, 0, QString(), frame_.Handle());
    return true;
}

// Opens the editor of the 225 lists and afterwards brings the board into line with the list it
// returns. Without names it only sends the request; the dialog opens on the second click, made by
// NamesArrived.
void TBoardLists::QV225RegistClick()
{
    if (tables_.CodeNameCount == 0) {
        // The dialog shows names: they come first, and their arrival clicks the button again.
        QV225Regist->setEnabled(false);
        // The flag is needed besides the disabled button, because the button is also disabled
        // while the dialog is open and names arriving then must not open a second one.
        pending225Regist_ = true;
        RequestServerData(TRecvMode::CodeNames, 0, 0, 0, QString(), frame_.Handle());
        return;
    }
    TQV225Host host;
    host.DataFolder = frame_.DataFolderPath();
    host.Board225ListChoice = Board225ListChoice;
    host.Columns = RegInfo.Bd225ColLine;
    // The dialog gets functions here rather than values, so it sees the state at the moment it
    // asks, which can change while it is open.
    host.SearchEnabled = [this] { return frame_.QVSearch5->isEnabled() && !Board225Busy; };
    host.BoardCodes = [this] {
        std::vector<T225Code> out;
        // The built-in list starts as blank entries, which are not codes the dialog could show.
        for (const TRequestCode& c : tables_.Board225Codes)
            if (!c.Code.trimmed().isEmpty())
                out.push_back({c.Code, c.Market});
        return out;
    };
    host.SetListHint = [this](int n, const QString& title) {
        if (n >= 1 && n <= k225ListCount)
            Qv225Code[size_t(n)]->setToolTip(title);
    };
    QV225Regist->setEnabled(false);
    int result = 0, listNo = 0;
    {
        // The result is copied out of the block so that the form is destroyed before the button is
        // enabled and before a list is loaded.
        TQV225CodeForm form(host, tables_, frame_.Window());
        result = form.ShowModal();
        listNo = form.ResultListNo;
    }
    QV225Regist->setEnabled(true); // the dialog has set the hints of the lists it wrote
    if (result != mrOk || listNo < 1 || listNo > k225ListCount)
        return;
    // An existing file means the list has content and is loaded; a missing one means it was
    // emptied, which matters only if that list was the last one chosen.
    if (QFileInfo::exists(list225Path(listNo))) {
        Qv225Code1Click(listNo); // as the list's button does
    } else if (Board225ListChoice == listNo) {
        // The list last loaded through its button was emptied in the dialog: the 225 board
        // clears itself, or without one the lists drop what they held of it.
        if (frame_.Screens().Board225().ClearAll225())
            return;
        tables_.Board225Codes.clear();
        for (TTickerRow& r : tables_.Board225Rows)
            r = TTickerRow{};
        ChangeQVFont(true, Board225ListNo, Qt::black);
        Board225ListNo = 255;
        if (auto* s = BoardServices())
            s->Draw225Frames(0);
    }
}

// Puts only a list's codes and title in place: it sends no request, clears no quotes and moves no
// mark, which GetBd225CodeList does. An unreadable file changes nothing.
void TBoardLists::Load225CodeList(int listNo)
{
    T225CodeList list;
    if (Read225CodeList(list225Path(listNo), list) != ListFileStatus::Ok)
        return;
    tables_.Board225Codes.clear();
    for (const T225Code& c : list.Codes)
        tables_.Board225Codes.push_back({c.Code, c.Market});
    if (auto* s = BoardServices())
        s->Set225Title(list.Title, false);
}

// ---- adding typed codes ----

void TBoardLists::moveBoardRow(int from, int to)
{
    // The row's quote goes with its code; a cell of another display mode draws it anew.
    const bool sameMode = RowStates[size_t(from)].InfoMode == RowStates[size_t(to)].InfoMode;
    // The display modes are compared before this copy, because afterwards both rows hold the same
    // mode and the difference could no longer be seen.
    RowStates[size_t(to)] = RowStates[size_t(from)];
    tables_.BoardRows[size_t(to)] = tables_.BoardRows[size_t(from)];
    if (!sameMode)
        tables_.BoardRows[size_t(to)].RawTime = 65535;
}

// Takes a code out and closes the gap, keeping codes, states and quotes on the same index. With 5
// rows and row 1 deleted, rows 2, 3 and 4 move to 1, 2 and 3, and row 4 is emptied. A row outside
// the list is ignored.
void TBoardLists::deleteBoardRow(int row)
{
    // Counted before the erase; the loop and the emptying of the last row both rely on the old
    // count.
    const int count = int(tables_.BoardCodes.size());
    if (row < 0 || row >= count)
        return;
    tables_.BoardCodes.erase(tables_.BoardCodes.begin() + row);
    for (int i = row; i + 1 < count && i + 1 < int(RowStates.size()); ++i) {
        RowStates[size_t(i)] = RowStates[size_t(i + 1)];
        tables_.BoardRows[size_t(i)] = tables_.BoardRows[size_t(i + 1)];
    }
    if (count - 1 < int(RowStates.size())) {
        RowStates[size_t(count - 1)] = TBoardRowState{};
        emptyBoardRow(tables_, count - 1);
    }
}

// Prepares a row for a code just typed. Emptying the previous quote's time keeps the first quote
// from being compared with that of the code that stood here before.
void TBoardLists::newBoardRow(int row)
{
    RowStates[size_t(row)] = RowStateForTypedCode(RegInfo.BoardInfoMode);
    emptyBoardRow(tables_, row);
    tables_.BoardPrevRows[size_t(row)].Time = kEmptyField;
}

// AddCodeToBoardList decides where the code goes and edits the code list, while the hooks make the
// same moves in RowStates and BoardRows. A hook that skipped one of them would show a quote or an
// alarm beside the wrong code.
void TBoardLists::AddBoardCode(const QString& code, uint8_t market)
{
    TBoardAddRules rules;
    // Keeps the capacity between 1 and kBoardCapacity, so a stored 0 still leaves room for one
    // code.
    rules.Capacity = std::clamp(RegInfo.MaxDispBoardCount, 1, kBoardCapacity);
    rules.FromHead = RegInfo.CodeAddFromHead != 0;
    rules.DuplicationChange = RegInfo.DuplicationChange != 0;
    TBoardAddHooks hooks;
    hooks.MoveRow = [this](int from, int to) { moveBoardRow(from, to); };
    // Needed because the size alone can hide a change: with 10 codes, one deleted and one added,
    // the list has 10 again, yet its last row has been filled anew.
    bool deleted = false;
    hooks.DeleteRow = [this, &deleted](int row) {
        deleted = true;
        deleteBoardRow(row);
    };
    hooks.NewRow = [this](int row) { newBoardRow(row); };
    const size_t before = tables_.BoardCodes.size();
    const int row = AddCodeToBoardList(tables_.BoardCodes, code, market, rules, hooks);
    // A row the board grows into has no earlier quote (adding at the head, that is not the new row).
    if (row >= 0 && (tables_.BoardCodes.size() > before || deleted) &&
        tables_.BoardCodes.size() <= tables_.BoardPrevRows.size())
        tables_.BoardPrevRows[tables_.BoardCodes.size() - 1].Time = kEmptyField;
    if (auto* s = BoardServices())
        s->RefreshTableGrid();
}

// Works as AddBoardCode does, but with the fixed capacity of a 225 list and with hooks that move
// quotes only, since RowStates belongs to the other board.
void TBoardLists::Add225BoardCode(const QString& code, uint8_t market)
{
    TBoardAddRules rules;
    rules.Capacity = k225ListCapacity;
    rules.FromHead = RegInfo.CodeAddFromHead != 0;
    rules.DuplicationChange = RegInfo.DuplicationChange != 0;
    TBoardAddHooks hooks;
    hooks.MoveRow = [this](int from, int to) { tables_.Board225Rows[size_t(to)] = tables_.Board225Rows[size_t(from)]; };
    bool deleted = false;
    hooks.DeleteRow = [this, &deleted](int row) {
        deleted = true;
        // The count before the erase, so that the loop still reaches the last quote. The row is
        // not checked here and must lie within the list.
        const int count = int(tables_.Board225Codes.size());
        tables_.Board225Codes.erase(tables_.Board225Codes.begin() + row);
        for (int i = row; i + 1 < count; ++i)
            tables_.Board225Rows[size_t(i)] = tables_.Board225Rows[size_t(i + 1)];
    };
    hooks.NewRow = [this](int row) {
        tables_.Board225Rows[size_t(row)].Time = kEmptyField;
        tables_.Board225PrevRows[size_t(row)].Time = kEmptyField;
    };
    const size_t before = tables_.Board225Codes.size();
    const int row = AddCodeToBoardList(tables_.Board225Codes, code, market, rules, hooks);
    if (row >= 0 && (tables_.Board225Codes.size() > before || deleted) &&
        tables_.Board225Codes.size() <= tables_.Board225PrevRows.size())
        tables_.Board225PrevRows[tables_.Board225Codes.size() - 1].Time = kEmptyField;
}

// ---- code boxes ----

bool TBoardLists::eventFilter(QObject* o, QEvent* e)
{
    // Turns a key press in a code box into one character for that box's handler. Keys without text
    // and control characters, such as Backspace (8), go to the box unchanged, so editing works as
    // usual.
    if (e->type() == QEvent::KeyPress && (o == CodeEdit || o == CodeEdit3 || o == CodeEdit4)) {
        auto* k = static_cast<QKeyEvent*>(e);
        char16_t key = 0;
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
            key = kEnter;
        else if (k->text().size() == 1 && k->text().at(0).unicode() >= 32)
            key = k->text().at(0).unicode();
        else
            return QObject::eventFilter(o, e);
        const char16_t out = o == CodeEdit    ? CodeEditKeyPress(key)
                             : o == CodeEdit3 ? CodeEdit3KeyPress(key)
                                              : CodeEdit4KeyPress(key);
        // 0 means the key was refused or, for Enter, has been carried out, so the box must not see
        // it.
        if (out == 0)
            return true;
        // The filter has replaced the character: the new one is inserted at the cursor and the
        // original key press is dropped.
        if (out != key) {
            static_cast<QLineEdit*>(o)->insert(QString(QChar(out)));
            return true;
        }
    }
    return QObject::eventFilter(o, e);
}

// Returns the character the box should take, or 0 if it should take none. Enter always gives 0.
char16_t TBoardLists::CodeEditKeyPress(char16_t key)
{
    if (key != kEnter)
        return FilterCodeKey(CodeEdit, key, 5, false);
    boardBoxEnter(CodeEdit, false);
    return 0;
}

char16_t TBoardLists::CodeEdit3KeyPress(char16_t key)
{
    if (key != kEnter)
        return FilterCodeKey(CodeEdit3, key, 5, false);
    boardBoxEnter(CodeEdit3, true);
    return 0;
}

// Runs the code in one of the two board boxes: it waits for a running request, parses the text,
// records it in the history, adds it to the board and starts the search.
void TBoardLists::boardBoxEnter(QLineEdit* box, bool board225)
{
    QPushButton* search = board225 ? frame_.QVSearch5 : frame_.QVSearch1;
    if (!search->isEnabled()) {
        // A request of the view runs: the Enter is tried again until it has ended.
        box->setEnabled(false);
        // The tag tells InKeyTimerTimer which box to run again. The box stays disabled meanwhile,
        // so its text is still the one entered; if the search button is still disabled after 500
        // ms, the timer is started once more.
        InKeyTimer.Tag = board225 ? 2 : 0;
        InKeyTimer.SetEnabled(true);
        return;
    }
    // A disabled box means this is a retry after waiting. The focus goes back to it only if its
    // view is still the current one, so a user who has moved on is not interrupted.
    if (!box->isEnabled()) {
        box->setEnabled(true);
        const int v = frame_.CurrentViewNo();
        if (board225 ? v == TViewNo::Board225 : (v == TViewNo::Board || v == TViewNo::ListTable))
            box->setFocus();
    }
    const TBoardCodeEntry entry = ParseBoardCodeEntry(box->text());
    if (entry.kind == TBoardCodeEntry::Nothing)
        return;
    if (entry.kind == TBoardCodeEntry::SelectText) {
        box->selectAll();
        return;
    }
    box->clear();
    // The market digit follows the code: 7203 with market 1 is stored as 72031.
    AddCodeHistory(RegInfo.HisCodeEx[board225 ? Hist225 : HistBoard], entry.code + QString::number(entry.market));
    if (board225) {
        Add225BoardCode(entry.code, entry.market);
        tables_.Board225BasicLoaded = false;
        frame_.QVSearch5Click();
    } else {
        AddBoardCode(entry.code, entry.market);
        // Marked as not loaded before the search is pressed, because the loaded data belonged to
        // the list without this code.
        tables_.BoardBasicLoaded = false;
        frame_.QVSearch1Click();
    }
}

// Looks up a company from its box. The argument from says where the code came from, which decides
// what the box shows afterwards and whether the code enters the history.
char16_t TBoardLists::CodeEdit4KeyPress(char16_t key, EnterSource from)
{
    if (key != kEnter)
        return FilterCodeKey(CodeEdit4, key, 5, false);
    if (!frame_.QVSearch6->isEnabled()) {
        CodeEdit4->setEnabled(false);
        InKeyTimer.Tag = 3;
        InKeyTimer.SetEnabled(true);
        return 0;
    }
    if (!CodeEdit4->isEnabled()) {
        CodeEdit4->setEnabled(true);
        if (frame_.CurrentViewNo() == TViewNo::Company)
            CodeEdit4->setFocus();
    }
    const QString text = CodeEdit4->text();
    if (text.isEmpty())
        return 0;
    // The stored market belongs to the company on show, so it is dropped before parsing when
    // another code is entered. With 7203 and market 1 on show, 6758 starts from market 0, while
    // 7203 typed again is parsed with market 1.
    if (text.left(4) != frame_.CompanyCodeText())
        CompanyMarket = 0;
    const TCompanyCodeEntry entry = ParseCompanyCodeEntry(text, frame_.CompanyCodeText(), CompanyMarket);
    if (!entry.run)
        return 0;
    CompanyMarket = entry.market;
    frame_.TakeCompanyCode(CodeTextToNumber(entry.code), entry.code);
    if (from != EnterSource::Box)
        CodeEdit4->setText(entry.code);
    else
        CodeEdit4->setText(entry.boxText);
    // Other sources leave the history alone.
    if (from == EnterSource::Box || from == EnterSource::History)
        AddCodeHistory(RegInfo.HisCodeEx[HistCompany], entry.code + QString::number(entry.market));
    frame_.Screens().Company().Search();
    return 0;
}

// Shows the history that the button's tag selects.
void TBoardLists::HisButton1Click(QPushButton* sender)
{
    if (tables_.CodeNameCount <= 0) {
        // The names first; their arrival enables the button again and presses it.
        sender->setEnabled(false);
        RequestServerData(TRecvMode::CodeNames, 0, 0, 0, QString(), frame_.Handle());
        return;
    }
    BuildCodeHistoryMenu(HisPopup, tables_, sender->property("tag").toInt(),
                         [this](const QString& caption, int tag) { N00001Click(caption, tag); });
    // The menu opens just below the button, 4 pixels in from its right edge: for a button 30 wide
    // and 22 high, at (26, 22) from its top left corner.
    const QPoint at = sender->mapToGlobal(QPoint(sender->width() - 4, sender->height()));
    // A Popup function, if set, takes the place of the menu's own display.
    if (Popup)
        Popup(HisPopup, at);
    else
        HisPopup->popup(at);
}

// Runs a chosen code as if it had been typed. The box is picked by the current view and not by the
// button that opened the menu.
void TBoardLists::N00001Click(const QString& caption, int tag)
{
    const QString text = CodeHistoryChoice(caption, tag);
    switch (ViewNoOf(frame_.CurrentViewNo())) {
    case TViewNo::Board:
    case TViewNo::ListTable:
        CodeEdit->setText(text);
        CodeEditKeyPress(kEnter);
        break;
    case TViewNo::Board225:
        CodeEdit3->setText(text);
        CodeEdit3KeyPress(kEnter);
        break;
    case TViewNo::Company:
        CodeEdit4->setText(text);
        CodeEdit4KeyPress(kEnter, EnterSource::History);
        break;
    default:
        break; // the chart view has its own history button
    }
}

void TBoardLists::InKeyTimerTimer()
{
    // Turned off first, because the handlers below turn it on again when the request is still
    // running; switching it off after them would lose that retry.
    InKeyTimer.SetEnabled(false);
    if (frame_.Closing())
        return;
    switch (InKeyTimer.Tag) {
    case 0:
        CodeEditKeyPress(kEnter);
        break;
    case 2:
        CodeEdit3KeyPress(kEnter);
        break;
    case 3:
        CodeEdit4KeyPress(kEnter);
        break;
    // Tags 1 and 10 belong to the chart view, which shares this timer for its own delayed keys.
    case 1:
    case 10:
        frame_.Screens().Chart().DeferredKey(int(InKeyTimer.Tag));
        break;
    default:
        break;
    }
}

// ---- registration, search and settings ----

void TBoardLists::setRegistButtons(bool enabled)
{
    for (QPushButton* b : {QVRegist, QVRegistChart, QVRegistCompany})
        b->setEnabled(enabled);
}

// Finds the stock that the current view stands for. It returns false with codeNo at -1 when there
// is none, which includes an empty code text and a board view without services.
bool TBoardLists::viewStock(int& codeNo, int& market, QString& codeText)
{
    QString title;
    codeNo = -1;
    market = 0;
    switch (ViewNoOf(frame_.CurrentViewNo())) {
    case TViewNo::Chart: {
        const TChartCode chart = frame_.ChartCode();
        codeNo = chart.Text.isEmpty() ? -1 : chart.CodeNo;
        market = chart.Market;
        codeText = chart.Text;
        break;
    }
    case TViewNo::Company:
        codeText = frame_.CompanyCodeText();
        codeNo = codeText.isEmpty() ? -1 : frame_.CompanyCodeNo();
        market = CompanyMarket;
        break;
    default:
        if (auto* s = BoardServices())
            if (!s->SelectedViewStock(codeNo, market, codeText, title))
                codeNo = -1;
        break;
    }
    return codeNo >= 0;
}

// Opens the registration dialog with the view's stock filled in, then loads, clears or only
// repaints according to its outcome. With no names yet it disables all three buttons, notes the
// sender and stops until NamesArrived.
void TBoardLists::QVRegistClick(QPushButton* sender)
{
    if (tables_.CodeNameCount == 0) {
        // The names come first; their arrival clicks the button again.
        setRegistButtons(false);
        pendingRegist_ = sender;
        RequestServerData(TRecvMode::CodeNames, 0, 0, 0, QString(), frame_.Handle());
        return;
    }
    int codeNo = -1, market = 0;
    QString codeText;
    // The result is not needed: without a stock codeNo stays -1 and the dialog opens with no code
    // handed over.
    viewStock(codeNo, market, codeText);

    TCodeFormHost host;
    host.DataFolder = frame_.DataFolderPath();
    host.BoardListNo = uint8_t(BoardListNo);
    host.CurrentView = frame_.CurrentViewNo();
    host.ServerDate = tables_.ServerDate.toInt();
    // Four places of code and then the market: code 101 with market 0 is handed over as 01010.
    if (codeNo >= 0)
        host.HandedCode = PadZeroLeft(codeText, 4) + QString::number(market);
    host.BoardSearchEnabled = [this] { return frame_.QVSearch1->isEnabled(); };
    host.BoardCodes = [this] {
        std::vector<TRegStockRec> out;
        for (size_t i = 0; i < tables_.BoardCodes.size() && i < RowStates.size(); ++i) {
            TRegStockRec r;
            r.Code = tables_.BoardCodes[i].Code;
            r.CodeNo = uint16_t(CodeTextToNumber(r.Code));
            r.Market = tables_.BoardCodes[i].Market;
            const TBoardRowState& s = RowStates[i];
            // An item outside 0 to 254 means no alarm, and the record then keeps its default alarm
            // fields.
            if (s.AlarmItem >= 0 && s.AlarmItem < 255) {
                r.AlarmItem = s.AlarmItem;
                r.Upper = s.Upper;
                r.Lower = s.Lower;
            }
            out.push_back(r);
        }
        return out;
    };
    host.LoadBoardList = [this](int n) {
        // The saved list's rows start without earlier quotes to compare with.
        for (TBoardPrev& p : tables_.BoardPrevRows)
            p.Time = kEmptyField;
        BoardShowsList = true;
        if (auto* s = BoardServices())
            s->CheckWholeBoardItem();
        GetBoardCodeList(n);
    };
    host.ClearBoard = [this] { ClearBoard(); };

    TCodeForm form(host, tables_, frame_.Window());
    // Set only after the form exists, because the function captures it: the search dialog opens on
    // top of the form and hands the chosen code back to it.
    host.OpenSearch = [this, &form](TCodeFormHost&) {
        TSearchForm search(tables_, &form);
        search.CallerKind = 2;
        search.Targets[2].Take = [&form](const QString& code) { form.TakeSearchCode(code); };
        search.ShowModal();
    };
    setRegistButtons(false);
    // The buttons come back however the dialog ends.
    struct Reenable {
        TBoardLists* self;
        // Runs when the method is left, so the buttons stay disabled through the list loading
        // below as well as through the dialog.
        ~Reenable() { self->setRegistButtons(true); }
    } reenable{this};
    form.ShowModal();
    const int outcome = form.Outcome;
    if (outcome >= 1 && outcome <= kRegListCount) {
        // A list that was chosen but not written is not loaded again; its page is still brought
        // up.
        if (form.ListWritten)
            host.LoadBoardList(outcome);
        const int page = ListPageOf(outcome);
        ForwardPageTag = BackPageTag = page;
        ShowListPage(page);
    } else {
        // Outcome 255 empties the board. This comes before the page is repainted, so the repaint
        // finds no current list.
        if (outcome == 255)
            ClearBoard();
        // Lists saved or deleted in the dialog: the buttons' hints are their files' titles.
        ShowListPage(ForwardPageTag);
    }
}

void TBoardLists::QVCodeNameClick(QPushButton* sender)
{
    if (tables_.CodeNameCount == 0) {
        sender->setEnabled(false);
        RequestServerData(TRecvMode::CodeNames, 0, 0, 0, QString(), frame_.Handle());
        return;
    }
    TSearchForm search(tables_, frame_.Window());
    // Picks the entry of Targets that receives the code. Each entry pairs a test for a running
    // request with a function that takes the code and, for the three boxes, runs Enter on it.
    search.CallerKind = tagOf(sender);
    search.Targets[1] = {[] { return BoardBusy.load(); },
                         [this](const QString& code) {
                             CodeEdit->setText(code);
                             CodeEditKeyPress(kEnter);
                         }};
    search.Targets[4] = {[] { return ChartBusy.load(); },
                         [this](const QString& code) { frame_.Screens().Chart().TakeSearchCode(code); }};
    search.Targets[6] = {[] { return Board225Busy.load(); },
                         [this](const QString& code) {
                             CodeEdit3->setText(code);
                             CodeEdit3KeyPress(kEnter);
                         }};
    search.Targets[7] = {[] { return CompanyBusy.load(); },
                         [this](const QString& code) {
                             CodeEdit4->setText(code);
                             CodeEdit4KeyPress(kEnter);
                         }};
    search.ShowModal();
}

// Opens the settings dialog and carries out what it changed. The capacity, ticker and submenu
// steps after the saved block run however the dialog was closed, since they compare or test the
// settings themselves.
void TBoardLists::QVMainteButtonClick()
{
    if (tables_.CodeNameCount == 0) {
        frame_.QVMainteButton->setEnabled(false);
        RequestServerData(TRecvMode::CodeNames, 0, 0, 0, QString(), frame_.Handle());
        return;
    }
    if (OnCloseSubMenu)
        OnCloseSubMenu();
    // Kept from before the dialog, as the comparison at the end needs the old value.
    const int32_t subMenuFix = RegInfo.SubMenuFixFlag;
    TOptionForm::Applied changes;
    bool saved = false;
    QString keyError, tickerError;
    {
        TOptionForm form(tables_, frame_.DataFolderPath() + QStringLiteral("QVKEYACT.DAT"),
                         frame_.DataFolderPath() + QStringLiteral("TICKCODE.DAT"), frame_.Window());
        saved = form.ShowModal() == mrOk;
        // Changes and write errors are copied out here because the form is gone by the time they
        // are used.
        changes = form.Changes();
        if (!form.KeyFileWritten())
            keyError = frame_.DataFolderPath() + QStringLiteral("QVKEYACT.DAT");
        if (!form.TickerFileWritten())
            tickerError = form.TickerFileError();
    }
    if (saved) {
        // What the dialog changed that the main window carries out.
        if (changes.TickerCodesSaved)
            frame_.SetTickerCodesChanged(true);
        frame_.TickTimer->SetEnabled(tables_.TickerVisible);
        if (changes.LimitShowModeChanged)
            MarkLimitAlarmsForRedraw(RowStates);
        if (changes.EveningSessionChanged) {
            if (auto* s = BoardServices())
                s->ApplyEveningSessionMode(RegInfo.EveningSessionMode != 0);
            frame_.SetTickerCodesChanged(true);
        }
        for (const QString& file : {keyError, tickerError})
            if (!file.isEmpty())
                frame_.TellSettingsUnwritten(file);
    }
    if (PendingMaxDispBoardCount != RegInfo.MaxDispBoardCount) {
        if (frame_.CurrentViewNo() != TViewNo::Board && frame_.CurrentViewNo() != TViewNo::ListTable)
            frame_.MainMenuButtonClick(TViewNo::Board);
        // If a request is running the capacity stays pending, and QVcode1Click applies it at the
        // next list click.
        if (frame_.QVSearch1->isEnabled()) {
            if (!tables_.BoardCodes.empty()) {
                // The next refresh applies the capacity.
                frame_.BoardTimer->SetInterval(10);
                frame_.BoardTimer->SetEnabled(true);
            } else {
                // With no codes on the board there is no refresh to wait for, so the value is
                // taken over at once.
                RegInfo.MaxDispBoardCount = PendingMaxDispBoardCount;
            }
        }
    }
    frame_.ArrangeTickerPanels();
    if (frame_.TickerCodesChanged()) {
        // The short interval makes the ticker take up its changed codes almost at once instead of
        // at its next regular turn.
        frame_.TickTimer->SetInterval(10);
        frame_.TickTimer->SetEnabled(true);
    }
    if (RegInfo.SubMenuFixFlag != subMenuFix && OnSubMenuFixChanged)
        OnSubMenuFixChanged();
}

// Resumes the actions that were waiting for the stock names. With arrived false the buttons are
// only enabled again, so the user can retry and no failed request repeats itself.
void TBoardLists::NamesArrived(bool arrived)
{
    // Each button that waits for the names is enabled again and clicked once the dispatch is over.
    auto resume = [arrived](QPushButton* b, bool click) {
        // A disabled button is the sign that it was waiting; one that is enabled had asked for
        // nothing and is not clicked.
        if (!b || b->isEnabled())
            return;
        b->setEnabled(true);
        if (click && arrived)
            QTimer::singleShot(0, b, [b] { b->click(); });
    };
    const int view = frame_.CurrentViewNo();
    resume(QVCodeName, true);
    resume(QVCodeName2, true);
    // Clicked only if the 225 view is still current and shows something other than the built-in
    // list; otherwise it is just enabled.
    resume(QVCodeName3, view == TViewNo::Board225 && Board225ListNo != 0);
    resume(QVCodeName4, true);
    if (pendingRegist_) {
        QPushButton* asked = pendingRegist_;
        pendingRegist_ = nullptr;
        // All three were disabled by QVRegistClick. The one that asked must still be disabled when
        // resume sees it, or its click would be skipped, so only the other two are enabled here.
        setRegistButtons(false);
        asked->setEnabled(false);
        for (QPushButton* b : {QVRegist, QVRegistChart, QVRegistCompany})
            if (b != asked)
                b->setEnabled(true);
        resume(asked, true);
    }
    if (pending225Regist_) {
        pending225Regist_ = false;
        resume(QV225Regist, true);
    }
    resume(frame_.QVMainteButton, true);
    for (QPushButton* b : {HisButton1, HisButton3, HisButton5})
        resume(b, true);
    // The view screens' own buttons that waited for the names.
    frame_.Screens().Chart().NamesArrived(arrived);
}

// ---- shortcuts ----

std::optional<bool> TBoardLists::ShortcutAction(const TKeyAction& a)
{
    // Page 1, action 0 calls up a registered list by its number. The method returns true when the
    // key has been dealt with, false when it cannot be carried out now, and no value when the
    // action is not handled here. A number out of range counts as dealt with.
    if (a.Page == 1 && a.Action == 0) {
        const int n = a.Number;
        if (n < 1 || n > kRegListCount)
            return true;
        int forwardTag = 0, button = 0;
        ShortcutListPaging(n, forwardTag, button);
        ForwardPageTag = forwardTag;
        // The forward button is clicked first, from a tag chosen so that it lands on the wanted
        // page; the list button then carries the right number. For list 23 that is page 2 and
        // button 3.
        QVcode[11]->click();
        QVcode[size_t(button)]->click();
        ChangeQVFont(false, BoardListNo, Qt::red);
        return true;
    }
    if (a.Page == 8 && (a.Action == 10 || a.Action == 12 || a.Action == 17)) {
        if (a.Action == 12) {
            StopBoardAlarm(255);
            return true;
        }
        // Refused while a company search is running, because this action starts another one.
        if (a.Action == 10 && !frame_.QVSearch6->isEnabled())
            return false;
        int codeNo = -1, market = 0;
        QString codeText;
        if (!viewStock(codeNo, market, codeText))
            return true;
        // These markets are replaced by 0 before the stock is passed on, both to the news reader
        // and to the company page; the two derivative markets keep their value.
        if (market == TMarketDigit::Jasdaq ||
            (market >= TMarketDigit::JasdaqHandOff && market != TMarketDigit::DerivativeDay &&
             market != TMarketDigit::DerivativeEvening))
            market = 0;
        if (a.Action == 17) {
            // Codes below 1301 open no news, yet the key still counts as dealt with.
            if (codeNo >= 1301)
                frame_.ActivateNewsReader(1, codeNo, market);
            return true;
        }
        // The company page shows the stock of the view.
        frame_.TakeCompanyCode(codeNo, PadZeroLeft(codeText, 4));
        CompanyMarket = market;
        // The box is filled directly and not through CodeEdit4KeyPress, so the stock is not added
        // to the history and the market set above is not reset.
        CodeEdit4->setText(frame_.CompanyCodeText());
        frame_.Screens().Company().Search();
        frame_.ViewButtons[7]->click();
        return true;
    }
    return std::nullopt;
}

} // namespace qv
