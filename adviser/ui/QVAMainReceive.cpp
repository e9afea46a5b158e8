// TMainForm: the requests of the receive client and the handling of what arrives.
#include "adviser/ui/QVAMainUnit.h"

#include "adviser/ui/AdviserTicker.h"
#include "adviser/ui/QVAGridColours.h"
#include "adviser/ui/QVASetting.h"
#include "adviser/ui/QVTimeLine.h"
#include "core/login/AttestLogin.h"
#include "core/settings/GridFont.h"
#include "core/numbers/NumberText.h"
#include "core/system/SysHelpers.h"
#include "core/protocol/QVSockProtocol.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/protocol/QVSockTrace.h"
#include "core/codes/StockCodes.h"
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

// ---- requests ----

QString TMainForm::gridFileName(int page, int grid) const
{
    // Item 0 means that the grid has no entry in the index. The empty name tells the request
    // methods to leave the grid out.
    const int item = gridItem(page, grid);
    return item > 0 ? index_.Items[size_t(item)].FileName : QString();
}

int TMainForm::ItemOfGridA(int grid) const
{
    // On page A the title panel itself records which condition a grid shows: " 012  Name" gives
    // 12, which is looked up in the index. The format written by titleOf and StoreReply must
    // therefore keep the number in front.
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
    // Events are handled while waiting, so OnReceiveDone can run inside this loop and change
    // lastGrid_, the timers and the error counts before the caller goes on.
    while (IsBusy(family) && t.elapsed() < 5000 && !closing_ && fileErrors_.count < 10)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // True doesn't mean that the reply came: after 5 seconds the family may still be busy. False
    // means that the form is closing or that ten file errors have piled up.
    return !closing_ && fileErrors_.count < 10;
}

bool TMainForm::RequestIndexFile()
{
    if (IsBusy(TAdvFamily::F184))
        return false;
    // Timer 2 drives the file checks. It stays off while a file is asked for, and OnReceiveDone
    // turns it on again.
    SetTimerState(2, false);
    return RequestAdviserData(amIndexFile, 0, QStringLiteral("Index2.dat"), handle_);
}

bool TMainForm::RequestConditionFiles(int grid)
{
    // lastGrid_ holds the mode of a cycle's last file, not a grid number. It is set when that file
    // is requested and cleared when the quotes after it have come or the cycle fails, so a
    // non-zero value means that a cycle is still running.
    if (IsBusy(TAdvFamily::F182) || lastGrid_)
        return false;
    SetTimerState(2, false);
    lastGrid_ = 0;
    if (grid >= 1 && grid <= 4) {
        const QString file = gridFileName(0, grid);
        if (file.isEmpty())
            return false;
        // A single grid is a cycle of one file. The mark is set before the request, as
        // OnReceiveDone compares it with the mode of the reply to see whether the cycle ends.
        lastGrid_ = amConditionFile;
        if (RequestAdviserData(amConditionFile, grid, file, handle_))
            return true;
        lastGrid_ = 0;
        return false;
    }
    const TUpdateScheduleRec& rec = Page(0).Schedule;
    std::vector<int> due;
    for (int g = 1; g <= 4; ++g) {
        // Entry 1 + g belongs to grid g and entry 0 to the page. If both hold 1030, the grid is up
        // to date and is skipped; 0 means that the grid has nothing yet and is always asked for.
        const uint16_t shown = rec[size_t(1 + g)];
        if (shown != 0 && shown == rec[0])
            continue;
        // A grid whose automatic box is unticked, or which has no file in the index, takes no part
        // in the cycle.
        if (View(0, g).AutoCheckBox->isChecked() && !gridFileName(0, g).isEmpty())
            due.push_back(g);
    }
    bool stopped = false;
    for (size_t i = 0; i < due.size(); ++i) {
        const bool last = i + 1 == due.size();
        // Only the last file carries the mark, so the quotes are fetched once, after all files,
        // and not after each of them.
        if (last)
            lastGrid_ = amConditionFile;
        if (!RequestAdviserData(amConditionFile, due[i], gridFileName(0, due[i]), handle_) && last)
            lastGrid_ = 0; // no last file on its way: nothing would end the cycle
        // The files go out one after another, each waiting for the one before it, since they share
        // one request family.
        if (!waitWhileBusy(TAdvFamily::F182)) {
            stopped = true;
            break;
        }
    }
    // With nothing due there is no reply to restart the file timer, so it is restarted here.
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
    // Copied once, because events are handled during the waits and the whole cycle has to stay
    // with one page.
    const int page = marketPage_;
    int lastGrid = 0;
    // The last grid that has a file must be known before the loop: with files for grids 1 and 3
    // only, the end mark belongs to 3. This local is a grid number, unlike lastGrid_, which holds
    // a mode.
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
    // The counts are emptied when the file is asked for and not when it arrives, so a failed fetch
    // doesn't bring the old ones back.
    history_->ClearCounts();
    return RequestAdviserData(amHistoryFile, 0, QStringLiteral("XKB0000000000ADV2.TIM"), handle_);
}

