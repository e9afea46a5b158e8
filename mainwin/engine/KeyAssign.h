#pragma once
// Function-key assignment: 12 keys x 8 modifier sets, each a 5-byte action entry, kept in
// "QVKEYACT.DAT" (version word 202 + the 480-byte table). Older layouts are converted on load.

#include "platform/forms/Input.h"

#include <QString>

#include <array>
#include <cstdint>

namespace qv {

struct TKeyAction {
    uint8_t Page = 255; // 0-8, 255 = nothing assigned
    uint8_t Action = 255;
    uint8_t Number = 255; // list or set number of the switching actions
    uint8_t Choice1 = 255;
    uint8_t Choice2 = 255;
    bool operator==(const TKeyAction&) const = default;
};

inline constexpr int kFunctionKeys = 12;
inline constexpr int kModifierSets = 8;
inline constexpr int kKeyTableBytes = 480;
inline constexpr int kKeyFileBytes = 482;
inline constexpr uint16_t kKeyFileVersion = 202;
inline constexpr char kKeyFileName[] = "QVKEYACT.DAT";

// Raw 480 bytes: entry (f, m) at (f - 1) * 40 + m * 5.
using TKeyAssignTable = std::array<uint8_t, kKeyTableBytes>;

inline constexpr int KeyEntryOffset(int functionKey, int modifierSet)
{
    return (functionKey - 1) * 40 + modifierSet * 5;
}
TKeyAction GetKeyAction(const TKeyAssignTable& t, int functionKey, int modifierSet);
void SetKeyAction(TKeyAssignTable& t, int functionKey, int modifierSet, const TKeyAction& a);
TKeyAssignTable EmptyKeyTable();

// The program-wide table (loaded at start, replaced by the settings dialog).
extern TKeyAssignTable KeyAssignTable;

// Oldest numbering -> version 200, and version 200 -> current numbering, entry by entry.
void ConvertKeyTableA(TKeyAssignTable& t);
void ConvertKeyTableB(TKeyAssignTable& t);

enum class KeyFileLoad {
    Missing,  // no file: no assignments
    Current,  // version 202 or later
    Oldest,   // 480 bytes or less, converted in memory, file left as it was
    Migrated, // version 200/201 converted and rewritten as 202
    Damaged,  // shorter than its layout needs or unreadable: no assignments, file left alone
};
// Reads the file at `path` into `t`; the table always ends in a defined state.
KeyFileLoad LoadKeyAssign(const QString& path, TKeyAssignTable& t);
// Writes the 482-byte file atomically; false when it could not be written.
bool SaveKeyAssign(const QString& path, const TKeyAssignTable& t);

// View numbers <-> page order of the views. Direction 1: view to page; any other: page to view.
int32_t MapKeyAssignPage(int32_t value, int32_t direction);

// Modifier set 0-7 of a shift state (Shift 1, Ctrl 2, Alt 3, Shift+Ctrl 4, Shift+Alt 5, Ctrl+Alt 6, all 7).
int KeyModifierSet(TShiftState shift);
// Pending-key tag of a function key (VK_F1..VK_F12) with a shift state; 255 for any other key.
int ShortcutTag(uint16_t virtualKey, TShiftState shift);
// Whether the actions of a page run in a view (view numbers: 0 board ... 7 company page).
bool KeyPageRunsInView(int page, int view);

// Names of the pages (page selector order) and of the actions shown per slot (empty = unused slot).
inline constexpr int kKeyPages = 9;
inline constexpr int kKeyActionSlots = 28;
QString KeyPageName(int page);
QString KeyActionName(int page, int slot);
// Stored action number of a slot and back (they differ on the menu page only); -1 when unused.
int KeyActionOfSlot(int page, int slot);
int KeySlotOfAction(int page, int action);
// "[S]+[C]+" ... prefixes and the key selector's entry texts ("[Shift]＋[Ｆ１]").
QString KeyAssignPrefix(int modifierSet);
QString KeySelectorText(int index); // index = set * 12 + key - 1
// "Ｆ１" .. "Ｆ９", "Ｆ10" .. "Ｆ12".
QString KeyFunctionMark(int functionKey);

} // namespace qv
