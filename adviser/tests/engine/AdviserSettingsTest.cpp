// The adviser's settings store: defaults, the round trip through the settings file, the value
// rules of the load and the main window's placement.
#include <gtest/gtest.h>


#include "platform/testsupport/FullDisk.h"

#include <QTemporaryDir>

#include "adviser/engine/AdviserSettings.h"
#include "core/settings/RegInfo.h"
#include "platform/settings/Registry.h"

using qv::ReceiveServerAddresses;
using qv::Registry;
using qv::ServerHistory;
using qv::ServerHistoryCount;
using namespace qv::adv;

namespace {

// Each test builds its own, so it starts from an empty store. The folder is declared before the
// registry because the registry's path comes from it; members are destroyed in reverse, so the
// registry goes before its folder is removed.
struct Store {
    QTemporaryDir dir;
    Registry reg{dir.filePath(QStringLiteral("registry.reg"))};
};

const QString kOwn = QString::fromLatin1(kAdviserKey);
const QString kMain = QString::fromLatin1(qv::adv::kMainKey);

} // namespace

TEST(AdviserSettings, DefaultsWithAnEmptyStore)
{
    Store s;
    qv::adv::TRegInfo r;
    TAdviserStore st;
    // The load fills more than its two arguments: it also sets the global server history and
    // address table checked below, so those hold whatever the latest load in the process left.
    LoadAdviserSettings(r, st, s.reg);
    EXPECT_EQ(r.Interval, 4);
    EXPECT_EQ(r.ColorNo, 1);
    EXPECT_EQ(r.FileNo, (std::array<int32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(r.Layout[1][2].DispCount, 255);
    EXPECT_EQ(r.Layout[1][2].DispPointNo[3], 127);
    EXPECT_EQ(st.TickScrollSpeed, 55);
    // No receive-server history: two built-in entries, without their marks in the table.
    EXPECT_EQ(ServerHistoryCount, 2);
    EXPECT_TRUE(ServerHistory[0].endsWith(u'*'));
    EXPECT_FALSE(ReceiveServerAddresses[0].isEmpty());
    EXPECT_FALSE(ReceiveServerAddresses[0].contains(u'*'));
    // Index 2 is the first slot past the two built-in entries.
    EXPECT_TRUE(ReceiveServerAddresses[2].isEmpty());
    // Nothing was saved here, so it is the load itself that creates the print key.
    EXPECT_TRUE(s.reg.keyExists(QString::fromLatin1(kAdviserPrintKey)));
}

TEST(AdviserSettings, RoundTripThroughTheStore)
{
    Store s;
    qv::adv::TRegInfo r;
    TAdviserStore st;
    LoadAdviserSettings(r, st, s.reg);
    r.FormLeft = 10;
    r.FormTop = 20;
    r.FormWidth = 900;
    r.FormHeight = 700;
    r.ColorNo = 0;
    r.FontSize = 4;
    // Every slot differs from its default of 1, 2, 3, 4, so a slot that was not stored would show.
    r.FileNo = {4, 3, 2, 1};
    r.Layout[2][3].DispCount = 14;
    r.Layout[2][3].DispPointNo[7] = 12;
    r.Layout[2][3].DispWidths[7] = 77;
    r.Layout[2][3].SortInfo[7] = 2;
    r.RatioInfo = {1, 0, 1, 0};
    r.TLTitle[5] = 0;
    r.TLDisplay2 = 2;
    r.NewFlag = 0;
    r.FocusFlag = 1;
    r.PSLAccessInterval = 55;
    st.CsvInitialDir = QStringLiteral("/tmp/csv");
    SaveAdviserSettings(r, st, s.reg);
    EXPECT_TRUE(s.reg.readDword(kOwn, QStringLiteral("G4DispPointNoC7")).has_value());
    // One digit per column, fifteen in all. In the value's name the first layout index 2 becomes
    // the letter C and the second index 3 becomes 4; column 7 is the eighth digit.
    EXPECT_EQ(s.reg.readString(kOwn, QStringLiteral("SortInfoC4")), QStringLiteral("000000020000000"));
    // Fresh structures, so what is compared below can only come from the store.
    qv::adv::TRegInfo back;
    TAdviserStore stBack;
    LoadAdviserSettings(back, stBack, s.reg);
    EXPECT_EQ(back.FormLeft, 10);
    EXPECT_EQ(back.FormHeight, 700);
    EXPECT_EQ(back.ColorNo, 0);
    EXPECT_EQ(back.FontSize, 4);
    EXPECT_EQ(back.FileNo, r.FileNo);
    EXPECT_EQ(back.Layout[2][3].DispCount, 14);
    EXPECT_EQ(back.Layout[2][3].DispPointNo[7], 12);
    EXPECT_EQ(back.Layout[2][3].DispWidths[7], 77);
    EXPECT_EQ(back.Layout[2][3].SortInfo[7], 2);
    EXPECT_EQ(back.RatioInfo, r.RatioInfo);
    EXPECT_EQ(back.TLTitle[5], 0);
    EXPECT_EQ(back.TLDisplay2, 2);
    EXPECT_EQ(back.NewFlag, 0);
    EXPECT_EQ(back.FocusFlag, 1);
    EXPECT_EQ(back.PSLAccessInterval, 55);
    EXPECT_EQ(stBack.CsvInitialDir, QStringLiteral("/tmp/csv"));
    // The window never writes its maximised mark.
    EXPECT_FALSE(s.reg.readDword(kOwn, QStringLiteral("FormMaximize")).has_value());
    EXPECT_TRUE(DeleteAdviserSettings(s.reg));
    EXPECT_FALSE(s.reg.keyExists(kOwn));
}

TEST(AdviserSettings, ValueRulesOfTheLoad)
{
    Store s;
    // With first layout index 0 the name carries no letter, so SortInfo1 is Layout[0][0] and
    // SortInfo2 is Layout[0][1].
    s.reg.writeString(kOwn, QStringLiteral("SortInfo1"), QStringLiteral("120000000000000"));
    s.reg.writeString(kOwn, QStringLiteral("SortInfo2"), QStringLiteral("12"));
    s.reg.writeDword(kOwn, QStringLiteral("RatioInfo1"), 5);
    s.reg.writeDword(kOwn, QStringLiteral("RatioInfo2"), 1);
    // 0 and the largest 32-bit value both give the slot's default, here 2 and 3, while 9 is kept
    // although the defaults end at 4. FileNo1 is not written and loads as 1.
    s.reg.writeDword(kOwn, QStringLiteral("FileNo2"), 0);
    s.reg.writeDword(kOwn, QStringLiteral("FileNo3"), 2147483647);
    s.reg.writeDword(kOwn, QStringLiteral("FileNo4"), 9);
    s.reg.writeDword(kOwn, QStringLiteral("TLTitle3"), 2);
    s.reg.writeDword(kOwn, QStringLiteral("DispCount1"), 300);
    // One saved address replaces both built-in entries, so the count becomes 1 and not 3.
    s.reg.writeString(kMain, QStringLiteral("St_Address0"), QStringLiteral("10.0.0.5"));
    qv::adv::TRegInfo r;
    TAdviserStore st;
    LoadAdviserSettings(r, st, s.reg);
    EXPECT_EQ(r.Layout[0][0].SortInfo[0], 1);
    EXPECT_EQ(r.Layout[0][0].SortInfo[1], 2);
    EXPECT_EQ(r.Layout[0][1].SortInfo[0], 0); // wrong length: no sort
    EXPECT_EQ(r.RatioInfo[0], 0);
    EXPECT_EQ(r.RatioInfo[1], 1);
    EXPECT_EQ(r.FileNo, (std::array<int32_t, 4>{1, 2, 3, 9}));
    EXPECT_EQ(r.TLTitle[2], 0);
    EXPECT_EQ(r.Layout[0][0].DispCount, 255);
    EXPECT_EQ(ServerHistoryCount, 1);
    EXPECT_EQ(ReceiveServerAddresses[0], QStringLiteral("10.0.0.5"));
}

TEST(AdviserSettings, PlacementOfTheMainWindow)
{
    qv::adv::TRegInfo r;
    // Nothing saved: 800 high, the given width, centred in the work area.
    TPlacement p = PlaceMainWindow(r, 1000, 1920, 1080, 1919, 1040, 1040, 1920);
    EXPECT_TRUE(p.DefaultUsed);
    EXPECT_EQ(p.Height, 800);
    EXPECT_EQ(p.Width, 1000);
    // Half the work area less half the window: 520 - 400 = 120 down. Across, 1919 / 2 is cut to
    // 959, less 500 gives 459.
    EXPECT_EQ(p.Top, 1040 / 2 - 400);
    EXPECT_EQ(p.Left, 1919 / 2 - 500);
    // A small screen: the work area.
    p = PlaceMainWindow(r, 1300, 1280, 768, 1279, 740, 740, 1280);
    // The default height of 800 exceeds 740 and the given width of 1300 exceeds 1280, so both are
    // cut down.
    EXPECT_EQ(p.Height, 740);
    EXPECT_EQ(p.Width, 1280);
    // A negative left edge is moved to 0, while the saved top of 30 is kept.
    r.FormLeft = -5;
    r.FormTop = 30;
    r.FormWidth = 900;
    r.FormHeight = 600;
    r.FormMaximize = 0x100; // only the low byte counts
    p = PlaceMainWindow(r, 1000, 1920, 1080, 1919, 1040, 1040, 1920);
    EXPECT_FALSE(p.DefaultUsed);
    EXPECT_EQ(p.Left, 0);
    EXPECT_EQ(p.Top, 30);
    EXPECT_FALSE(p.Maximize);
    // The text is already four characters long, so the blanks must be trimmed before the zeros are
    // added.
    EXPECT_EQ(PadZeroLeft(QStringLiteral(" 72 "), 4), QStringLiteral("0072"));
}

// A disk with no room for the store at close: the save says it failed and the old store stays.
TEST(AdviserSettings, AFullDiskFailsTheSaveAndKeepsTheOldStore)
{
    qv::testsupport::FullFolder full;
    const QString path = full.filePath(QStringLiteral("registry.reg"));
    qv::adv::TRegInfo r;
    TAdviserStore st;
    {
        // The inner block ends this registry's life before a second one opens the same path.
        Registry reg(path);
        LoadAdviserSettings(r, st, reg);
    }
    r.FormLeft = 10;
    // The long value makes the store to be written far larger than the one already there.
    st.CsvInitialDir = QString(5000, u'x');
    const auto saved = full.runKeeping(path, [&] {
        Registry reg(path);
        // The error text is read inside the lambda because it belongs to this registry, which is
        // gone on return.
        return SaveAdviserSettings(r, st, reg) ? QStringLiteral("saved") : reg.lastError();
    });
    // The next check dereferences the optional, so an empty one must end the test here.
    ASSERT_TRUE(saved.said.has_value());
    EXPECT_TRUE(saved.said->startsWith(QStringLiteral("cannot write ") + path)) << saved.said->toStdString();
    EXPECT_TRUE(saved.kept);
}
