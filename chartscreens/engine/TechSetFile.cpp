/*
 * Stores indicator sets as Shift-JIS text with fixed four-character fields, and reads the
 * catalogue that supplies default values. Writing goes from WriteTechSet through TechSetLines to
 * FormatTechParamField; reading goes from ReadTechSet through ParseTechSetLines to normaliseEntry,
 * and falls back to DefaultTechSet. Both directions ask fixedPointOf which fields hold a split
 * hundredths value, so a change to its choice affects files already written. The functions keep no
 * entries between calls.
 */
#include "chartscreens/engine/TechSetFile.h"

#include "core/numbers/NumberText.h"
#include "platform/files/CheckedWriter.h"
#include "platform/text/Format.h"
#include "platform/text/Sjis.h"
#include "platform/text/TextFile.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace qv {

namespace {

bool tickOrMinute(int chartMode) { return IntradayChartMode(chartMode); }

// A field is four characters: a wider number would shift every later field of the line, so
// values are held inside what four characters can show.
int32_t fitField(int32_t v) { return std::clamp<int32_t>(v, -999, 9999); }

QString intField(int32_t v) { return Format("%4d", {fitField(v)}); }
// The empty marker is tested first, because fitField could turn it into an ordinary number.
QString optionalField(int32_t v) { return v == kEmptyValue ? QStringLiteral("   -") : intField(v); }

// The fixed-point parameter of an id and its two fields (first, second), or none.
struct TFixedPoint {
    // All three are slot numbers from 1 to 5, with 0 for not found; param and first name the same
    // slot.
    int param = 0;
    int first = 0;
    int second = 0;
};
// A hundredths parameter is written as whole units in its own field and the two decimals in
// the first field the indicator leaves unused.
bool fixedPointOf(int id, TFixedPoint& fp)
{
    const TechRow* row = FindTechRow(id);
    if (!row)
        return false;
    // Clears what an earlier call left, since the zero tests in the loop pick the first match.
    fp = {};
    for (int i = 1; i <= 5; ++i) {
        // With parameter 1 in hundredths and parameter 2 unused, the result is first 1 and second
        // 2. The free field may also lie before the parameter.
        if (row->param(i).kind == TechParamKind::Hundredths && row->param(i).used() && fp.param == 0)
            fp.param = fp.first = i;
        else if (!row->param(i).used() && fp.second == 0)
            fp.second = i;
    }
    // Without a free field there is no split, and the value is written like a plain number.
    return fp.param != 0 && fp.second != 0;
}

// Trimmed field text: a number, "-" or blank.
bool plainField(const QString& t)
{
    // Static, so the pattern is compiled once. Texts such as "+5" or "1.5" do not match and make
    // the line invalid.
    static const QRegularExpression re(QStringLiteral("^(-?[0-9]+|-|)$"));
    return re.match(t).hasMatch();
}

// A blank field counts as 0; the empty value is written as "-", which the parser handles before
// calling this.
int32_t fieldNumber(const QString& t) { return t.isEmpty() ? 0 : StrToIntZero(t); }

} // namespace

QString TechSetFileName(int chartMode, int setNumber)
{
    static const char* const ext[5] = {".TIC", ".TFC", ".DAY", ".WEK", ".MON"};
    // A mode outside 0-4 uses the nearest extension. Set 3 in mode 2 gives QVTECH03.DAY.
    const int m = std::clamp(chartMode, 0, 4);
    return Format("QVTECH%.2d", {setNumber}) + QLatin1String(ext[m]);
}

QString FormatTechParamField(int id, int field, const std::array<int32_t, 6>& params)
{
    TFixedPoint fp;
    // The caller asks for one field at a time, so both halves are worked out on each call and one
    // is returned.
    if (fixedPointOf(id, fp) && (field == fp.first || field == fp.second)) {
        int32_t v = params[size_t(fp.param)];
        if (v == kEmptyValue)
            return QStringLiteral("   -");
        // Held so that the first field never passes four characters ("9999", "-999").
        v = std::clamp<int32_t>(v, -99999, 999999);
        const QString s = QString::number(v);
        QString first, second;
        // 1234 splits into "12" and "34", -205 into "-2" and "05". Decimals of "00" are written as
        // "-", which reads back as no decimals.
        if (std::abs(v) >= 100) {
            first = s.left(s.size() - 2);
            second = s.right(2);
            if (second == QLatin1String("00"))
                second = QStringLiteral("-");
        } else {
            // Below one whole unit the second field carries the sign, because "0" cannot: -45
            // becomes "0" and "-45", which normaliseEntry adds up to -45 again.
            first = QStringLiteral("0");
            second = s;
        }
        return Format("%4s", {field == fp.first ? first : second});
    }
    // Keeps slot 0 of the array, which is not a parameter, out of the file.
    if (field < 1 || field > 5)
        return QStringLiteral("   -");
    return optionalField(params[size_t(field)]);
}

