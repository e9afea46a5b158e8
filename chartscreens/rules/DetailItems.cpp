/*
 * Keeps the order of the detail items and formats their values. An order holds, for each item
 * number, the position at which the item is drawn, with 0 for a hidden one, and it is stored as
 * text in two-character fields. TDetailChooser edits it as a shown and a hidden list of names, and
 * its edits reach the order only through Save. The remaining functions build padded value texts
 * and labels, with placeholders for missing values.
 */
#include "chartscreens/rules/DetailItems.h"

#include "platform/text/Format.h"

#include <algorithm>

namespace qv {

namespace {

// Indexed by item number, with entry 0 unused. The names must stay distinct, because Save finds an
// item by its name.
const char16_t* const kNames[kDetailItemCount + 1] = {
    u"",           u"４本値・出来高", u"売買代金",     u"ＶＷＡＰ",
    u"約定回数",   u"売り約定回数",   u"買い約定回数", u"前日終値",
    u"前日出来高", u"ＰＥＲ",         u"ＰＢＲ",       u"ＲＯＥ",
    u"配当利回り", u"単位株数",       u"売り残高",     u"買い残高",
    u"取組比率",   u"年初来高値",     u"年初来安値",   u"売り出来高",
    u"買い出来高", u"買出来－売出来", u"銘柄名",       u"融資新規",
    u"融資返済",   u"融資残高",       u"貸株新規",     u"貸株返済",
    u"貸株残高",   u"当日品貸料率",   u"始値比率",     u"出来高比率",
    u"発行株数",   u"時価総額",
};

// Each value is a position, not an item: item 22 is drawn first, item 1 second and item 13 third.
// Items with 0 start hidden.
const int kDefaults[kDetailItemCount + 1] = {
    0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 3, 15, 16, 17, 18, 19, 20, 21, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

QString padLeft(const QString& text, int n) { return Format("%*s", {n, text}); }

} // namespace

QString DetailItemName(int item)
{
    return item >= 1 && item <= kDetailItemCount ? QString::fromUtf16(kNames[item]) : QString();
}

TDetailItemOrder DefaultDetailItemOrder()
{
    TDetailItemOrder o{};
    for (int k = 1; k <= kDetailItemCount; ++k)
        o[size_t(k)] = kDefaults[k];
    return o;
}

// The fixed width lets the parser find item k at character 2 * (k - 1); position 2 is written with
// a leading blank.
QString FormatDetailItemOrder(const TDetailItemOrder& order)
{
    QString s;
    for (int k = 1; k <= kDetailItemCount; ++k)
        s += Format("%2d", {order[size_t(k)]});
    return s;
}

// Items beyond the end of the text keep their default position, whereas an unreadable or
// out-of-range field hides its item. The text " 2 4" sets only items 1 and 2.
TDetailItemOrder ParseDetailItemOrder(const QString& text)
{
    TDetailItemOrder o = DefaultDetailItemOrder();
    for (int k = 1; k <= kDetailItemCount; ++k) {
        const qsizetype at = qsizetype(k - 1) * 2;
        if (at + 2 > text.size())
            break;
        bool ok = false;
        const int v = text.mid(at, 2).trimmed().toInt(&ok);
        o[size_t(k)] = ok && v >= 0 && v <= kDetailItemCount ? v : 0;
    }
    return o;
}

// Turns positions into a list of items. Unused positions leave no gap, and if two items claim one
// position the higher item number wins.
std::vector<int> DetailDrawOrder(const TDetailItemOrder& order)
{
    std::vector<int> items;
    for (int p = 1; p <= kDetailItemCount; ++p) {
        int found = 0;
        for (int k = 1; k <= kDetailItemCount; ++k)
            if (order[size_t(k)] == p)
                found = k;
        if (found)
            items.push_back(found);
    }
    return items;
}

TDetailChooser::TDetailChooser(const TDetailItemOrder& active) : Work(active) { FillItemLists(); }

// Unlike DetailDrawOrder, this lists items that share a position one after the other, so none
// disappears; Save then gives them separate positions.
void TDetailChooser::FillItemLists()
{
    Shown.clear();
    Hidden.clear();
    for (int k = 1; k <= kDetailItemCount; ++k)
        if (Work[size_t(k)] < 1 || Work[size_t(k)] > kDetailItemCount)
            Hidden << DetailItemName(k);
    for (int p = 1; p <= kDetailItemCount; ++p)
        for (int k = 1; k <= kDetailItemCount; ++k)
            if (Work[size_t(k)] == p)
                Shown << DetailItemName(k);
}

// Returns the selection to show next: the same index, the new last entry if the last was moved, or
// -1 once the list is empty. An invalid selection changes nothing.
int TDetailChooser::MoveToHidden(int sel)
{
    if (sel < 0 || sel >= Shown.size())
        return sel;
    Hidden << Shown.takeAt(sel);
    Changed = true;
    if (Shown.isEmpty())
        return -1;
    return std::min<int>(sel, int(Shown.size()) - 1);
}

void TDetailChooser::MoveToShown(int hiddenSel, int shownSel)
{
    if (hiddenSel < 0 || hiddenSel >= Hidden.size())
        return;
    const QString name = Hidden.takeAt(hiddenSel);
    // A valid selection receives the item in front of it; otherwise the item goes to the end.
    if (shownSel >= 0 && shownSel < Shown.size())
        Shown.insert(shownSel, name);
    else
        Shown << name;
    Changed = true;
}

// Returns the entry's new index so the selection can follow it. At either end nothing moves and
// Changed stays as it was.
int TDetailChooser::MoveShown(int sel, bool down)
{
    if (sel < 0 || sel >= Shown.size())
        return sel;
    const int other = down ? sel + 1 : sel - 1;
    if (other < 0 || other >= Shown.size())
        return sel;
    Shown.swapItemsAt(sel, other);
    Changed = true;
    return other;
}

void TDetailChooser::Reset()
{
    Work = DefaultDetailItemOrder();
    FillItemLists();
    Changed = true;
}

// Rebuilds the order from the shown list alone, so positions run from 1 without gaps and whatever
// is not shown gets 0.
TDetailItemOrder TDetailChooser::Save()
{
    Work.fill(0);
    for (int i = 0; i < Shown.size(); ++i)
        for (int k = 1; k <= kDetailItemCount; ++k)
            if (DetailItemName(k) == Shown[i])
                Work[size_t(k)] = i + 1;
    Changed = false;
    return Work;
}

// The ratio comes in hundredths, so 1234 prints as 12.34. Zero has its own text for items 9, 10
// and 12, and prints as 0.00 for others.
QString DetailRatioText(int item, int32_t ratio100)
{
    if (ratio100 == 2147483647)
        return QStringLiteral("      ---- ");
    if (ratio100 == 0 && (item == 9 || item == 10))
        return QStringLiteral("         ∞");
    if (ratio100 == 0 && item == 12)
        return QStringLiteral("      無配 ");
    return Format("%11.2f", {ratio100 / 100.0});
}

QString DetailTradeShareText(int64_t sideCount, int64_t totalCount)
{
    if (sideCount < 1 || totalCount < 1)
        return QStringLiteral(" ----(--.--)");
    const double share = double(sideCount) / double(totalCount) * 100.0;
    // A full share drops the decimals to save width; 25 of 100 gives 25(25.0%), padded to 12
    // characters.
    const QString s = sideCount == totalCount ? Format("%3.0f", {share}) : Format("%3.1f", {share});
    return padLeft(QString::number(sideCount) + u'(' + s + QStringLiteral("%)"), 12);
}

QString DetailYearLabel(bool high, int serverMonth)
{
    // From January to March the label says the range starts last year; a month outside 1 to 12
    // gets the current-year label.
    const bool lastYear = serverMonth >= 1 && serverMonth <= 3;
    return QStringLiteral("[") + (lastYear ? QStringLiteral("昨年来") : QStringLiteral("年初来")) +
           (high ? QStringLiteral("高値]") : QStringLiteral("安値]"));
}

QString DetailUnitText(uint16_t unit)
{
    if (unit == 0 || unit == 65535)
        return QStringLiteral("      ---- ");
    return Format("%11d", {int(unit)});
}

// Multiplies price by shares and picks a unit by the number of digits. A price of 15005 with one
// decimal and 200000 thousand shares gives 300,100,000,000 yen, 12 digits, shown as 3001.00 億円.
TCapitalText MarketCapitalText(int64_t price, int heldDecimals, int64_t sharesThousands)
{
    if (price == 0 || price == 2147483647 || sharesThousands < 0 || sharesThousands == 4294967295LL ||
        sharesThousands == 2147483647)
        return {QStringLiteral("       -- "), {}};
    // 128-bit product: no share count or price can overflow it.
    __int128 v = static_cast<__int128>(price) * sharesThousands;
    __int128 div = 1;
    for (int i = 0; i < std::clamp(heldDecimals, 0, 9); ++i)
        div *= 10;
    const long double q = static_cast<long double>(v) / static_cast<long double>(div);
    // Shares are in thousands, so the rounded result is too; appending three zeros gives whole
    // yen.
    const int64_t base = static_cast<int64_t>(DelphiRound(static_cast<double>(q)));
    const QString digits = QString::number(base) + QStringLiteral("000");
    // A minus sign is not a digit and must not push the value into the next unit.
    const int n = int(digits.size()) - (base < 0 ? 1 : 0);
    const double value = digits.toDouble();
    // Takes leading digits without rounding: 123456789012000 shows as 1234567 億円, not 1234568.
    auto lead = [&](int k) { return Format("%9.0f", {digits.left(k + (base < 0 ? 1 : 0)).toDouble()}); };
    if (n <= 4)
        return {Format("%9.0f", {value}), QStringLiteral("円")};
    if (n <= 7)
        return {Format("%9.2f", {value / 1e4}), QStringLiteral("万円")};
    if (n <= 13)
        return {Format("%9.2f", {value / 1e8}), QStringLiteral("億円")};
    if (n == 14)
        return {Format("%9.1f", {value / 1e8}), QStringLiteral("億円")};
    if (n <= 16)
        return {lead(n - 8), QStringLiteral("億円")};
    if (n <= 20)
        return {lead(n - 12), QStringLiteral("兆円")};
    if (n <= 24)
        return {lead(n - 16), QStringLiteral("京円")};
    if (n <= 28)
        return {lead(n - 20), QStringLiteral("垓円")};
    return {Format("%9s", {QStringLiteral("--")}), {}};
}

// Change of a relative to b in percent: 110 against 100 gives 10.00. A zero base gets the
// placeholder, which avoids the division.
QString DetailPercentText(int64_t a, int64_t b, bool aEmpty, bool bEmpty)
{
    if (aEmpty || bEmpty || b == 0)
        return Format("%11s", {QStringLiteral("-----")});
    return Format("%11.2f", {(double(a) - double(b)) / double(b) * 100.0});
}

} // namespace qv
