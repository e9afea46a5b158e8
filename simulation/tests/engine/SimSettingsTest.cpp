/*
 * Loads and saves the simulation's settings against a registry kept in a temporary file and checks
 * what comes back. The simulation part and the optimiser part are loaded separately into one
 * TSimSettings, while a single save writes both. The cases go from an empty store, through values
 * written by hand and a save read back by a second Registry, to a store that can't be written. The
 * receive-error limit is checked on its own, without a store.
 */
#include <gtest/gtest.h>


#include "platform/testsupport/FullDisk.h"

#include <QTemporaryDir>

#include "core/system/SysHelpers.h"
#include "platform/settings/Registry.h"
#include "simulation/engine/SimSettings.h"

using namespace qv;
using namespace qv::sim;

namespace {

// Members are destroyed in reverse order, so the registry goes before the temporary folder that
// holds its file. Keep dir above reg.
struct Store {
    QTemporaryDir dir;
    std::unique_ptr<Registry> reg = std::make_unique<Registry>(dir.filePath(QStringLiteral("registry.reg")));
};

} // namespace

TEST(SimSettings, FirstStartHasEveryDefault)
{
    Store st;
    TSimSettings s;
    LoadSimulationSettings(s, *st.reg);
    LoadOptimiserSettings(s, *st.reg);
    EXPECT_EQ(s.Interval, 4);
    EXPECT_EQ(s.QVAccessInterval, 12);
    EXPECT_EQ(s.SLAccessInterval, 40);
    EXPECT_EQ(s.SocketTimeOut[2], 3500);
    EXPECT_EQ(s.MainFormLeft, -1);
    EXPECT_EQ(s.LastJobNo, -1);
    EXPECT_EQ(s.KekAddFormTop, 2147483647);
    EXPECT_EQ(s.GridWCAction, 2);
    EXPECT_EQ(s.CKikan[8], 4);
    EXPECT_EQ(s.ServerHistoryCount, 0);
    // An unused history slot holds one space, not an empty string, so ServerHistoryCount is what
    // tells whether there is an entry.
    EXPECT_EQ(s.ServerHistory[0], QStringLiteral(" "));
    EXPECT_TRUE(s.EveningSessionMode);
    EXPECT_EQ(s.BBGMarginRight, 100);
    EXPECT_EQ(s.ColorFlag, 1);
    EXPECT_EQ(s.tlColorNo, 2);
    EXPECT_EQ(s.BottmPanelHeight, 92);
    EXPECT_EQ(s.UpDownPos, 10);
    EXPECT_EQ(s.RankVNo, 4);
    EXPECT_EQ(s.AshiCBN, 6);
    EXPECT_EQ(s.ColBtn[3], 1);
    EXPECT_EQ(s.ColBtn[29], 6);
    EXPECT_EQ(s.ColBtn[26], 5);
    EXPECT_EQ(s.ColBtn[1], 0);
    EXPECT_EQ(s.DChart[1], 1);
    EXPECT_EQ(s.DChart[2], 0);
    EXPECT_FALSE(s.LoginServer.isEmpty());
    // Nothing is written for the history of a first start.
    SaveSimulationSettings(s, *st.reg);
    EXPECT_FALSE(st.reg->readString(QString::fromLatin1(kSimulationKey), QStringLiteral("St_Address0")).has_value());
    EXPECT_FALSE(st.reg->readDword(QString::fromLatin1(kSimulationKey), QStringLiteral("Introduction")).has_value());
    EXPECT_EQ(st.reg->readDword(QString::fromLatin1(kSimulationKey), QStringLiteral("QVSMVersion")), 121u);
}