QStringList TechSetLines(int chartMode, const QString& title, const std::vector<TTechEntry>& entries)
{
    QStringList lines{title};
    // Entries beyond the limit are not written, matching the parser, which stops at the same
    // number.
    const size_t n = std::min<size_t>(entries.size(), kMaxTechSetEntries);
    for (size_t k = 0; k < n; ++k) {
        const TTechEntry& e = entries[k];
        // The id serves the choice of split fields; the line itself keeps the stored code.
        const int id = IndicatorId(e.TechCode, chartMode);
        QString line = intField(e.TechCode) + intField(e.Pane) + intField(e.ScaleFlag);
        for (int f = 1; f <= 5; ++f)
            line += FormatTechParamField(id, f, e.Params);
        for (int f = 1; f <= 5; ++f)
            line += optionalField(e.Colors[size_t(f)]);
        lines << line;
    }
    return lines;
}

namespace {

// The rules applied to an entry after its fields were read.
void normaliseEntry(int chartMode, TTechEntry& e)
{
    auto& p = e.Params;
    auto& c = e.Colors;
    const int id = IndicatorId(e.TechCode, chartMode);
    // The older layout's scale field 2 meant "scale needed" and a display box ticked.
    const bool oldScale = e.ScaleFlag == 2;
    // A field of 2 becomes 0 and other unknown values become 1. oldScale is taken beforehand
    // because OldScaleTicks below still needs to know about the 2.
    if (e.ScaleFlag != 0 && e.ScaleFlag != 1)
        e.ScaleFlag = oldScale ? 0 : 1;
    const TechRow* row = FindTechRow(id);
    // For an id outside the table just the scale flag is corrected; parameters and colours stay as
    // read.
    if (!row)
        return;
    for (int i = 1; i <= 5; ++i) {
        const TechParam& tp = row->param(i);
        int32_t& v = p[size_t(i)];
        switch (tp.fileRule) {
        case TechFileRule::Keep:
            break;
        case TechFileRule::EmptyIsDefault:
            if (v == kEmptyValue)
                v = tp.def;
            break;
        case TechFileRule::OneIfNonZero:
            if (v != 0)
                v = 1;
            break;
        case TechFileRule::OutOfRangeIs2:
            if (!tp.contains(v))
                v = 2;
            break;
        case TechFileRule::OldScaleTicks:
            if (oldScale)
                v = 1;
            break;
        }
        // A negative table colour means there is no default, so the slot stays empty. A 0 from the
        // file is a real value and is kept.
        if (c[size_t(i)] == kEmptyValue && row->fileColours[size_t(i - 1)] >= 0)
            c[size_t(i)] = row->fileColours[size_t(i - 1)];
    }
    // Fixed-point parameters back from their two fields; an empty one stays empty.
    TFixedPoint fp;
    // Comes after the loop, so the file rules see the two fields as read and not the joined value.
    if (fixedPointOf(id, fp)) {
        int32_t& v = p[size_t(fp.param)];
        int32_t& frac = p[size_t(fp.second)];
        if (v != kEmptyValue) {
            v *= 100;
            // The decimals follow the sign of the whole part: 12 and 34 give 1234, -2 and 5 give
            // -205.
            if (frac != kEmptyValue)
                v = v >= 0 ? v + frac : v - frac;
        }
        // The second field belongs to a parameter the indicator does not use, so it is emptied
        // even when there was no value to join.
        frac = kEmptyValue;
    }
}

} // namespace

