/*
 * Fills the screening window's hook table with the functions that open editors and menus and act
 * on hits. The window tests each hook before calling it, so one call of the install function is
 * what brings these actions to life. The callbacks read the window's current grids and result
 * store when they run, not when they are installed.
 */
#include "screening/ui/QVSEditorHooks.h"

#include "platform/grid/StringGrid.h"
#include "screening/engine/ResultMenus.h"
#include "screening/ui/QVSADDReg.h"
#include "screening/ui/QVSMain.h"
#include "screening/ui/QVSReg.h"
#include "screening/ui/QVSRegist.h"
#include "screening/ui/QVSResultMenus.h"
#include "screening/ui/ResultPopup.h"
#include "screening/ui/ResultGrid.h"

#include "platform/text/Sjis.h"

#include <QDate>

namespace qv::scr {

namespace {

// Rebuilds the marks as one byte per entry of the grid's mark table, 1 for a marked hit. The
// bounds test drops indexes that lie outside that table.
std::vector<uint8_t> marksOf(const TResultGrid& g)
{
    std::vector<uint8_t> marks(g.Marks.size());
    for (int i : g.MarkedHits())
        if (i >= 0 && size_t(i) < marks.size())
            marks[size_t(i)] = 1;
    return marks;
}

} // namespace

void InstallEditorHooks()
{
    TMainFrameHooks& h = MainFrameHooks();
    h.OpenConditionEditor = [](TMainFrame& f, int condition) {
        TRegistForm editor(f.Data(), condition, f.JknInfoGrid ? f.JknInfoGrid->Row() : 0, &f);
        editor.HelpBaseAddress = ScreenSettings().Reg.HelpJknURLPath;
        editor.ShowModal();
    };
    h.CopyNumberedFile = [](TMainFrame& f, const QString& title, int from, int kind, int to) {
        CopyNumberedFile(f.Data(), title, from, to, kind);
    };
    h.DeleteConditions = [](TMainFrame& f) {
        const TGridRect s = f.JknListGrid->Selection();
        std::vector<int> numbers;
        // Row 0 is the header, so a selection that includes it starts at row 1. Rows whose first
        // cell is not a number of at least 1 are skipped.
        for (int r = std::max(1, s.Top); r <= s.Bottom && r < f.JknListGrid->RowCount() && numbers.size() < 999; ++r)
            if (const int n = f.JknListGrid->Cell(0, r).trimmed().toInt(); n >= 1)
                numbers.push_back(n);
        DeleteNumberedFiles(f.Data(), numbers, 1);
    };
    h.ShowKekAddForm = [](TMainFrame& f, int mode) {
        TListGridLook look;
        if (f.RegListGrid)
            look.Font = f.RegListGrid->Font();
        TKekAddForm form(f.Data(), mode, look, &f);
        TRegInfo& reg = ScreenSettings().Reg;
        form.SelectRegCodeNo = reg.SelectRegCodeNo;
        if (mode == TKekAddForm::Register && f.ActiveGrid()) {
            // A list without entries is never written: nothing marked, nothing to register.
            form.Entries = MarkedHitEntries(f.Data(), f.Store().Hits, marksOf(*f.ActiveGrid()));
            form.ListTitle = f.Store().Search.title();
        }
        const int result = ShowKekAddForm(form, reg.KekAddFormTop, reg.KekAddFormLeft);
        if (mode == TKekAddForm::Target && form.ChosenTarget > 0)
            reg.SelectRegCodeNo = form.ChosenTarget;
        return result;
    };
    h.ResultMenu = [](TMainFrame& f, TResultGrid& g, QPoint at) { TResultPopup::Of(f).Popup(g, at); };
    h.HitDoubleClick = [](TMainFrame& f, TResultGrid& g, int hit) {
        const int action = ScreenSettings().Reg.Grid.WCAction[size_t(std::clamp(g.Slot(), 0, kGridSlots - 1))];
        std::vector<uint8_t> marks = marksOf(g);
        // With nothing marked, the double-clicked hit stands in for the marks. The vector is a
        // copy, so the grid's own marks stay as they are.
        if (hit >= 0 && size_t(hit) < marks.size() && std::count(marks.begin(), marks.end(), 1) == 0)
            marks[size_t(hit)] = 1;
        const QByteArray header = ResultListHeader(f);
        const int list = f.Store().CurrentCondition < 0 ? 0 : f.Store().CurrentCondition;
        // Actions 0 to 4 and 9 to 13 go to the chart, 5 goes to the comparison call; another value
        // does nothing.
        if ((action >= 0 && action <= 4) || (action >= 9 && action <= 13))
            DrawChartGo(f.Data(), f.Store().Hits, marks, action, list, header, ShowHandOffIoError);
        else if (action == 5)
            DrawCompGo(f.Data(), f.Store().Hits, marks, list, header, ShowHandOffIoError);
    };
}

} // namespace qv::scr
