/*
 * Turns the text of scripted fault rules into Fault values and picks the rule that applies to a
 * request. parseFault takes the listener from the first word, reads each further word as key=value
 * or a bare key, and checks which keys may go together only after the last word. FaultTable keeps
 * the rules in the order they were added: take() returns a copy of the newest match and uses up
 * its count, while refusal rules sit in the same list but are passed over by take() and reported
 * by refuses().
 */
#include "testserver/protocol/Faults.h"

#include <algorithm>
#include <utility>

#include <QStringList>

namespace qv::ts {

namespace {

// Accepts whole numbers from 0 up and leaves *out untouched on failure. A rule therefore cannot
// write the -1 that stands for "any" or "unlimited": mode=-1 is refused, and any mode is said by
// leaving the word out.
bool toInt(const QString& s, int* out)
{
    bool ok = false;
    int v = s.toInt(&ok);
    if (ok && v >= 0)
        *out = v;
    return ok && v >= 0;
}

// The value a rule's word names, from the word's table of names.
template <class T, size_t N>
bool named(const QString& word, const std::pair<const char*, T> (&names)[N], T* out)
{
    // The comparison is case-sensitive. An entry with an empty name matches a key given without a
    // value, which is how a bare "chunked" finds Chunked::Whole.
    const auto it =
        std::find_if(std::begin(names), std::end(names), [&](const auto& n) { return word == QLatin1String(n.first); });
    if (it == std::end(names))
        return false;
    *out = it->second;
    return true;
}

} // namespace

std::optional<Fault> parseFault(const QString& text, QString* error)
{
    // Blanks separate the words and nothing quotes them, so a value, even that of match=, cannot
    // contain a blank.
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (words.isEmpty())
        return fail(QStringLiteral("missing listener"));
    Fault f;
    f.listener = words.takeFirst();
    static const QStringList listeners = {QStringLiteral("data"), QStringLiteral("login"), QStringLiteral("balancer"),
                                          QStringLiteral("http")};
    if (!listeners.contains(f.listener))
        return fail(QStringLiteral("unknown listener ") + f.listener);
    for (const QString& w : words) {
        // Only the first "=" separates key and value: match=a=b gives the key "match" and the
        // value "a=b". A key without "=" and a key ending in "=" both get an empty value.
        int eq = w.indexOf(QLatin1Char('='));
        QString key = eq < 0 ? w : w.left(eq);
        QString value = eq < 0 ? QString() : w.mid(eq + 1);
        if (key == QLatin1String("refuse")) {
            f.refuse = true;
        } else if (key == QLatin1String("mode")) {
            if (!toInt(value, &f.mode))
                return fail(QStringLiteral("bad mode"));
        } else if (key == QLatin1String("stage")) {
            if (value != QLatin1String("handshake") && value != QLatin1String("request"))
                return fail(QStringLiteral("bad stage"));
            // stage=request states the default, and undoes a stage=handshake earlier in the same
            // rule.
            f.handshake = value == QLatin1String("handshake");
        } else if (key == QLatin1String("ready")) {
            static const std::pair<const char*, Fault::Ready> names[] = {{"exact", Fault::Ready::Exact},
                                                                         {"padded", Fault::Ready::Padded},
                                                                         {"joined", Fault::Ready::Joined},
                                                                         {"late", Fault::Ready::Late}};
            if (!named(value, names, &f.ready))
                return fail(QStringLiteral("bad ready"));
        } else if (key == QLatin1String("kind")) {
            f.kind = value;
        } else if (key == QLatin1String("match")) {
            f.match = value.toLatin1();
        } else if (key == QLatin1String("answer")) {
            static const std::pair<const char*, Fault::Answer> names[] = {
                {"normal", Fault::Answer::Normal}, {"NoData", Fault::Answer::NoData},
                {"Error!", Fault::Answer::Error},  {"Error!NoData", Fault::Answer::ErrorNoData},
                {"silent", Fault::Answer::Silent}, {"garbage", Fault::Answer::Garbage},
                {"NG", Fault::Answer::NG},         {"MT", Fault::Answer::MT},
                {"noetx", Fault::Answer::NoEtx},   {"S0E", Fault::Answer::S0E},
                {"S1E", Fault::Answer::S1E},       {"noend", Fault::Answer::NoEnd},
                {"500", Fault::Answer::Http500}};
            if (!named(value, names, &f.answer))
                return fail(QStringLiteral("unknown answer ") + value);
        } else if (key == QLatin1String("delay")) {
            if (!toInt(value, &f.delayMs))
                return fail(QStringLiteral("bad delay"));
        } else if (key == QLatin1String("hold") && value.isEmpty()) {
            // Reached by the bare word only; hold=1 falls through to the unknown key error.
            f.hold = true;
        } else if (key == QLatin1String("gap")) {
            if (!toInt(value, &f.gapMs))
                return fail(QStringLiteral("bad gap"));
        } else if (key == QLatin1String("drop")) {
            if (!toInt(value, &f.dropAfter))
                return fail(QStringLiteral("bad drop"));
        } else if (key == QLatin1String("cut") && f.listener != QLatin1String("http")) {
            // Data frames: the connection closes this many bytes before the frame's end.
            if (!toInt(value, &f.cutEnd) || f.cutEnd <= 0)
                return fail(QStringLiteral("bad cut"));
        } else if (key == QLatin1String("times")) {
            if (!toInt(value, &f.times) || f.times == 0)
                return fail(QStringLiteral("bad times"));
        } else if (key == QLatin1String("oversize")) {
            // The bare word keeps this 0, which selects the mode's own buffer; oversize=500
            // replaces it with 500.
            f.oversize = 0;
            if (!value.isEmpty() && !toInt(value, &f.oversize))
                return fail(QStringLiteral("bad oversize"));
        } else if (key == QLatin1String("truncate")) {
            if (!toInt(value, &f.truncate))
                return fail(QStringLiteral("bad truncate"));
        } else if (key == QLatin1String("split")) {
            // split=3,5,rest becomes 3, 5, -1. Empty parts are dropped, so "3,,5" equals "3,5",
            // and a value with no sizes at all is an error.
            for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                int n = 0;
                if (part == QLatin1String("rest"))
                    n = -1;
                else if (!toInt(part, &n) || n == 0)
                    return fail(QStringLiteral("bad split"));
                f.split << n;
            }
            if (f.split.isEmpty())
                return fail(QStringLiteral("bad split"));
        } else if (key == QLatin1String("cut")) {
            // Three spellings share one number: cut=50% is 50 percent, cut=-20 is all but 20
            // bytes, cut=20 is 20 bytes. The mark is removed before toInt sees the text, since
            // toInt refuses a minus sign; a mixed form such as cut=-5% still fails there.
            if (value.endsWith(QLatin1Char('%'))) {
                f.cutUnit = Fault::CutUnit::Percent;
                value.chop(1);
            } else if (value.startsWith(QLatin1Char('-'))) {
                f.cutUnit = Fault::CutUnit::ShortBy;
                value.remove(0, 1);
            }
            if (!toInt(value, &f.cut) || (f.cutUnit == Fault::CutUnit::Percent && f.cut > 100))
                return fail(QStringLiteral("bad cut"));
        } else if (key == QLatin1String("nolength") && value.isEmpty()) {
            f.noLength = true;
        } else if (key == QLatin1String("chunked")) {
            static const std::pair<const char*, Fault::Chunked> names[] = {{"", Fault::Chunked::Whole},
                                                                           {"nolast", Fault::Chunked::NoLast}};
            if (!named(value, names, &f.chunked))
                return fail(QStringLiteral("bad chunked"));
        } else if (key == QLatin1String("end")) {
            static const std::pair<const char*, Fault::End> names[] = {
                {"close", Fault::End::Usual}, {"reset", Fault::End::Reset}, {"stall", Fault::End::Stall}};
            if (!named(value, names, &f.end))
                return fail(QStringLiteral("bad end"));
        } else if (key == QLatin1String("tailsplit")) {
            for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                int n = 0;
                if (!toInt(part, &n) || n == 0)
                    return fail(QStringLiteral("bad tailsplit"));
                f.tailSplit << n;
            }
            if (f.tailSplit.isEmpty())
                return fail(QStringLiteral("bad tailsplit"));
        } else {
            return fail(QStringLiteral("unknown key ") + key);
        }
    }
    // These checks wait for the end of the loop because the words may come in any order:
    // "ready=late stage=handshake" is as valid as the reverse.
    if (f.handshake && f.listener != QLatin1String("data"))
        return fail(QStringLiteral("stage=handshake is for the data listener"));
    if (f.chunked != Fault::Chunked::No && f.listener != QLatin1String("http"))
        return fail(QStringLiteral("chunked is for the http listener"));
    if (f.noLength && f.listener != QLatin1String("http"))
        return fail(QStringLiteral("nolength is for the http listener"));
    // cutEnd is set by the earlier cut branch, which takes every listener except http, so the
    // login and balancer listeners are turned away here.
    if (f.cutEnd > 0 && f.listener != QLatin1String("data"))
        return fail(QStringLiteral("cut= is for the data and http listeners"));
    // ready=exact passes even without stage=handshake, because it equals the default and cannot be
    // told from an absent word.
    if (f.ready != Fault::Ready::Exact && !f.handshake)
        return fail(QStringLiteral("ready= is for stage=handshake"));
    return f;
}