bool TMainForm::RequestAdviceData()
{
    // A file on its way may replace the rows from which the request list is built, so the quotes
    // wait for it.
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
    // The list is kept in the page after sending. Rebuilding it while a reply is on its way would
    // change the list under that reply, which is why both callers check their quote family first.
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
    // The number sent has to match the entries in the body. Grids with 30, 20, 0 and 10 rows and 8
    // ticker codes give 68 of each.
    return RequestAdviserData(mode, int(page.RequestList.size()), body, handle_);
}

// ---- arrivals ----

std::intptr_t TMainForm::handleMessage(uint32_t msg, std::intptr_t wparam, std::intptr_t lparam)
{
    // wparam carries the mode of the request and lparam its result, 0 for success.
    if (msg == WM_QV_DATAREADY)
        OnReceiveDone(int(wparam), int(lparam));
    return 0;
}

int TMainForm::StoreReply(int mode, int value, const QByteArray& payload, QString& successTrace)
{
    const auto trace = [this](const QString& s) { traceLine(s); };
    // Each case puts the payload into the form's data and returns 0, or an error code when it
    // can't be used. successTrace is filled only on success.
    switch (mode) {
    case amServerDate:
        if (TakeServerDate(tables_, fromSjis(payload.left(8))))
            tickerBasicLoaded_ = false; // quotes of the day before: full ones again
        successTrace = QStringLiteral("∥ServerDate [") + tables_.ServerDate + u']';
        return 0;
    case amCodeNames: {
        TParsedReply reply;
        // ParseReply works on a whole frame, so the head and tail are put around the bare payload
        // again.
        const QByteArray frame = QByteArray("ANS       ") + payload + QByteArray("      END ");
        if (ParseReply(TRecvMode::CodeNames, frame, TReplyContext{}, reply) != StOk ||
            !StoreReplyTables(tables_, reply, trace))
            return StBadReply;
        successTrace = QStringLiteral("∥All Codes [%1]").arg(tables_.CodeNameCount);
        return 0;
    }
    case amTickerBasic:
    case amTickerUpdate: {
        bool askFull = false;
        const int count = StoreTickerReply(tickerQuotes_, payload, mode == amTickerBasic, askFull);
        // The update didn't fit the stored quotes, so clearing the flag makes the next ticker
        // request a full one.
        if (askFull)
            tickerBasicLoaded_ = false;
        successTrace = QStringLiteral("∥ReceiveDataCount [%1]").arg(count);
        return 0;
    }
    case amConditionFile:
    case amMarketFile: {
        // A reply doesn't name its page. Market files belong to the market page current at this
        // moment, so ShowMarketPage refuses to switch while one is on its way.
        const int page = mode == amConditionFile ? 0 : marketPage_;
        // For files, value is the grid number, and it is used as an index below.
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
        // Times are hours * 100 + minutes, so 1229 is still morning and 1230 afternoon. Set before
        // FillGrid, which passes the flag on to the cell texts and the sort.
        if (page == 0)
            afternoon_ = hhmm >= 1230;
        // On page A this reads the title panel, which is rewritten just below. The new text starts
        // with the same condition number, so later lookups still find the item.
        const int item = gridItem(page, value);
        const TGridView& v = View(page, value);
        if (item > 0)
            v.TitlePanel->setText(Format(" %3.3d  ", {int(index_.Items[size_t(item)].ConditionNo)}) +
                                  index_.Items[size_t(item)].Name +
                                  Format("    ( %d 銘柄 )", {Page(page).grid(value).Count}));
        // 905 becomes 09:05.
        v.TimePanel->setText(Format("%.2d:%.2d", {hhmm / 100, hhmm % 100}));
        FillGrid(page, value, false);
        const QString name = item > 0 && item <= 99 ? gridFileName(page, value) : QStringLiteral("QVLIST??.COD");
        successTrace = QStringLiteral("∥File [") + name + u']';
        return 0;
    }
    case amIndexFile: {
        // A file that cannot be written is a failed receive: the cycle asks again.
        QString failure;
        if (!SaveIndex2Reply(QDir(dataFolder_).filePath(QStringLiteral("Index2.dat")), payload, trace, &failure)) {
            ShowMessage(QStringLiteral("エラー"), {failure, QDir(dataFolder_).filePath(QStringLiteral("Index2.dat"))});
            return StException;
        }
        successTrace = QStringLiteral("∥File [Index2.dat]");
        return 0;
    }
    case amHistoryFile:
        StoreExtractHistory(payload, *history_, debugMode_, trace);
        successTrace = QStringLiteral("∥File [XKB0000000000ADV2.TIM]");
        return 0;
    case amAdviceData:
    case amMarketData: {
        const int page = mode == amAdviceData ? 0 : marketPage_;
        std::vector<TAdviceQuoteRec> ticker;
        std::function<bool(int)> enabled;
        // Page A passes a filter that accepts the grids with a ticked box. For the market pages
        // the function object stays empty, so ApplyAdviceQuotes must cope with having no filter.
        if (page == 0)
            enabled = [this](int g) { return View(0, g).AutoCheckBox->isChecked(); };
        ApplyAdviceQuotes(Page(page), payload, enabled, &ticker);
        // The ticker codes were sent in the order of the ticker, so the quotes are matched by
        // position. The shorter of the two lists sets the limit.
        for (size_t i = 0; i < ticker.size() && i < tickerQuotes_.size(); ++i)
            MergeAdviceIntoTicker(tickerQuotes_[i], ticker[i]);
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
    // A failed server date request is neither counted nor reported.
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
        // Code names have no counter and give up at the first failure. The other kinds ask their
        // own counter, which takes the update interval into account, so ticker failures don't use
        // up the attempts of the files.
        const bool giveUp = mode == amCodeNames || (counter && counter->fail(interval));
        if (giveUp) {
            // Starts from zero again, so that updates taken up later get the full number of
            // attempts.
            if (counter)
                counter->count = 0;
            ShowMessage(QStringLiteral("受信エラー"),
                        {GetCommErrorText(result), QStringLiteral("モード [") + GetAdviserModeName(mode) + u']'});
            // Giving up sets the flag of the failed kind, which keeps the code below from turning
            // the matching timers on again.
            if (mode == amTickerBasic || mode == amTickerUpdate)
                tickerSwitch_ = false;
            else if (mode == amAdviceData || mode == amMarketData)
                marketClosed_ = true;
            else if (mode != amCodeNames)
                updatesOver_ = true;
            StopAutoUpdate();
        } else if (counter) {
            traceLine(what + QString::number(counter->count) + QStringLiteral(" 回目"));
            // A failed file is tried again after a second instead of at the next scheduled time.
            if (counter == &fileErrors_)
                FileTimer->SetInterval(1000);
        }
        LastAttestTick = 0; // the next request refreshes the data-server address first
    }
    // The form was waiting for this reply before closing. Returning here keeps the code below from
    // starting timers or new requests.
    if (closing_) {
        close();
        return;
    }
    // Results other than 0 that aren't counted as failures skip the error part above, but they
    // aren't good either and store nothing new.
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
            // Only full quotes make the next ask one for updates: a new trading day learnt while
            // updates were on their way still asks for full ones.
            if (mode == amTickerBasic)
                tickerBasicLoaded_ = true;
            tickerErrors_.count = 0;
            rebuildTicker();
        }
        // Runs after failures too, so the ticker tries again until giving up has cleared the
        // switch.
        SetTimerState(3, tickerSwitch_);
        break;
    case amAdviceData:
    case amMarketData: {
        const int page = mode == amAdviceData ? 0 : marketPage_;
        if (good) {
            (mode == amAdviceData ? adviceErrors_ : marketErrors_).count = 0;
            // marksDue_ is set at the end of a file cycle, so marking and searching run once, with
            // the first quotes for the new rows. They come before the refill so that it shows
            // their result.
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
        // Undoes the restart above. Page A stops everything, while a market page stops only the
        // quote and file timers and lets the ticker run on.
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
                // Needs the new index_, from which it takes the titles and the chooser entries.
                fillTitleBoxes();
                // If no file check is running yet, the first one is to come almost at once. This
                // has to be tested before the timer is turned on below.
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
            // A time line that can't be built from the new history is closed.
            if (timeLine_->IsOpen() && !timeLine_->BuildTimeLine())
                timeLine_->close();
        }
        break;
    case amConditionFile:
    case amMarketFile: {
        // Read before lastGrid_ is changed further down. It is true for the file that was marked
        // as the last of its cycle.
        const bool cycleEnds = lastGrid_ == mode;
        if (good) {
            const int page = mode == amConditionFile ? 0 : marketPage_;
            fileErrors_.count = 0;
            firstFile_ = true;
            const TFileSchedule s = ScheduleNextFileCheck(
                Page(page).Schedule, cycleEnds, [this, page](int g) { return View(page, g).AutoCheckBox->isChecked(); },
                AdviserNow().time());
            // Without a change the file timer keeps its present interval and the flags stay as
            // they are.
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
            // historyNote_ remembers the time already handled, so the remaining files of the same
            // cycle don't start the history timer again.
            if (timeLine_->IsOpen() && next != historyNote_) {
                historyNote_ = next;
                TimeLineTimer->SetInterval(5000);
                SetTimerState(4, true);
            }
            if (cycleEnds) {
                const bool pageA = mode == amConditionFile;
                // Set before the request, so that the reply to it finds the mark and runs the
                // marking and the search.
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
        // May turn the timer on in the middle of a cycle; a check that fires then is refused
        // because a file is under way or lastGrid_ is set.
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
    // Items count from 1, and 0 means none. Condition 7 gives " 007  " and then the name, the form
    // that ItemOfGridA reads back.
    if (item <= 0 || item > index_.Count)
        return QString();
    return Format(" %3.3d  ", {int(index_.Items[size_t(item)].ConditionNo)}) + index_.Items[size_t(item)].Name;
}

void TMainForm::fillTitleBoxes()
{
    QStringList pageA;
    // Runs in step with the chooser texts: entry k of the box is index item itemsA[k]. Market
    // conditions are left out, so the two numbers can differ.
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
        // Only empty panels are filled, so a reloaded index doesn't replace the condition a grid
        // is showing.
        if (v.TitlePanel->text().trimmed().isEmpty()) {
            // The setting holds a position in the index, not a condition number; titleBoxChosen
            // stores it the same way.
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
            // Market grids have fixed places: page 1 takes items 5 to 8 and page 2 items 9 to 12,
            // so page 2, grid 3 is item 11.
            const int item = (p == 1 ? g + 4 : g + 8);
            if (v.TitlePanel->text().trimmed().isEmpty() && item <= index_.Count)
                v.TitlePanel->setText(titleOf(item));
        }
}

void TMainForm::titleBoxChosen(int grid, int i)
{
    // The chooser lists the page-A conditions in index order.
    int seen = 0, item = 0;
    // seen rises only at page A entries. If those are items 1, 2 and 5, choice 2 leads to item 5.
    for (int k = 1; k <= index_.Count; ++k)
        if (index_.Items[size_t(k)].PageKind == 0 && seen++ == i) {
            item = k;
            break;
        }
    if (item == 0 || item == ItemOfGridA(grid))
        return;
    settings_.FileNo[size_t(grid - 1)] = item;
    // Must come before the request, which finds the file name through the number in this panel.
    View(0, grid).TitlePanel->setText(titleOf(item));
    if (View(0, grid).AutoCheckBox->isChecked()) {
        // The quote timer is held until the new file has come, unless quotes are already on their
        // way.
        if (!IsBusy(TAdvFamily::D187))
            SetTimerState(1, false);
        // Drops the end mark of a running cycle, which would make the request refuse; it is still
        // refused while a file is on its way.
        lastGrid_ = 0;
        RequestConditionFiles(grid);
    } else {
        // Ticked first, because autoCheckClick reads the box and makes the request only when it is
        // ticked.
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
    // File checks go on as long as at least one grid of the page has its box ticked.
    SetTimerState(2, any);
    // Ticking a box takes updates up again after they were ended; otherwise the next quotes would
    // stop the timers once more.
    if (DataTimer->Enabled() && box->isChecked() && marketClosed_) {
        tickerSwitch_ = false;
        SetTimerState(3, false);
        marketClosed_ = false;
    }
    if (box->isChecked()) {
        if (!IsBusy(page == 0 ? TAdvFamily::D187 : TAdvFamily::D188))
            SetTimerState(1, false);
        lastGrid_ = 0;
        // Page A asks for this grid's file alone, a market page for the files of all its grids. If
        // the request is refused, the chosen grid stays as it was.
        if (!(page == 0 ? RequestConditionFiles(grid) : RequestMarketFiles()))
            return;
    }
    SelectGrid(page, grid);
}

} // namespace qv::adv
