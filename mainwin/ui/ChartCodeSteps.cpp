/*
 * Steps the chart view and the company page through one shared list of codes, and carries out the
 * main window's keyboard actions on the stock in view. The list, its position and each view's
 * button flags live in the main window; functions here take a copy, change it and store it back.
 * SetChartCodeList builds the list from the view the user is leaving, so it must run before the
 * switch to the chart view. A step then moves the position, returns a code entry, and the entry is
 * shown through the chart search or the company page's Enter.
 */
#include "mainwin/ui/ChartCodeSteps.h"

#include "core/numbers/NumberText.h"
#include "core/protocol/QVSockTables.h"
#include "core/codes/StockCodes.h"
#include "core/system/SysHelpers.h"
#include "core/vocabulary/ViewNo.h"
#include "core/ui/BoardServices.h"
#include "mainwin/engine/KeyAssign.h"
#include "mainwin/ui/BoardLists.h"
#include "chart/model/RirarDraw.h"
#include "mainwin/ui/ChartWindows.h"
#include "mainwin/ui/MainFrameParts.h"
#include "mainwin/ui/QVCodeList.h"
#include "mainwin/ui/ShortcutDispatcher.h"
#include "core/vocabulary/MarketDigit.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

namespace qv {

// Any button may be null and is then skipped, so a window with only some of the three can use it.
void ApplyStepButtons(const TStepButtons& b, QAbstractButton* next, QAbstractButton* back, QAbstractButton* list)
{
    if (next)
        next->setEnabled(b.Next);
    if (back)
        back->setEnabled(b.Back);
    if (list)
        list->setEnabled(b.List);
}

// Works on the caller's own list in place, unlike StepChartCodeList, which goes through the main
// window's copy. A missing search button counts as a disabled one, and nothing moves then. Every
// sender other than the back button steps forward.
void StepCodeListClick(TChartCodeList& list, QAbstractButton* sender, QAbstractButton* next, QAbstractButton* back,
                       const QAbstractButton* searchButton, QLineEdit* codeEdit,
                       const std::function<void(QAbstractButton* sender)>& codeEntry)
{
    if (!searchButton || !searchButton->isEnabled() || !sender)
        return;
    TStepButtons b;
    const int direction = sender == back ? 1 : 0;
    const QString code = list.Step(direction, b);
    if (next)
        next->setEnabled(b.Next);
    if (back)
        back->setEnabled(b.Back);
    // The box gets the code before codeEntry runs, so the callback finds the new code there.
    if (codeEdit)
        codeEdit->setText(code);
    if (codeEntry)
        codeEntry(sender);
}

// Steps the shared list, where direction 0 is next and 1 is back. Only the flags of the view that
// stepped are replaced; an open code list window follows to the new position. The result can be
// empty, and both callers in this file test for that.
QString StepChartCodeList(TMainFrameLink& f, TViewNo view, int direction)
{
    TChartCodeSteps steps = f.ChartCodeSteps();
    TStepButtons b;
    const QString code = steps.List.Step(direction, b);
    TStepButtons& buttons = view == TViewNo::Company ? steps.Company : steps.Chart;
    buttons.Next = b.Next;
    buttons.Back = b.Back;
    f.SetChartCodeSteps(steps);
    if (TCodeListForm* open = CodeListForm())
        open->SelectPos(steps.List.Pos);
    return code;
}

// An entry is four code characters followed by a market digit, so it must have at least five
// characters. "12341" gives code "1234" and market 1; a fifth character that is no digit gives
// market 0.
void ShowChartCodeEntry(TMainFrameLink& f, const QString& entry)
{
    const QString codeText = PadZeroLeft(entry.left(4).trimmed(), 4); // a derivative's entry is " 851"
    f.SetChartCode(CodeTextToNumber(codeText), codeText, entry[4].isDigit() ? entry[4].digitValue() : 0);
    f.Screens().Chart().Search();
}

namespace {

// The handlers are detached while one step runs (a code entry may pump events).
bool g_stepping = false;

// Clears the flag on every way out of a step, the early returns included. The chart view and the
// company page share the flag, so a step in one also blocks the other.
struct SteppingGuard {
    SteppingGuard() { g_stepping = true; }
    ~SteppingGuard() { g_stepping = false; }
};

} // namespace

void StepChartView(TMainFrameParts& f, int tag)
{
    const TStepButtons b = f.ChartCodeSteps().Chart;
    if (g_stepping || !f.QVSearch4 || !f.QVSearch4->isEnabled() || !(tag == 0 ? b.Next : b.Back))
        return;
    // Comes after the test above: made earlier, it would set the flag that the test reads, and a
    // refused nested call would clear the outer step's flag on leaving.
    SteppingGuard guard;
    const QString code = StepChartCodeList(f, TViewNo::Chart, tag);
    if (code.isEmpty())
        return;
    ShowChartCodeEntry(f, code);
}

void StepCompanyPage(TMainFrameParts& f, int tag)
{
    const TStepButtons b = f.ChartCodeSteps().Company;
    if (g_stepping || !f.QVSearch6 || !f.QVSearch6->isEnabled() || !(tag == 0 ? b.Next : b.Back))
        return;
    SteppingGuard guard;
    const QString code = StepChartCodeList(f, TViewNo::Company, tag);
    if (code.isEmpty() || !f.BoardLists || !f.BoardLists->CodeEdit4)
        return;
    // The Enter below works on the box's content, so the code has to be in place first.
    f.BoardLists->CodeEdit4->setText(code);
    f.BoardLists->CodeEdit4KeyPress(u'\r', TBoardLists::EnterSource::Stepping);
}

namespace {

// The stock of the current view for the common actions; its market digit made plain.
bool keyActionStock(TMainFrameLink& f, int& codeNo, int& market, QString& codeText)
{
    // Reset first, so that a view without a stock leaves -1, market 0 and an empty text.
    codeNo = -1;
    market = 0;
    codeText.clear();
    switch (ViewNoOf(f.CurrentViewNo())) {
    case TViewNo::Chart: {
        const TChartCode chart = f.ChartCode();
        if (chart.Text.isEmpty() || chart.CodeNo < 0)
            return false;
        codeNo = chart.CodeNo;
        market = chart.Market;
        codeText = chart.Text;
        break;
    }
    case TViewNo::Company:
        if (f.CompanyCodeText().isEmpty() || f.CompanyCodeNo() == 2147483647)
            return false;
        codeNo = f.CompanyCodeNo();
        market = f.CompanyMarket();
        codeText = f.CompanyCodeText();
        break;
    case TViewNo::Board:
    case TViewNo::ListTable:
    case TViewNo::Ranking:
    case TViewNo::Market:
    case TViewNo::Board225: {
        TBoardServices* s = BoardServices();
        QString title;
        if (!s || !s->SelectedViewStock(codeNo, market, codeText, title))
            return false;
        break;
    }
    default:
        return false;
    }
    // Jasdaq and every market from JasdaqHandOff upward become 0, except the two derivative
    // sessions, which keep their digit.
    if (market == TMarketDigit::Jasdaq ||
        (market >= TMarketDigit::JasdaqHandOff && market != TMarketDigit::DerivativeDay &&
         market != TMarketDigit::DerivativeEvening))
        market = 0;
    return codeNo >= 0;
}

} // namespace

namespace {

void searchInChartView(TMainFrameLink& f)
{
    f.MainMenuButtonClick(TViewNo::Chart);
    f.Screens().Chart().Search();
}

} // namespace

void ShowInChartView(TMainFrameLink& f, int32_t codeNumber, const QString& codeText, int32_t market)
{
    f.SetChartCode(codeNumber, codeText, market);
    searchInChartView(f);
}

void ShowInChartView(TMainFrameLink& f, int32_t codeNumber, const QString& codeText, int32_t market, int kind,
                     int32_t listKind, const QString& listTitle)
{
    // Compares with the kind still shown, so it must precede SetChartCode. The range survives a
    // change of stock within the same kind.
    if (f.ChartCode().Kind != kind)
        f.ResetMainChartRange();
    f.SetChartCode({codeNumber, market, kind, codeText});
    // Reads the current view's rows, so it has to run before searchInChartView switches to the
    // chart view.
    SetChartCodeList(f, codeNumber, market, codeText, listKind);
    f.SetChartCodeListTitle(listTitle);
    searchInChartView(f);
}

// Chooses what the step buttons walk through. A board gives all its codes, one selected table row
// gives the whole table, and several selected rows give just those. With no selection, or in a
// view without a table, the earlier list stays and only the button flags are worked out again.
void SetChartCodeList(TMainFrameLink& f, int32_t codeNumber, int32_t market, const QString& codeText, int32_t listKind)
{
    TChartCodeList list = f.ChartCodeSteps().List;
    if (market > TMarketDigit::Hercules && market != TMarketDigit::DerivativeDay &&
        market != TMarketDigit::DerivativeEvening)
        market = 0;
    QStringList whole;
    bool copyWhole = false;
    const int view = f.CurrentViewNo();
    if (view == TViewNo::Board || view == TViewNo::Board225) {
        for (const TRequestCode& c : view == TViewNo::Board ? f.Tables().BoardCodes : f.Tables().Board225Codes)
            whole << ChartCodeEntry(c.Code, c.Market);
        copyWhole = true;
    } else if (const TTableScreen* rows = f.Screens().TableOfView(view)) {
        if (view == TViewNo::Market && f.Screens().Market().MarketChartMode()) {
            // These entries are built by hand with market digit 0: number 101 becomes "01010".
            for (int32_t n : f.Screens().Market().MarketChartIndices())
                whole << QString::number(n).rightJustified(4, QLatin1Char('0')) + QLatin1Char('0');
            copyWhole = true;
        } else {
            const std::vector<int> selected = rows->SelectedRows();
            if (selected.size() == 1) {
                // Kinds 2 to 4 use one less than ListCount: 31 gives rows 1 to 30. Any other kind
                // outside 1 to 6, such as 255, falls back to the number of board codes.
                int count = int(f.Tables().BoardCodes.size());
                if (listKind == 1 || listKind == 5 || listKind == 6)
                    count = rows->ListCount(listKind);
                else if (listKind >= 2 && listKind <= 4)
                    count = rows->ListCount(listKind) - 1;
                // Rows count from 1 and stop at the list's capacity. Each takes the market passed
                // in, whereas picked rows below bring their own.
                for (int r = 1; r <= count && r <= TChartCodeList::kCapacity; ++r)
                    whole << ChartCodeRowEntry(rows->ListRow(r), market);
                copyWhole = true;
            } else if (selected.size() > 1) {
                QStringList picked;
                for (int r : selected) {
                    const TChartCodeRow row = rows->ListRow(r);
                    if (!row.CodeText.trimmed().isEmpty())
                        picked << ChartCodeEntry(row.CodeText, row.Market);
                }
                list.SetSelectedRows(picked);
            }
        }
    }
    // Skipped for several selected rows, where it would replace the picked list.
    if (copyWhole)
        list.SetWholeList(whole, codeText, codeNumber, market);
    // The chart view's and the company page's buttons alike.
    const TStepButtons b = list.Buttons();
    f.SetChartCodeSteps({list, b, b});
}

// Empty means the action belongs elsewhere, false asks for another try on a later tick, and true
// ends it. True is also returned when nothing could be done, for example without a stock in view,
// so the key does not keep waiting.
std::optional<bool> MainFrameShortcutAction(TMainFrameParts& f, const TKeyAction& a)
{
    if (a.Page == 2 && a.Action >= 1 && a.Action <= 4) {
        // The market choice 優先, 東証, 名証, 名証, then the chart is requested again.
        static const int markets[4] = {0, 1, 3, 3};
        f.SetChartMarket(markets[a.Action - 1]);
        f.Screens().Chart().Search();
        return true;
    }
    if (a.Page == 2 && a.Action == 5) {
        f.SetAutoUpdate(TAutoUpdate::Chart, !f.AutoUpdate(TAutoUpdate::Chart));
        return true;
    }
    if (a.Page == 2 && (a.Action == 13 || a.Action == 14)) {
        StepChartView(f, a.Action == 13 ? 0 : 1);
        return true;
    }
    if (a.Page == 4 && a.Action == 1) {
        f.SetAutoUpdate(TAutoUpdate::Ranking, !f.AutoUpdate(TAutoUpdate::Ranking));
        f.Screens().Ranking().Paint(); // its box shows it and the timer follows
        return true;
    }
    if (a.Page == 8 && (a.Action == 14 || a.Action == 15)) {
        // The printer set-up and the margin dialog, outside the information page.
        if (f.CurrentViewNo() == TViewNo::Info)
            return true;
        if (f.Shortcuts)
            f.Shortcuts->ScutTimer.Tag = 255;
        if (a.Action == 14)
            f.PrinterSetting();
        else
            f.Print3Click();
        return true;
    }
    if (a.Page != 8 || !(a.Action <= 9 || a.Action == 11 || a.Action == 16))
        return std::nullopt;

    // Needs no stock, so it is handled before the lookup. From the active main window it brings up
    // the chart windows; otherwise it brings back the main window.
    if (a.Action == 16) {
        QWidget* main = f.Window();
        if (main->isActiveWindow()) {
            f.ForEachChartWindow([](TRirarForm& w) {
                w.show();
                w.raise();
            });
        } else if (main->isMinimized()) {
            main->showNormal();
        } else {
            main->show();
            main->raise();
        }
        return true;
    }
    if (a.Action >= 5 && a.Action <= 9 && !f.QVSearch4->isEnabled())
        return false; // a chart request runs
    int codeNo = -1, market = 0;
    QString codeText;
    if (!keyActionStock(f, codeNo, market, codeText))
        return true;
    if (a.Action <= 4) {
        if (IsCodeChars(codeText))
            f.OpenChartWindowFor(codeNo, market, a.Action, codeText);
        return true;
    }
    if (a.Action == 11) {
        const QString url = GetCompanyHomepage(codeText);
        if (!url.isEmpty()) {
            if (f.Shortcuts)
                f.Shortcuts->ScutTimer.Tag = 255;
            OpenUrl(url, false);
        }
        return true;
    }
    // Tick ... month chart of the stock.
    if (f.CurrentViewNo() != TViewNo::Chart) {
        // Code and list are set before the click, because the list is taken from the view being
        // left.
        f.SetChartCode(codeNo, codeText, market);
        TBoardServices* s = BoardServices();
        SetChartCodeList(f, codeNo, market, codeText, s ? s->ListTableState() : 255);
        f.ViewButtons[2]->click();
    }
    if (TRirarDraw* engine = f.MainChartEngine(); engine && engine->ViewStart() >= 1) {
        engine->ShowWholePeriod();
    }
    // A short code is padded first, "851" to "0851", so that the stock code test sees four
    // characters. Fukuoka and Sapporo stocks are then requested with market 0.
    const QString code = PadZeroLeft(codeText, 4);
    if ((market == TMarketDigit::Fukuoka || market == TMarketDigit::Sapporo) && IsStockCode(code))
        market = 0;
    // Actions 5 to 9 become chart kinds 0 to 4. This also replaces the code set before the view
    // switch, which had no kind and the unadjusted market.
    f.SetChartCode({CodeTextToNumber(code), market, a.Action - 5, code});
    f.Screens().Chart().Search();
    return true;
}

} // namespace qv
