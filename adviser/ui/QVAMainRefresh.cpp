// TMainForm: the timers, the automatic update and the buttons of the time line, settings, search and fonts.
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
#include "platform/forms/Placement.h"
#include "platform/browser/BrowserView.h"
#include "platform/canvas/Canvas.h"
#include "platform/fonts/FontTable.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Timer.h"
#include "platform/grid/StringGrid.h"
#include "platform/ipc/Bus.h"
#include "platform/ipc/Messages.h"
#include "platform/settings/Registry.h"
#include "platform/sys/Process.h"
#include "platform/sys/TickCount.h"
#include "platform/text/Format.h"
#include "platform/text/LittleEndian.h"
#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"
#include "platform/forms/FileDialogs.h"
#include "platform/forms/WidgetColour.h"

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

// ---- timers and automatic update ----

void TMainForm::SetTimerState(int timer, bool on)
{
    // Timers are numbered 1 to 4 for data, file, tick and time line, and the same number less one
    // picks the lamp, so timer 3 goes with Lamp[2]. Callers must stay within 1 to 4, because the
    // lamp index is not checked.
    TTimer* t = timer == 1 ? DataTimer : timer == 2 ? FileTimer : timer == 3 ? TickTimer : TimeLineTimer;
    t->SetEnabled(on);
    QLabel* lamp = Lamp[size_t(timer - 1)];
    // The lamp turns red while its timer runs. Switching a timer through this method is what keeps
    // the two in step.
    FillBackground(lamp, on ? Qt::red : palette().color(QPalette::Button));
}

// Stops the data and file timers and leaves the tick and time line timers alone. The boxes of page
// 0 lose their tick, while those of a market page keep it although the timers stop there too.
void TMainForm::StopAutoUpdate()
{
    const int p = currentPageIndex();
    for (int g = 1; g <= 4; ++g) {
        QCheckBox* box = View(p, g).AutoCheckBox;
        box->setChecked(p != 0);
        // setChecked does not emit the clicked signal that autoCheckClick hangs on, so the colour
        // has to be brought into line by hand.
        setBoxColour(box);
    }
    SetTimerState(1, false);
    SetTimerState(2, false);
}

void TMainForm::ResumeAutoUpdate()
{
    const int p = currentPageIndex();
    for (int g = 1; g <= 4; ++g) {
        View(p, g).AutoCheckBox->setChecked(true);
        setBoxColour(View(p, g).AutoCheckBox);
    }
    // Both copies of the flag are cleared together. rebuildTicker copies the form's flag into the
    // ticker and back again, so one left set would keep the market closed.
    marketClosed_ = false;
    ticker_.MarketClosed = false;
    SetTimerState(1, true);
    SetTimerState(2, true);
}

// Each tick asks for the data of the page kind now shown. Ticks are ignored until firstFile_ is
// set, and showEvent clears that flag, so no data is asked for ahead of the first file.
void TMainForm::DataTimerTimer()
{
    if (!firstFile_)
        return;
    if (pageKind_ == 1)
        RequestAdviceData();
    else
        RequestMarketData();
}

// Works through the start-up in stages, one per tick: first the index file, then the code names,
// then the files of the current page. A stage that has not succeeded is simply tried again on the
// next tick.
void TMainForm::FileTimerTimer()
{
    if (!indexLoaded_) {
        RequestIndexFile();
        return;
    }
    if (tables_.CodeNameCount > 0) {
        // showEvent starts this timer at 2000 ms so the stages follow quickly. Once index and
        // names are both there, the first tick to get here slows it to one a minute.
        if (FileTimer->Interval() <= 2000)
            FileTimer->SetInterval(60000);
        if (pageKind_ == 1)
            RequestConditionFiles(0);
        else
            RequestMarketFiles();
        return;
    }
    if (!IsBusy(TAdvFamily::A))
        RequestAdviserData(amCodeNames, 0, QString(), handle_);
}

