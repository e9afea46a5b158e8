// TForm1: the condition pages (tabs, categories, conditions) and the loading of results.
#include "viewer/ui/XKVMain.h"

#include "core/ui/HandOff.h"

#include "viewer/ui/XKVColor.h"
#include "viewer/ui/XKVPalette.h"
#include "viewer/ui/XKVPictures.h"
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

// The date index of a result: business state and result type.
int dateIndex(int state, int type)
{
    // The answer counts from 1 and ViewItem reads Calendar[index - 1]. In state 0 both group-2
    // types, 11 and 12, take the second calendar day.
    if (state == 0 && (type == 11 || type == 12))
        return 2;
    // In state 1 only type 12 still takes the second day: type 11 gives 1, so Calendar[0], while
    // type 12 gives 2, so Calendar[1].
    if (state == 1 && type == 12)
        return 2;
    // Group 1's type 0 ends here in every state, as does any state other than 0 and 1.
    return 1;
}

} // namespace

// ---- tabs, categories, conditions

void TForm1::TabChange(QTabBar* sender)
{
    // The active tab's caption in red.
    for (int i = 0; i < sender->count(); ++i)
        sender->setTabTextColor(i, i == sender->currentIndex() ? Qt::red : Qt::black);
    // Index numbers run from 11 for group 1 and from 21 for group 2: the third tab (position 2)
    // gives 13 or 23. CheckHistry reaches the same numbers from its tab counted from 1, as t + 10
    // or t + 20, and the two must stay in step.
    const int n = sender->currentIndex() + (CurrentFace == 1 ? 11 : 21);
    const int group = CurrentFace == 1 ? 1 : 2;
    // ShowFace calls this method whenever a list page comes back. With the same index still
    // loaded, the category, the mark and the explanation stay as they were; only another index
    // resets them.
    if (n != LoadedIndex) {
        Memo1->clear();
        Memo2->clear();
        Image1->hide();
        CurrentCategory[size_t(group)] = 1;
        StringGrid1->SetRow(1);
        MarkedCondition[size_t(group)] = kNoAction;
        LoadedIndex = n;
        // The tab bar takes no input while the index is fetched. A file already in DataFolder is
        // used as it is, so only a missing one costs a download.
        sender->setEnabled(false);
        if (!QFile::exists(QDir(DataFolder).filePath(IndexFileName(n))) && Download(IndexFileName(n)) != 0)
            Message(QStringLiteral("警告"), QStringLiteral("インデックス情報取得に失敗しました"),
                    QStringLiteral("処理を中止します"), QString(), 2);
        sender->setEnabled(true);
        LoadConditionIndex(DataFolder, n, Index, Message);
    }
    FillCategoryList();
    FillConditionList(StringGrid1->Row());
    // The very first call forces category 1 whatever row the grid had. CheckHistry has to set its
    // own category again after ShowFace because of this.
    if (FirstTabChange) {
        FirstTabChange = false;
        CurrentCategory[size_t(group)] = 1;
        StringGrid1->SetRow(1);
    }
    // Filled a second time since SetRow(1) above may have moved the row the first fill used.
    FillConditionList(StringGrid1->Row());
}

// Row 0 is the title, so row r shows Groups[r - 1]. One data row stays even without groups: 0
// groups give 2 rows with a blank name, 5 groups give 6 rows.
void TForm1::FillCategoryList()
{
    StringGrid1->SetRowCount(int(Index.Groups.size()) + 1 < 2 ? 2 : int(Index.Groups.size()) + 1);
    for (int r = 1; r < StringGrid1->RowCount(); ++r)
        StringGrid1->Cells[0][r] = size_t(r - 1) < Index.Groups.size() ? Index.Groups[size_t(r - 1)].name() : QString();
}

