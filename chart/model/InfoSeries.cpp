// The data-window store: the series each drawer drew, labelled for the cursor values
// and the indicator trend grid.
#include <algorithm>
#include <cmath>

#include "chart/model/RirarDraw.h"
#include "platform/text/Sjis.h"

namespace qv {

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
    case 1: return QStringLiteral("O");
    case 2: return QStringLiteral("H");
    case 3: return QStringLiteral("L");
    case 5: return QStringLiteral("M");
    default: return QStringLiteral("C");
    }
}

} // namespace

QString TRirarDraw::InfoSeriesLabel(int seriesNo) const
{
    std::array<QString, 6> P;
    for (int i = 1; i <= 5; ++i)
        P[static_cast<size_t>(i)] = paramText(CurrentTech.Params[static_cast<size_t>(i)]);
    const auto& prm = CurrentTech.Params;
    int code = CurrentTech.Code;
    if (code > 19 && (ChartMode == 0 || ChartMode == 1))
        ++code;
    const QString P1 = P[1], P2 = P[2], P3 = P[3], P4 = P[4], P5 = P[5];
    QString s;
    auto plus = [&](const QString& prefix, const QString& p, int m) {
        s = prefix;
        appendWithin(s, p, m);
    };
    switch (code) {
    case 1: case 35: case 48: case 49: case 53:
        s = seriesNo == 1 ? QStringLiteral("始値") : seriesNo == 2 ? QStringLiteral("高値")
          : seriesNo == 3 ? QStringLiteral("安値") : QStringLiteral("終値");
        break;
    case 2: s = QStringLiteral("出来高"); break;
    case 3: {
        const int k = prm[2];
        plus(k == 1 ? QStringLiteral("株平均O") : k == 2 ? QStringLiteral("株平均H") : k == 3 ? QStringLiteral("株平均L")
             : k == 5 ? QStringLiteral("株平均M") : QStringLiteral("株平均C"), P1, 11);
        break;
    }
    case 4: {
        const int k = prm[2];
        plus(k == 1 ? QStringLiteral("株ｶｲﾘO") : k == 2 ? QStringLiteral("株ｶｲﾘH") : k == 3 ? QStringLiteral("株ｶｲﾘL")
             : k == 5 ? QStringLiteral("株ｶｲﾘM") : QStringLiteral("株ｶｲﾘC"), P1, 10);
        break;
    }
    case 5: plus(QStringLiteral("ＲＣＩ"), P1, 10); break;
    case 6: plus(QStringLiteral("SRV%Ｋ"), P1, 10); break;
    case 7: plus(QStringLiteral("SRV%Ｄ"), P1, 10); break;
    case 8: {
        const QString t = QStringLiteral(" ") + P1.trimmed() + QStringLiteral(" ") + P2.trimmed();
        const int n = sjisLength(t);
        if (n < 5) s = QStringLiteral("SRV%sD") + t;
        else if (n == 5) s = QStringLiteral("SRVsD") + t;
        else if (n == 6) s = QStringLiteral("SRsD") + t;
        else s = QStringLiteral("SRsD") + P1.trimmed() + P2.trimmed();
        break;
    }
    case 9:
        if (seriesNo == 0) {
            plus(QStringLiteral("ボﾘﾝ平"), P1, 10);
        } else {
            const QString t = (seriesNo > 0 ? QStringLiteral("+") : QString()) + QString::number(seriesNo) +
                              QStringLiteral("σ") + P2;
            switch (sjisLength(t)) {
            case 5: s = QStringLiteral(" ボﾘﾝ") + t; break;
            case 6: s = QStringLiteral("ボﾘﾝ") + t; break;
            case 7: s = QStringLiteral("ボﾘ") + t; break;
            case 8: s = QStringLiteral("ボ") + t; break;
            case 9: s = QStringLiteral("ﾎ") + t; break;
            default: s = t; break;
            }
        }
        break;
    case 10: {
        static const char16_t* const names[5] = {u"-目基準", u"-目転換", u"-目先１", u"-目先２", u"-目遅行"};
        const int i = std::clamp(seriesNo, 1, 5);
        plus(QString::fromUtf16(names[i - 1]), P[static_cast<size_t>(i)], 11);
        break;
    }
    case 11:
        if (seriesNo == 1) plus(QStringLiteral("＋ＤＩ"), P1, 10);
        else if (seriesNo == 2) plus(QStringLiteral("－ＤＩ"), P1, 10);
        else if (seriesNo == 3) plus(QStringLiteral("ＡＤＸ"), P2, 10);
        else { plus(QStringLiteral("ADXR"), P2, 8); appendWithin(s, P3, 12); }
        s += prm[4] != 0 ? QStringLiteral("  S") : QStringLiteral("  T");
        break;
    case 12:
        if (seriesNo == 1) { plus(QStringLiteral("MACD"), P1, 8); appendWithin(s, P2, 12); }
        else if (seriesNo == 2) {
            plus(QStringLiteral(" MACD平"), P3, 11);
            s = sjisCut(s + QStringLiteral("   ") + P1.trimmed() + P2.trimmed(), 16);
        } else {
            s = sjisCut(QStringLiteral("MACDHis   ") + P1.trimmed() + P2.trimmed() + P3.trimmed(), 16);
        }
        break;
    case 13: plus(QStringLiteral("Ｖ－Ｒ"), P1, 10); break;
    case 14: plus(QStringLiteral("ＲＳＩ"), P1, 10); break;
    case 16:
        if (seriesNo == 1) plus(QStringLiteral("ﾍﾞｸﾄﾙ"), P1, 9);
        else {
            plus(QStringLiteral("ﾍﾞ"), P1, 6);
            appendWithin(s, QStringLiteral("平"), 8);
            QString t = P2;
            if (prm[2] < 100) t += QLatin1Char(' ');
            if (prm[2] < 10) t += QLatin1Char(' ');
            appendWithin(s, t, 12);
        }
        break;
    case 17:
        s = prm[2] == kEmpty ? QStringLiteral("パﾗﾎ")
                             : QStringLiteral("パﾗﾎ ") + QString::asprintf("%4.3f", prm[2] / 1000.0);
        break;
    case 19: plus(QStringLiteral("ｻｲｺﾛ"), P1, 8); break;
    case 20:
        s = seriesNo == 1 ? QStringLiteral("売り残") : seriesNo == 2 ? QStringLiteral("買い残") : QStringLiteral("取組比率");
        break;
    case 22:
        plus(seriesNo == 1 ? QStringLiteral("ORＯ") : QStringLiteral("ORＲ"), P1, 8);
        appendWithin(s, P2, 12);
        break;
    case 23: plus(seriesNo == 1 ? QStringLiteral("陰陽足H") : QStringLiteral("陰陽足L"), P1, 11); break;
    case 24: {
        const int p2 = prm[2], p3 = prm[3];
        const bool has2 = p2 != 0 && p2 != kEmpty, has3 = p3 != 0 && p3 != kEmpty;
        const QString S = !has2 ? QString() : p2 > 0 ? QStringLiteral(">") + QString::asprintf("%2d", p2)
                                                     : QStringLiteral("<") + QString::asprintf("%2lld", -static_cast<long long>(p2));
        const QString U = !has3 ? QString() : p3 > 0 ? QStringLiteral("^") + QString::asprintf("%2d", p3)
                                                     : QStringLiteral("v") + QString::asprintf("%2lld", -static_cast<long long>(p3));
        const QString K = kindLetter(prm[4]);
        if (has2 && has3) {
            if (sjisLength(P1.trimmed()) == 3) {
                plus(QStringLiteral("ﾍ"), P1, 5);
                appendWithin(s, S, 9);
                appendWithin(s, U, 13);
            } else {
                s = QStringLiteral("平") + QString::asprintf("%2d", prm[1]) + S + U;
            }
        } else if (has2) {
            plus(QStringLiteral("平"), P1, 6);
            appendWithin(s, QStringLiteral(" "), 7);
            appendWithin(s, S, 11);
        } else if (has3) {
            plus(QStringLiteral("平"), P1, 6);
            appendWithin(s, QStringLiteral(" "), 7);
            appendWithin(s, U, 11);
        }
        if (has2 || has3)
            s += QString::asprintf("%2s", qPrintable(K));
        else
            s = QStringLiteral("株平均") + K + QString::asprintf("%3s", qPrintable(P1));
        break;
    }
    case 25: plus(QStringLiteral("ﾓﾒﾝﾀ"), P1, 8); appendWithin(s, P2, 12); break;
    case 26: plus(QStringLiteral("SRV-Ｋ"), P1, 10); break;
    case 27: plus(QStringLiteral("SRV-Ｄ"), P1, 10); break;
    case 28: plus(QStringLiteral("出平均"), P1, 10); break;
    case 29: plus(QStringLiteral("出ｶｲﾘ "), P1, 10); break;
    case 30: plus(QStringLiteral("ＯＢＶ"), P1, 10); break;
    case 31: plus(QStringLiteral("値ｻｲｺﾛ"), P1, 10); break;
    case 32: plus(seriesNo == 1 ? QStringLiteral("篠原Ａ") : QStringLiteral("篠原Ｂ"), P1, 10); break;
    case 33:
        if (seriesNo == 1 || seriesNo == 2) plus(QStringLiteral("篠原C主"), seriesNo == 1 ? P1 : P2, 11);
        else if (seriesNo == 3 || seriesNo == 4) plus(QStringLiteral("篠原C副"), seriesNo == 3 ? P3 : P4, 11);
        else s = QStringLiteral("篠原C当日");
        break;
    case 34: plus(QStringLiteral("Ｖ-RSI"), P1, 10); break;
    case 38: plus(QStringLiteral("和光V-R"), P1, 11); break;
    case 39: plus(QStringLiteral(" 2線"), P1, 8); appendWithin(s, P2, 12); appendWithin(s, P3, 16); break;
    case 40: plus(QStringLiteral("ｺﾎﾟｯｸ"), P1, 9); break;
    case 42:
        if (seriesNo == 0) plus(QStringLiteral("回帰線"), P1, 10);
        else s = (seriesNo > 0 ? QStringLiteral("+") : QString()) + QString::number(seriesNo) + QStringLiteral("偏差") + P1;
        break;
    case 43: {
        static const char* const names[7] = {"PIVOT P", "PIVOT S1", "PIVOT B1", "PIVOT S2", "PIVOT B2", "PIVOT HBOP", "PIVOT LBOP"};
        s = QString::fromLatin1(names[std::clamp(seriesNo, 1, 7) - 1]);
        break;
    }
    case 44: plus(QStringLiteral("ＥＭＡ"), P1, 10); break;
    case 45: plus(QStringLiteral("出 加重"), P1, 11); break;
    case 46:
        if (seriesNo == 1) plus(QStringLiteral("Hﾊﾞﾝﾄﾞ"), P1, 10);
        else if (seriesNo == 2) plus(QStringLiteral("Lﾊﾞﾝﾄﾞ"), P1, 10);
        else s = QStringLiteral("中間線");
        break;
    case 47: s = QStringLiteral("星足 ") + kindLetter(prm[1]); break;
    case 50: s = QStringLiteral("平均足 ") + QStringLiteral("OHLC").mid(std::clamp(seriesNo, 1, 4) - 1, 1); break;
    case 51: plus(QStringLiteral("３日平") + QStringLiteral("OHLC").mid(std::clamp(seriesNo, 1, 4) - 1, 1), P1, 11); break;
    case 52: plus(QStringLiteral("ＲＯＣ"), P1, 10); break;
    case 54: {
        const int p2 = prm[2];
        const QString K = kindLetter(prm[4]);
        if (p2 != 0 && p2 != kEmpty) {
            const long long a = std::abs(static_cast<long long>(p2));
            QString d = QString::number(a);
            if (a < 10) d = QStringLiteral("0.0") + d;
            else if (a < 100) d = QStringLiteral("0.") + d;
            else d = d.left(d.size() - 2) + QLatin1Char('.') + d.right(2);
            const QString T = (p2 > 0 ? QStringLiteral("^") : QStringLiteral("v")) + d;
            s = QStringLiteral("ﾍ");
            if (sjisLength(P1.trimmed()) == 3) s += P1;
            else s += QString::asprintf(sjisLength(T) == 2 ? "%2d" : "%3d", prm[1]);
            if (sjisLength(s) < 6) s += QStringLiteral(" ") + T;
            else s += T;
        } else {
            s = QStringLiteral("平移") + K + QString::asprintf("%3s", qPrintable(P1));
        }
        break;
    }
    default: s.clear(); break;
    }
    return sjisPadLeft(s, 10);
}

