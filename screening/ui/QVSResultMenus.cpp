/*
 * Carries out menu commands for the screening window on data the caller passes in, keeping no
 * state of its own. The hand-off functions turn a result list and its marks into one package and
 * return what the main program's side reports, or 0 when nothing is marked or the chart kind is
 * unknown. The file functions build their paths from a number and a kind, and ask the user before
 * overwriting or deleting. The rest fill grids or their print colours and run the print and
 * add-to-list dialogs.
 */
#include "screening/ui/QVSResultMenus.h"

#include "core/ui/QVPrint.h"
#include "platform/files/CheckedWriter.h"
#include "platform/grid/StringGrid.h"
#include "platform/text/Format.h"
#include "screening/engine/ConditionRules.h"
#include "screening/ui/QVSADDReg.h"
#include "screening/ui/QVSInfo.h"
#include "screening/ui/QVSRegist.h"
#include "core/vocabulary/MarketDigit.h"

#include <QFile>

#include <optional>

namespace qv::scr {

namespace {

// Fewer than two marks selects every hit, so a single mark says where to start, not what to list.
// A marks vector shorter than hits counts as unmarked beyond its end.
std::vector<THandOffStock> listStocks(const TScreenData& data, const std::vector<THitRecord>& hits,
                                      const std::vector<uint8_t>& marks, int marked)
{
    std::vector<THandOffStock> out;
    for (size_t i = 0; i < hits.size(); ++i)
        if (marked < 2 || (i < marks.size() && marks[i])) {
            const THitRecord& h = hits[i];
            // Jasdaq and Hercules have fixed digits; the other markets use the last digit of their
            // slot, so slot 12 gives 2.
            const int digit = h.Market == TMarketDigit::Jasdaq     ? 4
                              : h.Market == TMarketDigit::Hercules ? 5
                                                                   : h.MarketSlot % 10;
            out.push_back({data.CodeText(h.Code).left(4), digit});
        }
    return out;
}

// Returns the index of the first marked hit, or -1, and the number of marks in count. Marks beyond
// the last hit are ignored, so the index can be used on the hits directly.
int firstMarked(const std::vector<uint8_t>& marks, size_t hits, int* count)
{
    int first = -1;
    *count = 0;
    for (size_t i = 0; i < marks.size() && i < hits; ++i)
        if (marks[i]) {
            if (first < 0)
                first = int(i);
            ++*count;
        }
    return first;
}

// The list of the marked hits (every hit when fewer than two are marked), shown from the first
// marked one; none when nothing is marked.
std::optional<TListHandOff> markedHandOff(const TScreenData& data, const std::vector<THitRecord>& hits,
                                          const std::vector<uint8_t>& marks, int listNo, const QByteArray& listHeader,
                                          bool forCompany)
{
    int marked = 0;
    const int first = firstMarked(marks, hits.size(), &marked);
    if (first < 0)
        return std::nullopt;
    const THitRecord& h = hits[size_t(first)];
    // The forCompany flag affects just the digit of the stock shown first; the digits in the list
    // come from listStocks either way.
    const THandOffStock s = HitHandOffStock(data, h, forCompany);
    return TListHandOff{data.path(QString()),
                        listNo,
                        listHeader,
                        listStocks(data, hits, marks, marked),
                        h.Code,
                        s.digit,
                        false,
                        marked};
}

// Kind 1 names a condition file; every other kind names a stock list.
QString numberedName(int kind, int n) { return kind == 1 ? ConditionFileName(n) : StockListFileName(n); }

} // namespace

// An unknown kind is refused before any list is built, so it returns 0 just as a missing mark
// does.
int DrawChartGo(const TScreenData& data, const std::vector<THitRecord>& hits, const std::vector<uint8_t>& marks,
                int kind, int listNo, const QByteArray& listHeader, const THandOffError& onError)
{
    if (!IsChartKind(kind))
        return 0;
    const auto ho = markedHandOff(data, hits, marks, listNo, listHeader, false);
    return ho ? HandOffChart(*ho, kind, onError) : 0;
}

int DrawCompGo(const TScreenData& data, const std::vector<THitRecord>& hits, const std::vector<uint8_t>& marks,
               int listNo, const QByteArray& listHeader, const THandOffError& onError)
{
    const auto ho = markedHandOff(data, hits, marks, listNo, listHeader, true);
    return ho ? HandOffCompany(*ho, onError) : 0;
}

// Unlike the chart and company hand-offs, this one has no check for marks here: the choice of
// stocks is left to BoardStocksFromHits.
int QVBISendGo(const TScreenData& data, const std::vector<THitRecord>& hits, const std::vector<uint8_t>& marks,
               int tableKind, const THandOffError& onError)
{
    return HandOffBoard(data.path(QString()), BoardStocksFromHits(data, hits, marks), tableKind, false, onError);
}

// A missing source ends the copy silently, before the same-number warning can appear.
bool CopyNumberedFile(TScreenData& data, const QString& sourceTitle, int s, int d, int kind)
{
    const QString source = data.path(numberedName(kind, s));
    const QString dest = data.path(numberedName(kind, d));
    if (!QFile::exists(source))
        return false;
    // Three-digit texts, such as 007 for 7, serve both the comparison and the question shown to
    // the user.
    const QString sText = QStringLiteral("%1").arg(s, 3, 10, QLatin1Char('0'));
    const QString dText = QStringLiteral("%1").arg(d, 3, 10, QLatin1Char('0'));
    if (sText == dText) {
        qv::ShowInfoMessage(QStringLiteral("警告"), QStringLiteral("複写先と複写元が同一です。"),
                            QStringLiteral("複写先は別番号を指定してください。"), QString(), 2, true);
        return false;
    }
    if (QFile::exists(dest) && !AskYesNo(QStringLiteral("複写"),
                                         sText + QStringLiteral("番 [ ") + sourceTitle + QStringLiteral(" ] の内容を") +
                                             dText + QStringLiteral("番へ複写します。"),
                                         QStringLiteral("よろしいですか？")))
        return false;
    // The result on the destination number belongs to the condition being replaced. It goes only
    // after the user has agreed, so a refusal leaves both files as they were.
    if (kind == 1)
        DeleteNumberedFile(data, d, 2);
    // The copy replaces the old file only once it is whole.
    if (!copyFileChecked(source, dest)) {
        data.ShowIoError(dest + QStringLiteral("の書き込みモードオープンに失敗しました"));
        return false;
    }
    return true;
}

bool DeleteNumberedFiles(TScreenData& data, const std::vector<int>& numbers, int kind)
{
    // One existing file is enough to ask the question; with none there is nothing to confirm and
    // the user sees no message.
    bool any = false;
    for (int n : numbers)
        any = any || QFile::exists(data.path(numberedName(kind, n)));
    if (!any)
        return false;
    if (!AskYesNo(QStringLiteral("削除"), QStringLiteral("選択されたファイルは削除されます。"),
                  QStringLiteral("よろしいですか？")))
        return false;
    for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
        if (kind == 1) {
            // A condition has two files under its number, the condition and its result, and both
            // must go or the result would outlive its condition. Stock lists take deletion kind 3,
            // not the 2 that callers pass in here.
            DeleteNumberedFile(data, *it, 1);
            DeleteNumberedFile(data, *it, 2);
        } else {
            DeleteNumberedFile(data, *it, 3);
        }
    }
    return true;
}

