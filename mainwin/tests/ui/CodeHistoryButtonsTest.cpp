// The code history buttons of the main window's code boxes: the names first, then the menu of
// the box's history; a chosen item goes into the box as if typed and confirmed.
#include "mainwin/tests/ui/MainShellTestEnv.h"

#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "mainwin/ui/BoardLists.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/threads/ReceiveThread.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace mainshelltest;

// Without pump the click's own events only: a reply it asks for is handled by the event loop, so
// what the click left waiting is still seen waiting.
void mouseClick(QWidget* w, QPoint local, bool pump = true)
{
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, QPointF(local), QPointF(w->mapToGlobal(local)), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    if (pump)
        QApplication::processEvents();
}
void mouseClick(QWidget* w, bool pump = true) { mouseClick(w, QPoint(w->width() / 2, w->height() / 2), pump); }

class CodeHistoryButtons : public ServerCase {
protected:
    void SetUp() override { startServer(); }
};

TEST_F(CodeHistoryButtons, CompanyBoxMenuEntersTheChosenCode)
{
    RegInfo.HisCodeEx[HistCompany][0] = QStringLiteral("10");
    RegInfo.HisCodeEx[HistCompany][1] = QStringLiteral("72031");
    TQVMainFrame f;
    Reports reports;
    reports.attach(f);
    f.resize(1100, 700);
    f.show();
    ASSERT_TRUE(pumpUntil([&] { return f.isVisible(); }, 5000));
    mouseClick(f.ViewButtons[7]);
    ASSERT_EQ(f.CurrentViewNo(), 7);
    TBoardLists& b = *f.BoardLists;
    QMenu* shown = nullptr;
    QPoint where;
    b.Popup = [&](QMenu* m, const QPoint& p) {
        shown = m;
        where = p;
    };
    ASSERT_TRUE(b.HisButton5->isVisible());
    ASSERT_EQ(ReplyTables().CodeNameCount, 0);
    mouseClick(b.HisButton5, false);
    EXPECT_FALSE(b.HisButton5->isEnabled()) << "waits for the names";
    ASSERT_TRUE(pumpUntil([&] { return shown != nullptr; }, 15000));
    EXPECT_TRUE(b.HisButton5->isEnabled());
    const auto actions = shown->actions();
    ASSERT_GE(actions.size(), 4);
    EXPECT_TRUE(actions[0]->text().startsWith(QStringLiteral("[東証] 7203 ")));
    EXPECT_TRUE(actions[1]->text().startsWith(QStringLiteral("[優先] 0010 ")));
    EXPECT_TRUE(actions[2]->isSeparator());
    shown->popup(where);
    ASSERT_TRUE(pumpUntil([&] { return shown->isVisible(); }, 5000));
    mouseClick(shown, shown->actionGeometry(actions[0]).center());
    EXPECT_EQ(b.CodeEdit4->text(), QStringLiteral("7203"));
    EXPECT_EQ(f.CompanyCodeText(), QStringLiteral("7203"));
    EXPECT_EQ(b.CompanyMarket, 1);
    ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
}

} // namespace
} // namespace qv
