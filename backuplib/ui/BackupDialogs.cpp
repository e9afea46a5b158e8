/*
 * Builds the small windows that surround a file transfer: a message box, a choice for a file
 * already at the destination, a chooser for a registration number, and a progress window. Each
 * constructor lays widgets into the base class's content area and wires the buttons; the show
 * method then fills in texts, runs the modal loop and returns a plain int. The two choosers keep
 * that int in answer_, set to -1 before each showing, so leaving without a stored choice reads as
 * cancel. The progress window does not block: its owner pushes captions and positions into it and
 * hears of its button through OnCancel.
 */
#include "backuplib/ui/BackupDialogs.h"

#include "platform/forms/EnterAnswer.h"
#include "platform/fonts/FontTable.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace qv::backup {

namespace {

const QString kFace = QStringLiteral("ＭＳ Ｐゴシック");

// Callers pass a positive height and the sign is flipped here, the Windows way of asking for
// character height instead of cell height.
QFont bodyFont(int height = 16) { return MakeFont(kFace, -height, true); }

QLabel* bodyLabel(QWidget* parent, const QString& text = {}, int height = 16)
{
    auto* l = new QLabel(text, parent);
    l->setFont(bodyFont(height));
    return l;
}

QPushButton* button(QWidget* parent, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setFont(MakeFont(kFace, -12));
    // 88 is a floor, not a fixed width: "OK" gets it, while a longer caption may widen its button.
    b->setMinimumWidth(88);
    return b;
}

// The four pictures of the message box, 32 x 32.
QPixmap iconPicture(int icon)
{
    QPixmap pm(32, 32);
    // A new QPixmap has undefined contents, so without this the area around the shape would show
    // garbage.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(20);
    p.setFont(f);
    switch (icon) {
    case kIconWarning: {
        QPainterPath tri;
        tri.moveTo(16, 2);
        tri.lineTo(30, 29);
        tri.lineTo(2, 29);
        tri.closeSubpath();
        p.fillPath(tri, QColor(255, 210, 0));
        p.setPen(Qt::black);
        p.drawPath(tri);
        p.drawText(QRect(0, 6, 32, 24), Qt::AlignCenter, QStringLiteral("!"));
        break;
    }
    case kIconError:
        p.setBrush(QColor(220, 0, 0));
        p.setPen(Qt::NoPen);
        p.drawEllipse(1, 1, 30, 30);
        p.setPen(QPen(Qt::white, 4));
        p.drawLine(10, 10, 22, 22);
        p.drawLine(22, 10, 10, 22);
        break;
    // The question icon and any number without a case of its own end here; only kIconInfo changes
    // the letter to "i".
    default: { // question and information balloons
        p.setBrush(Qt::white);
        p.setPen(QPen(QColor(0, 0, 160), 2));
        p.drawEllipse(2, 2, 28, 24);
        // The path is left open. drawPath fills it with the white brush, which hides the ellipse's
        // outline between the two ends, and strokes just the two outer sides, so balloon and tail
        // look like one shape.
        QPainterPath tail;
        tail.moveTo(8, 22);
        tail.lineTo(5, 31);
        tail.lineTo(14, 25);
        p.drawPath(tail);
        p.setPen(QColor(0, 0, 160));
        p.drawText(QRect(2, 2, 28, 24), Qt::AlignCenter, icon == kIconInfo ? QStringLiteral("i") : QStringLiteral("?"));
        break;
    }
    }
    return pm;
}

void setupLook(BorderlessDialog* d, const QString& title)
{
    d->SetTitle(title);
    // With the close mark hidden, the buttons in the content area are the visible way out, and
    // each of them sets a definite answer.
    d->CloseMark()->hide();
    QFont tf = d->TitleLabel()->font();
    tf.setBold(true);
    d->TitleLabel()->setFont(MakeFont(kFace, -16, true));
}

} // namespace

// ---- message box ----

