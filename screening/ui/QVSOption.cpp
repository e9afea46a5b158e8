/*
 * Builds a modal settings dialog, loads two stored settings into its radio buttons and writes them
 * back only when the save button is clicked. Cancel and close both end with mrCancel and leave the
 * settings as they were. The reset of received data works apart from this: it acts at once on the
 * TScreenData passed in, keeps the window open and is not undone by cancelling. A caller therefore
 * has to look at DataReset whatever the modal result was.
 */
#include "screening/ui/QVSOption.h"

#include "platform/forms/EnterAnswer.h"
#include "screening/engine/QVSFio.h"
#include "screening/ui/QVSInfo.h"
#include "screening/ui/QVSReg.h"

#include "core/ui/QVInfo.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qv::scr {

TOptionForm::TOptionForm(TScreenData& data, QWidget* parent) : BorderlessDialog(parent), data_(data)
{
    SetTitle(QStringLiteral("スクリーニングの設定"));
    auto* v = new QVBoxLayout(ContentArea());
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(6);

    GroupBox1 = new QGroupBox(QStringLiteral("過去データ取得本数の設定"), ContentArea());
    auto* g1 = new QHBoxLayout(GroupBox1);
    // The group box as parent makes these three buttons exclude one another without affecting the
    // pair in GroupBox2, since Qt groups radio buttons by parent.
    RadioButton1 = new QRadioButton(QStringLiteral("100本"), GroupBox1);
    RadioButton2 = new QRadioButton(QStringLiteral("300本"), GroupBox1);
    RadioButton3 = new QRadioButton(QStringLiteral("500本"), GroupBox1);
    for (QRadioButton* b : {RadioButton1, RadioButton2, RadioButton3})
        g1->addWidget(b);
    g1->addStretch(1);
    v->addWidget(GroupBox1);

    GroupBox2 = new QGroupBox(QStringLiteral("検索開始時のデータ取得設定"), ContentArea());
    auto* g2 = new QHBoxLayout(GroupBox2);
    RadioButton6 = new QRadioButton(QStringLiteral("自動的に取得する"), GroupBox2);
    RadioButton7 = new QRadioButton(QStringLiteral("取得しない"), GroupBox2);
    g2->addWidget(RadioButton6);
    g2->addWidget(RadioButton7);
    g2->addStretch(1);
    v->addWidget(GroupBox2);

    GroupBox3 = new QGroupBox(QStringLiteral("受信データの初期化について"), ContentArea());
    auto* g3 = new QVBoxLayout(GroupBox3);
    g3->addWidget(new QLabel(QStringLiteral("通信が取れなかったり受信後のデータに不具合が生じた時"), GroupBox3));
    g3->addWidget(new QLabel(QStringLiteral("は下のボタンをクリックして下さい。"), GroupBox3));
    SpeedButton3 = new QPushButton(QStringLiteral("受信データ初期化"), GroupBox3);
    g3->addWidget(SpeedButton3, 0, Qt::AlignLeft);
    v->addWidget(GroupBox3);

    auto* bottom = new QHBoxLayout;
    Label7 = new QLabel(QStringLiteral("Version 2.40"), ContentArea());
    bottom->addWidget(Label7);
    bottom->addStretch(1);
    SpeedButton1 = new QPushButton(QStringLiteral("保存"), ContentArea());
    SpeedButton2 = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), ContentArea());
    CloseBtn = new QPushButton(QStringLiteral("閉じる"), ContentArea());
    bottom->addWidget(SpeedButton1);
    bottom->addWidget(SpeedButton2);
    bottom->addWidget(CloseBtn);
    v->addLayout(bottom);

    // RecvDataNo holds 1, 3 or 5 for 100, 300 or 500 bars. Any other value falls through to the
    // 500 button, so a stored 0 shows as 500本 and becomes 5 on the next save.
    const TRegInfo& r = ScreenSettings().Reg;
    (r.RecvDataNo == 1 ? RadioButton1 : r.RecvDataNo == 3 ? RadioButton2 : RadioButton3)->setChecked(true);
    (r.AutoRecvData ? RadioButton6 : RadioButton7)->setChecked(true);
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    AddModalButton(SpeedButton2, mrCancel);
    AddModalButton(CloseBtn, mrCancel);
    // Enter saves; the focus never starts on the reset, which deletes the received data.
    NameAnswer(this, SpeedButton1);
    // The size is fixed before centring so that the position is worked out from the final size.
    adjustSize();
    setFixedSize(sizeHint());
    CenterOnScreen();
}

void TOptionForm::SpeedButton1Click()
{
    TRegInfo& r = ScreenSettings().Reg;
    // Must mirror the mapping in the constructor: with 300本 checked this stores 3, which selects
    // RadioButton2 again next time.
    r.RecvDataNo = RadioButton1->isChecked() ? 1 : RadioButton2->isChecked() ? 3 : 5;
    r.AutoRecvData = RadioButton6->isChecked() ? 1 : 0;
    SetModalResult(mrOk);
}

void TOptionForm::SpeedButton3Click()
{
    if (!AskYesNo(QStringLiteral("確認"), QStringLiteral("受信データの初期化を行います"),
                  QStringLiteral("よろしいですか？")))
        return;
    data_.ResetReceivedData();
    // Set only after a confirmed reset and not cleared again by this form, so it still holds once
    // the dialog has closed.
    DataReset = true;
    ShowInfoMessage(QStringLiteral("確認"), QStringLiteral("受信ファイルを初期化しました"), QString(), QString(), 0,
                    true);
}

} // namespace qv::scr
