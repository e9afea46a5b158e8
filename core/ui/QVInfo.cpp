/*
 * Builds, sizes and shows the message windows, and reports a closed alarm notice back to the
 * board. A show function creates a TInfoForm, notes it in CurrentInfoForm, sets its kind and
 * texts, then fits width, height and icon before showing it. Buttons, Enter and the display timer
 * end the window through the dialog's result, and the finished signal then runs formClose. The
 * constructor reads the style and formClose the board services, both kept in this file's globals,
 * so they have to be set before those moments.
 */
#include "core/ui/QVInfo.h"

#include "platform/forms/EnterAnswer.h"
#include "core/settings/RegInfo.h"
#include "core/ui/BoardServices.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Image.h"
#include "platform/fonts/FontTable.h"
#include "platform/forms/Timer.h"
#include "platform/text/Sjis.h"
#include "platform/forms/WidgetColour.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace qv {

// A QPointer turns null when its object is deleted, which matters here because the forms free
// themselves on closing.
QPointer<TInfoForm> CurrentInfoForm;
QPointer<TTimer> ScutTimer;

namespace {

// Borrowed, not owned: whoever registers the object must keep it alive or set null again. Users
// test for null first.
TBoardServices* g_board = nullptr;
InfoFormStyle g_style = InfoFormStyle::Quorvel;

// The screening program's colours: frame, title bar, and both while inactive.
constexpr TColor kScreenFrame = 7580436;
constexpr TColor kScreenTitle = 4276481;
constexpr TColor kScreenInactiveFrame = 10268933;
constexpr TColor kScreenInactiveTitle = 8816130;

const QString kFontName = QStringLiteral("ＭＳ Ｐゴシック");

void setColors(QWidget* w, TColor back, TColor text) { SetColours(w, toQColor(back), toQColor(text), false); }

// The four icons, drawn on silver: information, question, caution, error.
QImage iconPicture(int kind)
{
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(toQColor(clSilver));
    TCanvas c(&img);
    c.Pen.Color = clBlack;
    c.Font.Name = QStringLiteral("ＭＳ ゴシック");
    c.Font.Height = -22;
    c.Font.Style = fsBold;
    c.Brush.Style = bsClear;
    QString mark;
    // The caution sign is a triangle and returns early; the other kinds share the disc below, red
    // for 3 and blue for the rest.
    if (kind == 2) {
        c.Brush.Color = clYellow;
        c.Brush.Style = bsSolid;
        c.Polygon({QPoint(16, 1), QPoint(31, 29), QPoint(1, 29)});
        c.Brush.Style = bsClear;
        c.Font.Color = clBlack;
        mark = QStringLiteral("!");
        // Centres the mark on x 16: a mark 12 wide starts at 10. The brush is clear by now, so the
        // text does not paint a box over the shape.
        c.TextOut(16 - c.TextWidth(mark) / 2, 7, mark);
        return img;
    }
    c.Brush.Style = bsSolid;
    c.Brush.Color = kind == 3 ? clRed : clBlue;
    c.Ellipse(1, 1, 31, 31);
    c.Brush.Style = bsClear;
    c.Font.Color = clWhite;
    mark = kind == 0 ? QStringLiteral("i") : kind == 1 ? QStringLiteral("?") : QStringLiteral("×");
    c.TextOut(16 - c.TextWidth(mark) / 2, 5, mark);
    return img;
}

// Stops the timer if it exists and is running. The show functions here do not start it again.
void stopShortcutTimer()
{
    if (ScutTimer && ScutTimer->Enabled())
        ScutTimer->SetEnabled(false);
}

} // namespace

void SetInfoFormStyle(InfoFormStyle style) { g_style = style; }
InfoFormStyle CurrentInfoFormStyle() { return g_style; }

void SetBoardServices(TBoardServices* services) { g_board = services; }
TBoardServices* BoardServices() { return g_board; }