TMsgForm::TMsgForm(QWidget* parent) : BorderlessDialog(parent)
{
    setupLook(this, QString());
    setObjectName(QStringLiteral("MsgForm"));
    Image1 = new QLabel(TitlePanel());
    Image1->setFixedSize(32, 32);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The cast is unchecked and relies on the title panel's layout being a horizontal box. Index 0
    // puts the picture before whatever the panel already holds.
    static_cast<QHBoxLayout*>(TitlePanel()->layout())->insertWidget(0, Image1);
    auto* v = new QVBoxLayout(ContentArea());
    v->setContentsMargins(16, 12, 16, 12);
    Label2 = bodyLabel(ContentArea());
    Label3 = bodyLabel(ContentArea());
    Label4 = bodyLabel(ContentArea());
    for (QLabel* l : {Label2, Label3, Label4})
        v->addWidget(l);
    auto* h = new QHBoxLayout;
    h->addStretch();
    Button1 = button(ContentArea(), QStringLiteral("はい"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = button(ContentArea(), QStringLiteral("いいえ"));
    Button2->setObjectName(QStringLiteral("Button2"));
    h->addWidget(Button1);
    h->addWidget(Button2);
    h->addStretch();
    v->addLayout(h);
    AddModalButton(Button1, mrYes);
    AddModalButton(Button2, mrNo);
    // Enter answers as the right button does: "OK", or "いいえ" to a question.
    NameAnswer(this, Button2);
}

// One pair of buttons serves both kinds. For any kind but 1 the first button is hidden and the
// second, which yields mrNo, reads "OK". An acknowledged message therefore returns -1 just as
// "いいえ" does, so a caller may take nothing but 1 as consent.
int TMsgForm::ShowMsg(const QString& title, const QString& line1, const QString& line2, const QString& line3,
                      int buttonKind, int icon)
{
    SetTitle(title);
    Label2->setText(line1);
    Label3->setText(line2);
    Label4->setText(line3);
    Image1->setPixmap(iconPicture(icon));
    Button1->setVisible(buttonKind == 1);
    Button2->setText(buttonKind == 1 ? QStringLiteral("いいえ") : QStringLiteral("OK"));
    // The new texts and the hidden button change the size the layout wants, so the box is fitted
    // first; centring before that would use the old size.
    adjustSize();
    CenterOnScreen();
    raise();
    const int r = ShowModal();
    return r == mrYes ? 1 : -1;
}

// The dialog lives on the stack for one question, so no text or button state carries over to the
// next.
int ShowMsg(QWidget* parent, const QString& title, const QString& line1, const QString& line2, const QString& line3,
            int buttonKind, int icon)
{
    TMsgForm f(parent);
    return f.ShowMsg(title, line1, line2, line3, buttonKind, icon);
}

// ---- same-number dialog ----

TCheckForm::TCheckForm(QWidget* parent) : BorderlessDialog(parent)
{
    setupLook(this, QStringLiteral("同じ登録番号ファイルの処理"));
    setObjectName(QStringLiteral("CheckForm"));
    auto* v = new QVBoxLayout(ContentArea());
    v->setContentsMargins(14, 10, 14, 10);
    auto* head = new QHBoxLayout;
    head->addWidget(
        bodyLabel(ContentArea(), QStringLiteral("同じ登録番号のファイルがあります。処理方法を選択してください。")));
    ItemLabel = bodyLabel(ContentArea());
    head->addWidget(ItemLabel);
    head->addStretch();
    v->addLayout(head);
    auto* g = new QGridLayout;
    g->addWidget(bodyLabel(ContentArea(), QStringLiteral("コピー元")), 0, 0);
    FromTitleLabel = bodyLabel(ContentArea());
    FromFileLabel = bodyLabel(ContentArea(), {}, 12);
    g->addWidget(FromTitleLabel, 0, 1);
    g->addWidget(FromFileLabel, 1, 1);
    g->addWidget(bodyLabel(ContentArea(), QStringLiteral("コピー先")), 2, 0);
    ToTitleLabel = bodyLabel(ContentArea());
    ToFileLabel = bodyLabel(ContentArea(), {}, 12);
    g->addWidget(ToTitleLabel, 2, 1);
    g->addWidget(ToFileLabel, 3, 1);
    g->setColumnStretch(1, 1);
    v->addLayout(g);
    auto* box = new QGroupBox(QStringLiteral("処理方法"), ContentArea());
    box->setFont(bodyFont(12));
    auto* bl = new QHBoxLayout(box);
    // The order is the order of the modes: index i stands for mode i + 1. GetDLMode and the preset
    // in ShowDialog both rely on it.
    const char* captions[4] = {"新しい時に上書き", "上書きする", "上書きしない", "登録番号指定"};
    for (int i = 0; i < 4; ++i) {
        RadioButton[i] = new QRadioButton(QString::fromUtf8(captions[i]), box);
        RadioButton[i]->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
        bl->addWidget(RadioButton[i]);
    }
    v->addWidget(box);
    auto* h = new QHBoxLayout;
    h->addStretch();
    OKButton = button(ContentArea(), QStringLiteral("OK"));
    AllButton = button(ContentArea(), QStringLiteral("以降すべてに適用"));
    CancelButton = button(ContentArea(), QStringLiteral("キャンセル"));
    for (QPushButton* b : {OKButton, AllButton, CancelButton})
        h->addWidget(b);
    h->addStretch();
    v->addLayout(h);
    // The mode is read before the result is set, so answer_ is ready when the modal loop ends.
    connect(OKButton, &QPushButton::clicked, this, [this] {
        answer_ = GetDLMode();
        SetModalResult(mrOk);
    });
    NameAnswer(this, OKButton);
    connect(AllButton, &QPushButton::clicked, this, [this] {
        // Adding 10 marks the choice as lasting: mode 2 comes back as 12, from which both the mode
        // and the wish to apply it to the following files can be read.
        answer_ = GetDLMode() + 10;
        SetModalResult(mrOk);
    });
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        answer_ = -1;
        SetModalResult(mrCancel);
    });
}

