#include "core/ui/EditKeyFilters.h"

#include "core/codes/StockCodes.h"
#include "platform/text/Sjis.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

namespace qv {

namespace {

int textLength(const QLineEdit* edit) { return edit ? sjisLength(edit->text()) : 0; }

// Watches one box for pasted text and types it through the box's rule.
class PasteFilter : public QObject {
public:
    PasteFilter(QLineEdit* edit, TKeyRule rule) : QObject(edit), edit_(edit), rule_(std::move(rule)) {}

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o != edit_)
            return false;
        // Only the events below are looked at: the box also gets events while it is being
        // destroyed (its focus leaving), when it is no longer a line edit to ask.
        const QEvent::Type t = e->type();
        if (t != QEvent::KeyPress && t != QEvent::ShortcutOverride && t != QEvent::MouseButtonRelease &&
            t != QEvent::ContextMenu)
            return false;
        if (edit_->isReadOnly())
            return false;
        switch (t) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride: {
            auto* k = static_cast<QKeyEvent*>(e);
            const bool paste =
                k->matches(QKeySequence::Paste) || (k->key() == Qt::Key_Insert && k->modifiers() == Qt::ShiftModifier);
            if (!paste)
                return false;
            if (e->type() == QEvent::KeyPress)
                type(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
            e->accept();
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(e)->button() != Qt::MiddleButton)
                return false;
            if (QGuiApplication::clipboard()->supportsSelection())
                type(QGuiApplication::clipboard()->text(QClipboard::Selection));
            return true;
        case QEvent::ContextMenu: {
            // The box's own menu, its paste item typing through the rule.
            QMenu* menu = edit_->createStandardContextMenu();
            menu->setAttribute(Qt::WA_DeleteOnClose);
            for (QAction* a : menu->actions())
                if (a->objectName() == QLatin1String("edit-paste")) {
                    a->disconnect();
                    QPointer<PasteFilter> self(this);
                    connect(a, &QAction::triggered, this, [self] {
                        if (self)
                            self->type(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
                    });
                }
            menu->popup(static_cast<QContextMenuEvent*>(e)->globalPos());
            return true;
        }
        default:
            return false;
        }
    }

    void type(const QString& text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 32)
                continue;
            const char16_t ch = rule_(edit_, c.unicode());
            if (ch)
                edit_->insert(QString(QChar(ch)));
        }
    }

private:
    QLineEdit* edit_;
    TKeyRule rule_;
};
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

void FilterPastedText(QLineEdit* edit, TKeyRule rule)
{
    edit->setAcceptDrops(false);
    edit->installEventFilter(new PasteFilter(edit, std::move(rule)));
}

char16_t TypedChar(const QKeyEvent* k)
{
    const QString t = k->text();
    return !t.isEmpty() && t[0].unicode() >= 32 ? t[0].unicode() : 0;
}

} // namespace qv
