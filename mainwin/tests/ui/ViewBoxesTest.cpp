// The views' message and question boxes: every wording the quote views, the chart screens, the
// main window and its settings dialog put up, each through the call its view makes (the main
// window's report, the code forms' five-second notice, the shared question) while the user works
// in the main window on the second monitor; each through the shared box checks, then answered at
// the keyboard.
#include "mainwin/tests/ui/MainShellTestEnv.h"

#include "core/protocol/QVSockTrace.h"
#include "core/ui/DesktopSetup.h"
#include "core/ui/QVInfo.h"
#include "core/ui/StockListForm.h"
#include "mainwin/engine/CodeListFile.h"
#include "mainwin/ui/CodeFormParts.h"
#include "mainwin/ui/IndicatorWordings.h"
#include "mainwin/ui/OptionForm.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/forms/Timer.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/KeyAnswers.h"
#include "platform/testsupport/keys/BoxProblems.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/Modal.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace qv {
namespace {

using namespace mainshelltest;
using testsupport::KeyAnswer;

// One wording: who puts it up, how (returns the answer: 1 for "はい" or OK, else 0), the
// seconds after which it closes by itself (0: never), and the keyboard's ways to answer it.
struct ViewBox {
    const char* where;
    std::function<int()> putUp;
    int seconds;
    std::vector<KeyAnswer> answers;
};

class ViewBoxes : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        testsupport::UseOffscreenScreens(testsupport::TwoMonitors());
        defaultFrameSettings();
        if (GetParam())
            dark_.emplace();
        font_.emplace();
        InstallWindowPlacement(); // as the program: a box without an owner opens on the main window's monitor
    }
    std::optional<testsupport::DarkDesktopPalette> dark_;
    std::optional<testsupport::JapaneseUiFont> font_;
};
INSTANTIATE_TEST_SUITE_P(Desktop, ViewBoxes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Dark" : "Light"; });

TEST_P(ViewBoxes, EveryWordingPassesTheBoxChecksAndAnswersAtTheKeyboard)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    testsupport::WindowStack stack;
    QTemporaryDir program;
    TQVMainFrame f(program.path());
    // No start chain, and no request of its own: a failed one would put up its own notice among
    // the table's boxes, nested in the one being answered, where nothing answers it.
    HeldShown held;
    ASSERT_TRUE(ShowHeldForChecks(f, held));
    ASSERT_TRUE(testsupport::MoveToSecondMonitor(&f));

    const QString data = RegInfo.INSTALLDATADIR + QLatin1Char('/');
    // Each box as its view puts it up: a changed wording is what the checks see.
    const auto by = [](std::function<void()> putUp) {
        return [putUp] {
            putUp();
            return 0;
        };
    };
    TCodeFormAsk ask;
    TCodeFormNotify notify;
    UseInfoPrompts(ask, notify);
    const QString yes = QStringLiteral("はい");
    // A notice closes on Return, the keypad's Enter and Escape; a question answers no to Return at
    // its opening focus and yes once Shift+Tab is on "はい".
    const std::vector<KeyAnswer> closes = {
        {{}, false, Qt::Key_Return, 0}, {{}, false, Qt::Key_Enter, 0}, {{}, false, Qt::Key_Escape, 0}};
    const std::vector<KeyAnswer> asks = {
        {{}, false, Qt::Key_Return, 0}, {yes, true, Qt::Key_Return, 1}, {{}, false, Qt::Key_Escape, 0}};
    const int refused = 7;

    const ViewBox boxes[] = {
        {"board print", by([&f] { f.TellPrintFailed(); }), 0, closes},
        {"list code file", by([&f] { f.TellListFileUnwritten(QStringLiteral("No space left on device")); }), 0, closes},
        {"list table csv", by([&] { f.TellSaveFailed(data + QStringLiteral("LIST.CSV")); }), 0, closes},
        {"chart receive", by([&f] { f.TellReceiveError(refused, TRecvMode::DayBars); }), 0, closes},
        {"chart catalogue", by([&f] { f.TellNoTechCatalogue(); }), 0, closes},
        {"chart window receive", by([&f] { f.TellReceiveError(refused, TRecvMode::DayBars, 7203); }), 0, closes},
        {"company without data", by([&f] { f.TellNoCompanyData(); }), 2, closes},
        {"chart window limit from a table", by([&f] { f.ChartWindows->TellLimit(true); }), 5, closes},
        {"chart window limit", by([&f] { f.ChartWindows->TellLimit(false); }), 0, closes},
        {"settings write", by([&] { f.TellSettingsUnwritten(data + QStringLiteral("QVKEY.DAT")); }), 0, closes},
        {"settings write at close", by([&f] { f.TellSettingsNotSaved(); }), 0, closes},
        {"companion missing", by([&f] { f.StartCompanion(3); }), 0, closes},
        {"debug mode: a homepage file not fetched",
         by([&f] { f.TellHomepageFileFailed(QStringLiteral("Homepage.inf")); }), 0, closes},
        {"debug mode: the homepage list saved", by([&f] { f.TellHomepageFileSaved(); }), 0, closes},
        {"technical parameter", by([] { TellCountOutOfRange(QStringLiteral("期間"), 1, 200); }), 0, closes},
        {"code list read", by([&] { TellListUnread(notify, CodeListFileName(1)); }), 5, closes},
        {"code list save", by([&] { TellListUnsaved(notify, 1); }), 5, closes},
        {"code list twice", by([&] { TellCodeListedTwice(notify); }), 5, closes},
        {"code list number", by([&] { TellNumberTooLarge(notify); }), 5, closes},
        {"unknown code", by([&] { TellUnknownCode(notify); }), 5, closes},
        {"indicator change", [] { return int(AskLeaveChangedSet(ShowInfoQuestion, false)); }, 0, asks},
        {"indicator close", [] { return int(AskLeaveChangedSet(ShowInfoQuestion, true)); }, 0, asks},
        {"code list left for another", [&] { return int(AskLeaveChangedList(ask, 1, false)); }, 0, asks},
        {"code list closed changed", [&] { return int(AskLeaveChangedList(ask, 1, true)); }, 0, asks},
        {"code list overwrite", [&] { return int(AskOverwriteEditedList(ask)); }, 0, asks},
        {"stock list overwrite", [] { return int(AskRegisterOver(12)); }, 0, asks},
    };
    // Each box passes the checks over its owner, then answers each way at the keyboard.
    const auto check = [](const ViewBox& b, QWidget* owner) {
        SCOPED_TRACE(b.where);
        bool checked = false;
        testsupport::onModal<TInfoForm>([&](TInfoForm* q) {
            checked = true;
            EXPECT_EQ(q->DisplayTimer()->Enabled() ? q->DisplayTimer()->Interval() : 0, b.seconds * 1000);
            q->DisplayTimer()->SetHeld(true); // a loaded run's checks may outlast a timed box
            EXPECT_EQ(testsupport::BoxProblems(q, owner).join(u'\n').toStdString(), "");
            testsupport::KeyClosingBox(q, Qt::Key_Escape);
        });
        b.putUp();
        EXPECT_TRUE(checked);
        for (const KeyAnswer& w : b.answers) {
            SCOPED_TRACE(std::string("to \"") + w.to.toStdString() + "\", key " + std::to_string(w.key));
            // The box, once up, stays until the key answers it (its own close has its own test).
            QTimer::singleShot(0, [] {
                if (CurrentInfoForm)
                    CurrentInfoForm->DisplayTimer()->SetHeld(true);
            });
            EXPECT_EQ(testsupport::AnswerAtKeyboard(b.putUp, w.to, w.back, w.key), w.answer);
        }
    };
    for (const ViewBox& b : boxes)
        check(b, &f);

    // The settings dialog's backup button, its library missing: the error over the dialog.
    TOptionForm options(ReplyTables(), program.filePath(QStringLiteral("QVKEYACT.DAT")), QString(), &f);
    options.BackupLibraryFolder = program.path();
    options.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&options));
    QPushButton* backup = options.SpeedButton1[2];
    check({"backup tool", by([backup] { testsupport::Click(backup); }), 0, closes}, &options);
}

} // namespace
} // namespace qv