TInfoForm::TInfoForm(QWidget* parent) : BorderlessDialog(parent, true)
{
    setObjectName(QStringLiteral("InfoForm"));
    setFont(MakeFont(kFontName, -12));
    SetTitle(QStringLiteral("見出し"));

    // The icon sits before the title on the title bar and drags the window like it.
    image_ = new TImage(TitlePanel());
    image_->setObjectName(QStringLiteral("Image1"));
    image_->setFixedSize(32, 32);
    // If the title bar's layout is of another type the cast gives null, and the icon stays a child
    // of the panel without a place in the layout.
    if (auto* tl = qobject_cast<QHBoxLayout*>(TitlePanel()->layout()))
        tl->insertWidget(0, image_, 0, Qt::AlignVCenter);
    AddDragHandle(image_);
    QFont tf = MakeFont(kFontName, -16, true);
    TitleLabel()->setFont(tf);

    QWidget* body = ContentArea();
    const QFont bodyFont = MakeFont(kFontName, -16, true);
    // The labels stand at y 24, 56 and 88. The third shares its line with the buttons, and
    // ShowTwoLineBox hides it for that reason.
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(body);
        l->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        l->setFont(bodyFont);
        setColors(l, clSilver, clBlack);
        l->move(24, 24 + 32 * i);
        label_[i] = l;
    }
    yes_ = new QPushButton(QStringLiteral("はい"), body);
    yes_->setObjectName(QStringLiteral("Button1"));
    no_ = new QPushButton(QStringLiteral("いいえ"), body);
    no_->setObjectName(QStringLiteral("Button2"));
    ok_ = new QPushButton(QStringLiteral("OK"), body);
    ok_->setObjectName(QStringLiteral("Button3"));
    // Buttons start hidden and ShowTwoLineBox reveals the ones it is given. A plain message or
    // alarm notice therefore shows none.
    for (QPushButton* b : {yes_, no_, ok_}) {
        b->setFixedSize(61, 25);
        b->hide();
    }
    AddModalButton(yes_, mrYes);
    AddModalButton(no_, mrNo);
    AddModalButton(ok_, mrOk);
    // The Quorvel style has no branch and keeps the colours of BorderlessDialog.
    if (g_style == InfoFormStyle::Screening) {
        SetFrameColor(kScreenFrame);
        SetActivationColors(kScreenTitle, kScreenInactiveFrame, kScreenInactiveTitle);
    } else if (g_style == InfoFormStyle::Viewer) {
        SetFrameColor(clBlack);
        SetNoDeactivationColors(clBlack);
    }

    timer_ = new TTimer(this);
    timer_->SetEnabled(false);
    // Works as a one-shot: the timer is switched off before the window closes, so it cannot fire a
    // second time during the closing.
    timer_->OnTimer = [this] {
        timer_->SetEnabled(false);
        done(mrCancel);
    };

    // Enter is swallowed and closes the window (a shown button with the focus takes it first).
    OnKeyPress = [this](QChar& key) {
        if (key == QChar('\r')) {
            key = QChar();
            done(mrCancel);
        }
    };
    // QDialog emits finished for each result passed to done(), so formClose runs whether a button,
    // Enter or the timer ended the window.
    connect(this, &QDialog::finished, this, [this] { formClose(); });
    SetFreeOnClose(true);
}

// Measures on a throwaway canvas. Name, height and bold must match the labels' font set in the
// constructor, or FitWidth would cut or waste space.
int TInfoForm::LabelTextWidth(const QString& text) const
{
    TCanvas c(1, 1);
    c.Font.Name = kFontName;
    c.Font.Height = -16;
    c.Font.Style = fsBold;
    return c.TextWidth(text);
}

void TInfoForm::FitWidth(const QString& a, const QString& b, const QString& c)
{
    const QString* longest = &a;
    for (const QString* s : {&b, &c})
        if (sjisLength(*s) > sjisLength(*longest))
            longest = s;
    // The longest line by bytes sets the width, yet a line that draws wider (a path's narrow
    // letters against wide ones) is never cut off.
    int w = LabelTextWidth(*longest);
    for (const QString* s : {&a, &b, &c})
        w = std::max(w, LabelTextWidth(*s));
    w += 68;
    setFixedWidth(w);
    // Buttons ride on Label3's line at the right edge of the body.
    const int bodyW = w - 2 * (4 + 4);
    // For a widest line of 300, w is 368 and bodyW 352, so "いいえ" and OK stand at x 283 and "はい" at
    // 218, with a gap of 4. The first two can share a place because no box shows both.
    no_->move(bodyW - 8 - 61, 88);
    ok_->move(bodyW - 8 - 61, 88);
    yes_->move(bodyW - 8 - 61 - 4 - 61, 88);
    // The labels are in no layout and take their size from their text here, so the texts must be
    // set before FitWidth is called.
    for (QLabel* l : label_)
        l->adjustSize();
}

// The frame turns red for kind 3 and is not turned back for other kinds, which does no harm while
// a form gets its icon once.
void TInfoForm::SetIcon(int kind)
{
    if (kind < 0 || kind > 3)
        return;
    if (kind == 3)
        SetFrameColor(clRed);
    QImage pic(32, 32, QImage::Format_RGB32);
    pic.fill(toQColor(clSilver));
    image_->SetPicture(pic);
    image_->Canvas().Draw(0, 1, iconPicture(kind));
}

// Acts for alarm notices alone. The board's rows are touched if the board still shows the list the
// notice was raised for, since the same line number in another list means another entry. The
// list's own record is marked in either case.
void TInfoForm::formClose()
{
    if (kind_ == KindAlarmNotice && g_board) {
        if (g_board->BoardListNo() == listNo_) {
            const int n = RegInfo.MaxDispBoardCount;
            for (int k = 1; k <= n; ++k) {
                TBoardAlarmRow* row = g_board->BoardAlarm(k);
                if (!row)
                    break;
                // Matches on the stored line number, not on the position k, and goes on after a
                // hit, so several cells with that line are stopped.
                if (row->LineNo == lineNo_)
                    row->Stopped[alarmItem_ == 1 ? 0 : 1] = 1;
            }
            g_board->PlayAlarmSound();
        }
        g_board->MarkListAlarm(codeNo_, listNo_, uint8_t(lineNo_), uint8_t(alarmItem_));
    }
}

