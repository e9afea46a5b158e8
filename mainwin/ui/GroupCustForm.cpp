/*
 * Shows 18 check boxes for the group link settings and writes them back to RegInfo.Rirar on
 * saving. One table pairs each caption with its settings field, and both the constructor and
 * SaveButtonClick walk it by the same index. The save button is enabled only while a click on a
 * box has not been saved; closing without saving leaves the settings as they were.
 */
#include "mainwin/ui/GroupCustForm.h"

#include "platform/forms/EnterAnswer.h"
#include "core/settings/RegInfo.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace {

// Key is a pointer to member, so one loop can read or write any of the fields through
// RegInfo.Rirar. A row's position also sets its box's place and object name, CheckBox1 for the
// first, so moving a row changes both.
struct TLinkBox {
    const char* Caption;
    int32_t TRirarRegInfo::*Key;
};

// In the order the dialog shows them.
const TLinkBox kLinkBoxes[18] = {
    {"[検索]ボタンによる更新処理", &TRirarRegInfo::LinkUpDate},
    {"[検索]ボタンによる表示足・期間の変更", &TRirarRegInfo::LinkRirarMode},
    {"同足表示時の期間変更", &TRirarRegInfo::LinkKikan},
    {"ティック表示時の気配値表示", &TRirarRegInfo::LinkKehaiDraw},
    {"ティック表示時の最高安値ライン表示", &TRirarRegInfo::LinkHiLowLine},
    {"ティック表示時の前日終値ライン表示", &TRirarRegInfo::LinkBValueLine},
    {"ティック表示時のVWAPライン表示", &TRirarRegInfo::LinkVWapLine},
    {"権利落ち修正", &TRirarRegInfo::LinkKenriOti},
    {"同足・同期間表示時のトレンドの同期", &TRirarRegInfo::LinkTrend},
    {"同足・同期間表示時の登録指標の表示", &TRirarRegInfo::LinkShihyou},
    {"ホームページ表示", &TRirarRegInfo::LinkHomePage},
    {"色調変更", &TRirarRegInfo::LinkColor},
    {"印刷", &TRirarRegInfo::LinkPrint},
    {"閉じる", &TRirarRegInfo::LinkAllClose},
    {"自動更新", &TRirarRegInfo::LinkAllUpDate},
    {"網掛け表示", &TRirarRegInfo::LinkAmikake},
    {"最大、最小化の同期", &TRirarRegInfo::LinkAllMinimize},
    {"高安値数値表示", &TRirarRegInfo::LinkKoyamaMode},
};

} // namespace

TGroupCustForm::TGroupCustForm(QWidget* parent) : BorderlessDialog(parent)
{
    setObjectName(QStringLiteral("TGroupCustForm"));
    setWindowTitle(QStringLiteral("グループ設定"));
    SetTitle(QStringLiteral("  グループ動作設定"));
    auto* v = new QVBoxLayout(ContentArea());
    v->setContentsMargins(8, 6, 8, 8);
    v->setSpacing(6);
    Label1 = new QLabel(ContentArea());
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setText(QStringLiteral("同じグループに設定した場合の連動\r処理を指定します。チェックを付けた\r"
                                   "項目はすべて同じ動作を行います。")
                        .replace(QLatin1Char('\r'), QLatin1Char('\n')));
    v->addWidget(Label1);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(2);
    for (int i = 0; i < 18; ++i) {
        auto* b = new QCheckBox(QString::fromUtf8(kLinkBoxes[i].Caption), ContentArea());
        b->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        b->setChecked(RegInfo.Rirar.*kLinkBoxes[i].Key != 0);
        // clicked, unlike toggled, is not sent by setChecked, so filling in the stored values does
        // not count as a change. SaveButton does not exist yet here; the lambda reads it through
        // this at the click.
        connect(b, &QCheckBox::clicked, this, [this] { SaveButton->setEnabled(true); });
        // Nine rows to a column: index 12 lands in row 3 of the second column.
        grid->addWidget(b, i % 9, i / 9);
        CheckBoxes[size_t(i)] = b;
    }
    v->addLayout(grid);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    SaveButton = new QPushButton(QStringLiteral("保存"), ContentArea());
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    SaveButton->setToolTip(QStringLiteral("上記の内容で保存します"));
    SaveButton->setEnabled(false);
    CloseButton = new QPushButton(QStringLiteral("閉じる"), ContentArea());
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    row->addWidget(SaveButton);
    row->addWidget(CloseButton);
    v->addLayout(row);
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    AddModalButton(CloseButton, 2);
    NameAnswer(this, SaveButton);
    adjustSize();
    CenterOnScreen();
}

void TGroupCustForm::SaveButtonClick()
{
    // Stores exactly 1 or 0, so another nonzero value, which was shown as checked, becomes 1.
    for (int i = 0; i < 18; ++i)
        RegInfo.Rirar.*kLinkBoxes[i].Key = CheckBoxes[size_t(i)]->isChecked() ? 1 : 0;
    SaveButton->setEnabled(false);
}

} // namespace qv
