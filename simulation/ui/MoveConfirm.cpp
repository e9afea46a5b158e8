/*
 * Builds a frameless yes/no dialog and runs it modally, giving the caller both the answer and the
 * wish to see the dialog again. ConfirmMove keeps the form on its stack, styles the message panel
 * through an object name set in the constructor, waits in ShowModal and then reads the check box
 * from the closed form. Storing the returned flag is left to the caller.
 */
#include "simulation/ui/MoveConfirm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/forms/EnterAnswer.h"
#include "platform/forms/Input.h"
#include "platform/forms/WidgetColour.h"

namespace qv::sim {

TIntroForm::TIntroForm(QWidget* parent) : BorderlessDialog(parent, true)
{
    setObjectName(QStringLiteral("IntroForm"));
    SetTitle(QStringLiteral("移動確認"));
    Icon = new QLabel(TitlePanel());
    Icon->setObjectName(QStringLiteral("Image2"));
    // The icon is a square with the height the title label asks for, so it follows the title's
    // font.
    const int side = TitleLabel()->sizeHint().height();
    Icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(side, side));
    Icon->setFixedSize(side, side);
    if (auto* row = qobject_cast<QBoxLayout*>(TitlePanel()->layout()))
        row->insertWidget(0, Icon);
    AddDragHandle(Icon);
    QWidget* content = ContentArea();
    QFont bold = content->font();
    bold.setBold(true);
    bold.setPixelSize(13);
    content->setFont(bold);

    // The rounded panel the message sits on.
    Picture = new QLabel(content);
    // ConfirmMove's style sheet selects the panel by this name. Under another name the cream
    // background and border would be lost; a plain QLabel selector would also frame Memo, which is
    // a child label.
    Picture->setObjectName(QStringLiteral("Image1"));
    Memo = new QLabel(
        QStringLiteral(
            "現在表示している画面から移動しますか？\n\n現在の表示内容を一旦クリアして他の結果へ移動します。"),
        Picture);
    Memo->setObjectName(QStringLiteral("Memo1"));
    Memo->setWordWrap(true);
    auto* inside = new QVBoxLayout(Picture);
    inside->setContentsMargins(18, 14, 18, 14);
    inside->addWidget(Memo);
    Picture->setMinimumHeight(110);
    Picture->setAutoFillBackground(false);

    CheckBox1 = new QCheckBox(QStringLiteral("次回もこの画面を表示する"), content);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    YesButton = new QPushButton(QStringLiteral("はい"), content);
    YesButton->setObjectName(QStringLiteral("YesButton"));
    NoButton = new QPushButton(QStringLiteral("いいえ"), content);
    NoButton->setObjectName(QStringLiteral("NoButton"));
    // These codes come back from ShowModal, where ConfirmMove compares them with mrYes.
    AddModalButton(YesButton, mrYes);
    AddModalButton(NoButton, mrNo);
    NameAnswer(this, NoButton); // Enter stays where the user is
    AddDragHandle(content);
    AddDragHandle(Picture);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CheckBox1);
    buttons->addStretch();
    buttons->addWidget(YesButton);
    buttons->addWidget(NoButton);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(12, 10, 12, 10);
    v->addWidget(Picture, 1);
    v->addLayout(buttons);
    resize(468, 267);
    CenterOnScreen();
}

bool ConfirmMove(QWidget* parent, int32_t& introduction)
{
    TIntroForm form(parent);
    form.Picture->setStyleSheet(QString());
    // The rounded rectangle: pen 0xC4E4E8, brush 0xDDFFFF (BGR).
    form.Picture->setStyleSheet(
        QStringLiteral("QLabel#Image1 { background: #FFFFDD; border: 1px solid #E8E4C4; border-radius: 15px; }"));
    // The message reads on the cream panel whatever the desktop's text colour.
    SetRoleColour(form.Memo, QPalette::WindowText, TextColourOn(QColor(0xFF, 0xFF, 0xDD)));
    const int result = form.ShowModal();
    // Written whatever the answer was: 1 when ticked, 0 when cleared. Any result other than mrYes
    // counts as a refusal.
    introduction = form.CheckBox1->isChecked() ? 1 : 0;
    return result == mrYes;
}

} // namespace qv::sim
