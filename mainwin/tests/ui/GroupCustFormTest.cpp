// The chart window groups' link dialog: its check boxes show the settings, a click enables 保存,
// 保存 writes them and 閉じる drops what was not saved. Real clicks; laid out in the dialog font.
#include "mainwin/ui/GroupCustForm.h"

#include "core/settings/RegInfo.h"
#include "mainwin/tests/ui/UiTestApp.h"
#include "platform/testsupport/LayoutCheck.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(GroupCustForm, ShowsSavesAndDropsTheLinkSettings)
{
    uitest::ensureApp();
    testsupport::JapaneseUiFont font;
    RegInfo = TRegInfo{};
    RegInfo.Rirar.LinkKehaiDraw = 0;
    TGroupCustForm d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const QStringList problems = testsupport::LayoutProblems(&d);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(d.Title(), QStringLiteral("  グループ動作設定"));
    EXPECT_EQ(d.Label1->text(), QStringLiteral("同じグループに設定した場合の連動\n処理を指定します。チェックを付けた\n"
                                               "項目はすべて同じ動作を行います。"));
    // The defaults: search, trend, colour, automatic update, hatching and values linked.
    const bool defaults[18] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 1};
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(d.CheckBoxes[size_t(i)]->isChecked(), defaults[i]) << i + 1;
    EXPECT_FALSE(d.SaveButton->isEnabled());
    const auto click = [](QCheckBox* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); };
    click(d.CheckBoxes[3]);  // 気配値表示
    click(d.CheckBoxes[13]); // 閉じる
    EXPECT_TRUE(d.SaveButton->isEnabled());
    EXPECT_EQ(RegInfo.Rirar.LinkKehaiDraw, 0) << "nothing is written before 保存";
    QTest::mouseClick(d.SaveButton, Qt::LeftButton);
    EXPECT_EQ(RegInfo.Rirar.LinkKehaiDraw, 1);
    EXPECT_EQ(RegInfo.Rirar.LinkAllClose, 1);
    EXPECT_EQ(RegInfo.Rirar.LinkUpDate, 1);
    EXPECT_FALSE(d.SaveButton->isEnabled());
    // A change left unsaved is dropped by 閉じる.
    click(d.CheckBoxes[0]);
    QTest::mouseClick(d.CloseButton, Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(RegInfo.Rirar.LinkUpDate, 1);
}

} // namespace
} // namespace qv
