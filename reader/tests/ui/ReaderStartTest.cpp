// The program entry: the window comes up with or without a reception number, and without a
// login dialog at the start (the login comes before the first list request).
#include "core/tests/ui/CompanionStartFixture.h"

#include "reader/engine/ReaderSettings.h"
#include "reader/tests/ui/ReaderTestApp.h"
#include "reader/ui/QVRMain.h"
#include "reader/ui/ReaderStart.h"

using namespace qv;
using namespace qv::reader;

namespace {

class ReaderStart : public test::CompanionStartTest {
protected:
    void SetUp() override
    {
        readerTestApp();
        CompanionStartTest::SetUp();
        pointLoginAt(QString::fromLatin1(kQuorvelKey));
    }
};

} // namespace

TEST_F(ReaderStart, TheWindowComesUpWithoutALoginDialog)
{
    for (const QStringList& args :
         {QStringList{QStringLiteral("123456"), QStringLiteral("code:72031")}, QStringList{}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        shown.clear();
        versionText.clear();
        answerLogin({}); // a dialog that showed would be cancelled and noted
        EXPECT_EQ(RunQVReader(args, options()), 0);
        answer.disconnect();
        answer.stop();
        EXPECT_EQ(shown, QString::fromLatin1(TQVNMainForm::staticMetaObject.className()));
        EXPECT_TRUE(versionText.isEmpty()) << versionText.toStdString();
        EXPECT_EQ(LoginProfile().ProgramNo, 100);
        EXPECT_FALSE(LoginProfile().AskServerDate);
    }
}
