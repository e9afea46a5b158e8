#pragma once
// Keyboard and mouse terms as the suite's event handlers use them: shift-state sets, mouse
// buttons, virtual-key numbers (the handlers compare keys with these numbers and key
// assignments are stored with them) and modal results.
#include <cstdint>

#include <Qt>

class QInputEvent;

namespace qv {

using TShiftState = unsigned;
enum : TShiftState {
    ssShift = 1u << 0,
    ssAlt = 1u << 1,
    ssCtrl = 1u << 2,
    ssLeft = 1u << 3,
    ssRight = 1u << 4,
    ssMiddle = 1u << 5,
    ssDouble = 1u << 6,
};

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Modal results (ShowModal and the buttons that close a dialog).
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

// Virtual-key numbers. Letters and digits are their upper-case ASCII codes.
enum : uint16_t {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_APPS = 0x5D, // the menu key
    VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F12 = 0x7B,
    VK_F24 = 0x87,
};

// The shift state of an input event (modifiers and, for mouse events, the held buttons).
TShiftState shiftStateOf(const QInputEvent* e);
TShiftState shiftStateOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = Qt::NoButton);
// The virtual-key number of a Qt key (0 when it has none); keypad digits when the keypad flag is set.
uint16_t toVirtualKey(int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier);
TMouseButton toMouseButton(Qt::MouseButton b);

} // namespace qv