TEST(SimSettings, ValuesSurviveARestart)
{
    Store st;
    const QString own = QString::fromLatin1(kSimulationKey);
    // The user id is stored scrambled; the load has to turn it back into the plain text expected
    // in LoginText.
    st.reg->writeString(own, QStringLiteral("UserId"), ScrambleCredentials(QStringLiteral("demo")));
    st.reg->writeString(own, QStringLiteral("St_Address0"), QStringLiteral("10.0.0.5"));
    // -3 goes in as the DWORD 4294967293, which doesn't fit an int. The load is expected to give
    // 2147483647, the largest int, and not to wrap back to -3.
    st.reg->writeDword(own, QStringLiteral("GridWCAction"), uint32_t(-3));
    st.reg->writeDword(own, QStringLiteral("HisCode2"), 72031);
    st.reg->writeString(QString::fromLatin1(kMainProgramKey), QStringLiteral("INSTALLDATADIR"), QStringLiteral("/d/"));
    st.reg->writeDword(QString::fromLatin1(kMainProgramKey), QStringLiteral("EveningSessionMode"), 0);
    TSimSettings s;
    LoadSimulationSettings(s, *st.reg);
    LoadOptimiserSettings(s, *st.reg);
    EXPECT_EQ(s.LoginText, QStringLiteral("demo"));
    EXPECT_EQ(s.ServerHistoryCount, 1);
    // The asterisk belongs to the history entry in memory. The receive server gets the bare
    // address, and the save below writes St_Address0 without the mark.
    EXPECT_EQ(s.ServerHistory[0], QStringLiteral("10.0.0.5*"));
    EXPECT_EQ(s.ReceiveServers[0], QStringLiteral("10.0.0.5"));
    EXPECT_EQ(s.GridWCAction, 2147483647);
    EXPECT_EQ(s.HisCodeEx[2], QStringLiteral("72031"));
    EXPECT_EQ(s.DataFolder, QStringLiteral("/d/"));
    EXPECT_FALSE(s.EveningSessionMode);

    s.IntroductionOff = true;
    s.LastJobNo = 5;
    s.CKikan[3] = 1;
    s.AshiCBN = 2;
    s.ModeCBN = 1;
    s.UpDownPos = 7;
    s.OptimiserHistory[0] = QStringLiteral("72030");
    s.atFontSize = 5;
    s.MarginLeft = 12;
    // Full screen at exit: the bounds from before it are saved.
    s.FullScreen = true;
    // The Kept values differ from Left and Width on purpose: after the restart MainFormLeft must
    // be 10 and not 0, and MainFormWidth 800 and not 1920.
    s.KeptLeft = 10;
    s.KeptTop = 20;
    s.KeptWidth = 800;
    s.KeptHeight = 600;
    s.Left = 0;
    s.Width = 1920;
    SaveSimulationSettings(s, *st.reg);

    // A second Registry reads the same file while the first is still open, so the values must have
    // reached the file by the end of the save.
    Registry again(st.reg->filePath());
    TSimSettings t;
    LoadSimulationSettings(t, again);
    LoadOptimiserSettings(t, again);
    EXPECT_EQ(t.Introduction, 0);
    EXPECT_EQ(t.LastJobNo, 5);
    EXPECT_EQ(t.CKikan[3], 1);
    EXPECT_EQ(t.AshiCBN, 2);
    EXPECT_EQ(t.ModeCBN, 1);
    EXPECT_EQ(t.UpDownPos, 7);
    EXPECT_EQ(t.OptimiserHistory[0], QStringLiteral("72030"));
    EXPECT_EQ(t.atFontSize, 5);
    EXPECT_EQ(t.MarginLeft, 12);
    EXPECT_EQ(t.MainFormLeft, 10);
    EXPECT_EQ(t.MainFormWidth, 800);
    EXPECT_EQ(t.MainFormHeight, 600);
    EXPECT_EQ(t.MainFormMaximize, 0);
    EXPECT_EQ(t.ServerHistory[0], QStringLiteral("10.0.0.5*"));
    EXPECT_EQ(again.readString(QString::fromLatin1(kSimulationKey), QStringLiteral("St_Address0")),
              QStringLiteral("10.0.0.5"));
    // A run that leaves the confirmation on never writes 1 over the 0.
    t.IntroductionOff = false;
    SaveSimulationSettings(t, again);
    EXPECT_EQ(again.readDword(QString::fromLatin1(kSimulationKey), QStringLiteral("Introduction")), 0u);
}

TEST(SimSettings, ReceiveErrorLimitsByInterval)
{
    // Intervals 1 to 4 have their own limits; a value outside them, such as 0 or 9, gets the 10 of
    // interval 4.
    const std::pair<int, int> cases[] = {{1, 40}, {2, 20}, {3, 15}, {4, 10}, {0, 10}, {9, 10}};
    for (auto [interval, limit] : cases)
        EXPECT_EQ(ReceiveErrorLimit(interval), limit) << interval;
}

// A disk with no room for the store at close: the save says it failed and the old store stays.
TEST(SimSettings, AFullDiskFailsTheSaveAndKeepsTheOldStore)
{
    qv::testsupport::FullFolder full;
    const QString path = full.filePath(QStringLiteral("registry.reg"));
    TSimSettings s;
    {
        // The inner scope destroys this Registry before the failing save, so the store with the
        // marker is complete on disk and there is something to keep.
        Registry reg(path);
        LoadSimulationSettings(s, reg);
        ASSERT_TRUE(
            reg.writeString(QString::fromLatin1(kSimulationKey), QStringLiteral("Marker"), QStringLiteral("old")));
    }
    s.Left = 10;
    // 5000 characters make the new store much larger than the old one, so it can't fit where the
    // old one did.
    s.OptimiserHistory[0] = QString(5000, u'7');
    // The save's outcome is returned as text: "saved", or the registry's last error, which must
    // name the path.
    const auto r = full.runKeeping(path, [&] {
        Registry reg(path);
        return SaveSimulationSettings(s, reg) ? QStringLiteral("saved") : reg.lastError();
    });
    ASSERT_TRUE(r.said.has_value());
    EXPECT_TRUE(r.said->startsWith(QStringLiteral("cannot write ") + path)) << r.said->toStdString();
    EXPECT_TRUE(r.kept);
}
