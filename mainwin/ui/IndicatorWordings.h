#pragma once
// The indicator forms' notice and questions, each in its one wording. Kept beside the main window's
// other wordings so that every box the views put up can be checked from one place.
#include <QString>

#include <cstdint>
#include <functional>

namespace qv {

using TAskFn = std::function<bool(const QString& title, const QString& line1, const QString& line2)>;

void TellCountOutOfRange(const QString& caption, int32_t min, int32_t max);
// True when the changed indicator set may be left unsaved, for another set or by closing.
bool AskLeaveChangedSet(const TAskFn& ask, bool closing);

} // namespace qv
