// The code history menu's texts: history entries with market tag and name, then the fixed
// indices and derivatives; and what a chosen item enters.
#include "mainwin/engine/CodeHistoryMenu.h"

#include "platform/text/Sjis.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace qv {
namespace {

TCodeNameRec nameRecord(int number, const char* code, const QString& name, uint8_t flags = 0)
{
    TCodeNameRec r{};
    r.setCodeNo(uint16_t(number));
    r.setName(toSjis(name));
    r.setFlags(flags);
    r.setCodeText(QByteArrayView(code, 4));
    return r;
}

TEST(CodeHistoryMenu, HistoryItemsThenFixedEntries)
{
    std::vector<TCodeNameRec> names = {
        nameRecord(0, "0000", QStringLiteral("日経平均")), nameRecord(10, "0010", QStringLiteral("ＴＯＰＩＸ")),
        nameRecord(120, "0120", QStringLiteral("225ﾐﾆ"), 0x40), nameRecord(7203, "7203", QStringLiteral("ﾄﾖﾀ自動車"))};
    QString history[10];
    history[0] = QStringLiteral("10");
    history[1] = QStringLiteral("72031");
    auto items = CodeHistoryMenuItems(history, names, false);
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0].Caption, QStringLiteral("[東証] 7203 ﾄﾖﾀ自動車"));
    EXPECT_EQ(items[0].Tag, 1);
    EXPECT_EQ(items[1].Caption, QStringLiteral("[優先] 0010 ＴＯＰＩＸ"));
    EXPECT_TRUE(items[2].Separator);
    QStringList fixed;
    for (size_t k = 3; k < items.size(); ++k)
        fixed << items[k].Caption;
    EXPECT_EQ(fixed, (QStringList{QStringLiteral("0000 日経平均"), QStringLiteral("0010 ＴＯＰＩＸ"),
                                  QStringLiteral("0120 225先中心ﾐﾆ"), QStringLiteral("0120 225先中心ﾐﾆ 日中")}));
    EXPECT_EQ(items[5].Tag, 1203);
    EXPECT_EQ(CodeHistoryChoice(items[0].Caption, items[0].Tag), QStringLiteral("72031"));
    EXPECT_EQ(CodeHistoryChoice(items[1].Caption, items[1].Tag), QStringLiteral("00100"));
    EXPECT_EQ(CodeHistoryChoice(items[5].Caption, items[5].Tag), QStringLiteral("01203"));
    EXPECT_EQ(CodeHistoryChoice(items[3].Caption, items[3].Tag), QStringLiteral("00000"));
    // Evening session: the two day-session entries are left out; an empty history has no separator.
    QString none[10];
    auto evening = CodeHistoryMenuItems(none, names, true);
    ASSERT_EQ(evening.size(), 3u);
    EXPECT_FALSE(evening[0].Separator);
    EXPECT_EQ(evening[2].Caption, QStringLiteral("0120 225先中心ﾐﾆ"));
}

} // namespace
} // namespace qv