bool ParseTechSetLines(int chartMode, const QStringList& lines, std::vector<TTechEntry>& entries)
{
    // When a later line fails, the entries before it are still in the list, so the result is
    // usable only after a true return.
    entries.clear();
    for (int k = 1; k < lines.size() && int(entries.size()) < kMaxTechSetEntries; ++k) {
        const QString& line = lines[k];
        // Blanks after column 52 are allowed, other text is not. An empty line between entries is
        // too short and fails as well.
        if (line.size() < kTechSetLineLength || !line.mid(kTechSetLineLength).trimmed().isEmpty())
            return false;
        // Slot 0 stays unused so that the indexes match the field numbers 1-13.
        std::array<QString, 14> f;
        for (int i = 1; i <= 13; ++i) {
            f[size_t(i)] = line.mid((i - 1) * 4, 4).trimmed();
            // Code, pane and scale have no empty state, so "-" is refused there.
            if (!plainField(f[size_t(i)]) || (i <= 3 && f[size_t(i)] == QLatin1String("-")))
                return false;
        }
        TTechEntry e;
        e.TechCode = fieldNumber(f[1]);
        e.Pane = fieldNumber(f[2]);
        e.ScaleFlag = fieldNumber(f[3]);
        for (int i = 1; i <= 5; ++i) {
            // Fields 4-8 are the parameters and fields 9-13 the colours.
            const QString& pt = f[size_t(3 + i)];
            const QString& ct = f[size_t(8 + i)];
            e.Params[size_t(i)] = pt == QLatin1String("-") ? kEmptyValue : fieldNumber(pt);
            e.Colors[size_t(i)] = ct == QLatin1String("-") ? kEmptyValue : fieldNumber(ct);
        }
        normaliseEntry(chartMode, e);
        entries.push_back(e);
    }
    return true;
}

std::vector<TTechEntry> DefaultTechSet(int chartMode)
{
    TTechEntry price;
    price.TechCode = 1;
    price.Pane = 1;
    price.ScaleFlag = 0;
    price.Params.fill(kEmptyValue);
    // Relies on the table holding id 1; the pointer is used without a test.
    const auto& candle = FindTechRow(1)->fileColours;
    // The leading 0 is the unused slot, which puts the five table colours in slots 1-5.
    price.Colors = {0, candle[0], candle[1], candle[2], candle[3], candle[4]};
    TTechEntry volume;
    volume.TechCode = 2;
    volume.Pane = 2;
    volume.ScaleFlag = 0;
    volume.Params.fill(kEmptyValue);
    volume.Colors.fill(kEmptyValue);
    if (tickOrMinute(chartMode)) {
        volume.Colors[1] = 4;
        volume.Colors[2] = 5;
    } else {
        volume.Colors[1] = 1;
    }
    // The fills above also put the empty marker in slot 0, which is set back to 0 here.
    price.Params[0] = price.Colors[0] = volume.Params[0] = volume.Colors[0] = 0;
    return {price, volume};
}

std::vector<TTechEntry> ReadTechSet(const QString& folder, int chartMode, int setNumber)
{
    QStringList lines;
    std::vector<TTechEntry> entries;
    // The number is checked first, so set 0 gets the default set without any file access. A failed
    // parse may leave some entries behind; they are dropped for the default set.
    if (setNumber < 1 || setNumber > 10 || !readSjisLines(folder + TechSetFileName(chartMode, setNumber), lines) ||
        lines.isEmpty() || !ParseTechSetLines(chartMode, lines, entries))
        return DefaultTechSet(chartMode);
    return entries;
}

QString ReadTechSetTitle(const QString& folder, int chartMode, int setNumber)
{
    QStringList lines;
    // Entry lines are not checked, so a file whose entries are damaged still gives its title.
    if (!readSjisLines(folder + TechSetFileName(chartMode, setNumber), lines) || lines.isEmpty())
        return QString();
    return lines.first();
}

bool WriteTechSet(const QString& folder, int chartMode, int setNumber, const QString& title,
                  const std::vector<TTechEntry>& entries, QString* error)
{
    const TextFileResult r =
        writeSjisLines(folder + TechSetFileName(chartMode, setNumber), TechSetLines(chartMode, title, entries));
    // The caller's text is set on failure and left alone on success.
    if (!r && error)
        *error = r.message;
    return r.ok();
}

void LoadTechSet(const QString& folder, int setNumber, int chartMode, TArray1<TTechEntry, kMaxTech>& list,
                 int32_t& count)
{
    const std::vector<TTechEntry> entries = ReadTechSet(folder, chartMode, setNumber);
    count = int32_t(std::min<size_t>(entries.size(), kMaxTech));
    // Slots above count keep their earlier contents, so readers must stop at count.
    for (int k = 1; k <= count; ++k)
        list[k] = entries[size_t(k - 1)];
}