void FillResultPrintColors(TStringGrid* grid, const std::vector<THitRecord>& hits, const TSearchHeader& header,
                           bool limitFormat, const std::function<int(int id)>& columnOfId,
                           const std::array<TColor, 26>& colours)
{
    // The colour table must match the grid's size before any cell is looked up. It is left
    // allocated on return, for the printing that follows.
    AllocPrintCellColors(grid->ColCount(), grid->RowCount());
    const int codeCol = columnOfId(3), nameCol = columnOfId(4);
    for (int r = 4; r < grid->RowCount(); ++r) {
        if (TPrintCellColor* c = PrintCellColors(codeCol, r))
            c->FontColor = 0;
        // Padding to four characters keeps the two index reads below valid for an empty or
        // one-character code.
        const QString code = grid->Cell(codeCol, r).leftJustified(4);
        if (code[0] == u'*' || code[1] == u'*')
            for (int col : {codeCol, nameCol})
                if (TPrintCellColor* c = PrintCellColors(col, r))
                    c->FontColor = 0xFF0000;
        // Hits start at grid row 4, so row 6 shows hit 2. Rows beyond the hits keep just the code
        // colouring.
        const size_t hit = size_t(r - 4);
        if (hit >= hits.size())
            continue;
        for (int k = 0; k < kConditionColumns; ++k) {
            const int ind = header.IndicatorIds[size_t(k)];
            if (header.CriterionIds[size_t(k)] != 1 || header.Highlight[size_t(k)] != 1)
                continue;
            // Only columns with criterion 1 and highlighting on get this far. A negative entry
            // means no limit colour, and the cell is left alone.
            const int entry = LimitColourEntry(ind, hits[hit].LimitMark, hits[hit].CloseAtLimit, limitFormat);
            if (entry >= 0)
                if (TPrintCellColor* c = PrintCellColors(columnOfId(6 + k), r))
                    c->FontColor = int32_t(colours[size_t(entry)]);
        }
    }
}