std::optional<Fault> FaultTable::take(const QString& listener, int mode, const QString& kind, const QByteArray& request,
                                      bool handshake)
{
    // Walks from the back so that a rule added later overrides an older one matching the same
    // request; once its uses are spent, the older one applies again.
    for (auto it = faults_.rbegin(); it != faults_.rend(); ++it) {
        Fault& f = *it;
        if (f.refuse || f.listener != listener || f.handshake != handshake)
            continue;
        // An unset field (mode -1, empty kind, empty match) lets every request through, so a rule
        // with only a listener matches any request of that listener and stage.
        if (f.mode >= 0 && f.mode != mode)
            continue;
        if (!f.kind.isEmpty() && f.kind != kind)
            continue;
        if (!f.match.isEmpty() && !request.contains(f.match))
            continue;
        // Copied before the count changes, because the erase below destroys the element f refers
        // to. The copy still carries the count from before this use.
        Fault copy = f;
        // With times=2 the first call leaves 1 and the second reaches 0 and removes the rule; -1
        // is never counted down. erase needs a forward iterator, and std::next(it).base() is the
        // one that points at the same element as it. The loop must end here, as the erase
        // invalidates it.
        if (f.times > 0 && --f.times == 0)
            faults_.erase(std::next(it).base());
        return copy;
    }
    return std::nullopt;
}

bool FaultTable::refuses(const QString& listener) const
{
    // Refusals have no use count here: a refuse rule holds for its listener until clearRefusals()
    // or clear() removes it.
    return std::any_of(faults_.begin(), faults_.end(),
                       [&](const Fault& f) { return f.refuse && f.listener == listener; });
}

void FaultTable::clearRefusals()
{
    faults_.erase(std::remove_if(faults_.begin(), faults_.end(), [](const Fault& f) { return f.refuse; }),
                  faults_.end());
}

} // namespace qv::ts