// Refreshes the ticker while the data timer is off. With the data timer on it only switches itself
// off.
void TMainForm::TickTimerTimer()
{
    if (DataTimer->Enabled()) {
        SetTimerState(3, false);
        return;
    }
    // This return leaves the timer running, so a tick that meets a busy family T tries again at
    // the next interval. Past this point the timer is one-shot and must be started again for
    // another round.
    if (IsBusy(TAdvFamily::T))
        return;
    SetTimerState(3, false);
    askServerDate();
    // Must come before the body is built, since it may replace tickerCodes_. At most the first ten
    // codes go into the body.
    prepareTickerCodes();
    QString body;
    for (size_t i = 0; i < tickerCodes_.size() && i < 10; ++i)
        body += CodeListEntry(tickerCodes_[i].Code, tickerCodes_[i].Market, true);
    RequestAdviserData(tickerBasicLoaded_ ? amTickerUpdate : amTickerBasic, int(tickerCodes_.size()), body, handle_);
}

void TMainForm::askServerDate()
{
    // The first request passes regardless of the time, because dateAsked_ is still false. Later
    // ones wait until kServerDateRecheckMs has passed since the last. A busy family A leaves the
    // tick count untouched, so the next call may ask at once.
    if (IsBusy(TAdvFamily::A) || (dateAsked_ && !TickPassed(dateAskTick_, kServerDateRecheckMs)))
        return;
    dateAsked_ = true;
    dateAskTick_ = GetTickCount();
    RequestAdviserData(amServerDate, 0, QString(), handle_);
}

void TMainForm::prepareTickerCodes()
{
    // The code file is read only when a reload is flagged, as showEvent does. The table, the codes
    // and the quotes are then rebuilt together, because they share one index per ticker item.
    if (tickerReload_) {
        tickerReload_ = false;
        tickerCodeTable_ =
            LoadTickerCodes(QDir(dataFolder_).filePath(QStringLiteral("TICKCODE.DAT")), settings_.TickNikkeiDow);
        tickerCodes_.clear();
        for (const TTickerCode& c : tickerCodeTable_)
            tickerCodes_.push_back({c.Code, c.Market, 0});
        tickerQuotes_.assign(tickerCodes_.size(), TTickerQuote{});
        ticker_.Reset();
        // With no codes, the old texts are taken off and the scrolling stops.
        if (tickerCodes_.empty()) {
            ScrImage->SetTexts({}, {});
            ScrImage->Stop();
        }
    }
    ticker_.Snapshot();
}

void TMainForm::rebuildTicker()
{
    // The closed flag goes in before the build and is read back after it, because BuildTickerRows
    // may change it.
    ticker_.MarketClosed = marketClosed_;
    BuildTickerRows(ticker_, tickerQuotes_, settings_.NotStopped != 0, WebPageShown());
    marketClosed_ = ticker_.MarketClosed;
    tickerSwitch_ = ticker_.TickerSwitch;
    QStringList texts;
    QList<int> colours;
    for (int i = 0; i < int(ticker_.Rows.size()); ++i) {
        // A duplicate is skipped in texts and colours alike, so the two lists stay the same length
        // and entry n of one belongs to entry n of the other.
        if (i < int(tickerCodeTable_.size()) && IsDuplicateTickerItem(tickerCodeTable_, i))
            continue;
        texts << FormatTickerItem(ticker_, i);
        colours << TickerItemColour(ticker_, i);
    }
    ScrImage->SetTexts(texts, colours);
    // A ticker already running only gets its new texts. Direction 2 keeps it from being started
    // here.
    if (!ScrImage->Running() && ScrImage->Direction != 2)
        ScrImage->Start();
}

// ---- time line, settings, search, fonts ----

void TMainForm::TimeLineBtnClick()
{
    if (!indexLoaded_)
        return;
    // The list needs the code names to show stock names. Without them this click only requests
    // them, and the user clicks again once they are in.
    if (tables_.CodeNameCount > 0) {
        if (timeLine_->IsOpen()) {
            // Over the adviser as it opened, wherever the adviser stands now, and with the keys
            // on its list, as any box brought forward again.
            BringForwardToKeyboard(timeLine_, this, timeLine_->TimeLineGrid);
            return;
        }
        // The window opens only if the history request reports success.
        if (RequestHistoryFile())
            timeLine_->show();
        return;
    }
    if (!IsBusy(TAdvFamily::A))
        RequestAdviserData(amCodeNames, 0, QString(), handle_);
}

