/*
 * Rebuilds a code history menu from the stored history of one context. Captions and tags come from
 * CodeHistoryMenuItems, and choosing an entry passes both to the caller's handler.
 */
#include "mainwin/ui/CodeHistoryPopup.h"

#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "mainwin/engine/CodeHistoryMenu.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace qv {

void BuildCodeHistoryMenu(QMenu* menu, const TReplyTables& tables, int context,
                          const std::function<void(const QString& caption, int tag)>& handler)
{
    menu->clear();
    // An out-of-range context falls back to the nearest history, so -1 reads the first.
    const int c = std::clamp(context, 0, kCodeHistories - 1);
    const auto items = CodeHistoryMenuItems(RegInfo.HisCodeEx[c], tables.CodeNames(), RegInfo.EveningSessionMode != 0);
    for (const TCodeHistoryItem& it : items) {
        if (it.Separator) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(it.Caption);
        const QString caption = it.Caption;
        const int tag = it.Tag;
        // Captured by value, since the items are gone when the user chooses.
        QObject::connect(a, &QAction::triggered, menu, [handler, caption, tag] { handler(caption, tag); });
    }
}

} // namespace qv
