/*
 * Builds the items of a code history menu and turns a chosen item back into a five-character code.
 * History items carry the code in their caption and the market in their tag, while fixed items
 * carry both in the tag. The caption layout is therefore a contract between the two public
 * functions: the choice reads the code by its byte position.
 */
#include "mainwin/engine/CodeHistoryMenu.h"

#include "core/vocabulary/MarketDigit.h"
#include "core/numbers/NumberText.h"
#include "core/codes/StockCodes.h"
#include "core/protocol/CodeNameRecord.h"
#include "platform/text/Sjis.h"

#include <algorithm>

namespace qv {

namespace {

struct TFixedEntry {
    const char16_t* Label;
    const char* Value;
};
// Each value is a four-digit code followed by a market digit. The evening check refers to entries
// 10 and 11 by index, so inserting or reordering rows needs that check changed too.
const TFixedEntry kFixedEntries[14] = {
    {u"0000 日経平均", "00000"},    {u"0010 ＴＯＰＩＸ", "00100"},       {u"0012 マザーズ指数", "00120"},
    {u"0040 JPX日経400", "00400"},  {u"0101 東プライム", "01010"},       {u"0102 東スタンダード", "01020"},
    {u"0103 東グロース", "01030"},  {u"0105 REIT 総合", "01050"},        {u"0120 225先中心ﾐﾆ", "01203"},
    {u"0130 225先物中心", "01303"}, {u"0120 225先中心ﾐﾆ 日中", "01200"}, {u"0130 225先物中心 日中", "01300"},
    {u"0850 米ドル／円", "08500"},  {u"0851 ユーロ／円", "08510"},
};

// The tag has to take six Shift-JIS bytes, as "[優先]" does with 1 + 4 + 1, because
// CodeHistoryChoice expects the code right after the tag and one space.
QString marketTag(const QString& code, int market)
{
    QString tag = QStringLiteral("[優先]");
    if (IsStockCode(code))
        tag = u'[' + MarketChoiceName(market) + u']';
    if (GetSessionKind(CodeTextToNumber(code), market) == 3)
        tag = QStringLiteral("[優先]");
    return tag;
}

QString nameOf(std::span<const TCodeNameRec> names, const QString& code, int sessionKind)
{
    for (const TCodeNameRec& r : names) {
        if (r.CodeText() != code)
            continue;
        // For session kinds 7 and 8, a record with the same code text that is not a derivative is
        // passed over.
        if ((sessionKind == 7 || sessionKind == 8) && !IsDerivative(r.CodeNo(), 0, r.Flags(), 0))
            continue;
        QString n = fromSjis(r.NameSjis());
        while (n.endsWith(QLatin1Char(' ')))
            n.chop(1);
        return n;
    }
    return QString();
}

} // namespace

std::vector<TCodeHistoryItem> CodeHistoryMenuItems(const QString (&history)[10], std::span<const TCodeNameRec> names,
                                                   bool eveningSession)
{
    std::vector<TCodeHistoryItem> items;
    for (int k = 9; k >= 0; --k) {
        QString e = history[k].trimmed();
        if (e.isEmpty())
            continue;
        // Guarantees a fifth character for the reads below: "7203" becomes "72030".
        if (e.size() < 5) {
            e = PadZeroLeft(e, 4);
            if (e.size() == 4)
                e += QLatin1Char('0');
        }
        const QString code = e.left(4);
        const int market = e[4].isDigit() ? e[4].digitValue() : 0;
        const int sk = GetSessionKind(CodeTextToNumber(code), market);
        TCodeHistoryItem item;
        item.Caption = marketTag(code, market) + QLatin1Char(' ') + code + QLatin1Char(' ') + nameOf(names, code, sk);
        item.Tag = market;
        items.push_back(item);
    }
    if (!items.empty())
        items.push_back({QStringLiteral("-"), 0, true});
    // A fixed entry is offered only if its number occurs among the first 200 name records, or
    // fewer when the table is shorter.
    const auto first = names.first(std::min<size_t>(names.size(), 200));
    for (int k = 0; k < 14; ++k) {
        if (eveningSession && (k == 10 || k == 11))
            continue;
        const QString value = QString::fromLatin1(kFixedEntries[k].Value);
        const int number = value.left(4).toInt();
        const bool listed =
            std::any_of(first.begin(), first.end(), [&](const TCodeNameRec& r) { return r.CodeNo() == number; });
        // The number loses its leading zeros here, "01203" becoming 1203, and CodeHistoryChoice
        // pads them back.
        if (listed)
            items.push_back({QString::fromUtf16(kFixedEntries[k].Label), value.toInt(), false});
    }
    return items;
}

QString CodeHistoryChoice(const QString& caption, int tag)
{
    QString text = QString::number(tag);
    // Fixed labels begin with a digit, so the bracket marks a history item. "[優先] 7203" with tag 0
    // yields "7203" + "0".
    if (caption.startsWith(QLatin1Char('[')))
        text = sjisMid(caption, 7, 4) + text;
    return PadZeroLeft(text, 5);
}

} // namespace qv
