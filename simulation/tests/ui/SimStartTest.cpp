// The program entry without a reception number: QVSmlton's own login dialog (program 121), driven
// with real keys and clicks, against the local test server.
#include "core/tests/ui/CompanionStartFixture.h"

#include "core/SysHelpers.h"
#include "simulation/engine/SimSettings.h"
#include "simulation/tests/ui/SimTestApp.h"
#include "simulation/ui/QVMainFrame.h"
#include "simulation/ui/SimStart.h"

using namespace qv;
using namespace qv::sim;

namespace {

class SimStart : public test::CompanionStartTest {
protected:
    void SetUp() override
    {
        simTestApp();
        CompanionStartTest::SetUp();
        pointLoginAt(QString::fromLatin1(kSimulationKey));
        for (int i = 0; i < 3; ++i)
            Registry::currentUser().writeDword(QString::fromLatin1(kSimulationKey),
                                               QStringLiteral("SocketTimeOut%1").arg(i), 30000);
    }
};

} // namespace

TEST_F(SimStart, CancelledLoginEndsWithoutTheWindow)
{
    answerLogin({});
    EXPECT_EQ(RunQVSmlton({}, options()), 0);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(versionText, QStringLiteral("Version 1.21"));
}

TEST_F(SimStart, OwnLoginWritesItsKeyAndShowsTheWindow)
{
    answerLogin({server->demoPassword()});
    EXPECT_EQ(RunQVSmlton({}, options()), 0);
    EXPECT_EQ(shown, TQVMainFrame::staticMetaObject.className());
    EXPECT_FALSE(ReceptNo.isEmpty());
    // The login went out with program number 121 and was kept under QVSmlton's own key; the
    // password is not in the settings.
    EXPECT_TRUE(loggedInAs('1', "121"));
    const QString own = QString::fromLatin1(kSimulationKey);
    EXPECT_EQ(Registry::currentUser().readString(own, QStringLiteral("UserId")),
              ScrambleCredentials(server->demoUserId()));
    EXPECT_FALSE(Registry::currentUser().dump().contains(server->demoPassword()));
}
