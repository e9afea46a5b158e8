// The reader's pure rules: fields, dates, commands, list lines, categories, settings.
#include <gtest/gtest.h>

#include "platform/testsupport/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/settings/Registry.h"
#include "reader/engine/NewsClient.h"
#include "reader/engine/NewsList.h"
#include "reader/engine/QVRComn.h"
#include "reader/engine/ReaderCommand.h"
#include "reader/engine/ReaderSettings.h"

using namespace qv;
using namespace qv::reader;

// A field is cut at its tabs, and a field past the end of the line reads as empty: field 2 of
// "a\tb" is "", the same as a field that is there but blank.
TEST(ReaderComn, TabFieldAndDateTexts)
{
    struct Case {
        const char* line;
        int n;
        // Only one line end comes off the last field. For "\r\n" the LF goes and the CR is left in
        // the result.
        const char* want;
    } cases[] = {
        {"a\tb\tc\r\n", 2, "c\r"}, // a CR is removed only when it is the last character
        {"a\tb\tc\r", 2, "c"},     {"a\tb\tc\n", 2, "c"}, {"a\tb", 2, ""},
        {"a\tb\t", 2, ""},         {"a\tb\tc", 0, "a"},   {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TabField(QString::fromLatin1(c.line), c.n), QString::fromLatin1(c.want)) << c.line << " " << c.n;
    // The first argument picks the kind of text: 0 a date as yyyymmdd, 1 a time as hhmmss, 2 a
    // category number. The time 93000 has lost its leading zero as a number, so it must be padded
    // to 093000 before it gives "09:30". A category without a name, such as 13, and an unknown
    // kind such as 3 both give an empty text.
    EXPECT_EQ(ListDateText(0, 20240105), QStringLiteral("24/01/05"));
    EXPECT_EQ(ListDateText(1, 93000), QStringLiteral("09:30"));
    EXPECT_EQ(ListDateText(2, 7), QStringLiteral("フラッシュ"));
    EXPECT_EQ(ListDateText(2, 28), QStringLiteral("Ｍｙ設定"));
    EXPECT_EQ(ListDateText(2, 13), QString());
    EXPECT_EQ(ListDateText(3, 1), QString());
}

TEST(ReaderCommand, ArgumentsAndMessagesGiveTheTargetItem)
{
    auto service = [](int n) {
        return n == 1301 ? QStringLiteral("130A") : QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
    };
    struct Case {
        const char* command;
        int view;
        const char* code;
        const char* target;
    } cases[] = {
        {"news:0123456789012", 0, "", "n123456789012"},
        {"NEWS:2123456789012", 0, "", "n2123456789012"},
        {"NEWS:1123456789012", 0, "", "k123456789012"},
        {"NEWS:3123456789012", 0, "",
         "1234567800"
         "9012"},
        {"code:72031", 2, "7203", ""},
        {"CODE:1301", 2, "130A", ""},
        {"MULT:0123456789abc7203", 2, "7203", "n123456789abc"},
        {"MULT:2123456789012345677203", 2, "7203", "k2345678901234"},
        {"HELLO:1", 0, "", ""},
        // A code that is not a number goes to the service's requests as written: only up to 4
        // characters of the code alphabet are taken, else the command is none of the three.
        {"CODE:&ac=", 0, "", ""},
        {"code:\xdf\xdf\xdf\xdf", 0, "", ""}, // upper-cased "SSSSSSSS"
        {"MULT:0123456789abc13/A", 0, "", ""},
        {"CODE:", 2, "", ""},
        {"code:130a", 2, "130A", ""},
    };
    for (const Case& c : cases) {
        const TReaderCommand r = DecodeReaderCommand(QString::fromLatin1(c.command), service);
        EXPECT_EQ(r.View, c.view) << c.command;
        EXPECT_EQ(r.Code, QString::fromLatin1(c.code)) << c.command;
        EXPECT_EQ(r.TargetItem, QString::fromLatin1(c.target)) << c.command;
    }
    // The message form carries the same data as two numbers. A ninth digit is the class: 123456789
    // gives "k", then 23456789, then the suffix 12 padded to 0012. With class 2 there is no letter
    // and the suffix is padded to six digits, 000012. An eight-digit number has no class digit and
    // gets "n".
    EXPECT_EQ(NewsMessageTarget(123456789, 12), QStringLiteral("k234567890012"));
    EXPECT_EQ(NewsMessageTarget(223456789, 12), QStringLiteral("23456789000012"));
    EXPECT_EQ(NewsMessageTarget(12345678, 12), QStringLiteral("n123456780012"));
    // One news item (class digit, date, number) handed over by the main program either way: as
    // "news:" + the decimal item number + the 4-digit suffix when it starts the reader, or as the
    // message to a running reader. Both name the same file.
    struct Item {
        int number, suffix;
        // An item of class 0 loses that digit in decimal, so its command text begins with the 2 of
        // the year. That is why a leading 2 must stay in the name: "news:202401100001" has to give
        // "n202401100001". A date from 1999 or before would not fit this pattern.
        const char* file;
    } items[] = {{20240110, 1, "n202401100001"}, {120240110, 42, "k202401100042"}, {20231231, 9999, "n202312319999"}};
    for (const Item& i : items) {
        const QString command = QStringLiteral("news:%1%2").arg(i.number).arg(i.suffix, 4, 10, QLatin1Char('0'));
        EXPECT_EQ(DecodeReaderCommand(command, service).TargetItem, QString::fromLatin1(i.file)) << i.number;
        EXPECT_EQ(NewsMessageTarget(i.number, i.suffix), QString::fromLatin1(i.file)) << i.number;
    }
    // The second number holds the code in its last four digits and the item's suffix above them.
    // 7203 alone leaves a suffix of 0, written as 0000. From 1234567203 the suffix is 123456:
    // class 2 keeps its last four digits, 3456, and class 3 keeps all six. The class digit itself
    // is dropped from the first number.
    EXPECT_EQ(MultiMessageTarget(12345678, 7203), QStringLiteral("n12345678"
                                                                 "0000"));
    EXPECT_EQ(MultiMessageTarget(212345678, 1234567203), QStringLiteral("12345678"
                                                                        "3456"));
    EXPECT_EQ(MultiMessageTarget(322345678, 1234567203), QStringLiteral("22345678"
                                                                        "123456"));
}

// The tab fields used here are: time, kind letter, category number, file name, code, title, a
// document field, import mark, point and client number. A bad time, an unknown kind or an unlisted
// client drops the whole line.
TEST(NewsList, LinesBecomeItemsOrAreDropped)
{
    TNewsClient client;
    // Client 3 is listed, so the third row, which ends in 3, is kept, while the row ending in 99
    // is dropped.
    client.ClientNos = {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    TNewsStore store(client);
    struct Case {
        const char* line;
        bool accepted;
        int clas, cate;
        const char* code;
    } cases[] = {
        {"20240105093000\tk\t0\tN1\t7203\tt\t\t\t\t\n", true, 1, 11, "7203"},
        {"20240105093000\tn\t10\tN2\t72\tt\t\t1\t-2\t\n", true, 1, 10, "0072"},
        {"20240105093000\td\t17\tD1\t7203\tt\tP1\t\t\t3\n", true, 2, 21, "7203"},
        {"20240105093000\td\t7\tD2\t7203\tt\t\t\t\t\n", true, 2, 27, "7203"},
        {"20240105093000\td\t13\tD3\t7203\tt\t\t\t\t\n", true, 2, 26, "7203"},
        {"20240105093000\td\t5\tD4\t7203\tt\t\t\t\t\n", true, 2, 22, "7203"},
        {"19991231093000\tn\t1\tX1\t7203\tt\t\t\t\t\n", false, 0, 0, ""},
        {"20240105240000\tn\t1\tX2\t7203\tt\t\t\t\t\n", false, 0, 0, ""},
        {"20240105093000\tx\t1\tX3\t7203\tt\t\t\t\t\n", false, 0, 0, ""},
        {"20240105093000\tn\t1\tX4\t7203\tt\t\t\t\t99\n", false, 0, 0, ""}, // a client the conf does not list
        {"garbage\n", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        const size_t before = store.Items.size();
        EXPECT_EQ(store.ParseListLine(0, QString::fromLatin1(c.line), QString()), c.accepted) << c.line;
        // The fields are compared only when the line added exactly one item. Otherwise back()
        // would be an item from an earlier row.
        if (c.accepted && store.Items.size() == before + 1) {
            EXPECT_EQ(store.Items.back().Clas, c.clas) << c.line;
            EXPECT_EQ(store.Items.back().Cate, c.cate) << c.line;
            EXPECT_EQ(store.Items.back().Code, QString::fromLatin1(c.code)) << c.line;
        }
    }
    // Items 0 and 1 come from the first two rows. A blank point must become kNoValue and not 0,
    // since a point can be negative, zero or positive and 0 would look like a real one.
    EXPECT_EQ(store.Items[1].Import, 1);
    EXPECT_EQ(store.Items[1].Point, -2);
    EXPECT_EQ(store.Items[0].Point, kNoValue);
    // One title for each of the six accepted rows; a dropped line must leave no title behind, or
    // titles and items would no longer match by position.
    EXPECT_EQ(store.Titles.size(), 6);
    // In the code view the requested code stands for every item.
    EXPECT_TRUE(
        store.ParseListLine(2, QStringLiteral("20240105093000\tn\t1\tN9\t9999\tt\t\t\t\t\n"), QStringLiteral("130A")));
    EXPECT_EQ(store.Items.back().Code, QStringLiteral("130A"));
}

TEST(NewsList, CategoryChoices)
{
    TLayoutSettings l;
    // The filters count from 0 but the categories do not: NewsFilter[9] is category 10, and
    // DiscFilter[4] below is category 25, the first disclosure category being 21.
    l.NewsFilter[9] = false; // 特報
    l.DiscFilter[4] = false; // 自社株取得
    struct Case {
        int choice, category;
        bool shown;
    } cases[] = {{0, 1, true},  {0, 11, true},   {0, 21, false}, {20, 27, true}, {20, 11, false}, {12, 10, false},
                 {12, 9, true}, {28, 25, false}, {28, 21, true}, {7, 7, true},   {7, 8, false},   {23, 23, true}};
    for (const Case& c : cases)
        EXPECT_EQ(CategoryMatches(c.choice, c.category, l), c.shown) << c.choice << " " << c.category;
}

TEST(ReaderSettings, DefaultsAndRoundTrip)
{
    QTemporaryDir dir;
    Registry reg(dir.filePath(QStringLiteral("registry.reg")));
    TReaderSettings s;
    // The store file does not exist yet, so what is checked next are the defaults.
    LoadReaderSettings(s, reg);
    EXPECT_EQ(s.Width, 975);
    EXPECT_EQ(s.Height, 800);
    EXPECT_EQ(s.Top, -1);
    EXPECT_EQ(s.LayoutNo, 1);
    EXPECT_EQ(s.DrawChartMode, 2);
    EXPECT_TRUE(s.PlaySoundMode[0] && s.PlaySoundMode[1]);
    for (const TLayoutSettings& l : s.Layouts) {
        EXPECT_EQ(l.Grid[0].Category, 0);
        EXPECT_EQ(l.Grid[1].Category, 20);
        EXPECT_TRUE(std::all_of(l.NewsFilter.begin(), l.NewsFilter.end(), [](bool b) { return b; }));
        EXPECT_EQ(l.FontSize[2], 2);
        EXPECT_TRUE(l.DirectPdf);
    }
    const QString key = QString::fromLatin1(kReaderKey);
    // A column order holding three fields keeps the positions of the others.
    reg.writeString(key, QStringLiteral("ColsIndex11"), QStringLiteral("2\t0\t1"));
    // A field that is not a number leaves its own entry at 2 and does not spoil its neighbours.
    // The value name counts from 1, so this is Layouts[2].
    reg.writeString(key, QStringLiteral("FontSize3"), QStringLiteral("1\tx\t3"));
    // A value of the wrong type is passed over and LayoutNo stays 1.
    reg.writeString(key, QStringLiteral("LayoutNo"), QStringLiteral("not a number"));
    reg.writeString(QString::fromLatin1(kQuorvelKey), QStringLiteral("INSTALLDATADIR"), QStringLiteral("/data/qv"));
    LoadReaderSettings(s, reg);
    EXPECT_EQ(s.Layouts[0].Grid[0].ColsIndex, (std::array<int, 6>{2, 0, 1, 3, 4, 5}));
    EXPECT_EQ(s.Layouts[2].FontSize, (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(s.LayoutNo, 1);
    // The folder gets a closing slash, because file names are appended to it directly.
    EXPECT_EQ(s.DataFolder, QStringLiteral("/data/qv/"));

    s.LayoutNo = 4;
    s.DrawChartMode = 0;
    s.PlaySoundMode[1] = false;
    s.PlaySoundFile[0] = QStringLiteral("/tmp/a b.wav");
    s.Layouts[4].PaneSize1 = 321;
    s.Layouts[1].Grid[1].ColsWidth = {10, 20, 30, 40, 50, 60};
    s.Layouts[3].NewsFilter[9] = false;
    ASSERT_TRUE(SaveReaderSettings(s, reg));
    // Only the defined flags are written.
    EXPECT_EQ(reg.readDword(key, QStringLiteral("UserCustom11")), 2047u);
    EXPECT_EQ(reg.readDword(key, QStringLiteral("UserCustom12")), 127u);
    EXPECT_EQ(reg.readDword(key, QStringLiteral("UserCustom41")), 2047u - 512u);
    EXPECT_FALSE(reg.readDword(key, QStringLiteral("DebugMode")).has_value());
    // A fresh object, so that the values compared below can only come from the store and not from
    // what s still holds.
    TReaderSettings t;
    LoadReaderSettings(t, reg);
    EXPECT_EQ(t.LayoutNo, 4);
    EXPECT_EQ(t.DrawChartMode, 0);
    EXPECT_FALSE(t.PlaySoundMode[1]);
    EXPECT_EQ(t.PlaySoundFile[0], QStringLiteral("/tmp/a b.wav"));
    EXPECT_EQ(t.Layouts[4].PaneSize1, 321);
    EXPECT_EQ(t.Layouts[1].Grid[1].ColsWidth, (std::array<int, 6>{10, 20, 30, 40, 50, 60}));
    EXPECT_FALSE(t.Layouts[3].NewsFilter[9]);
    EXPECT_TRUE(t.Layouts[2].NewsFilter[9]);
}

TEST(NewsClient, TokenAndReplacementList)
{
    // With an empty prefix the token is the plain MD5 of the text, here the well-known digest of
    // "abc". A blank date gives no token at all, not the digest of the prefix alone.
    EXPECT_EQ(TNewsClient::MakeAccessToken(QString(), QStringLiteral("abc")),
              QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(TNewsClient::MakeAccessToken(QString(), QStringLiteral("  ")), QString());

    TNewsClient c;
    // The second field is the service's code, and the last filled field after it is the number
    // that counts: 131A has both 1302 and 1303 and is kept with 1303. Blank fields and a short
    // line are accepted.
    c.ReadReplacements(QStringLiteral("1,130A,1301,,\r\n1,131A,,1302,1303\r\n1,132A,1304\r\n"));
    ASSERT_EQ(c.Replacements.size(), 3u);
    EXPECT_EQ(c.Replacements[0], std::make_pair(QStringLiteral("130A"), QStringLiteral("1301")));
    EXPECT_EQ(c.Replacements[1], std::make_pair(QStringLiteral("131A"), QStringLiteral("1303")));
    EXPECT_EQ(c.Replacements[2], std::make_pair(QStringLiteral("132A"), QStringLiteral("1304")));
    EXPECT_EQ(c.ToServiceCode(1303), QStringLiteral("131A"));
    // A number without a replacement is padded to four digits.
    EXPECT_EQ(c.ToServiceCode(42), QStringLiteral("0042"));

    TNewsClient none;
    // This answer means there are no replacements. It counts as loaded, so an empty list is a
    // valid result and not a failure.
    none.ReadReplacements(QStringLiteral("not replace code\r\n"));
    EXPECT_TRUE(none.ReplacementsLoaded);
    EXPECT_TRUE(none.Replacements.empty());

    // The agent names the user by the ID only.
    c.LoginText = QStringLiteral("demouser:secret1");
    EXPECT_EQ(c.UserAgent(), QStringLiteral("demouse:QVNewsReader[Version 1.25]"));
    c.LoginText = QStringLiteral("12345678pass");
    EXPECT_EQ(c.UserAgent(), QStringLiteral("1234567:QVNewsReader[Version 1.25]"));
    c.LoginText.clear();
    // Without a login the reception number names the user, marked by a leading "R".
    c.ReceptNo = QStringLiteral("123456");
    EXPECT_EQ(c.UserAgent(), QStringLiteral("R123456:QVNewsReader[Version 1.25]"));
}

TEST(NewsClient, ConfAnswer)
{
    TNewsClient c;
    c.Config.TokenPrefix = QStringLiteral("PREFIX12345");
    int calendar = 0;
    // The callback has to be set before ReadConf, which calls it with the newest date while
    // reading the answer.
    c.OnNewsDate = [&calendar](int d) { calendar = d; };
    c.ReadConf(
        QStringLiteral("pdf_url\thttp://h/pdf/\nnews_date\t20240105\t20231106\nclient_no\t1\t\tx\t4\nother\t1\n"));
    EXPECT_TRUE(c.ConfLoaded);
    EXPECT_EQ(c.PdfUrl, QStringLiteral("http://h/pdf/"));
    EXPECT_EQ(c.NewsDate, 20240105);
    EXPECT_EQ(c.OldestDate, 20231106);
    EXPECT_EQ(calendar, 20240105);
    // Client numbers keep their place in the line: the first goes to index 1, and a blank or
    // non-numeric field leaves 0 there, so the fourth, 4, lands at index 4.
    EXPECT_EQ(c.ClientNos, (std::array<int, 11>{0, 1, 0, 0, 4, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(c.AccessToken, TNewsClient::MakeAccessToken(QStringLiteral("PREFIX12345"), QStringLiteral("20240105")));
    // Without a news date the token stays empty and list requests carry "&ac=" alone.
    TNewsClient d;
    d.ReadConf(QStringLiteral("pdf_url\thttp://h/pdf/\n"));
    EXPECT_TRUE(d.ListUrl(0, 1, QString(), 1).endsWith(QLatin1String("&ac=")));
    TNewsClient e;
    // A date that cannot be read throws, and ConfLoaded stays false so that a half-read conf does
    // not pass for a good one.
    EXPECT_THROW(e.ReadConf(QStringLiteral("news_date\tyesterday\t20231106\n")), TNewsClient::ConfError);
    EXPECT_FALSE(e.ConfLoaded);
}

TEST(NewsClient, RequestAddresses)
{
    TNewsClient c;
    c.Config.NewsServer = QStringLiteral("news.example:8080");
    c.Config.ReplaceServers[0] = QStringLiteral("r1:7000");
    c.Config.ReplaceServers[1] = QStringLiteral("r2:7000");
    c.AccessToken = QStringLiteral("tok");
    const QString base = QStringLiteral("http://news.example:8080/newsget/");
    const QString file = QStringLiteral("n240110000001");
    struct Case {
        QString got, want;
    };
    // The first argument of ListUrl is the view, and only the parameters of that view enter the
    // address. Naming a file replaces the page in the date and code views, but in view 0 "new=1"
    // stays and the file is added after it. The token comes last, and the conf request has none
    // because the token is made from the conf's answer.
    const Case cases[] = {
        {c.ConfUrl(), base + "?mode=conf"},
        {c.CodeUrl(), base + "?mode=code&ac=tok"},
        {c.ListUrl(0, 0, QString(), 3), base + "?mode=list&new=3&ac=tok"},
        {c.ListUrl(1, 20240109, QString(), 2), base + "?mode=list&date=20240109&page=2&ac=tok"},
        {c.ListUrl(2, 0, QStringLiteral("7203"), 1), base + "?mode=list&code=7203&page=1&ac=tok"},
        {c.ListUrl(0, 0, QString(), 1, file), base + "?mode=list&new=1&file=" + file + "&ac=tok"},
        {c.ListUrl(1, 20240109, QString(), 1, file), base + "?mode=list&date=20240109&file=" + file + "&ac=tok"},
        {c.ListUrl(2, 0, QStringLiteral("7203"), 1, file), base + "?mode=list&code=7203&file=" + file + "&ac=tok"},
        {c.BodyUrl(file), base + "?mode=body&file=" + file + "&ac=tok"},
        {c.ReplaceUrl(0), "http://r1:7000/?replist"},
        {c.ReplaceUrl(3), "http://r2:7000/?replist"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.got, k.want);
}

TEST(NewsClient, CodeList)
{
    TNewsClient c;
    c.ReadCodeList(
        QStringLiteral("7203\tt\tp\t協和建設\n1301\tn\tm\t名証銘柄\n1302\tj\tn\t  ＪＱ銘柄名前が長すぎる会社  "
                       "\n9999\tz\t\tX\nlast-no-lf"));
    // Five lines go in and four entries come out: text after the last line feed is an incomplete
    // line and is dropped.
    ASSERT_EQ(c.CodeEntries.size(), 4u);
    // The result is a position counted from 1, which leaves 0 free to mean not found. It must be
    // lowered by one before it is used as an index into CodeEntries.
    EXPECT_EQ(c.FindCodeEntry(QStringLiteral("7203")), 1);
    EXPECT_EQ(c.FindCodeEntry(QStringLiteral("0000")), 0);
    EXPECT_EQ(c.CodeEntries[0].Market, 1);
    EXPECT_EQ(c.CodeEntries[0].Section, 1);
    EXPECT_EQ(c.CodeEntries[1].Section, 12); // "m" on the Nagoya market
    EXPECT_EQ(c.CodeEntries[2].Section, 14); // "n" elsewhere
    // The blanks are trimmed before the name is cut to 12 characters. Cut first, the two leading
    // blanks would cost two characters of the name.
    EXPECT_EQ(c.CodeEntries[2].Name, QStringLiteral("ＪＱ銘柄名前が長すぎる会"));
    EXPECT_EQ(c.CodeEntries[3].Market, 0);
    EXPECT_EQ(c.CodeEntries[3].Section, 0);
    // Every section letter, on the Tokyo and the Nagoya market.
    const QString letters = QStringLiteral("1p2serfvgcaqimnx");
    const int tokyo[] = {1, 1, 2, 2, 4, 5, 6, 7, 8, 9, 10, 11, 13, 3, 14, 0};
    const int nagoya[] = {1, 1, 2, 2, 4, 5, 6, 7, 8, 9, 10, 11, 13, 12, 9, 0};
    QString answer;
    for (QChar l : letters)
        answer += QStringLiteral("1000\tt\t%1\tA\n1000\tn\t%1\tB\n").arg(l);
    c.ReadCodeList(answer);
    // The new list replaces the four entries read before; appending would give 36 instead of 32.
    ASSERT_EQ(c.CodeEntries.size(), size_t(2 * letters.size()));
    // Each letter wrote a Tokyo line and then a Nagoya line, so the even entries are Tokyo and the
    // odd ones Nagoya.
    for (qsizetype i = 0; i < letters.size(); ++i) {
        EXPECT_EQ(c.CodeEntries[size_t(2 * i)].Section, tokyo[i]) << letters[i].toLatin1();
        EXPECT_EQ(c.CodeEntries[size_t(2 * i + 1)].Section, nagoya[i]) << letters[i].toLatin1();
    }
}

TEST(ReaderSettings, MySettingsApplyToAllOrTheCurrentLayout)
{
    TReaderSettings s;
    s.LayoutNo = 3;
    TMySettingsChoice c;
    c.NewsFilter.fill(true);
    c.DiscFilter.fill(true);
    c.NewsFilter[9] = false; // 特報
    c.DiscFilter[0] = false; // 決算短信
    // Only the disclosure choice is limited to the current layout; the news choice goes to all
    // five.
    c.DiscCurrentOnly = true;
    ApplyMySettings(s, c);
    for (int n = 0; n < 5; ++n) {
        EXPECT_FALSE(s.Layouts[size_t(n)].NewsFilter[9]) << n;
        // LayoutNo counts from 1, so layout 3 is index 2, the one place where the flag is cleared.
        EXPECT_EQ(s.Layouts[size_t(n)].DiscFilter[0], n != 2) << n;
    }
    // The scope chosen for each group is remembered too: 0 for all layouts, 1 for the current one.
    EXPECT_EQ(s.NewsCatePoint, 0);
    EXPECT_EQ(s.DiscCatePoint, 1);
}

TEST(ReaderSettings, TheRunCommandPointsTheNewsServiceAtTheTestServer)
{
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("registry.reg")), ports = dir.filePath(QStringLiteral("ports"));
    {
        // The block closes the file, which writes it out before the script reads it. Of the ports
        // listed, only the http one, 7123, may reach the settings.
        QFile f(ports);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("READY login=9999 balancer=9999 data=9200 http=7123 control=4000\n");
    }
    {
        // A store kept from an earlier run that names another host.
        Registry old(store);
        ASSERT_TRUE(old.writeString(QString::fromLatin1(kReaderKey), QStringLiteral("NewsServer"),
                                    QStringLiteral("news.example:80")));
        // A setting the script has no business with, to show that it edits the store and does not
        // write a new one.
        ASSERT_TRUE(old.writeDword(QString::fromLatin1(kReaderKey), QStringLiteral("LayoutNo"), 3));
    }
    QProcess p;
    // Error output is merged in, so that a failing script's message appears in the assertion text
    // below.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {QStringLiteral(QV_SOURCE_DIR "/scripts/run-settings.sh"), store, ports});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    Registry reg(store);
    TReaderSettings s;
    LoadReaderSettings(s, reg);
    EXPECT_EQ(s.NewsServer, QStringLiteral("127.0.0.1:7123"));
    EXPECT_EQ(s.ReplaceServer1, QStringLiteral("127.0.0.1:7123"));
    EXPECT_EQ(s.ReplaceServer2, QStringLiteral("127.0.0.1:7123"));
    EXPECT_EQ(s.LayoutNo, 3) << "the reader's other settings stay";
}

// A disk with no room for the store at close: the save says it failed and the old store stays.
TEST(ReaderSettingsStore, AFullDiskFailsTheSaveAndKeepsTheOldStore)
{
    qv::testsupport::FullFolder full;
    const QString path = full.filePath(QStringLiteral("registry.reg"));
    TReaderSettings s;
    {
        // This first save must succeed: it makes the old store that the failed save has to leave
        // alone.
        Registry reg(path);
        LoadReaderSettings(s, reg);
        ASSERT_TRUE(SaveReaderSettings(s, reg));
    }
    s.LayoutNo = 4;
    // The long text makes the new store clearly larger than the old one, so that it cannot fit.
    s.PlaySoundFile[0] = QString(5000, u'x');
    const auto r = full.runKeeping(path, [&] {
        Registry reg(path);
        return SaveReaderSettings(s, reg) ? QStringLiteral("saved") : reg.lastError();
    });
    ASSERT_TRUE(r.said.has_value());
    EXPECT_TRUE(r.said->startsWith(QStringLiteral("cannot write ") + path)) << r.said->toStdString();
    EXPECT_TRUE(r.kept);
}

// Without the main program's data folder the reader shares the suite's "Data" beside the programs;
// what an earlier reader kept in "data" moves over, and a name already taken there keeps both files.
TEST(ReaderDataFolder, TheSuitesFolderTakesOverTheOldOne)
{
    QTemporaryDir program;
    // The checks inside need a function that returns nothing, which this lambda does. It makes the
    // parent folder first, since opening a file does not.
    const auto write = [](const QString& path, const QByteArray& text) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    const auto read = [](const QString& path) {
        QFile f(path);
        // "missing" tells a file that is not there from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    };
    write(program.filePath(QStringLiteral("data/dc_1.pdf")), "old pdf");
    write(program.filePath(QStringLiteral("data/NewsList.txt")), "old list");
    // "data" and "Data" are two folders here, which holds only where file names are
    // case-sensitive.
    write(program.filePath(QStringLiteral("Data/NewsList.txt")), "new list");

    EXPECT_EQ(DefaultReaderDataFolder(program.path()), program.filePath(QStringLiteral("Data")) + u'/');
    EXPECT_EQ(read(program.filePath(QStringLiteral("Data/dc_1.pdf"))), "old pdf");
    EXPECT_EQ(read(program.filePath(QStringLiteral("Data/NewsList.txt"))), "new list");
    EXPECT_EQ(read(program.filePath(QStringLiteral("data/NewsList.txt"))), "old list") << "a taken name stays";

    // Once nothing is left behind the old folder goes.
    ASSERT_TRUE(QFile::remove(program.filePath(QStringLiteral("Data/NewsList.txt"))));
    // The move is tried at each call, not only the first: with the name free again, the file left
    // behind now follows.
    DefaultReaderDataFolder(program.path());
    EXPECT_EQ(read(program.filePath(QStringLiteral("Data/NewsList.txt"))), "old list");
    EXPECT_FALSE(QFileInfo::exists(program.filePath(QStringLiteral("data"))));
    // A first start makes the folder.
    QTemporaryDir fresh;
    DefaultReaderDataFolder(fresh.path());
    EXPECT_TRUE(QFileInfo(fresh.filePath(QStringLiteral("Data"))).isDir());
}