void TMainForm::QVSettingButtonClick()
{
    if (tables_.CodeNameCount > 0) {
        // The dialog lives on the stack and its callbacks act on this window while it is open, so
        // a handler set in OnDialog must be done with it before returning.
        TSettingForm dialog(tables_, settings_, focusCodes_,
                            QDir(dataFolder_).filePath(QStringLiteral("FocusCode.dat")), this);
        dialog.OnFocusChanged = [this] { MarkFocusStocks(true); };
        dialog.OnRatioChanged = [this] { ApplyRatioInfo(); };
        dialog.OnResetFonts = [this] {
            newItem_->setChecked(true);
            tasseiItem_->setChecked(true);
            ResetGridLayouts();
            if (timeLine_->IsOpen())
                timeLine_->SetTimeLineFont(false);
        };
        // Clearing shownOnce_ lets showEvent run in full again. That also restarts the data and
        // file timers and reloads the ticker codes, not just the placement.
        dialog.OnResetPlacement = [this] {
            shownOnce_ = false;
            showEvent(nullptr);
            EqualizePanels();
        };
        if (OnDialog)
            OnDialog(&dialog);
        else
            dialog.exec();
        return;
    }
    if (!IsBusy(TAdvFamily::A)) {
        // Disabled before the request goes out, so further clicks cannot queue up more requests
        // for the names.
        QVSettingButton->setEnabled(false);
        RequestAdviserData(amCodeNames, 0, QString(), handle_);
    }
}

// Marks the rows of the current page whose code or name contains the text, and returns their
// number over its four grids. Old marks are cleared first, so an empty text serves to clear a
// search. With refill false only the marks change and the caller has to draw them.
int TMainForm::RunSearch(bool refill)
{
    if (WebPageShown())
        return 0;
    const int p = currentPageIndex();
    // Spaces are dropped from the typed text only, not from the names it is compared with.
    const QString text = SearchEdit->text().remove(u' ');
    int hits = 0;
    for (int g = 1; g <= 4; ++g) {
        TGridRows& rows = Page(p).grid(g);
        bool changed = false;
        for (auto& r : rows.Rows) {
            // A row that loses its mark counts as a change too, otherwise the old highlight would
            // stay on screen.
            changed = changed || r.SearchHit;
            r.SearchHit = 0;
        }
        TStringGrid* grid = View(p, g).Grid;
        // Grid row of the first hit, counted from 1 because row 0 holds the titles; 0 means no
        // hit.
        int first = 0;
        if (!text.isEmpty())
            for (int i = 0; i < rows.Count; ++i) {
                TAdviserStockDataRec& r = rows.Rows[size_t(i)];
                if (r.Code.contains(text) || r.Name.contains(text)) {
                    r.SearchHit = 1;
                    changed = true;
                    ++hits;
                    if (first == 0)
                        first = i + 1;
                }
            }
        // Scrolls only if the first hit is out of view, and leaves some rows above it. With row 1
        // on top and 10 rows visible, a hit in row 20 puts row 17 on top; for a hit near the start
        // the top stays at row 1 or later.
        if (first > 0 && (first < grid->TopRow() || first > grid->TopRow() + grid->VisibleRowCount()))
            grid->SetTopRow(std::max(first - 3, 1));
        if (first == 0 && !text.isEmpty())
            grid->SetTopRow(1);
        if (refill && changed)
            FillGrid(p, g);
    }
    SearchBtn->setProperty("searchActive", !text.isEmpty());
    SearchInfoLabel->setText(QStringLiteral("検索結果 %1件の一致").arg(hits));
    return hits;
}

void TMainForm::MarkFocusStocks(bool refill)
{
    if (WebPageShown())
        return;
    const int p = currentPageIndex();
    for (int g = 1; g <= 4; ++g) {
        TGridRows& rows = Page(p).grid(g);
        bool changed = false;
        for (int i = 0; i < rows.Count; ++i) {
            TAdviserStockDataRec& r = rows.Rows[size_t(i)];
            // With the flag on, a row that is or was marked triggers a refill, even if its mark
            // stays the same. With the flag off the marks stay in the rows, and finding one is
            // enough to have the grid drawn again.
            if (settings_.FocusFlag) {
                bool focus = false;
                for (const TFocusCode& f : focusCodes_)
                    focus = focus || f.Code == r.Code;
                changed = changed || focus || r.Focus;
                r.Focus = focus ? 1 : 0;
            } else {
                changed = changed || r.Focus;
            }
        }
        if (refill && changed)
            FillGrid(p, g);
    }
}

