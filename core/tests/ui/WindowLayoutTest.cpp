// Layout of the login dialog, the message window, the trace window and the printing dialogs:
// shown at 96 DPI with the Japanese dialog font, every control fits its content, stays inside
// its parent and overlaps no sibling, and every text reads on its background, under the desktop's
// usual light colours and under a dark desktop.
#include "core/settings/RegInfo.h"
#include "core/tests/ui/CoreWinTestApp.h"
#include "core/ui/AttestForm.h"
#include "core/ui/QVInfo.h"
#include "core/ui/QVMargin.h"
#include "core/ui/QVPrint.h"
#include "core/ui/QVTrace.h"
#include "platform/grid/StringGrid.h"
#include "platform/testsupport/LayoutCheck.h"

#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qv {
namespace {

using testsupport::LayoutProblems;

void expectLaidOut(QWidget* w, const char* name)
{
    ASSERT_TRUE(w);
    w->show();
    ASSERT_TRUE(corewintest::pumpUntil([&] { return w->isVisible(); }, 2000));
    QApplication::processEvents();
    const QStringList problems = LayoutProblems(w) + testsupport::UnreadableTexts(w);
    EXPECT_TRUE(problems.isEmpty()) << name << ":\n  " << problems.join(QStringLiteral("\n  ")).toStdString();
}

void checkCoreWindows()
{
    corewintest::ensureApp();
    RegInfo = TRegInfo{};
    testsupport::JapaneseUiFont font;

    {
        // With the program's icon on its title bar.
        QPixmap icon(16, 16);
        icon.fill(Qt::darkCyan);
        QApplication::setWindowIcon(QIcon(icon));
        TAttestForm login;
        expectLaidOut(&login, "login dialog");
        QApplication::setWindowIcon(QIcon());
    }
    {
        TTraceForm trace;
        expectLaidOut(&trace, "trace window");
    }
    {
        TMarginForm margins;
        expectLaidOut(&margins, "print-margin dialog");
    }
    {
        TStringGrid grid;
        grid.SetColCount(5);
        grid.SetRowCount(40);
        TPrnGridForm range(&grid, QStringLiteral("一覧表"), 39, 0);
        expectLaidOut(&range, "print-range dialog");
    }
    struct Message {
        const char* name;
        QString l1, l2, l3;
        int icon;
    } messages[] = {
        {"message window, one line", QStringLiteral("保存しました"), {}, {}, 0},
        {"message window, three lines", QStringLiteral("起動エラー"),
         QStringLiteral("シミュレーションプログラムが見つかりません."), QStringLiteral("[/opt/quorvel/qvsmlton]"), 3},
    };
    // The question window is modal: it is looked at while it waits for the answer.
    QTimer::singleShot(0, [] {
        QPointer<TInfoForm> f = CurrentInfoForm;
        expectLaidOut(f, "question window");
        if (f)
            f->done(mrNo);
    });
    EXPECT_FALSE(ShowInfoQuestion(QStringLiteral("確認"), QStringLiteral("3番の内容は変更されています"),
                                  QStringLiteral("保存せずに移動してよろしいですか？")));
    for (const Message& m : messages) {
        ShowInfoMessage(QStringLiteral("確認"), m.l1, m.l2, m.l3, m.icon, false, 0);
        QPointer<TInfoForm> f = CurrentInfoForm;
        expectLaidOut(f, m.name);
        if (f)
            f->done(mrCancel);
        corewintest::pumpUntil([&] { return f.isNull(); }, 2000);
    }
}

TEST(WindowLayout, CoreWindowsFitTheirContent) { checkCoreWindows(); }

TEST(WindowLayout, CoreWindowsReadUnderADarkDesktop)
{
    testsupport::DarkDesktopPalette dark;
    checkCoreWindows();
}

} // namespace
} // namespace qv
