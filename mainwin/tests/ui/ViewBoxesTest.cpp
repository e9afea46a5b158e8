// The views' message and question boxes: every wording the quote views, the chart screens and the
// main window put up, shown as the program shows it (the main window's report, the code forms'
// five-second notice, the shared question) while the user works in the main window on the second
// monitor; each through the shared box checks, then answered at the keyboard.
#include "mainwin/tests/ui/MainShellTestEnv.h"

#include "core/protocol/QVSockTrace.h"
#include "core/ui/DesktopSetup.h"
#include "core/ui/QVInfo.h"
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
    f.SetClosing(true);
    HeldShown held;
    f.installEventFilter(&held);
    f.resize(1000, 700);
    f.show();
    f.StopDataTimers();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    ASSERT_TRUE(testsupport::MoveToSecondMonitor(&f));

    const QString data = RegInfo.INSTALLDATADIR + QLatin1Char('/');
    const auto report = [&f](QString t, QString a, QString b, int icon) {
        return [&f, t, a, b, icon] {
            f.ShowMessage(t, a, b, icon);
            return 0;
        };
    };
    const auto report3 = [&f](QString t, QString a, QString b, QString c, int icon) {
        return [&f, t, a, b, c, icon] {
            f.ShowMessage3(t, a, b, c, icon, QLatin1Char(' '));
            return 0;
        };
    };
    const auto timed = [&f](QString t, QString a, QString b, int icon, int seconds) {
        return [&f, t, a, b, icon, seconds] {
            f.ShowTimedMessage(t, a, b, icon, seconds);
            return 0;
        };
    };
    const auto notice = [](QString t, QString a, QString b, int icon) {
        return [t, a, b, icon] {
            InfoNotify()(t, a, b, icon);
            return 0;
        };
    };
    const auto message = [](QString t, QString a, QString b, int icon) {
        return [t, a, b, icon] {
            ShowInfoMessage(t, a, b, QString(), icon, true, 0);
            return 0;
        };
    };
    const auto question = [](QString t, QString a, QString b) {
        return [t, a, b] { return int(ShowInfoQuestion(t, a, b)); };
    };
    const QString yes = QStringLiteral("はい");
    // A notice closes on Return, the keypad's Enter and Escape; a question answers no to Return at
    // its opening focus and yes once Shift+Tab is on "はい".
    const std::vector<KeyAnswer> closes = {
        {{}, false, Qt::Key_Return, 0}, {{}, false, Qt::Key_Enter, 0}, {{}, false, Qt::Key_Escape, 0}};
    const std::vector<KeyAnswer> asks = {
        {{}, false, Qt::Key_Return, 0}, {yes, true, Qt::Key_Return, 1}, {{}, false, Qt::Key_Escape, 0}};
    const QString receive = GetCommErrorText(7);
    const QString chartMode = QStringLiteral("モード [") + GetRecvModeName(TRecvMode::DayBars) + QStringLiteral("]");

    const ViewBox boxes[] = {
        {"board print", report(QStringLiteral("印刷"), QStringLiteral("印刷に失敗しました。"), {}, 3), 0, closes},
        {"list code file",
         report(QStringLiteral("ファイルオープンエラー"),
                QStringLiteral("ファイル") + data + QStringLiteral("QVLISTDM.CODがオープン出来ませんでした"),
                QStringLiteral("確認してください。[No space left on device]"), 3),
         0, closes},
        {"list table csv",
         report(QStringLiteral("ＩＯエラー"), data + QStringLiteral("LIST.CSVの保存に失敗しました"), {}, 3), 0, closes},
        {"chart receive", report(QStringLiteral("受信エラー"), receive, chartMode, 3), 0, closes},
        {"chart catalogue",
         report(QStringLiteral("エラー"), QStringLiteral("QVTECH.DATが見つかりません"),
                QStringLiteral("指標の追加・登録処理はできません"), 3),
         0, closes},
        {"chart window receive",
         report3(QStringLiteral("受信エラー"), receive, chartMode, QStringLiteral("コード [7203]"), 3), 0, closes},
        {"company without data",
         [] {
             ShowInfoMessage(QStringLiteral("7203 東証"), QStringLiteral("表示データはありません  "), {}, {}, 0, true,
                             2);
             return 0;
         },
         2, closes},
        {"chart window limit from a table",
         timed(QStringLiteral("新しいウィンドウの表示"), QStringLiteral("これ以上表示することはできません"),
               QStringLiteral("他のウィンドウを閉じてください"), 2, 5),
         5, closes},
        {"chart window limit",
         timed(QStringLiteral("新しいウィンドウの表示"), QStringLiteral("これ以上表示することはできません"),
               QStringLiteral("他のウィンドウを閉じてください"), 2, 0),
         0, closes},
        {"settings write",
         report(QStringLiteral("ファイル書き込みエラー"), QStringLiteral("設定を保存できませんでした"),
                data + QStringLiteral("QVKEY.DAT"), 3),
         0, closes},
        {"companion missing",
         report(QStringLiteral("起動エラー"), QStringLiteral("スクリーニングプログラムが見つかりません."),
                QStringLiteral("[") + program.path() + QStringLiteral("/QVScreen]"), 3),
         0, closes},
        {"technical parameter",
         message(QStringLiteral("確認"), QStringLiteral("期間"), QStringLiteral("1～200の範囲で入力してください"), 2),
         0, closes},
        {"code list read",
         notice(QStringLiteral("エラー"), data + QStringLiteral("QVLIST01.CODを読み込めませんでした"), {}, 3), 5,
         closes},
        {"code list save", notice(QStringLiteral("エラー"), QStringLiteral("1番の保存に失敗しました"), {}, 3), 5,
         closes},
        {"code list twice", notice(QStringLiteral("確認"), QStringLiteral("既に登録のある銘柄です"), {}, 2), 5, closes},
        {"code list number",
         notice(QStringLiteral("確認"), QStringLiteral("入力出来る最大値は2147483646までです"), {}, 2), 5, closes},
        {"unknown code",
         [] {
             TellUnknownCode(InfoNotify());
             return 0;
         },
         5, closes},
        {"indicator change",
         question(QStringLiteral("変更確認"), QStringLiteral("現在の指標内容は更新されています"),
                  QStringLiteral("保存せずに内容を変更してもよろしいですか？")),
         0, asks},
        {"indicator close",
         question(QStringLiteral("終了確認"), QStringLiteral("指標内容は更新されています"),
                  QStringLiteral("保存せずに終了してもよろしいですか？")),
         0, asks},
        {"code list changed",
         question(QStringLiteral("確認"), QStringLiteral("1番の内容は変更されています"),
                  QStringLiteral("保存せずに終了してもよろしいですか？")),
         0, asks},
        {"code list overwrite",
         question(QStringLiteral("確認"), QStringLiteral("現在編集中のリストは上書きされます。"),
                  QStringLiteral("よろしいですか？")),
         0, asks},
        {"stock list overwrite",
         question(QStringLiteral("上書"), QStringLiteral("12番へ登録します。"),
                  QStringLiteral("上書きしてもよろしいですか？")),
         0, asks},
    };
    for (const ViewBox& b : boxes) {
        SCOPED_TRACE(b.where);
        bool checked = false;
        testsupport::onModal<TInfoForm>([&](TInfoForm* q) {
            checked = true;
            EXPECT_EQ(q->DisplayTimer()->Enabled() ? q->DisplayTimer()->Interval() : 0, b.seconds * 1000);
            q->DisplayTimer()->SetHeld(true); // a loaded run's checks may outlast a timed box
            EXPECT_EQ(testsupport::BoxProblems(q, &f).join(u'\n').toStdString(), "");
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
    }
}

} // namespace
} // namespace qv