void TMainForm::ApplyRatioInfo()
{
    // Renewed before any title is written. SetFontSetting recognises a column by comparing its
    // title with variants_, so titles and variants have to change together.
    variants_ = TitleVariants(settings_.RatioInfo);
    // The change columns take the titles of their new form wherever they stand.
    for (int p = 0; p < 3; ++p)
        for (int g = 1; g <= 4; ++g) {
            const TGridLayout& lay = settings_.Layout[size_t(p)][size_t(g - 1)];
            TStringGrid* grid = View(p, g).Grid;
            for (int c = 0; c < grid->ColCount() && c < kGridColumns; ++c) {
                const int kind = lay.DispPointNo[size_t(c)];
                if (kind >= 0 && kind < kColumnKinds)
                    grid->SetCell(c, 0, KindTitle(kind, variants_[size_t(kind)]));
            }
            FillGrid(p, g);
        }
}

void TMainForm::ResetGridLayouts()
{
    // Size 2 gives 10 points and style 1 gives bold in setGridFont. These are set before the loop
    // below, because setupGridColumns measures its columns in that font.
    settings_.FontSize = 2;
    settings_.FontStyle = 1;
    settings_.HeightNo = 1;
    for (auto& page : settings_.Layout)
        for (TGridLayout& lay : page)
            lay = TGridLayout{};
    for (int p = 0; p < 3; ++p)
        for (int g = 1; g <= 4; ++g) {
            setupGridColumns(p, g);
            FillGrid(p, g, true);
        }
}

void TMainForm::SetFontSetting(int tag)
{
    // The tag carries both the kind of setting and its value: 1 to 5 is a size, 10 and 11 are thin
    // and bold, 21 to 23 are row heights. Tag 23, for example, sets HeightNo to 3.
    const bool height = tag >= 21 && tag <= 23;
    if (tag >= 1 && tag <= 5)
        settings_.FontSize = tag;
    else if (tag == 10 || tag == 11)
        settings_.FontStyle = tag - 10;
    else if (height)
        settings_.HeightNo = tag - 20;
    for (int p = 0; p < 3; ++p)
        for (int g = 1; g <= 4; ++g) {
            TStringGrid* grid = View(p, g).Grid;
            // The font goes on before the widths are measured, since the metrics below are taken
            // from the grid's own font.
            setGridFont(grid);
            if (!height) {
                // Widths follow the new font: each known title formatted to its width.
                const QFontMetrics fm(MakeFont(grid->Font().Name, grid->Font().Height, grid->Font().Style & fsBold));
                TGridLayout& lay = settings_.Layout[size_t(p)][size_t(g - 1)];
                for (int c = 0; c < grid->ColCount() && c < kGridColumns; ++c) {
                    const int kind = KindOfTitle(grid->Cell(c, 0), variants_);
                    // A title that matches no kind keeps its column at the present width.
                    if (kind < 0)
                        continue;
                    const int w = fm.horizontalAdvance(sjisPadLeft(grid->Cell(c, 0).trimmed(), KindWidth(kind))) + 8;
                    grid->SetColWidths(c, w);
                    lay.DispWidths[size_t(c)] = w;
                }
            }
            grid->InvalidateGrid();
        }
    if (timeLine_->IsOpen())
        timeLine_->SetTimeLineFont(false);
}

// Halves all nine splitters. They are numbered page by page, three to a page, so k / 3 is the
// page's place in the stack.
void TMainForm::EqualizePanels()
{
    const std::array<int32_t*, 9> fields = panelSizeFields();
    for (int k = 0; k < 9; ++k) {
        QSplitter* s = splitters_[size_t(k)];
        const int total = s->orientation() == Qt::Vertical ? s->height() : s->width();
        // The second part takes the odd pixel: 401 becomes 200 and 201.
        s->setSizes({total / 2, total - total / 2});
        // A market page not laid out yet has no real size to keep: its stored sizes become "half"
        // (the next start halves its panels), which the close leaves as they are.
        if (k >= 3 && !ShownOnce(stack_->widget(k / 3)))
            *fields[size_t(k)] = kNoSize;
    }
}

} // namespace qv::adv