// The notice is modal, so the caller waits until the user closes it or the 5 seconds are over.
TNotify InfoNotify()
{
    return [](const QString& t, const QString& a, const QString& b, int icon) {
        ShowInfoMessage(t, a, b, QString(), icon, true, 5);
    };
}

// The notify passed in must hold a function, since calling an empty std::function throws.
void TellUnknownCode(const TNotify& notify)
{
    notify(QStringLiteral("確認"), QStringLiteral("該当する銘柄がありません"), QString(), 2);
}

// The form has no parent and frees itself on closing, so f must not be used after the last call
// here.
void ShowInfoMessage(const QString& title, const QString& line1, const QString& line2, const QString& line3,
                     int iconKind, bool modal, int seconds)
{
    if (modal)
        stopShortcutTimer();
    auto* f = new TInfoForm;
    CurrentInfoForm = f;
    f->kind_ = TInfoForm::KindMessage;
    f->SetTitle(title);
    f->label_[0]->setText(line1);
    f->label_[1]->setText(line2);
    f->label_[2]->setText(line3);
    f->FitWidth(line1, line2, line3);
    // The lowest line in use sets the height: 200 with a third line, 170 with a second, 140 with
    // one.
    f->setFixedHeight(!line3.isEmpty() ? 200 : !line2.isEmpty() ? 170 : 140);
    f->SetIcon(iconKind);
    // Seconds become milliseconds, 5 giving 5000. The timer is started before the window opens
    // because ShowModal does not return until it has closed.
    if (seconds > 0) {
        f->timer_->SetInterval(seconds * 1000);
        f->timer_->SetEnabled(true);
    }
    f->CenterOnScreen();
    QApplication::beep();
    if (modal)
        f->ShowModal();
    else
        f->show();
}

// The buttons come as member pointers because the form does not exist yet when the caller chooses
// them. The result is returned straight from ShowModal, as the form frees itself.
int TInfoForm::ShowTwoLineBox(const QString& title, const QString& line1, const QString& line2,
                              std::initializer_list<QPushButton * TInfoForm::*> buttons, int iconKind)
{
    stopShortcutTimer();
    auto* f = new TInfoForm;
    CurrentInfoForm = f;
    f->kind_ = TInfoForm::KindQuestion;
    f->SetTitle(title);
    f->label_[0]->setText(line1);
    f->label_[1]->setText(line2);
    f->label_[2]->hide();
    // The form is not on screen yet, so isVisible would still be false for these buttons; the
    // choice below asks isVisibleTo instead.
    for (QPushButton* TInfoForm::*b : buttons)
        (f->*b)->show();
    // The box opens with "いいえ" (a question) or OK framed, the button Enter presses until the
    // user moves the focus to another.
    NameAnswer(f, f->no_->isVisibleTo(f) ? f->no_ : f->ok_);
    f->FitWidth(line1, line2, QString());
    f->setFixedHeight(!line2.isEmpty() ? 200 : 140);
    f->SetIcon(iconKind);
    f->CenterOnScreen();
    QApplication::beep();
    return f->ShowModal();
}

bool ShowInfoQuestion(const QString& title, const QString& line1, const QString& line2)
{
    // Enter handled by the form and other ways of closing give a result other than mrYes, so they
    // count as a no.
    return TInfoForm::ShowTwoLineBox(title, line1, line2, {&TInfoForm::yes_, &TInfoForm::no_}, 1) == mrYes;
}

bool ShowInfoMessageModal(const QString& title, const QString& line1, const QString& line2)
{
    return TInfoForm::ShowTwoLineBox(title, line1, line2, {&TInfoForm::ok_}, 0) == mrOk;
}

// Returns at once with the window open, without a beep, a display timer or a stop of the shortcut
// timer.
void ShowSettingNotice(uint16_t codeNo, int boardListNo, int lineNo, int alarmItem, const QString& line1,
                       const QString& line2)
{
    auto* f = new TInfoForm;
    CurrentInfoForm = f;
    f->kind_ = TInfoForm::KindAlarmNotice;
    // These four values are kept because formClose needs them long after this call has returned,
    // when the board may show another list.
    f->codeNo_ = codeNo;
    f->listNo_ = boardListNo;
    f->lineNo_ = lineNo;
    f->alarmItem_ = alarmItem;
    f->SetTitle(QStringLiteral("設定値更新のお知らせ"));
    f->label_[0]->setText(line1);
    f->label_[1]->setText(line2);
    f->label_[2]->clear();
    f->FitWidth(line1, line2, QString());
    f->setFixedHeight(170);
    f->SetIcon(0);
    f->CenterOnScreen();
    f->show();
}

} // namespace qv
