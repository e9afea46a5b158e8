/*
 * Splits TAB-separated lines into fields, turns list numbers into display text and serves events
 * while a caller waits. A missing field or a number outside a name table gives an empty string,
 * not an error. WaitPumping is PumpUntil without a goal, so both waits share one deadline and
 * polling rule.
 */
#include "reader/engine/QVRComn.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

namespace qv::reader {

QString TabField(const QString& line, int n)
{
    qsizetype start = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'), start);
        if (tab < 0)
            return {};
        // Steps past n TABs: in "a\tb", field 1 starts at 2, while field 2 finds no further TAB
        // and is empty.
        start = tab + 1;
    }
    const qsizetype end = line.indexOf(QLatin1Char('\t'), start);
    QString f = end < 0 ? line.mid(start) : line.mid(start, end - start);
    if (f.endsWith(QLatin1Char('\r')))
        f.chop(1);
    if (f.endsWith(QLatin1Char('\n')))
        f.chop(1);
    return f;
}

QString CategoryName(int c)
{
    static const char16_t* const news[13] = {u"全種別", u"市況",   u"材料",       u"決算", u"テクニカル",
                                             u"特集",   u"経済",   u"フラッシュ", u"速報", u"注目",
                                             u"特報",   u"その他", u"Ｍｙ設定"};
    static const char16_t* const disc[9] = {u"全種別",     u"決算短信",   u"業績修正", u"配当予想", u"エクイティ",
                                            u"自社株取得", u"追加・訂正", u"その他",   u"Ｍｙ設定"};
    if (c >= 0 && c <= 12)
        return QString::fromUtf16(news[c]);
    // Disclosure numbers are shifted by 20, so 21 reads entry 1; 13 to 19 lie between the tables
    // and give no name.
    if (c >= 20 && c <= 28)
        return QString::fromUtf16(disc[c - 20]);
    return {};
}

QString ListDateText(int kind, int value)
{
    if (kind == 0) {
        // Zero padding keeps the digit positions fixed: 20240105 gives "24/01/05".
        const QString t = QStringLiteral("%1").arg(value, 8, 10, QLatin1Char('0'));
        return t.mid(2, 2) + u'/' + t.mid(4, 2) + u'/' + t.mid(6, 2);
    }
    if (kind == 1) {
        // Morning times lack a digit: 93005 is padded to "093005" and shows as "09:30".
        const QString t = QStringLiteral("%1").arg(value, 6, 10, QLatin1Char('0'));
        return t.left(2) + u':' + t.mid(2, 2);
    }
    if (kind == 2)
        return CategoryName(value);
    return {};
}

QString MarketName(int market)
{
    static const char16_t* const names[7] = {u"    ", u"東証", u"大証", u"名証", u"ＪＱ", u"札証", u"福証"};
    return market >= 0 && market < 7 ? QString::fromUtf16(names[market]) : QString();
}

QString SectionMark(int section)
{
    static const char16_t* const marks[15] = {u"  ", u"Ｐ", u"Ｓ", u"Ｇ", u"Ｅ", u"Ｒ", u"外", u"Ｖ",
                                              u"Ｇ", u"Ｎ", u"Ａ", u"Ｑ", u"Ｍ", u"Ｉ", u"EN"};
    return section >= 0 && section < 15 ? QString::fromUtf16(marks[section]) : QString();
}

bool PumpUntil(const std::function<bool()>& done, const std::function<bool()>& stop, int maxMs)
{
    QDeadlineTimer deadline(maxMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(maxMs));
    auto finished = [&] { return (done && done()) || (stop && stop()) || deadline.hasExpired(); };
    // With the goal met or no time left, no event is served. done() may be asked twice in a row,
    // so it must bear repeated calls.
    if (finished())
        return done && done();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (finished())
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    // The loop also ends on stop or timeout, so the goal is asked once more.
    return done && done();
}

// A negative time is raised to 0, since PumpUntil would take it as no limit.
void WaitPumping(int ms, const std::function<bool()>& stop) { PumpUntil({}, stop, std::max(0, ms)); }

int DeleteMatchingFiles(const QString& folder, const QString& mask)
{
    int n = 0;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({mask}, QDir::Files | QDir::Hidden | QDir::System))
        if (QFile::remove(dir.filePath(name)))
            ++n;
    return n;
}

bool IsPlainFileName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
    // Both names pass the pattern but mean folders.
    return re.match(name).hasMatch() && name != QLatin1String(".") && name != QLatin1String("..");
}

bool ReadInt(const QString& text, int& value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // On failure the caller's value stays untouched.
    if (ok)
        value = v;
    return ok;
}

} // namespace qv::reader
