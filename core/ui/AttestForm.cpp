#include "core/ui/AttestForm.h"

#include "core/login/AttestLogin.h"
#include "core/protocol/QVSockRequest.h"
#include "core/protocol/QVSockTrace.h"
#include "core/settings/RegInfo.h"
#include "core/system/SysHelpers.h"
#include "core/ui/DesktopSetup.h"
#include "platform/forms/ButtonFocus.h"
#include "platform/forms/EnterAnswer.h"
#include "platform/forms/Input.h"
#include "platform/forms/Timer.h"
#include "platform/sys/Credentials.h"
#include "platform/sys/TickCount.h"
#include "platform/text/Sjis.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>

namespace qv {

const QString kNoKeyringText =
    QStringLiteral("この環境ではパスワードを保存できません。次回もパスワードを入力してください");

namespace {

// One '*' for each character typed, not the style's round mark. Told by the style, not a style
// sheet: a control with a style sheet of its own takes the desktop's colours instead of its
// box's, and the password box turned dark grey beside a white ID box under a dark desktop.
class StarPasswordStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override
    {
        return hint == SH_LineEdit_PasswordCharacter ? int(u'*') : QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

} // namespace

void MakeLoginEdits(QWidget* parent, int left, int top, QLineEdit*& id, QLineEdit*& password)
{
    id = new QLineEdit(parent);
    id->setGeometry(left, top, 200, 22);
    password = new QLineEdit(parent);
    password->setGeometry(left, top + 32, 200, 22);
    password->setEchoMode(QLineEdit::Password);
    // Built on a style of the application's own kind, so the box looks as the ID box beside it.
    auto* stars = new StarPasswordStyle(NewApplicationStyle());
    stars->setParent(password);
    password->setStyle(stars);
    for (QLineEdit* e : {id, password}) {
        e->setMaxLength(16);
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
    }
}

bool FocusFirstEmptyLoginBox(QLineEdit* id, QLineEdit* password, QWidget* ok)
{
    QWidget* first = id->text().isEmpty() ? id : password->text().isEmpty() ? password : ok;
    first->setFocus();
    return first == ok;
}

TAttestForm::TAttestForm(WindowHandle mainWindow, QWidget* parent) : BorderlessDialog(parent), mainWindow_(mainWindow)
{
    setFixedSize(385, 348);
    SetTitle(QStringLiteral("         ユーザー認証"));
    QWidget* c = ContentArea();

    // The program's icon sits before the title on the title bar.
    Image1 = new QLabel(TitlePanel());
    Image1->setPixmap(QApplication::windowIcon().pixmap(16, 16));
    if (auto* tl = qobject_cast<QHBoxLayout*>(TitlePanel()->layout()))
        tl->insertWidget(0, Image1, 0, Qt::AlignTop);
    Image1->installEventFilter(this);
    AddDragHandle(Image1);

    Label9 = new QLabel(c);
    Label9->hide();
    VersionLabel = new QLabel(c);
    VersionLabel->setGeometry(16, 8, 340, 18);

    auto label = [c](const QString& text, int x, int y) {
        auto* l = new QLabel(text, c);
        l->move(x, y);
        return l;
    };
    label(QStringLiteral("USER ID"), 24, 40);
    label(QStringLiteral("Password"), 24, 72);
    label(QStringLiteral("Status"), 24, 170);

    MakeLoginEdits(c, 120, 36, Edit1, Edit2);

    CheckBox1 = new QCheckBox(QStringLiteral("このパスワードを保存する(&S)"), c);
    CheckBox1->setGeometry(120, 98, 240, 22);
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { tellNoKeyring(); });

    ToolBtn1 = new QPushButton(QStringLiteral("OK"), c);
    ToolBtn1->setGeometry(120, 130, 90, 26);
    ToolBtn2 = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), c);
    ToolBtn2->setGeometry(230, 130, 90, 26);
    connect(ToolBtn1, &QPushButton::clicked, this, [this] { loginAndClose(); });
    AddModalButton(ToolBtn2, mrCancel);
    NameAnswer(this, ToolBtn1);

    Memo1 = new QPlainTextEdit(c);
    Memo1->setGeometry(24, 190, 330, 70);
    Memo1->setReadOnly(true);
    Memo1->setFocusPolicy(Qt::NoFocus); // a status line, no Tab stop

    Label5 = label(QStringLiteral("認証に失敗する場合は"), 24, 268);
    Label6 = label(QStringLiteral("こちら"), 160, 268);
    Label7 = label(QStringLiteral("をご覧ください"), 200, 268);
    Label6->setCursor(Qt::PointingHandCursor);
    Label6->installEventFilter(this);
    for (QLabel* l : {Label5, Label6, Label7})
        l->hide();

    Timer1 = new TTimer(this);
    Timer1->SetEnabled(false);
    Timer1->SetInterval(500);
    Timer1->OnTimer = [this] { Timer1Timer(); };

    // On the monitor of the main window (or where it is going to show).
    if (QScreen* s = HomeScreen())
        move(s->availableGeometry().center() - rect().center());
    FormCreate();
}

