#pragma once
// The palette of a window and of every widget in it, by widget: a widget given a style sheet or a
// palette anew gets a new palette key, and the style keeps its drawings per key (pixmap cache).
#include <QHash>
#include <QPalette>
#include <QWidget>

namespace qv::test {

inline QHash<const QWidget*, qint64> PaletteKeys(const QWidget& root)
{
    QHash<const QWidget*, qint64> keys{{&root, root.palette().cacheKey()}};
    for (const QWidget* w : root.findChildren<QWidget*>())
        keys.insert(w, w->palette().cacheKey());
    return keys;
}

// The widgets of `before` whose palette key changed, by object name (or class) for a message.
inline QStringList NewPalettes(const QHash<const QWidget*, qint64>& before, const QHash<const QWidget*, qint64>& after)
{
    QStringList out;
    for (auto it = before.begin(); it != before.end(); ++it) {
        const auto now = after.constFind(it.key());
        if (now != after.constEnd() && *now != *it)
            out << (it.key()->objectName().isEmpty() ? QString::fromLatin1(it.key()->metaObject()->className())
                                                     : it.key()->objectName());
    }
    return out;
}

} // namespace qv::test