// Tests from the last button down and falls back to 1, so the result stays within 1 to 4 even when
// no button is checked.
int TCheckForm::GetDLMode() const
{
    if (RadioButton[3]->isChecked())
        return 4;
    if (RadioButton[2]->isChecked())
        return 3;
    if (RadioButton[1]->isChecked())
        return 2;
    return 1;
}

int TCheckForm::ShowDialog(int x, int y, int defaultMode, const QString& captionSuffix, const TQVFileRec& source,
                           const TQVFileRec& destination, int lastIndex)
{
    ItemLabel->setText(u'(' + KindCaption(destination.Kind) + u')');
    FromTitleLabel->setText(GetFileNumStr(source.Kind, source.Name()) + source.TitleText());
    FromFileLabel->setText(source.Time() + QStringLiteral(" (") + source.Name() + u')');
    ToTitleLabel->setText(GetFileNumStr(destination.Kind, destination.Name()) + destination.TitleText());
    ToFileLabel->setText(destination.Time() + QStringLiteral(" (") + destination.Name() + u')');
    SetTitle(QStringLiteral("同じ登録番号ファイルの処理") + captionSuffix);
    // A mode outside 2 to 4 selects the first button: 3 gives index 2, while 0 or 12 gives index
    // 0.
    RadioButton[defaultMode >= 2 && defaultMode <= 4 ? defaultMode - 1 : 0]->setChecked(true);
    // With lastIndex 0 there are no following files for the choice to apply to.
    AllButton->setEnabled(lastIndex > 0);
    adjustSize();
    // (x, y) is the wanted centre, so half the size is taken off. The size must be the adjusted
    // one, hence adjustSize comes earlier.
    move(x - width() / 2, y - height() / 2);
    raise();
    answer_ = -1;
    ShowModal();
    return answer_;
}

// ---- registration-number dialog ----

