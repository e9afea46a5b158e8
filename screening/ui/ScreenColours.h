#pragma once
// Colours the screening program's dialogs share.

#include "platform/canvas/Color.h"

namespace qv::scr {

inline constexpr TColor kCream = 14153979; // the pale panels of the selection and registration dialogs

} // namespace qv::scr
