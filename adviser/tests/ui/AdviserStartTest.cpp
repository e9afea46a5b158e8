// The program entry: its own login dialog (login kind "2", program 106) or a reception number
// given as argument 1, against the local test server.
#include "core/tests/ui/CompanionStartFixture.h"

#include "adviser/engine/AdviserSettings.h"
#include "adviser/tests/ui/AdviserTestApp.h"
#include "adviser/ui/AdviserStart.h"
#include "adviser/ui/QVAMainUnit.h"

using namespace qv;
using namespace qv::adv;

namespace {

class AdviserStart : public test::CompanionStartTest {
protected:
    void SetUp() override
    {
        adviserTestApp();
        CompanionStartTest::SetUp();
        pointLoginAt(QString::fromLatin1(qv::adv::kMainKey));
    }
};

} // namespace

TEST_F(AdviserStart, CancelledLoginEndsWithoutTheWindow)
{
    expectCancelledLoginEnds(RunQVAdviser, QStringLiteral("Version 1.06"));
}

TEST_F(AdviserStart, OwnLoginGoesOutAsKindTwoProgram106)
{
    answerLogin({server->demoPassword()});
    EXPECT_EQ(RunQVAdviser({}, options()), 0);
    EXPECT_EQ(shown, TMainForm::staticMetaObject.className());
    EXPECT_NE(ReceptNo, QStringLiteral("000000"));
    EXPECT_TRUE(loggedInAs('2', "106"));
}

TEST_F(AdviserStart, AReceptionNumberNeedsNoLogin)
{
    EXPECT_EQ(RunQVAdviser({QStringLiteral("not a number")}, options()), 0);
    EXPECT_EQ(shown, TMainForm::staticMetaObject.className());
    EXPECT_EQ(ReceptNo, QStringLiteral("not a number"));
    EXPECT_FALSE(anyLogin());
}