TMsgFileForm::TMsgFileForm(bool& numberInputMode, QWidget* parent)
    : BorderlessDialog(parent), numberInputMode_(numberInputMode)
{
    setupLook(this, QStringLiteral("登録番号の指定"));
    setObjectName(QStringLiteral("MsgFileForm"));
    auto* v = new QVBoxLayout(ContentArea());
    v->setContentsMargins(14, 10, 14, 10);
    auto* head = new QHBoxLayout;
    head->addWidget(bodyLabel(ContentArea(), QStringLiteral("登録番号を指定してください。")));
    ItemLabel = bodyLabel(ContentArea());
    head->addWidget(ItemLabel);
    head->addStretch();
    v->addLayout(head);
    NameLabel = bodyLabel(ContentArea());
    v->addWidget(NameLabel);
    auto* radios = new QHBoxLayout;
    RadioButton1 = new QRadioButton(QStringLiteral("空き番号から指定"), ContentArea());
    RadioButton2 = new QRadioButton(QStringLiteral("入力して指定"), ContentArea());
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    for (QRadioButton* r : {RadioButton1, RadioButton2}) {
        r->setFont(bodyFont(12));
        radios->addWidget(r);
        // Releasing the mouse over a radio button switches the input.
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            // A switch makes both buttons emit toggled, one going off and one going on. Acting on
            // the latter alone runs ChangeRadio once.
            if (on)
                ChangeRadio();
        });
    }
    radios->addStretch();
    v->addLayout(radios);
    auto* row = new QHBoxLayout;
    row->addWidget(bodyLabel(ContentArea(), QStringLiteral("登録番号"), 12));
    ComboBox1 = new QComboBox(ContentArea());
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(80);
    Edit1 = new QLineEdit(ContentArea());
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // The pattern admits digits and also an empty text; the range is checked in okClick.
    Edit1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit1));
    Edit1->setFixedWidth(80);
    row->addWidget(ComboBox1);
    row->addWidget(Edit1);
    MaxLabel = bodyLabel(ContentArea(), {}, 12);
    MaxLabel->setStyleSheet(QStringLiteral("color: red;"));
    row->addWidget(MaxLabel);
    row->addStretch();
    v->addLayout(row);
    auto* h = new QHBoxLayout;
    h->addStretch();
    OKButton = button(ContentArea(), QStringLiteral("OK"));
    CancelButton = button(ContentArea(), QStringLiteral("キャンセル"));
    h->addWidget(OKButton);
    h->addWidget(CancelButton);
    h->addStretch();
    v->addLayout(h);
    Edit1->hide();
    MaxLabel->hide();
    connect(OKButton, &QPushButton::clicked, this, [this] { okClick(); });
    NameAnswer(this, OKButton);
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        answer_ = -1;
        SetModalResult(mrCancel);
    });
}

// Shows the list or the typed input, the latter with its limit text, and rebuilds the tab chain so
// that the visible input leads to OK and then cancel.
void TMsgFileForm::ChangeRadio()
{
    const bool list = RadioButton1->isChecked();
    ComboBox1->setVisible(list);
    Edit1->setVisible(!list);
    MaxLabel->setVisible(!list);
    QWidget* input = list ? static_cast<QWidget*>(ComboBox1) : Edit1;
    setTabOrder(input, OKButton);
    setTabOrder(OKButton, CancelButton);
    // ShowMsgFile also calls this before the dialog is on screen; the focus moves only on a switch
    // made while it is visible.
    if (isVisible())
        input->setFocus();
}

// The dialog closes only from the branches that store a number. Otherwise the handler just returns
// and the user can correct the input.
void TMsgFileForm::okClick()
{
    if (RadioButton1->isChecked()) {
        // This writes through the reference into the owner's flag, so the next dialog opens in the
        // mode used last. It happens before the number is checked.
        numberInputMode_ = false;
        bool ok = false;
        const int n = ComboBox1->currentText().toInt(&ok);
        if (!ok)
            return; // not a number: the dialog stays
        answer_ = n;
        SetModalResult(mrOk);
        return;
    }
    numberInputMode_ = true;
    bool ok = false;
    const int n = Edit1->text().toInt(&ok);
    // With a MaxFileNo of 50, "0", "51" and an empty field all fail here and the dialog stays
    // open.
    if (ok && n >= 1 && n <= FileKind(kind_).MaxFileNo) {
        answer_ = n;
        SetModalResult(mrOk);
    }
}