void TAttestForm::FormCreate()
{
    VersionLabel->setText(LoginProfile().VersionText);
    if (!LoginProfile().ProductLabel.isEmpty()) {
        Label9->setText(LoginProfile().ProductLabel);
        const int w = Label9->sizeHint().width();
        Label9->setGeometry(16, 8, w, 18);
        Label9->show();
        VersionLabel->setGeometry(16 + w + 12, 8, 340 - w - 12, 18);
    }
    tries_ = 0;
    loginDone_ = false;
    const LoginParts stored = ReadStoredLogin();
    const QString storedId = stored.id.isEmpty() ? SplitLoginText(RegInfo.UserId).id : stored.id;
    if (!storedId.isEmpty()) {
        IsAlphaId = !(storedId[0] >= u'0' && storedId[0] <= u'9');
        Edit1->setText(storedId);
    }
    if (RegInfo.PassFlag != 0) {
        if (!storedId.isEmpty()) {
            Edit2->setText(stored.password);
        } else {
            bool opened = false;
            const QString other = ReadOtherProductLogin(&opened);
            if (opened && RegInfo.AutoAttest == -1)
                RegInfo.AutoAttest = 1;
            if (!other.trimmed().isEmpty()) {
                Edit1->setText(other.left(8).trimmed());
                Edit2->setText(other.mid(8, 8).trimmed());
            }
        }
    }
    if (RegInfo.AutoAttest == -1)
        RegInfo.AutoAttest = 0;
    CheckBox1->setChecked(RegInfo.PassFlag != 0);
}

// Without a keyring the password cannot be kept (it never goes to a plain file): say so when the
// box is ticked, by the user or already at the start, rather than leave the password box empty at
// the next start unexplained.
void TAttestForm::tellNoKeyring()
{
    if (!CheckBox1->isChecked() || toldNoKeyring_ || Credentials::sessionBusMayExist())
        return;
    toldNoKeyring_ = true;
    Memo1->setPlainText(kNoKeyringText);
}

void TAttestForm::showEvent(QShowEvent* e)
{
    BorderlessDialog::showEvent(e);
    tellNoKeyring();
    // With both boxes filled in the automatic login may go ahead.
    if (FocusFirstEmptyLoginBox(Edit1, Edit2, ToolBtn1) && RegInfo.AutoAttest != 0)
        Timer1->SetEnabled(true);
}

void TAttestForm::loginAndClose()
{
    // Only a login that is done closes the dialog with OK: after the third failure (OK
    // disabled) Enter and the timer do nothing.
    if (!ToolBtn1->isEnabled())
        return;
    pendingResult_ = mrOk;
    ToolBtn1Click();
    if (pendingResult_ == mrOk && loginDone_)
        SetModalResult(mrOk);
}

void TAttestForm::Timer1Timer()
{
    Timer1->SetEnabled(false);
    loginAndClose();
}

bool TAttestForm::eventFilter(QObject* o, QEvent* e)
{
    if (o == Image1 && e->type() == QEvent::MouseButtonDblClick) {
        if (OnShowTraceWindow)
            OnShowTraceWindow();
        return true;
    }
    if (o == Label6 && e->type() == QEvent::MouseButtonRelease) {
        OpenUrl(LoginHelpUrl(), true);
        return true;
    }
    return BorderlessDialog::eventFilter(o, e);
}

void TAttestForm::ToolBtn1Click()
{
    const QString id = Edit1->text();
    const QString password = Edit2->text();
    if (id.trimmed().isEmpty() || password.trimmed().isEmpty()) {
        pendingResult_ = mrNone;
        Memo1->setPlainText(id.trimmed().isEmpty() ? QStringLiteral("ＩＤを入力してください")
                                                   : QStringLiteral("パスワードを入力してください"));
        // The keys go on where the missing entry is asked for: a password typed next must never
        // land in the ID box, where it shows in clear.
        QLineEdit* missing = id.trimmed().isEmpty() ? Edit1 : Edit2;
        missing->setFocus(Qt::OtherFocusReason);
        missing->selectAll();
        QApplication::beep();
        return;
    }
    IsAlphaId = !(id[0] >= u'0' && id[0] <= u'9');
    loginDone_ = false;
    ToolBtn1->setEnabled(false);
    ToolBtn2->setEnabled(false);
    Memo1->clear();
    Memo1->setFocus();
    const QString loginText = MakeLoginText(id, password);
    if (DebugMode && OnShowTraceWindow)
        OnShowTraceWindow();
    int result = 0;
    if (!SessionCallActive) {
        result = LoginToServer(loginText);
        ++tries_;
    }
    if (result != 0) {
        Memo1->setPlainText(GetCommErrorText(result));
        QApplication::beep();
        pendingResult_ = mrNone;
    } else {
        LastLiveTick = GetTickCount();
        StoreLogin(loginText, CheckBox1->isChecked());
        loginDone_ = true;
        if (LoginProfile().AskServerDate)
            RequestServerDate(mainWindow_);
    }
    ToolBtn1->setEnabled(tries_ < 3);
    ToolBtn2->setEnabled(true);
}

} // namespace qv