// c is a category row counted from 1. A row outside the loaded index is no error: the list is then
// left with its title and one blank row.
void TForm1::FillConditionList(int c)
{
    // The rows are emptied before the count drops to 2, or the one data row that stays would keep
    // the text of the previous category.
    for (int r = 1; r < KekJknGrid->RowCount(); ++r)
        KekJknGrid->ClearRow(r);
    KekJknGrid->SetRowCount(2);
    if (c > 0 && c < StringGrid1->RowCount() && size_t(c - 1) < Index.Groups.size()) {
        const auto& conds = Index.Groups[size_t(c - 1)].Conditions;
        KekJknGrid->SetRowCount(std::max<int>(2, int(conds.size()) + 1));
        for (size_t i = 0; i < conds.size(); ++i) {
            const int r = int(i) + 1;
            // Padded to four digits, so 15 shows as 0015. A blank in this column means "no
            // condition in this row"; kekMouseMove, openCondition and the wheel handler all test
            // for it.
            KekJknGrid->Cells[0][r] = QStringLiteral("%1").arg(conds[i].Number, 4, 10, QLatin1Char('0'));
            KekJknGrid->Cells[1][r] = conds[i].name();
            // The column is 35 pixels wide, so only the first character of the bar kind's name is
            // shown.
            KekJknGrid->Cells[2][r] = BarKindName(conds[i].BarKind).left(1);
        }
    }
    KekJknGrid->InvalidateGrid();
}

// Both arguments count from 1, as the grid rows do, and anything out of range gives null. The
// result points into Index and is good only until Index is loaded again, so callers that load
// something in between must copy the entry.
const TConditionEntry* TForm1::shownEntry(int category, int index) const
{
    if (category < 1 || size_t(category - 1) >= Index.Groups.size())
        return nullptr;
    const auto& conds = Index.Groups[size_t(category - 1)].Conditions;
    if (index < 1 || size_t(index) > conds.size())
        return nullptr;
    return &conds[size_t(index - 1)];
}

// Shows the explanation and picture of row r. The colours are set before the entry is looked up,
// so a colour change reaches the panel even when r is no condition; in that case the old text and
// picture stay.
void TForm1::ChangeInfo(int r)
{
    const TColorRec& c = colors();
    for (QWidget* w : {static_cast<QWidget*>(Panel20), static_cast<QWidget*>(Memo1), static_cast<QWidget*>(Memo2)})
        setBackground(w, c.c[clMemoBack]);
    setTextColor(Memo1, c.c[clMemoWord]);
    setTextColor(Memo2, c.c[clMemoTitle]);
    // CurrentGroup is 3 on the service's page, but the categories are kept for groups 1 and 2
    // only. Everything except 2 is read as group 1.
    const int group = CurrentGroup == 2 ? 2 : 1;
    const TConditionEntry* e =
        r > 0 && r < KekJknGrid->RowCount() ? shownEntry(CurrentCategory[size_t(group)], r) : nullptr;
    if (!e)
        return;
    // Drawn at the inner size of the label, inside its frame, and on the memo's background colour,
    // so the picture has to be made again when that colour changes.
    const QImage picture =
        ConditionPicture(e->Picture, Image1->contentsRect().size(), QColor::fromRgb(ToRgb(c.c[clMemoBack])));
    if (!picture.isNull()) {
        Image1->setPixmap(QPixmap::fromImage(picture));
        Image1->show();
    } else {
        Image1->hide();
    }
    const TExplanationParts x = SplitExplanation(e->explanation());
    Memo2->setPlainText(x.Title);
    Memo1->setPlainText(x.Body);
}

// Switches to the category in the given row. The title row, rows past the end and the category
// already shown are ignored, so callers can pass whatever row MouseToCell or Row() gives.
void TForm1::categoryClick(int row)
{
    const int group = CurrentGroup == 2 ? 2 : 1;
    if (row < 1 || row >= StringGrid1->RowCount() || row == CurrentCategory[size_t(group)])
        return;
    Memo1->clear();
    Memo2->clear();
    Image1->hide();
    // The mark is a row number within the old category and would point at an unrelated condition
    // in the new one.
    MarkedCondition[size_t(group)] = kNoAction;
    CurrentCategory[size_t(group)] = row;
    FillConditionList(row);
    StringGrid1->InvalidateGrid();
    // The focus moves to the conditions, so the arrow keys go on from there.
    KekJknGrid->setFocus();
}

