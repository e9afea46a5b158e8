// The data-window store: the series each drawer drew, labelled for the cursor values
// and the indicator trend grid.
#include <algorithm>
#include <cstring>
#include <cmath>

#include "chart/calc/IndicatorTable.h"
#include "chart/model/RirarDraw.h"
#include "platform/text/Sjis.h"
#include "chart/model/SeriesNames.h"

namespace qv {

const TSeriesNameMarks& SeriesNameMarks()
{
    static const TSeriesNameMarks marks = [] {
        TSeriesNameMarks m;
        const TechRow* cloud = FindTechRow(10);
        const TechRow* shinohara = FindTechRow(33);
        m.LeadingSpan1 = QString::fromUtf8(cloud->labelOf(3)->stem);
        m.LeadingSpan = m.LeadingSpan1.chopped(1);
        m.LeadingSpanCore = m.LeadingSpan.mid(1);
        m.ShinoharaMain = QString::fromUtf8(shinohara->labelOf(1)->stem);
        m.ShinoharaSub = QString::fromUtf8(shinohara->labelOf(3)->stem);
        m.Shinohara = m.ShinoharaMain.chopped(1);
        return m;
    }();
    return marks;
}


namespace {

QString paramText(int32_t v)
{
    if (v == kEmpty)
        return {};
    return sjisCut(QString::asprintf("%3d", v), 4);
}

// Appends t while the label stays within m Shift-JIS bytes.
void appendWithin(QString& label, const QString& t, int m)
{
    if (sjisLength(label + t) <= m)
        label += t;
}

QString kindLetter(int v)
{
    switch (v) {
    case 1:
        return QStringLiteral("O");
    case 2:
        return QStringLiteral("H");
    case 3:
        return QStringLiteral("L");
    case 5:
        return QStringLiteral("M");
    default:
        return QStringLiteral("C");
    }
}

QString utf8(const char* t) { return t ? QString::fromUtf8(t) : QString(); }

void appendPart(QString& s, const TechLabelPart& part, const TechParams& prm)
{
    const int32_t v = prm[part.param];
    switch (part.kind) {
    case TechLabelPartKind::None:
        break;
    case TechLabelPartKind::Param:
        if (part.limit > 0)
            appendWithin(s, paramText(v), part.limit);
        else
            s += paramText(v);
        break;
    case TechLabelPartKind::Trimmed:
        s += paramText(v).trimmed();
        break;
    case TechLabelPartKind::PaddedParam: {
        QString t = paramText(v);
        if (v < 100)
            t += QLatin1Char(' ');
        if (v < 10)
            t += QLatin1Char(' ');
        appendWithin(s, t, part.limit);
        break;
    }
    case TechLabelPartKind::Text:
        if (part.limit > 0)
            appendWithin(s, utf8(part.text), part.limit);
        else
            s += utf8(part.text);
        break;
    case TechLabelPartKind::Kind:
        s += kindLetter(v);
        break;
    case TechLabelPartKind::Switch:
        s += utf8(v != 0 ? part.text : part.text2);
        break;
    case TechLabelPartKind::Thousandths:
        if (v != kEmpty)
            s += QStringLiteral(" ") + QString::asprintf("%4.3f", v / 1000.0);
        break;
    }
}

// Average moved in time by p2 bars (">" later, "<" earlier) and in percent by p3 ("^" up, "v" down).
QString shiftedAverageText(const TechSeriesLabel& l, const TechParams& prm)
{
    const QString P1 = paramText(prm[1]);
    const int p2 = prm[2], p3 = prm[3];
    const bool has2 = p2 != 0 && p2 != kEmpty, has3 = p3 != 0 && p3 != kEmpty;
    const QString S =
        !has2    ? QString()
        : p2 > 0 ? QString::fromUtf16(kLaterBarsMark) + QString::asprintf("%2d", p2)
                 : QString::fromUtf16(kEarlierBarsMark) + QString::asprintf("%2lld", -static_cast<long long>(p2));
    const QString U = !has3    ? QString()
                      : p3 > 0 ? QStringLiteral("^") + QString::asprintf("%2d", p3)
                               : QStringLiteral("v") + QString::asprintf("%2lld", -static_cast<long long>(p3));
    const QString K = kindLetter(prm[4]);
    QString s;
    if (has2 && has3) {
        if (sjisLength(P1.trimmed()) == 3) {
            s = QStringLiteral("ﾍ");
            appendWithin(s, P1, 5);
            appendWithin(s, S, 9);
            appendWithin(s, U, 13);
        } else {
            s = QString::fromUtf16(kMovedAverageMark) + QString::asprintf("%2d", prm[1]) + S + U;
        }
    } else if (has2 || has3) {
        s = QString::fromUtf16(kMovedAverageMark);
        appendWithin(s, P1, 6);
        appendWithin(s, QStringLiteral(" "), 7);
        appendWithin(s, has2 ? S : U, 11);
    }
    if (has2 || has3)
        s += QString::asprintf("%2s", qPrintable(K));
    else
        s = utf8(l.stem) + K + QString::asprintf("%3s", qPrintable(P1));
    return s;
}

// Average moved by p2 hundredths of a percent ("^" up, "v" down).
QString percentAverageText(const TechSeriesLabel& l, const TechParams& prm)
{
    const QString P1 = paramText(prm[1]);
    const int p2 = prm[2];
    const QString K = kindLetter(prm[4]);
    if (p2 == 0 || p2 == kEmpty)
        return utf8(l.stem) + K + QString::asprintf("%3s", qPrintable(P1));
    const long long a = std::abs(static_cast<long long>(p2));
    QString d = QString::number(a);
    if (a < 10)
        d = QStringLiteral("0.0") + d;
    else if (a < 100)
        d = QStringLiteral("0.") + d;
    else
        d = d.left(d.size() - 2) + QLatin1Char('.') + d.right(2);
    const QString T = (p2 > 0 ? QStringLiteral("^") : QStringLiteral("v")) + d;
    QString s = QStringLiteral("ﾍ");
    if (sjisLength(P1.trimmed()) == 3)
        s += P1;
    else
        s += QString::asprintf(sjisLength(T) == 2 ? "%2d" : "%3d", prm[1]);
    if (sjisLength(s) < 6)
        s += QStringLiteral(" ") + T;
    else
        s += T;
    return s;
}

// The label of series seriesNo as its row describes it (before the padding to 10 bytes).
QString labelText(const TechSeriesLabel& l, const TechParams& prm, int seriesNo)
{
    QString s;
    switch (l.form) {
    case TechLabelForm::ShiftedAverage:
        return shiftedAverageText(l, prm);
    case TechLabelForm::PercentAverage:
        return percentAverageText(l, prm);
    case TechLabelForm::SignedStep:
        s = (seriesNo > 0 ? QStringLiteral("+") : QString()) + QString::number(seriesNo);
        break;
    case TechLabelForm::Plain:
    case TechLabelForm::FitTwo:
        s = utf8(l.stem);
        break;
    }
    for (const TechLabelPart& part : l.parts)
        appendPart(s, part, prm);
    if (l.form == TechLabelForm::SignedStep) {
        const int n = sjisLength(s);
        if (n >= 5 && n <= 9 && l.alternatives[static_cast<size_t>(n - 5)])
            s = utf8(l.alternatives[static_cast<size_t>(n - 5)]) + s;
    } else if (l.form == TechLabelForm::FitTwo) {
        const int n = sjisLength(s);
        if (n < 5)
            s = utf8(l.alternatives[0]) + s;
        else if (n == 5)
            s = utf8(l.alternatives[1]) + s;
        else if (n == 6)
            s = utf8(l.alternatives[2]) + s;
        else
            s = utf8(l.alternatives[2]) + s.remove(QLatin1Char(' '));
    }
    if (l.cut > 0)
        s = sjisCut(s, l.cut);
    return s;
}
} // namespace

QString TRirarDraw::InfoSeriesLabel(int seriesNo) const
{
    const TechRow* row = FindTechRow(IndicatorId(CurrentTech_.Code, ChartMode_));
    const TechSeriesLabel* label = row ? row->labelOf(seriesNo) : nullptr;
    return sjisPadLeft(label ? labelText(*label, CurrentTech_.Params, seriesNo) : QString(), 10);
}

void TRirarDraw::DeleteInfoSeries(const QString& name)
{
    const int n = std::clamp(InfoSeriesCount_, 0, kMaxInfoSeries);
    for (int i = 1; i <= n; ++i) {
        if (InfoSeries_[static_cast<size_t>(i)].Name != name)
            continue;
        for (int j = i; j < n; ++j)
            std::swap(InfoSeries_[static_cast<size_t>(j)], InfoSeries_[static_cast<size_t>(j + 1)]);
        InfoSeriesCount_ = n - 1;
        return;
    }
}

void TRirarDraw::RegisterInfoSeries(int count, int seriesNo, int color, const double* values,
                                    const std::shared_ptr<const void>& owner)
{
    const QString label = InfoSeriesLabel(seriesNo);
    const TechRow* row = FindTechRow(IndicatorId(CurrentTech_.Code, ChartMode_));
    const TechSeriesLabel* series = row ? row->labelOf(seriesNo) : nullptr;
    DeleteInfoSeries(label);
    const int cap = std::clamp(TrendColsCount_, 1, kMaxInfoSeries);
    int idx = std::clamp(InfoSeriesCount_, 0, kMaxInfoSeries) + 1;
    if (idx > cap) {
        for (int j = 1; j < cap; ++j)
            std::swap(InfoSeries_[static_cast<size_t>(j)], InfoSeries_[static_cast<size_t>(j + 1)]);
        idx = cap;
    }
    InfoSeriesCount_ = idx;
    TInfoSeries& s = InfoSeries_[static_cast<size_t>(idx)];
    const double empty = series && series->unsignedEmpty ? kEmptyValueUnsigned : kEmptyValue;
    count = std::clamp(count, 0, kMaxChartBars);
    // Parameters come from set files: any int; the lag is taken in 64 bits and bounded.
    int shift = series ? series->lag(CurrentTech_.Params, std::min(BarCount_, kMaxChartBars), kMaxChartBars) : 0;
    // A day-type view scrolled back: the drawer took the values newer than the view from the day
    // records, so only the part of the shift that reaches past the view's newest bar remains.
    if (shift > 0 && ViewStart_ >= 1 && IsDailyType(ChartMode_))
        shift = std::max(0, shift - (ViewStart_ - 1));
    // A repaint stores the same series again, though not always in the same slot (the list turns
    // over once full): the array an earlier store of this label left is taken back, so the copy
    // below finds its values in place; the slot's former array is spared for its own label.
    if (values && shift <= 0 && s.Name != label) {
        const auto spare = std::find_if(InfoSeriesSpares.begin(), InfoSeriesSpares.end(),
                                        [&](const TInfoSeries& t) { return t.Name == label; });
        if (spare != InfoSeriesSpares.end()) {
            std::swap(s, *spare);
        } else if (!s.Name.isEmpty()) {
            constexpr size_t kMaxSpares = 2 * kMaxInfoSeries;
            if (InfoSeriesSpares.size() < kMaxSpares) {
                InfoSeriesSpares.emplace_back();
                std::swap(s, InfoSeriesSpares.back());
            } else {
                InfoSpareNext %= kMaxSpares;
                std::swap(s, InfoSeriesSpares[InfoSpareNext++]);
            }
        }
    }
    // A live owner seen at the last store of these values still holds them unchanged.
    const bool sameOwner = values && owner && s.Source == values && !s.Owner.owner_before(owner) &&
                           !owner.owner_before(s.Owner) && s.Written == count;
    double* out = s.Values.get();
    // Every element not copied below is empty (each written once; those past the last store's
    // values already are).
    if (values && shift <= 0) {
        out[0] = empty;
        const int stale = s.EmptyAfter == empty ? std::max(s.Written, count) : kMaxChartBars;
        std::fill(out + 1 + count, out + stale + 1, empty);
    } else {
        std::fill(out, out + kMaxChartBars + 1, empty);
    }
    // The highest element written (a shifted series reaches past count).
    s.Written = values ? std::min(count + std::max(shift, 0), kMaxChartBars) : 0;
    s.EmptyAfter = empty;
    if (values) {
        if (shift <= 0) {
            // Reading both costs less than a copy where an earlier store of the label left the
            // values in place already (an array that was never stored has no label).
            if (!(s.Name == label && sameOwner) &&
                (s.Name != label || std::memcmp(out + 1, values + 1, size_t(count) * sizeof(double)) != 0))
                std::copy(values + 1, values + 1 + count, out + 1);
        } else {
            // Shifted towards older bars: the newest elements stay empty, and every value moves,
            // the oldest ones too, as far as the store reaches.
            for (int k = shift + 1; k <= s.Written; ++k)
                s.Values[static_cast<size_t>(k)] = values[k - shift];
        }
    }
    s.Owner = values && shift <= 0 ? owner : nullptr;
    s.Source = values && shift <= 0 && owner ? values : nullptr;
    s.Name = label;
    s.Color = color;
    const bool priceCode = row && row->priceScale;
    s.PriceScaled = priceCode ? 1 : 0;
    s.DecimalFlag = series && series->whole && !priceCode ? 0 : 1;
}

} // namespace qv
