// The companions' hand-off service against the main window's receiving side: the board and list
// table from SCQVCODE.DAT (and the data server asked for exactly those codes), the chart's code
// list and the company box from QVRES<nnn>.COD, and a code file that cannot be written.
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "mainwin/tests/ui/StandInScreens.h"

#include "core/ui/HandOff.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/QVMainFrame.h"

#include <QLineEdit>
#include <QPushButton>

using namespace qv;
using namespace qv::mainshelltest;

namespace {

class HandOffReceive : public ServerCase {
protected:
    void SetUp() override { startServer(); }
};

const std::vector<THandOffStock> kStocks = {
    {QStringLiteral("7203"), 1}, {QStringLiteral("6758"), 1}, {QStringLiteral("1301"), 3}};

} // namespace

TEST_F(HandOffReceive, BoardAndListTableShowExactlyTheHandedCodes)
{
    ReplyTables().ServerDate = QStringLiteral("20240110");
    TQVMainFrame f;
    Reports reports;
    reports.attach(f);
    QString why;
    ASSERT_TRUE(f.RegisterOnBus(&why)) << why.toStdString();
    for (int table : {0, 1}) {
        ASSERT_TRUE(pumpUntil([&] { return !BoardBusy; }, 15000));
        const qsizetype before = server->requestLog(QStringLiteral("data")).size();
        EXPECT_EQ(HandOffBoard(f.DataFolderPath(), kStocks, table, false, {}), 1);
        ASSERT_EQ(ReplyTables().BoardCodes.size(), 3u);
        EXPECT_EQ(ReplyTables().BoardCodes[0].Code, QStringLiteral("7203"));
        EXPECT_EQ(ReplyTables().BoardCodes[2].Code, QStringLiteral("1301"));
        EXPECT_EQ(ReplyTables().BoardCodes[2].Market, 3);
        EXPECT_EQ(f.CurrentViewNo(), table);
        ASSERT_TRUE(pumpUntil([&] { return server->requestLog(QStringLiteral("data")).size() > before; }, 15000));
        const QByteArray request = server->requestLog(QStringLiteral("data")).at(before);
        for (const char* code : {"72031", "67581", "13013"})
            EXPECT_TRUE(request.contains(code)) << request.constData();
        EXPECT_FALSE(request.contains("99840")) << request.constData();
    }
    EXPECT_TRUE(reports.lines.isEmpty()) << reports.lines.join(u'\n').toStdString();
    ASSERT_TRUE(pumpUntil([&] { return !BoardBusy; }, 15000));
    f.SetClosing(true);
}

TEST_F(HandOffReceive, ChartAndCompanyTakeTheHandedList)
{
    TQVMainFrame f;
    f.SetClosing(true);
    QString why;
    ASSERT_TRUE(f.RegisterOnBus(&why)) << why.toStdString();
    int chartSearches = 0, companySearches = 0;
    standin::Chart chart(f);
    chart.search = [&] { ++chartSearches; };
    standin::Company company(f);
    company.search = [&] { ++companySearches; };
    const QByteArray header = DatedListHeader(20240301, QStringLiteral("ABC"));

    TListHandOff h{f.DataFolderPath(), 12, header, kStocks, 6758, 1, false, 3};
    EXPECT_EQ(HandOffChart(h, 2, {}), 1);
    EXPECT_GE(chartSearches, 1);
    EXPECT_EQ(f.ChartCode().Kind, 2);
    EXPECT_EQ(f.ChartCode().CodeNo, 6758);
    EXPECT_EQ(f.ChartCodeSteps().List.Codes,
              (QStringList{QStringLiteral("72031"), QStringLiteral("67581"), QStringLiteral("13013")}));
    EXPECT_EQ(f.ChartCodeSteps().List.Pos, 2);
    EXPECT_EQ(f.ChartCodeSteps().List.Title, QStringLiteral("ｽｸﾘｰﾆﾝｸﾞ 12番"));

    // From a registered list: the list mark in the market half.
    h.registered = true;
    h.codeNumber = 1301;
    h.digit = 3;
    f.QVSearch4->setEnabled(true);
    EXPECT_EQ(HandOffChart(h, 3, {}), 1);
    EXPECT_EQ(f.ChartCode().Market, 3);
    EXPECT_EQ(f.ChartCodeSteps().List.Pos, 3);
    EXPECT_EQ(f.ChartCodeSteps().List.Title, QStringLiteral("ｽｸﾘｰﾆﾝｸﾞ銘柄登録 12番"));

    EXPECT_EQ(HandOffCompany({f.DataFolderPath(), 7, header, kStocks, 7203, 1, false, 2}, {}), 1);
    EXPECT_GE(companySearches, 1);
    EXPECT_EQ(f.BoardLists->CodeEdit4->text(), QStringLiteral("7203"));
    EXPECT_EQ(f.ChartCodeSteps().List.Codes.size(), 3);
    EXPECT_EQ(f.ChartCodeSteps().List.Title, QStringLiteral("ｽｸﾘｰﾆﾝｸﾞ   7番"));

    // The sender cannot write its list: the main window gets the one stock, plain kind, list 0,
    // and keeps the list it had instead of taking an old file for the new list.
    QStringList reported;
    f.QVSearch4->setEnabled(true);
    TListHandOff bad{
        QStringLiteral("/proc/no-such-folder/"), 12, header, {{QStringLiteral("9984"), 1}}, 9984, 1, false, 1};
    EXPECT_EQ(HandOffChart(bad, 2, [&](const QString& p) { reported << p; }), 1);
    EXPECT_EQ(reported, QStringList{QStringLiteral("/proc/no-such-folder/QVRES012.COD")});
    EXPECT_EQ(f.ChartCode().CodeNo, 9984);
    EXPECT_EQ(f.ChartCodeSteps().List.Codes.size(), 3) << "no list 0: the chart keeps its list";
    EXPECT_EQ(f.ChartCodeSteps().List.Title, QStringLiteral("ｽｸﾘｰﾆﾝｸﾞ   7番"));
}
