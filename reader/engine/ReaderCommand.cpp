#include "reader/engine/ReaderCommand.h"

#include <string_view>

namespace qv::reader {

namespace {

// A leading "0" becomes "n", a leading "1" "k"; other texts keep their first character.
QString markLead(QString t, bool* other = nullptr)
{
    if (other)
        *other = false;
    if (t.startsWith(QLatin1Char('0')))
        t[0] = QLatin1Char('n');
    else if (t.startsWith(QLatin1Char('1')))
        t[0] = QLatin1Char('k');
    else if (other)
        *other = true;
    return t;
}

int toInt(const QString& t)
{
    bool ok = false;
    const int v = t.trimmed().toInt(&ok);
    return ok ? v : -1;
}

// Empty, or up to 4 characters of the code alphabet.
bool isCode(const QString& t)
{
    if (t.size() > 4)
        return false;
    for (QChar c : t)
        if (c.unicode() > 255 || !CodeAlphabet().test(c.unicode()))
            return false;
    return true;
}

} // namespace

const std::bitset<256>& CodeAlphabet()
{
    static const std::bitset<256> set = [] {
        std::bitset<256> b;
        for (char c : std::string_view("0123456789ACDFGHJKLMNPRSTUWXY"))
            b.set(uchar(c));
        return b;
    }();
    return set;
}

TReaderCommand DecodeReaderCommand(const QString& command, const std::function<QString(int)>& toServiceCode)
{
    TReaderCommand r;
    const QString word = command.left(5).toUpper();
    bool codeOk = true;
    auto serviceCode = [&](const QString& digits) {
        const int n = toInt(digits);
        // A code that is not a number goes to the service as written.
        if (n < 0 || !toServiceCode) {
            const QString t = digits.trimmed().toUpper();
            codeOk = isCode(t);
            return t;
        }
        return toServiceCode(n);
    };
    if (word == QLatin1String("CODE:")) {
        r.Known = true;
        r.View = 2;
        r.Code = serviceCode(command.mid(5, 4));
    } else if (word == QLatin1String("NEWS:")) {
        r.Known = true;
        QString t = command.mid(5, 13).trimmed();
        if (t.startsWith(QLatin1Char('2')))
            t.prepend(QLatin1Char('0'));
        bool other = false;
        t = markLead(t, &other);
        if (other)
            t = t.mid(1, 8) + QStringLiteral("00") + t.mid(9, 4);
        r.TargetItem = t;
    } else if (word == QLatin1String("MULT:")) {
        r.Known = true;
        r.View = 2;
        r.Code = serviceCode(command.right(4));
        const QString rest = command.left(command.size() - 4);
        QString t;
        if (rest.size() > 5 && rest[5] != QLatin1Char('0') && rest[5] != QLatin1Char('1'))
            t = rest.mid(6, 14);
        else
            t = rest.mid(5, 9) + rest.right(4);
        r.TargetItem = markLead(t);
    }
    return codeOk ? r : TReaderCommand{};
}

QString NewsMessageTarget(int64_t wParam, int64_t lParam)
{
    QString t = QStringLiteral("%1").arg(qint64(wParam), 9, 10, QLatin1Char('0')) +
                QStringLiteral("%1").arg(qint64(lParam), 4, 10, QLatin1Char('0'));
    // A leading "1" (a "k" item) becomes "k" here as well: the same item handed over on the
    // command line ("news:") opens as the "k" file, and the service has no other name for it.
    bool other = false;
    t = markLead(t, &other);
    return other ? t.mid(1, 8) + QStringLiteral("00") + t.mid(9, 4) : t;
}

QString MultiMessageTarget(int64_t wParam, int64_t lParam)
{
    QString t = QStringLiteral("%1").arg(qint64(wParam), 9, 10, QLatin1Char('0'));
    const QString s = QStringLiteral("%1").arg(qint64(lParam), 10, 10, QLatin1Char('0'));
    bool other = false;
    t = markLead(t, &other);
    if (other)
        t = t.mid(1, 8);
    t += t.startsWith(QLatin1Char('2')) ? s.left(6) : s.left(6).right(4);
    return t;
}

} // namespace qv::reader
