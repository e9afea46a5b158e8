/*
 * Translates Qt's modifiers, mouse buttons and key codes into the sets and numbers the event
 * handlers compare with. The functions keep no state, so each result depends on the arguments
 * alone. The event form of shiftStateOf gathers the buttons first and then relies on the plain
 * form for the bits.
 */
#include "platform/forms/Input.h"

#include <QInputEvent>
#include <QMouseEvent>

namespace qv {

TShiftState shiftStateOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    TShiftState s = 0;
    if (mods & Qt::ShiftModifier)
        s |= ssShift;
    if (mods & Qt::AltModifier)
        s |= ssAlt;
    if (mods & Qt::ControlModifier)
        s |= ssCtrl;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

TShiftState shiftStateOf(const QInputEvent* e)
{
    if (!e)
        return 0;
    Qt::MouseButtons buttons = Qt::NoButton;
    // Key events fail this cast and so report modifiers only.
    if (const auto* m = dynamic_cast<const QSinglePointEvent*>(e)) {
        buttons = m->buttons();
        // A press counts its own button, as the down event's state does.
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
            buttons |= m->button();
    }
    TShiftState s = shiftStateOf(e->modifiers(), buttons);
    // A left double click with Ctrl held gives ssCtrl, ssLeft and ssDouble together: 4 + 8 + 64 =
    // 76.
    if (e->type() == QEvent::MouseButtonDblClick)
        s |= ssDouble;
    return s;
}

uint16_t toVirtualKey(int k, Qt::KeyboardModifiers mods)
{
    // Qt's digit and letter codes equal their ASCII codes, so they pass unchanged: 5 on the main
    // row is 0x35, on the keypad 0x60 + 5 = 0x65.
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return (mods & Qt::KeypadModifier) ? uint16_t(VK_NUMPAD0 + (k - Qt::Key_0)) : uint16_t(k);
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return uint16_t(k);
    // Both numberings run without gaps from F1 to F24, so F5 becomes 0x70 + 4 = 0x74.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return uint16_t(VK_F1 + (k - Qt::Key_F1));
    switch (k) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; handlers see VK_TAB and tell the direction from
    // the shift state.
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Menu:
        return VK_APPS;
    // Off the keypad an asterisk has no number here, unlike the plus, minus, period and slash
    // below.
    case Qt::Key_Asterisk:
        return (mods & Qt::KeypadModifier) ? VK_MULTIPLY : 0;
    case Qt::Key_Plus:
        return (mods & Qt::KeypadModifier) ? VK_ADD : 0xBB;
    case Qt::Key_Minus:
        return (mods & Qt::KeypadModifier) ? VK_SUBTRACT : 0xBD;
    case Qt::Key_Period:
        return (mods & Qt::KeypadModifier) ? VK_DECIMAL : 0xBE;
    case Qt::Key_Slash:
        return (mods & Qt::KeypadModifier) ? VK_DIVIDE : 0xBF;
    case Qt::Key_Comma:
        return 0xBC;
    default:
        return 0;
    }
}

TMouseButton toMouseButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    // Extra buttons, and NoButton, count as the left one.
    default:
        return mbLeft;
    }
}

} // namespace qv
