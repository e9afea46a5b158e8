#pragma once
// Connects the screening window's hooks to the editors and actions that open from it: the
// condition editor, copying and deleting conditions, the add-to-list dialog and the double click
// on a hit.

namespace qv::scr {

void InstallEditorHooks();

} // namespace qv::scr
