// The screening window's hooks open the condition editor (with the settings' help address and the
// detail grid's row) and copy conditions through the result menus' actions.
#include "screening/ui/QVSEditorHooks.h"

#include "screening/ui/QVSMain.h"
#include "screening/ui/QVSReg.h"
#include "screening/ui/QVSRegist.h"
#include "screening/ui/QVSInfo.h"
#include "screening/ui/tests/DialogTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace qv;
using namespace qv::scr;
using namespace qv::scr::test;

// Drives two of the window's hooks against one live frame, first the modal condition editor and
// then the copy of a numbered condition file. The environment variable, hook table and message
// window style are process-wide, so they are set before the frame exists and put back once it is
// destroyed.
TEST(EditorHooks, ConditionEditorAndCopyOpenFromTheWindow)
{
    testsupport::ensureOffscreenApp("qv_screen_ui_tests");
    UseScreeningInfoForm();
    QTemporaryDir settings, dataDir, programDir;
    // An unset variable and an empty one both read as empty here, and both end up unset at the
    // end.
    const QByteArray saved = qgetenv("QV_SETTINGS_DIR");
    qputenv("QV_SETTINGS_DIR", QFile::encodeName(settings.path()));
    ScreenSettings() = TScreenSettings{};
    ScreenSettings().Reg.Introduction = 0;
    ScreenSettings().Reg.DataUpDateNo = 2;
    ScreenSettings().Reg.HelpJknURLPath = QStringLiteral("http://127.0.0.1:1/jknhelp/");
    InstallEditorHooks();
    // Any message the window puts up at its start is answered.
    QTimer watcher;
    // Polls through the whole test, not only at the start. A message window counts as a failure
    // but still gets Enter, so a modal wait cannot hang the run.
    QObject::connect(&watcher, &QTimer::timeout, [] {
        if (CurrentInfoForm && CurrentInfoForm->isVisible()) {
            ADD_FAILURE() << CurrentInfoForm->Label1()->text().toStdString();
            QTest::keyClick(CurrentInfoForm, Qt::Key_Return);
        }
    });
    watcher.start(50);
    {
        TMainFrame frame(dataDir.path() + u'/', programDir.path());
        QString number, help;
        // Queued before the hook is called, because that call returns only after the editor
        // closes; the timer runs inside the editor's own event loop. The texts are copied out
        // while the editor is still open.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(pumpUntil([&] { return qobject_cast<TRegistForm*>(QApplication::activeModalWidget()); }, 5000));
            auto* editor = qobject_cast<TRegistForm*>(QApplication::activeModalWidget());
            number = editor->TourokuNoPanel->text();
            help = editor->HelpBaseAddress;
            testsupport::ClickControl(editor->CloseBtn);
        });
        MainFrameHooks().OpenConditionEditor(frame, 5);
        EXPECT_EQ(number, QStringLiteral(" 005"));
        EXPECT_EQ(help, QStringLiteral("http://127.0.0.1:1/jknhelp/"));

        // Uses the same folder as the frame, so the hook finds condition 2 there and leaves its
        // copy as number 6.
        TScreenData data(dataDir.path());
        TConditionRecord c;
        c.RowCount = 1;
        c.Rows[0].IndicatorId = 1;
        c.Rows[0].CriterionId = 1;
        ASSERT_TRUE(WriteConditionFile(data, c, 2));
        MainFrameHooks().CopyNumberedFile(frame, QStringLiteral("T"), 2, 1, 6);
        EXPECT_TRUE(QFile::exists(data.path(ConditionFileName(6))));
    }
    MainFrameHooks() = TMainFrameHooks{};
    WaitBoxesGone();
    SetInfoFormStyle(InfoFormStyle::Quorvel);
    if (saved.isEmpty())
        qunsetenv("QV_SETTINGS_DIR");
    else
        qputenv("QV_SETTINGS_DIR", saved);
}