void TRirarDraw::DeleteInfoSeries(const QString& name)
{
    const int n = std::clamp(InfoSeriesCount, 0, kMaxInfoSeries);
    for (int i = 1; i <= n; ++i) {
        if (InfoSeries[static_cast<size_t>(i)].Name != name)
            continue;
        for (int j = i; j < n; ++j)
            std::swap(InfoSeries[static_cast<size_t>(j)], InfoSeries[static_cast<size_t>(j + 1)]);
        InfoSeriesCount = n - 1;
        return;
    }
}

void TRirarDraw::RegisterInfoSeries(int count, int seriesNo, int color, const double* values)
{
    const QString label = InfoSeriesLabel(seriesNo);
    int code = CurrentTech.Code;
    if (code > 19 && (ChartMode == 0 || ChartMode == 1))
        ++code;
    DeleteInfoSeries(label);
    const int cap = std::clamp(TrendColsCount, 1, kMaxInfoSeries);
    int idx = std::clamp(InfoSeriesCount, 0, kMaxInfoSeries) + 1;
    if (idx > cap) {
        for (int j = 1; j < cap; ++j)
            std::swap(InfoSeries[static_cast<size_t>(j)], InfoSeries[static_cast<size_t>(j + 1)]);
        idx = cap;
    }
    InfoSeriesCount = idx;
    TInfoSeries& s = InfoSeries[static_cast<size_t>(idx)];
    const double empty = (code == 20 && (seriesNo == 1 || seriesNo == 2)) ? kEmptyValueUnsigned : kEmptyValue;
    std::fill(s.Values.get(), s.Values.get() + kMaxChartBars + 1, empty);
    count = std::clamp(count, 0, kMaxChartBars);
    // Parameters come from set files: any int, so the shift is taken in 64 bits and bounded.
    int64_t wideShift = 0;
    if (code == 10 && seriesNo == 5)
        wideShift = int64_t(CurrentTech.Params[5]) - 1;
    else if (code == 24 && CurrentTech.Params[2] < 0 && CurrentTech.Params[2] != kEmpty)
        wideShift = -int64_t(CurrentTech.Params[2]);
    const int shift = int(std::clamp<int64_t>(wideShift, 0, kMaxChartBars));
    if (values) {
        if (shift <= 0) {
            std::copy(values + 1, values + 1 + count, s.Values.get() + 1);
        } else {
            // Shifted towards older bars: the newest elements stay empty.
            for (int k = shift + 1; k <= count; ++k)
                s.Values[static_cast<size_t>(k)] = values[k - shift];
        }
    }
    s.Name = label;
    s.Color = color;
    const bool priceCode = IsPriceScaleCode(code);
    s.PriceScaled = priceCode ? 1 : 0;
    s.DecimalFlag = (code == 2 || code == 30 || (code == 20 && (seriesNo == 1 || seriesNo == 2))) && !priceCode ? 0 : 1;
}

} // namespace qv
