// The chart view's small boxes at the keyboard, as a user meets them under a light and a dark
// desktop: the copy of an indicator set (the framed number picked with Enter, then OK copies) and the
// detail items' chooser (a control marked at the opening, Enter ends it, every stop marked after a
// move), each under the box checks.
#include "chartscreens/engine/DetailItems.h"
#include "chartscreens/engine/TechSetFile.h"
#include "chartscreens/ui/InfoItemForm.h"
#include "chartscreens/ui/TechForms.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/keys/FocusMarks.h"
#include "platform/testsupport/keys/BoxProblems.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/OffscreenApp.h"

#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace qv {
namespace {

class ChartBoxKeys : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        testsupport::ensureOffscreenApp("qv_chartscreens_tests");
        if (GetParam())
            dark_.emplace();
        font_.emplace();
        owner_ = std::make_unique<QWidget>();
        owner_->resize(900, 600);
        owner_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner_.get()));
    }
    std::optional<testsupport::DarkDesktopPalette> dark_;
    std::optional<testsupport::JapaneseUiFont> font_;
    std::unique_ptr<QWidget> owner_;
};
INSTANTIATE_TEST_SUITE_P(Desktop, ChartBoxKeys, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Dark" : "Light"; });

// チャート, 日足, 指標, 複写 from set 1: the box opens with the focus on "2", framed; Enter picks it
// as a click does (the box stays), Space keeps it picked, and Enter on OK copies set 1 there.
TEST_P(ChartBoxKeys, TheCopyBoxPicksTheFramedNumberOnEnterAndCopiesOnOk)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QFile source(folder + TechSetFileName(2, 1));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("set one\r\n");
    source.close();
    QStringList errors;
    TTechRegForm box(
        folder, 2, 1, [](const QString&, const QString&, const QString&) { return true; },
        [&](const QString& path) { errors << path; }, owner_.get());
    box.CenterOver(owner_.get());
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    ASSERT_TRUE(testsupport::TakeKeyboard(&box));
    ASSERT_EQ(QApplication::focusWidget(), box.CpChartBt[2]);
    EXPECT_EQ(testsupport::UnmarkedAtOpen(&box).join(u'\n').toStdString(), "");
    EXPECT_EQ(testsupport::BoxProblems(&box, owner_.get()).join(u'\n').toStdString(), "");
    ASSERT_TRUE(testsupport::TabTo(box.CpChartBt[2]));
    QTest::keyClick(box.CpChartBt[2], Qt::Key_Return);
    ASSERT_TRUE(box.OkBtn->isEnabled()) << "Enter on the framed 2 did not pick it";
    EXPECT_EQ(box.Target, 2);
    ASSERT_TRUE(box.isVisible());
    testsupport::TypeKey(Qt::Key_Space);
    EXPECT_EQ(box.Target, 2);
    ASSERT_TRUE(testsupport::TabTo(box.OkBtn));
    QTest::keyClick(box.OkBtn, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box.isVisible(); }, 5000));
    EXPECT_EQ(box.ModalResult(), mrOk);
    EXPECT_TRUE(QFile::exists(folder + TechSetFileName(2, 2)));
    EXPECT_TRUE(errors.isEmpty());
}

// The tick list's 詳細表示設定: a control is marked at the opening and Enter ends the box.
TEST_P(ChartBoxKeys, TheDetailChooserOpensMarkedAndEndsOnEnter)
{
    TInfoItemForm box(DefaultDetailItemOrder(), {}, {}, owner_.get());
    box.CenterOver(owner_.get());
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(testsupport::BoxProblems(&box, owner_.get()).join(u'\n').toStdString(), "");
    ASSERT_TRUE(testsupport::TakeKeyboard(&box));
    EXPECT_EQ(testsupport::UnmarkedAtOpen(&box).join(u'\n').toStdString(), "");
    testsupport::TypeKey(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box.isVisible(); }, 5000));
}

// The chooser after an item moved down by the keys: each stop, the moved item's row included,
// shows the focus, and looks different from how it looks while another stop has it.
TEST_P(ChartBoxKeys, TheDetailChooserShowsItsFocusAfterAMove)
{
    TInfoItemForm box(DefaultDetailItemOrder(), {}, {}, owner_.get());
    box.CenterOver(owner_.get());
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    ASSERT_TRUE(testsupport::TakeKeyboard(&box));
    ASSERT_TRUE(testsupport::TabTo(box.ListBox1));
    testsupport::TypeKey(Qt::Key_Down);
    const int row = box.ListBox1->currentRow();
    ASSERT_GE(row, 0);
    ASSERT_TRUE(testsupport::TabTo(box.MoveDownBtn));
    testsupport::TypeKey(Qt::Key_Space);
    ASSERT_EQ(box.ListBox1->currentRow(), row + 1);
    ASSERT_TRUE(testsupport::TabTo(box.ListBox1));
    EXPECT_EQ(testsupport::UnmarkedStopsOf(&box).join(u'\n').toStdString(), "");
}

} // namespace
} // namespace qv
