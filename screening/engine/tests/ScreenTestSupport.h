/*
 * Lets a test inspect a run afterwards through plain members and move whole files to and from
 * disk. The message boxes, status texts and progress lines pile up in call order, while the
 * progress numbers and visibility hold just the last value set. Nothing is cleared between runs,
 * so a reused sink still holds the earlier entries.
 */
#pragma once
// Helpers of the screening engine's tests: a sink that records what the run shows, file bytes.

#include "screening/engine/QVSMainte.h"

#include "platform/text/LittleEndian.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace qv::scr {

struct RecordingSink : TMainteSink {
    struct Box {
        QString title, line1, line2, line3;
        int icon = 0;
    };
    QList<Box> boxes;
    QStringList status;
    QStringList progress;
    qint64 progressMax = 0;
    qint64 progressPos = 0;
    bool progressVisible = false;

    void ShowInfoMessage(const QString& title, const QString& l1, const QString& l2, const QString& l3, int icon,
                         bool) override
    {
        boxes.append({title, l1, l2, l3, icon});
    }
    void ShowStatus(const QString& t) override { status << t; }
    void AddProgressLine(const QString& t) override { progress << t; }
    void SetProgressMax(qint64 m) override { progressMax = m; }
    void SetProgressPosition(qint64 p) override { progressPos = p; }
    void SetProgressVisible(bool v) override { progressVisible = v; }
    QString text() const
    {
        QString s;
        for (const Box& b : boxes)
            s += b.title + u'|' + b.line1 + u'|' + b.line2 + u'|' + b.line3 + u'\n';
        return s;
    }
};

// Replaces existing content, since WriteOnly truncates. A failed assertion leaves only this
// helper; the calling test goes on.
inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that can't be opened reads as empty, just like an empty one.
inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace qv::scr
