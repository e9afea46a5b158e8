#pragma once
// The code history menu ("↓" beside a code box): the last ten codes of a context with their
// market tag and name, then the fixed indices and derivatives. The main window's boxes and the
// chart screens build their menus with it.
#include <QString>

#include <functional>

class QMenu;

namespace qv {

struct TReplyTables;

// Fills the menu for history context 0-4 (board, chart, 225 board, chart windows, company page),
// naming the codes from the all-names table of tables; a chosen item calls the handler with its
// caption and tag.
void BuildCodeHistoryMenu(QMenu* menu, const TReplyTables& tables, int context,
                          const std::function<void(const QString& caption, int tag)>& handler);

} // namespace qv