// The names are joined with plus instead of being passed to arg, so a percent sign in a title is
// not taken for a placeholder. Number 7 prints as (  7).
QString ResultPrintTitle(const QString& target, int conditionNumber, const QString& title, int date)
{
    return QStringLiteral("対象[") + target.trimmed() + QStringLiteral("]条件[(") +
           QStringLiteral("%1").arg(conditionNumber, 3) + u')' + title.trimmed() + QStringLiteral("]検索日[") +
           QStringLiteral("%1").arg(date, 8) + u']';
}

// The top value alone decides between centring and the stored place. The place is written back
// whatever the result, so after the first showing real coordinates replace the marker.
int ShowKekAddForm(TKekAddForm& form, int32_t& top, int32_t& left)
{
    if (top == 2147483647)
        form.CenterOnScreen();
    else
        form.move(left, top);
    const int result = form.ShowModal();
    top = form.y();
    left = form.x();
    return result;
}

int PrintListGrid(TStringGrid* grid, int32_t margins[4], bool pageFlag, const QString& title)
{
    // A newly allocated table is used for this print and released once the dialog returns, so
    // colours set for a result grid do not carry over.
    AllocPrintCellColors(grid->ColCount(), grid->RowCount());
    int32_t colourMode = 2;
    bool page = pageFlag;
    const int result =
        ShowPrintGridDialog(title.isEmpty() ? QStringLiteral("条件[") + grid->Cell(1, grid->Row()) + u']' : title, grid,
                            grid->RowCount(), 2, colourMode, margins, page);
    FreePrintCellColors();
    return result;
}

void FillConditionDetails(TStringGrid* grid, const TConditionRecord& record)
{
    // At least two rows are kept, the titles and one blank line, even for a condition without
    // rows. Three condition rows give a grid of four.
    grid->SetRowCount(std::max(2, int(record.RowCount) + 1));
    for (int r = 1; r < grid->RowCount(); ++r)
        grid->ClearRow(r);
    // The second bound protects the record's fixed array if its row count is larger than
    // kConditionRows; the surplus grid rows stay blank.
    for (int r = 1; r <= record.RowCount && r <= kConditionRows; ++r)
        FillConditionGridRow(grid, r, record.Rows[size_t(r - 1)]);
    grid->SetTopRow(1);
}

} // namespace qv::scr
