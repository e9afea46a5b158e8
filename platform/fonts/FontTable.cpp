/*
 * Turns a Windows font name and height into a Qt font built from families that are installed here.
 * A name is normalised, matched against one table to get a Kind, and the Kind picks the first
 * installed family from a preference list; MakeFont then adds the fallback families and works out
 * the pixel size. The Kind also decides whether a height is taken as the em itself or as a cell
 * that the em must be scaled to fit. The installed families are read once and name lookups are
 * cached, so application fonts have to be registered before the first lookup.
 */
#include "platform/fonts/FontTable.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cmath>
#include <cstdlib>

namespace qv {

// Measured as one run, as a number of n digits is laid out (a digit's advance may be fractional).
int HalfWidthChars(const QFontMetrics& fm, int n)
{
    return n <= 0 ? 0 : fm.horizontalAdvance(QString(n, QLatin1Char('0')));
}

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // Widened before multiplying, so the product of two ints cannot overflow. Half the divisor is
    // added to the magnitudes and the sign put back last, which rounds halves away from zero: -1 *
    // 1 / 2 gives (1 + 1) / 2 = 1, then -1.
    const long long p = (long long)a * b;
    const long long q = c;
    const bool neg = (p < 0) != (q < 0);
    const long long ap = std::llabs(p), aq = std::llabs(q);
    long long r = (ap + aq / 2) / aq;
    return int(neg ? -r : r);
}

namespace {

const QString kGothic = QStringLiteral("IPAGothic");
const QString kPGothic = QStringLiteral("IPAPGothic");
const QString kMincho = QStringLiteral("IPAMincho");
const QString kPMincho = QStringLiteral("IPAPMincho");

// The first four kinds are the ones whose text cell equals the em; FontCellIsEm must be extended
// if another such kind is added.
enum class Kind { Gothic, PGothic, Mincho, PMincho, Fixed, Sans };

struct Entry {
    const char16_t* name; // compared after NFKC and case folding
    Kind kind;
};

// Full-width and half-width spellings meet after NFKC ("ＭＳ ゴシック" == "MS ゴシック").
const Entry kTable[] = {
    {u"ＭＳ ゴシック", Kind::Gothic},
    {u"MS Gothic", Kind::Gothic},
    {u"ＭＳ Ｐゴシック", Kind::PGothic},
    {u"MS PGothic", Kind::PGothic},
    {u"MS UI Gothic", Kind::PGothic},
    {u"ＭＳ 明朝", Kind::Mincho},
    {u"MS Mincho", Kind::Mincho},
    {u"ＭＳ Ｐ明朝", Kind::PMincho},
    {u"MS PMincho", Kind::PMincho},
    {u"FixedSys", Kind::Fixed},
    {u"Terminal", Kind::Fixed},
    {u"Courier", Kind::Fixed},
    {u"Courier New", Kind::Fixed},
    {u"Arial", Kind::Sans},
    {u"Tahoma", Kind::Sans},
    {u"MS Sans Serif", Kind::Sans},
    {u"Microsoft Sans Serif", Kind::Sans},
    {u"System", Kind::Sans},
};

// NFKC turns full-width letters and the ideographic space into their ASCII forms, so "ＭＳ Ｐゴシック"
// becomes "ms pゴシック". Spaces inside the name stay significant: "MSGothic" does not match "MS
// Gothic".
QString normalise(const QString& s) { return s.normalized(QString::NormalizationForm_KC).trimmed().toCaseFolded(); }

struct Families {
    QStringList installed;
    bool has(const QString& f) const { return installed.contains(f, Qt::CaseInsensitive); }
    // The order of the candidates is the order of preference; an empty string means that none is
    // installed.
    QString first(std::initializer_list<QString> candidates) const
    {
        for (const QString& c : candidates)
            if (has(c))
                return c;
        return QString();
    }
};

const Families& families()
{
    // Filled on the first call and kept for the whole run, so a family added later is not seen.
    static const Families f{QFontDatabase::families()};
    return f;
}

QString resolveKind(Kind k)
{
    const Families& f = families();
    QString r;
    switch (k) {
    case Kind::Gothic:
        r = f.first({kGothic, kPGothic});
        break;
    case Kind::PGothic:
        r = f.first({kPGothic, kGothic});
        break;
    case Kind::Mincho:
        // Both mincho faces are tried before a gothic one: keeping the style matters more here
        // than keeping the spacing.
        r = f.first({kMincho, kPMincho, kGothic, kPGothic});
        break;
    case Kind::PMincho:
        r = f.first({kPMincho, kMincho, kPGothic, kGothic});
        break;
    case Kind::Fixed:
        r = f.first({kGothic, QStringLiteral("DejaVu Sans Mono")});
        break;
    case Kind::Sans:
        r = f.first({QStringLiteral("DejaVu Sans"), kPGothic, kGothic});
        break;
    }
    // With none of the candidates installed, the system's fixed font keeps columns aligned for the
    // monospaced kinds; the others take its general font.
    if (r.isEmpty())
        r = (k == Kind::Fixed || k == Kind::Gothic) ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family()
                                                    : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return r;
}

} // namespace