int TMsgFileForm::ShowMsgFile(const QString& nameLine, int kind, const QStringList& freeNumbers)
{
    (numberInputMode_ ? RadioButton2 : RadioButton1)->setChecked(true);
    ComboBox1->clear();
    // With no free number to offer, typing is forced whatever the remembered mode says.
    if (freeNumbers.isEmpty()) {
        RadioButton1->setEnabled(false);
        RadioButton2->setChecked(true);
    } else {
        ComboBox1->addItems(freeNumbers);
        ComboBox1->setCurrentIndex(0);
    }
    // Checking a radio button that is already checked emits no toggled signal, so the matching
    // input is shown by an explicit call.
    ChangeRadio();
    NameLabel->setText(nameLine);
    ItemLabel->setText(u'(' + KindCaption(kind) + u')');
    // okClick looks up the upper limit by this kind, so it must be set before the modal loop
    // starts.
    kind_ = kind;
    const int max = FileKind(kind).MaxFileNo;
    MaxLabel->setText(QStringLiteral("指定できる登録番号は1～%1です").arg(max));
    // Limits typing to the digits of the maximum: 9 allows one, 50 two, 100 and above three.
    Edit1->setMaxLength(max <= 9 ? 1 : max >= 100 ? 3 : 2);
    adjustSize();
    CenterOnScreen();
    raise();
    answer_ = -1;
    ShowModal();
    return answer_;
}

// ---- progress window ----

TBarForm::TBarForm(QWidget* parent) : BorderlessDialog(parent)
{
    setupLook(this, QString());
    setObjectName(QStringLiteral("BarForm"));
    // The caller goes on transferring while this window is up, so it must not block the caller's
    // code.
    setModal(false);
    auto* v = new QVBoxLayout(ContentArea());
    v->setContentsMargins(14, 10, 14, 10);
    TitleLabel = bodyLabel(ContentArea());
    NameLabel = bodyLabel(ContentArea(), {}, 12);
    ProgressBar1 = new QProgressBar(ContentArea());
    ProgressBar1->setTextVisible(false);
    CancelBtn = button(ContentArea(), QStringLiteral("キャンセル"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    v->addWidget(TitleLabel);
    v->addWidget(NameLabel);
    v->addWidget(ProgressBar1);
    auto* h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(CancelBtn);
    h->addStretch();
    v->addLayout(h);
    resize(358 + 8, 169 + 8);
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        // An unset std::function throws when called, so a window without a handler ignores the
        // button.
        if (OnCancel)
            OnCancel();
    });
    // The box's one answer: Enter stops the transfer.
    NameAnswer(this, CancelBtn);
}

void TBarForm::SetCaption(int line, const QString& text)
{
    if (line == 0)
        SetTitle(text);
    else if (line == 1)
        TitleLabel->setText(text);
    else
        NameLabel->setText(text);
}

void TBarForm::SetBarVisible(bool on) { ProgressBar1->setVisible(on); }

// A maximum under 1024 bytes, zero included, becomes 1, because Qt draws the range 0 to 0 as a
// busy indicator. For 5,000,000 bytes the range ends at 4882, and a position of 2,500,000 gives
// 2441.
void TBarForm::SetProgress(qint64 position, qint64 maximum)
{
    // The bar counts in kilobytes so large files stay within its range.
    const qint64 max = std::max<qint64>(1, maximum / 1024);
    ProgressBar1->setMaximum(int(std::min<qint64>(max, INT32_MAX)));
    // QProgressBar ignores a value outside its range, so a position past the expected size is cut
    // to the maximum and shows a full bar.
    ProgressBar1->setValue(int(std::min<qint64>(position / 1024, max)));
}

} // namespace qv::backup