// HoverRow is the row lit under the pointer, or -1 for none. Nothing happens until LoadState has
// set HoverOn; showEvent clears it at the start.
void TForm1::kekMouseMove(int x, int y)
{
    if (!HoverOn)
        return;
    int c = 0, r = 0;
    KekJknGrid->MouseToCell(x, y, c, r);
    if (c == 1 && r > 0 && !KekJknGrid->Cells[0][r].operator QString().trimmed().isEmpty()) {
        // Within one row nothing is redrawn; otherwise the picture would be made again at every
        // pixel the pointer moves.
        if (r == HoverRow)
            return;
        // HoverRow takes its new value before the redraws, and both rows are redrawn: the new one
        // to light up, the old one to go dark.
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
    // Only the name column opens a condition; a click on the number or the bar kind does nothing.
    if (c == 1)
        openCondition(r);
}

// Loads the newest result of the condition in row r and, when it could be shown, marks the row and
// adds a history entry. Mouse and keyboard both come here, and a second call is refused while Busy
// is set.
void TForm1::openCondition(int r)
{
    if (r < 1 || r >= KekJknGrid->RowCount() || Busy || KekJknGrid->Cells[0][r].operator QString().trimmed().isEmpty())
        return;
    const int group = CurrentGroup == 2 ? 2 : 1;
    const TConditionEntry* e = shownEntry(CurrentCategory[size_t(group)], r);
    if (!e)
        return;
    // A copy, because e points into Index and the entry is still needed after ViewRSL. If Index
    // were loaded again meanwhile, the pointer would dangle.
    const TConditionEntry entry = *e;
    TitleLabel->setText(QStringLiteral(" %1 ").arg(entry.Number, 3, 10, QLatin1Char('0')) + KekJknGrid->Cells[1][r]);
    // 2 means "opened from the list": the back button then returns to the list. PageLink sets 1,
    // which makes it return to the service's page.
    OpenedFrom = 2;
    StringGrid1->setEnabled(false);
    PageControl1->setEnabled(false);
    PageControl2->setEnabled(false);
    setResultButtonsEnabled(false);
    // Group 1 has the single type 0. Group 2 opens with type 12, the closing result; the morning
    // result, type 11, is reached through OtherResult.
    const QString name = ServerResultFileName(entry.Number, group == 1 ? 0 : 12);
    // ShownIndex has to be set before ViewRSL, since ViewItem looks up the condition's number by
    // it.
    ShownIndex = r;
    ShownFile = name;
    // Kept for the two back buttons, which scroll the list to this place again.
    KekTopRow = KekJknGrid->TopRow();
    const bool shown = ViewRSL(name, true);
    if (shown) {
        MarkedCondition[size_t(group)] = r;
        TitleLabel->setToolTip(WrapText(SplitExplanation(entry.explanation()).Body, 64));
        THistoryEntry h;
        h.Group = uint8_t(group);
        // The history counts tabs from 0, while CheckHistry takes them from 1; THistoryF adds the
        // 1 when it reopens an entry.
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

// ---- loading

int TForm1::Download(const QString& name)
{
    // The folder is handed over before each download. The answer 0 means success, and callers
    // treat other values as failure.
    Connection.DataFolder = DataFolder;
    return DownloadDataFile(Connection, name);
}

// Takes a link of the service's page: after "page:" come one digit for the group, one for the tab,
// three places for the category and four for the condition. "page:110020015" means group 2, tab 1,
// category 2, condition 15. True says that the link was accepted, not that a result opened.
bool TForm1::PageLink(const QString& address)
{
    const int p = address.indexOf(QStringLiteral("page:"));
    if (p < 0)
        return false;
    const QString g = address.mid(p + 5, 1), t = address.mid(p + 6, 1);
    const QString r = address.mid(p + 7, 3), n = address.mid(p + 10, 4);
    // An empty string passes too, so a link may end after the tab digit; both numbers are then 0,
    // which means the first category and no condition. The test below 128 is needed since isDigit
    // also accepts digits of other scripts and widths.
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
    // Queued, so LoadState waits until the event loop runs again. It also enables the two lists,
    // which are off until a first link has been taken.
    QMetaObject::invokeMethod(
        this, [this] { LoadState(); }, Qt::QueuedConnection);
    OpenedFrom = 1;
    // The row is passed as category and as index alike; for a link CheckHistry ignores the index
    // and finds the condition by its number.
    const int row = r.trimmed().toInt(), number = n.trimmed().toInt();
    CheckHistry(group, t.toInt(), row, row, number, QByteArray(), 0, false);
    return true;
}

// Fetches the business state and the calendar, then opens the lists for use. The lists are enabled
// even when the calendar could not be fetched; ViewItem copes with a short calendar by using day
// 0.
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

// Opens a place in a group from the history (fromHistory) or from a link. t, c and i count from 1,
// and n is the condition's number, 0 for the list alone. The answer is true only when a result is
// on screen, so a link that just shows a list gives false.
bool TForm1::CheckHistry(int g, int t, int c, int i, int n, const QByteArray& name, int barKind, bool fromHistory)
{
    (void)barKind;
    // The panel covers the whole window while pages and lists change beneath it. Each way out of
    // this method has to hide it again.
    Panel23->setGeometry(rect());
    Panel23->raise();
    Panel23->show();
    // DisplayState is 0 for the list and 1 for the result of group 1, 2 and 3 for those of group
    // 2. It picks the settings and colours.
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
        // Without the blocker the tab change would call TabChange, which loads the index itself
        // and goes back to category 1.
        const QSignalBlocker block(tabs);
        tabs->setCurrentIndex(t - 1);
    }
    Image2->setVisible(g == 1);
    Image3->setVisible(g != 1);
    if (!QFile::exists(QDir(DataFolder).filePath(IndexFileName(idx))) && Download(IndexFileName(idx)) != 0)
        Message(QStringLiteral("警告"), QStringLiteral("インデックス情報取得に失敗しました"),
                QStringLiteral("処理を中止します"), QString(), 2);
    LoadConditionIndex(DataFolder, idx, Index, Message);
    // Recorded so that TabChange, called later through ShowFace, finds its index loaded and does
    // not start over.
    LoadedIndex = idx;
    FillCategoryList();
    // The index may have fewer categories than the caller expects, so the row is held within the
    // grid.
    StringGrid1->SetRow(std::min(c, StringGrid1->RowCount() - 1));
    FillConditionList(c);
    CurrentCategory[size_t(g)] = c;
    bool opened = false;
    // Shared by both ways in. The caller sets CurrentGroup and ShownIndex first: ViewRSL takes the
    // display state from the one and the condition from the other.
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
        // The index may have changed since the entry was made, so the condition at that place must
        // still have the same number and name. Names are compared over 33 bytes, a shorter history
        // name being filled up with zero bytes. Without a match nothing opens.
        const TConditionEntry* e = shownEntry(c, i);
        if (e && e->Number == n && e->Name.left(33) == name.left(33).leftJustified(33, '\0')) {
            for (QPushButton* b : {Panel_1, Panel_2, Panel_4, SpeedButton3})
                b->setEnabled(false);
            CurrentGroup = g;
            ShownIndex = i;
            MarkedCondition[size_t(g)] = i;
            open();
            // ShowFacePanel is not reached when the download fails, so the state goes back to that
            // of the list.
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
            // Set once more after ShowFace, whose first TabChange puts the category back to 1.
            StringGrid1->SetRow(std::min(c, StringGrid1->RowCount() - 1));
            CurrentCategory[size_t(g)] = c;
            FillConditionList(c);
        }
        if (n > 0) {
            // A link names the condition only by number, so its row is searched: a match at k = 2
            // gives row 3. With a number listed twice the first one wins.
            ShownIndex = -1;
            if (c >= 1 && size_t(c - 1) < Index.Groups.size()) {
                const auto& conds = Index.Groups[size_t(c - 1)].Conditions;
                for (size_t k = 0; k < conds.size(); ++k)
                    if (conds[k].Number == n) {
                        ShownIndex = int(k) + 1;
                        break;
                    }
            }
            // The number is not in this category. The service's page comes back as it was, since
            // NavigateFlag is off and it is not loaded again.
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
                    // Only the link way adds an entry here; reopening from the history leaves the
                    // list of entries alone.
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

// Downloads a result and puts it on screen, true on success. The checks come first and the page is
// switched only after the download, so a failure leaves the user where they were. resetWidths is
// false when the same result is shown again.
bool TForm1::ViewRSL(const QString& name, bool resetWidths)
{
    Busy = true;
    // Clears Busy on every return below. The buttons, the links and the history refuse to start
    // while it is set.
    struct Clear {
        bool& b;
        ~Clear() { b = false; }
    } clear{Busy};
    // Only 13 ends the program; after any other answer the date is read from the data folder.
    const int state = Download(QStringLiteral("CPSTATE.DAT"));
    if (state == 13) {
        Message(QStringLiteral("エラー!"), QStringLiteral("営業日日付情報の取得に失敗しました"),
                QStringLiteral("アプリケーションを終了します"), QStringLiteral("再起動してください。"), 3);
        // Queued, so this method and its callers finish before the window closes.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return false;
    }
    bool ok = false;
    const int32_t date = ReadBusinessDate(DataFolder, &ok);
    if (!ok)
        return false;
    // 0 means no result has been shown yet in this run, and the first date read is then taken as
    // it is.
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
        // In a name such as XKB0000001512.RSL the places 7 to 10 hold the condition, 0015, and the
        // places 11 and 12 the type, 12.
        Message(QStringLiteral("情報"), name.mid(7, 4) + QStringLiteral("番の検索結果は存在しません"), QString(),
                QString(), 1);
        KekJknGrid->setEnabled(true);
        return false;
    }
    // Before ViewItem, which reads the settings of the DisplayState set here.
    ShowFacePanel(2);
    ShownFile = name;
    // A group-1 result (type 00) has no morning or closing result to switch to, however it opened.
    if (name.mid(11, 2) == QLatin1String("00")) {
        Panel_1->hide();
        Panel_2->hide();
    }
    // One mark for each grid row, the four title rows included: hit k has its mark at k + 4. A new
    // result starts with only the first hit marked.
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

// Reads the named result from the data folder and lays out the grid: date line, font, column order
// and widths, titles. It downloads nothing, so the file has to be there already.
void TForm1::ViewItem(const QString& name, bool resetWidths)
{
    const int number = name.mid(7, 4).toInt(), type = name.mid(11, 2).toInt();
    Result.Title = TitleLabel->text().trimmed();
    // The same result again keeps widths changed with the mouse.
    if (!resetWidths)
        keepGridWidths();
    // The layout in Result survives only when the caller wants it and the condition is the same
    // one; a different condition always starts afresh.
    ReadResultFile(DataFolder, number, type, resetWidths || Result.Condition != number, Settings.LastVlistMark,
                   BusinessDate, Result, Message);
    LimitMarkFormat = Result.Header.Format >= 6;
    const int di = dateIndex(BusinessState, type);
    // A calendar without that day gives 0, which shows as zeros in the date line instead of
    // reading past the end.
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
    // ColumnOrder holds column ids from 1, here in their natural order. Width 0 hides a column: id
    // 2 is hidden for group 2's results, the other ids get their default width.
    if (resetWidths) {
        for (int c = 0; c < scr::kResultColumns; ++c)
            Result.Header.ColumnOrder[size_t(c)] = uint8_t(c + 1);
        for (int id = 1; id <= scr::kResultColumns; ++id)
            Result.Header.Widths[size_t(id - 1)] = uint16_t(id == 2 && DisplayState == 3 ? 0 : defaultColumnWidth(id));
    }
    ApplyResultColumnLayout();
    BuildResultHeader();
    // After the default row height, in the same order as in ApplyGridFont.
    if (ResultGrid->RowCount() > 2)
        ResultGrid->SetRowHeights(2, -1);
    ResultGrid->setFocus();
}

// Shows the same file for another market, tag 1 to 6. LastVlistMark has to be set before ViewItem,
// which hands it to ReadResultFile; passing false keeps widths changed with the mouse.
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

// Switches between the morning result (tag 0, type 11) and the closing result (tag 1, type 12) of
// the shown condition. From XKB0000001512.RSL, tag 0 makes XKB0000001511.RSL. The length test
// makes sure that the four digits of the number are there.
void TForm1::OtherResult(int tag)
{
    if (ShownFile.size() < 11)
        return;
    Panel_1->setEnabled(false);
    Panel_2->setEnabled(false);
    const QString name = QStringLiteral("XKB0000") + ShownFile.mid(7, 4) +
                         (tag == 1 ? QStringLiteral("12") : QStringLiteral("11")) + QStringLiteral(".RSL");
    // Each button gives way to the other: after the closing result is asked for, only the morning
    // button is offered.
    Panel_1->setVisible(tag == 1);
    Panel_2->setVisible(tag == 0);
    if (Download(name) != 0) {
        Message(QStringLiteral("エラー"), QStringLiteral("指定された結果が取得出来ません"),
                tag == 1 ? QStringLiteral("大引結果") : QStringLiteral("前引結果"), QString(), 3);
    } else {
        // ShownFile changes only after the download worked, so Reload and MarketClick keep using a
        // file that is there.
        ShownFile = name;
        ViewRSL(name, true);
    }
    Panel_1->setEnabled(true);
    Panel_2->setEnabled(true);
}

// Fetches the shown result again; false keeps the column order and widths for the same condition.
void TForm1::Reload()
{
    if (ShownFile.isEmpty())
        return;
    Panel_4->setEnabled(false);
    ViewRSL(ShownFile, false);
    Panel_4->setEnabled(true);
}

} // namespace qv::viewer