bool FontFamilyInstalled(const QString& family) { return families().has(family); }

namespace {
// Leaves kind untouched when the name is not in the table, so callers must test the result before
// reading it.
bool kindOf(const QString& windowsName, Kind& kind)
{
    const QString key = normalise(windowsName);
    for (const Entry& e : kTable)
        if (normalise(QString::fromUtf16(e.name)) == key) {
            kind = e.kind;
            return true;
        }
    return false;
}
} // namespace

bool FontCellIsEm(const QString& windowsName)
{
    Kind k;
    return kindOf(windowsName, k) &&
           (k == Kind::Gothic || k == Kind::PGothic || k == Kind::Mincho || k == Kind::PMincho);
}

EmCell EmCellOf(const QFont& font, int em)
{
    // The baseline divides the em in the proportion of the family's own ascent and descent.
    static QMutex mutex;
    // Keyed by family alone: the first font measured for a family sets the ratio for its bold and
    // italic forms too.
    static QHash<QString, double> ratios;
    QMutexLocker lock(&mutex);
    const QString family = font.families().value(0, font.family());
    auto it = ratios.constFind(family);
    if (it == ratios.constEnd()) {
        QFont probe = font;
        probe.setPixelSize(100);
        const QFontMetricsF fm(probe);
        const double sum = fm.ascent() + fm.descent();
        // With an ascent of 88 and a descent of 12 at 100 pixels the ratio is 0.88, and an em of
        // 12 puts the baseline at 10.56, rounded to 11. The constant serves a font that reports no
        // height.
        it = ratios.insert(family, sum > 0 ? fm.ascent() / sum : 0.88);
    }
    return EmCell{em, int(std::lround(em * *it))};
}

QString SubstituteFontName(const QString& windowsName)
{
    static QMutex mutex;
    static QHash<QString, QString> cache;
    // Held while the name is resolved as well. The mutex is not recursive, so nothing called below
    // may come back to this function.
    QMutexLocker lock(&mutex);
    auto it = cache.constFind(windowsName);
    if (it != cache.constEnd())
        return *it;
    const QString key = normalise(windowsName);
    QString result;
    for (const Entry& e : kTable) {
        // The table is asked before the installed families, so a listed name such as "Courier New"
        // is replaced even where that font exists.
        if (normalise(QString::fromUtf16(e.name)) == key) {
            result = resolveKind(e.kind);
            break;
        }
    }
    if (result.isEmpty())
        result = (!windowsName.isEmpty() && families().has(windowsName)) ? windowsName : resolveKind(Kind::PGothic);
    cache.insert(windowsName, result);
    return result;
}

QStringList SubstituteFontFamilies(const QString& windowsName)
{
    QStringList list{SubstituteFontName(windowsName)};
    // The substitute may already be one of these two, hence the check for duplicates.
    for (const QString& f : {kPGothic, kGothic})
        if (!list.contains(f) && families().has(f))
            list << f;
    return list;
}

QFont MakeFont(const QString& windowsName, int height, bool bold, bool italic, bool underline, bool strikeOut)
{
    QFont font;
    font.setFamilies(SubstituteFontFamilies(windowsName));
    font.setStyleStrategy(QFont::NoAntialias);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStrikeOut(strikeOut);
    // A negative height is already the em size in pixels, so only its sign is dropped.
    int px = height < 0 ? -height : height;
    if (height > 0 && !FontCellIsEm(windowsName)) {
        // A positive height is the whole cell (ascent + descent): scale the em to fit it.
        QFont probe = font;
        // Measured on a copy that already has the family and style, at 100 pixels so that the
        // ratio is fine-grained. If ascent and descent add up to 116, a height of 16 gives 1600 /
        // 116 = 13.8, so 14 pixels.
        probe.setPixelSize(100);
        const QFontMetricsF fm(probe);
        const qreal cell = fm.ascent() + fm.descent();
        if (cell > 0)
            px = int(std::lround(height * 100.0 / cell));
    }
    // Qt refuses a pixel size of zero or less, so a height of 0 ends as 12.
    font.setPixelSize(px > 0 ? px : 12);
    return font;
}

QFont DialogFont() { return MakeFont(QStringLiteral("ＭＳ Ｐゴシック"), FontHeightFromSize(9)); }

} // namespace qv
