#include "core/ui/EditKeyFilters.h"

#include "core/StockCodes.h"
#include "platform/text/Sjis.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace qv {

namespace {

int textLength(const QLineEdit* edit) { return edit ? sjisLength(edit->text()) : 0; }
int selectionLength(const QLineEdit* edit) { return edit ? sjisLength(edit->selectedText()) : 0; }

} // namespace

char16_t FilterCodeKey(const QLineEdit* edit, char16_t key, int maxLength, bool starAllowed)
{
    return FilterCodeKey(textLength(edit), selectionLength(edit), key, maxLength, starAllowed);
}

char16_t FilterEditKey(const QLineEdit* edit, char16_t key, int maxLength, const std::bitset<256>& allowed)
{
    return FilterEditKey(textLength(edit), selectionLength(edit), key, maxLength, allowed);
}

char16_t LimitEditLength(const QLineEdit* edit, char16_t key, int maxLength)
{
    return LimitEditLength(textLength(edit), selectionLength(edit), key, maxLength);
}

char16_t TypedChar(const QKeyEvent* k)
{
    const QString t = k->text();
    return !t.isEmpty() && t[0].unicode() >= 32 ? t[0].unicode() : 0;
}

} // namespace qv