std::function<void(TArray1<TTechEntry, kMaxTech>&, int32_t&)> TechSetFill(const QString& folder, int setNumber,
                                                                          int chartMode)
{
    // Captures by value, so the function can outlive the caller's strings. The file is read when
    // the function runs, not when it is made.
    return [folder, setNumber, chartMode](TArray1<TTechEntry, kMaxTech>& list, int32_t& count) {
        LoadTechSet(folder, setNumber, chartMode, list, count);
    };
}

bool CopyTechSetFile(const QString& folder, int chartMode, int source, int target, QString* failedPath)
{
    const QString from = folder + TechSetFileName(chartMode, source);
    const QString to = folder + TechSetFileName(chartMode, target);
    // Reports the target's path, also when the copy fails because of the source.
    auto fail = [&] {
        if (failedPath)
            *failedPath = to;
        return false;
    };
    if (!QFile::exists(from)) {
        // No source set: the target goes too (its number then loads the default set).
        if (QFile::exists(to) && !QFile::remove(to))
            return fail();
        // Also reached when neither file exists, which counts as success.
        return true;
    }
    // Written whole or not at all: a failed copy leaves the target as it was.
    if (!copyFileChecked(from, to))
        return fail();
    return true;
}

TTechCatalogEntry ParseTechCatalogLine(const QString& line)
{
    // Columns count Shift-JIS bytes from 1.
    auto col = [&](int first, int count) { return sjisMid(line, first - 1, count).trimmed(); };
    auto number = [](const QString& t) { return t.isEmpty() ? 0 : StrToIntZero(t); };
    TTechCatalogEntry e;
    // The name keeps its padding blanks, unlike the other columns, which col trims.
    e.Name = sjisMid(line, 0, 10);
    e.Pane = number(col(11, 4));
    const int scale = number(col(15, 4));
    e.Scale = (scale == 0 || scale == 2) ? 0 : 1;
    for (int m = 0; m < 5; ++m)
        for (int k = 0; k < 5; ++k) {
            // A chart mode takes 20 columns and a parameter four: mode 2, parameter 3 starts at 19
            // + 40 + 8 = 67.
            const QString t = col(19 + m * 20 + k * 4, 4);
            e.Params[size_t(m)][size_t(k)] = t == QLatin1String("-") ? kEmptyValue : number(t);
        }
    for (int k = 0; k < 5; ++k) {
        const QString t = col(120 + k, 1);
        // Colours are single digits; a blank or other character leaves the slot empty.
        e.Colors[size_t(k)] = (t.size() == 1 && t[0].isDigit()) ? t[0].digitValue() : kEmptyValue;
    }
    return e;
}

QString TechSetFolder(const QString& installDataDir, const QString& programDataFolder)
{
    QString d = installDataDir.trimmed();
    if (d.isEmpty())
        d = programDataFolder;
    // An empty path gets no slash, which would make it the root folder.
    if (!d.isEmpty() && !d.endsWith(QLatin1Char('/')))
        d += QLatin1Char('/');
    return d;
}

bool LoadTechCatalog(const QString& folder, int chartMode, std::vector<TTechCatalogEntry>& catalogue)
{
    QStringList lines;
    // Returns before the clear below, so a failed read leaves the caller's catalogue as it was.
    if (!readSjisLines(folder + QStringLiteral("QVTECH.DAT"), lines))
        return false;
    catalogue.clear();
    for (const QString& line : lines) {
        if (int(catalogue.size()) >= kMaxTechSetEntries)
            break;
        // A line left out takes no position, so the lines after it move up by one and positions
        // still match the stored codes of this chart mode.
        if (tickOrMinute(chartMode) && line.contains(QStringLiteral("信  用  残")))
            continue;
        // Until the entry is added, the size plus 1 is its stored code, from which the id is
        // found. Where the table marks a parameter as whole units, 2 becomes 200 for all five
        // chart modes, and empty values are left alone.
        TTechCatalogEntry e = ParseTechCatalogLine(line);
        // Hundredths the catalogue gives in whole units.
        if (const TechRow* row = FindTechRow(IndicatorId(int(catalogue.size()) + 1, chartMode)))
            for (int i = 1; i <= 5; ++i)
                if (row->param(i).catalogueWhole)
                    for (auto& group : e.Params)
                        if (group[size_t(i - 1)] != kEmptyValue)
                            group[size_t(i - 1)] *= 100;
        catalogue.push_back(e);
    }
    return true;
}

} // namespace qv
