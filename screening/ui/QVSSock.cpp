/*
 * Runs the communication window: a login panel and a transfer panel share one place, and a
 * reception number in the shared module state decides which is shown. Without a number, a login
 * through the communication library must succeed first and supply one. A start then builds the
 * data object and the engine, hands over the settings and shared state, and stays inside the
 * engine's call until the run ends. The engine is given this window to report to, and events have
 * to be dispatched during that call for the stop button to work. Running() therefore guards
 * starting and closing.
 */
#include "screening/ui/QVSSock.h"

#include "platform/forms/EnterAnswer.h"
#include "screening/engine/QVSSockTool.h"
#include "screening/ui/QVSInfo.h"

#include "core/login/AttestLogin.h"
#include "core/ui/AttestForm.h"
#include "core/login/QVcomLink.h"
#include "core/system/SysHelpers.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Input.h"
#include "platform/forms/Timer.h"
#include "platform/text/Sjis.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>

#include <cstring>

namespace qv::scr {

namespace {

constexpr int kWidth = 390;
constexpr int kHeight = 350;
// Added to the window height while the trace pane shows, so 350 becomes 500. The pane itself
// starts at 296, just below the 294 pixels of the normal panel.
constexpr int kTraceHeight = 150;

// The library's callback carries no pointer of the caller's, so the form that gets the messages is
// kept here. CheckLogin sets it just before the call.
TCommForm* g_callbackForm = nullptr;

// The login library's progress: codes 101-105 go to the trace pane.
void commCallback(int32_t code, const char* text)
{
    // Without a registered form the message is dropped. A null text still adds an empty line.
    if (g_callbackForm && code >= 101 && code <= 105)
        g_callbackForm->AddTraceLine(text ? fromSjis(QByteArray(text)) : QString());
}

// Fills a fixed-width field: the fill comes first, so whatever the text leaves over keeps it.
// "abc" with size 16 and a blank as fill gives abc and 13 blanks. Longer text is cut at the size,
// and no terminator is added, so a text of 16 bytes or more leaves none in a 16-byte field.
void copyPadded(char* out, int size, const QByteArray& text, char fill)
{
    std::memset(out, fill, size_t(size));
    std::memcpy(out, text.constData(), size_t(std::min<qsizetype>(text.size(), size)));
}

} // namespace

// One state for the whole process, created at first use and returned by reference. Reception
// number, temporary servers and the close tick thus outlive a single window.
TCommModuleState& CommModuleState()
{
    static TCommModuleState s;
    return s;
}

TCommForm::TCommForm(const QString& dataFolder, const QString& programFolder, QWidget* parent)
    : BorderlessDialog(parent), dataFolder_(dataFolder), programFolder_(programFolder)
{
    // CheckLogin reads this folder at the moment of the login, so a value set after construction
    // still takes effect.
    LibraryFolder = programFolder;
    setFixedSize(kWidth, kHeight);
    SetTitle(QStringLiteral("　通信処理"));
    QWidget* c = ContentArea();

    // ---- transfer panel
    PanelTrans = new QWidget(c);
    PanelTrans->setGeometry(0, 0, 374, 294);
    // The one filter serves three objects, told apart by pointer in eventFilter: the content area
    // for resizing, the transfer panel for clicks with a modifier key, and Label1 for double
    // clicks.
    c->installEventFilter(this);
    PanelTrans->installEventFilter(this);
    Label1 = new QLabel(QStringLiteral("現在の処理"), PanelTrans);
    Label1->setGeometry(8, 2, 120, 18);
    Label1->installEventFilter(this);
    StatusPanel = new QLabel(QStringLiteral(" 開始ボタンを押してください"), PanelTrans);
    StatusPanel->setGeometry(8, 20, 358, 22);
    StatusPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    GroupBox1 = new QGroupBox(QStringLiteral("受信データ"), PanelTrans);
    GroupBox1->setGeometry(8, 46, 358, 46);
    CheckDay = new QCheckBox(QStringLiteral("日足"), GroupBox1);
    CheckWEK = new QCheckBox(QStringLiteral("週足"), GroupBox1);
    CheckMON = new QCheckBox(QStringLiteral("月足"), GroupBox1);
    CheckM05 = new QCheckBox(QStringLiteral("5分足"), GroupBox1);
    // The boxes start at 12, 98, 184 and 270. Each is at least 70 wide, or wider when its text
    // needs it.
    int x = 12;
    for (QCheckBox* b : {CheckDay, CheckWEK, CheckMON, CheckM05}) {
        b->setGeometry(x, 18, std::max(70, b->sizeHint().width()), 22);
        x += 86;
    }
    // Holds only until the window is shown, when the saved flags replace it.
    CheckDay->setChecked(true);
    StartButton = new QPushButton(QStringLiteral("開始"), PanelTrans);
    StartButton->setGeometry(8, 98, 72, 26);
    CloseButton = new QPushButton(QStringLiteral("閉じる"), PanelTrans);
    CloseButton->setGeometry(86, 98, 72, 26);
    CloseCheck = new QCheckBox(QStringLiteral("受信完了後、このウィンドウを閉じる"), PanelTrans);
    CloseCheck->setGeometry(166, 100, std::max(196, CloseCheck->sizeHint().width()), 22);
    Label3 = new QLabel(QStringLiteral("経過"), PanelTrans);
    Label3->setGeometry(8, 128, 60, 18);
    Memo1 = new QPlainTextEdit(PanelTrans);
    Memo1->setGeometry(8, 146, 358, 112);
    Memo1->setReadOnly(true);
    Memo1->setFocusPolicy(Qt::NoFocus); // the run's progress is read, never entered
    PanelBar = new QWidget(PanelTrans);
    PanelBar->setGeometry(8, 262, 358, 28);
    ProgressBar1 = new QProgressBar(PanelBar);
    ProgressBar1->setGeometry(0, 2, 278, 22);
    ProgressBar1->setTextVisible(false);
    StopButton = new QPushButton(QStringLiteral("中断"), PanelBar);
    StopButton->setGeometry(286, 0, 72, 26);
    PanelBar->hide();
    TraceMemo = new QPlainTextEdit(PanelTrans);
    TraceMemo->setGeometry(8, 296, 358, kTraceHeight - 8);
    TraceMemo->setReadOnly(true);
    TraceMemo->setFocusPolicy(Qt::NoFocus);
    TraceMemo->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: white; }"));
    TraceMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    TraceMemo->hide();

    PopupMenu1 = new QMenu(this);
    QAction* copy = PopupMenu1->addAction(QStringLiteral("コピー"));
    QAction* n11 = PopupMenu1->addAction(QStringLiteral("接続先の変更1"));
    QAction* n21 = PopupMenu1->addAction(QStringLiteral("接続先の変更2"));
    connect(copy, &QAction::triggered, this, [this] {
        TraceMemo->selectAll();
        TraceMemo->copy();
        // Moving the cursor to the end drops the selection made for the copy.
        TraceMemo->moveCursor(QTextCursor::End);
    });
    connect(n11, &QAction::triggered, this, [this] { askTemporaryServer(1); });
    connect(n21, &QAction::triggered, this, [this] { askTemporaryServer(2); });
    connect(TraceMemo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(TraceMemo->mapToGlobal(p)); });

    connect(StartButton, &QPushButton::clicked, this, [this] { StartButtonClick(); });
    connect(StopButton, &QPushButton::clicked, this, [this] { StopButtonClick(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });

    // ---- login panel
    PanelLogin = new QWidget(c);
    PanelLogin->setGeometry(0, 0, 374, 294);
    VersionLabel = new QLabel(PanelLogin);
    VersionLabel->setGeometry(16, 8, 300, 18);
    Label9 = new QLabel(QStringLiteral("Quorvel"), PanelLogin);
    Label9->setGeometry(16, 30, 120, 18);
    auto label = [this](const QString& t, int lx, int ly) {
        auto* l = new QLabel(t, PanelLogin);
        l->setGeometry(lx, ly, 90, 18);
    };
    label(QStringLiteral("USER ID"), 24, 64);
    label(QStringLiteral("Password"), 24, 96);
    MakeLoginEdits(PanelLogin, 120, 60, Edit1, Edit2);
    CheckBox1 = new QCheckBox(QStringLiteral("このパスワードを保存する(&S)"), PanelLogin);
    CheckBox1->setGeometry(120, 120, 220, 22);
    CheckBox1->hide();
    OKButton = new QPushButton(QStringLiteral("OK"), PanelLogin);
    OKButton->setGeometry(120, 148, 90, 26);
    CancelButton = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), PanelLogin);
    CancelButton->setGeometry(230, 148, 90, 26);
    MemoStatus = new QPlainTextEdit(PanelLogin);
    MemoStatus->setGeometry(24, 186, 330, 100);
    MemoStatus->setReadOnly(true);
    MemoStatus->setFocusPolicy(Qt::NoFocus); // a status line, no Tab stop
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });

    Timer1 = new TTimer(this);
    Timer1->SetInterval(700);
    Timer1->SetEnabled(false);
    // Works once per arming: the timer is switched off before the start, because the run may
    // dispatch events for a long time and the timer would otherwise fire again inside it.
    Timer1->OnTimer = [this] {
        Timer1->SetEnabled(false);
        StartButtonClick();
    };

    // A bar-count setting of 2 or 4 is raised to the next one the archives exist for.
    TCommModuleState& st = CommModuleState();
    // The new value goes back into the shared state, so 2 becomes 3 (200 to 300 bars) with one
    // message, and a later window finds 3 and stays silent.
    if (st.BarHundreds == 2 || st.BarHundreds == 4) {
        const bool two = st.BarHundreds == 2;
        st.BarHundreds = two ? 3 : 5;
        ShowInfoMessage(
            QStringLiteral("情報"), QStringLiteral("過去データ取得本数を"),
            two ? QStringLiteral("200本から300本に変更しました") : QStringLiteral("400本から500本に変更しました"),
            QString(), 0, true);
    }
    CenterOnScreen();
}

TCommForm::~TCommForm()
{
    // Cleared only if it still names this form, so a form that registered later keeps its
    // messages.
    if (g_callbackForm == this)
        g_callbackForm = nullptr;
}

void TCommForm::showEvent(QShowEvent* e)
{
    BorderlessDialog::showEvent(e);
    // Settings and ticks are read anew at each show, replacing what the boxes held. The close tick
    // comes from the shared state, where the last start left it.
    LoadCommSettingsToForm();
    CloseCheck->setChecked(CommModuleState().CloseTermWindow);
}

void TCommForm::LoadCommSettingsToForm()
{
    settings_ = LoadCommSettings();
    // Slots 1, 2, 3 and 5 stand for day, week, month and 5 minutes. saveTicks must use the same
    // slots.
    const std::array<bool, 13> f = LoadRecvFlags();
    CheckDay->setChecked(f[1]);
    CheckWEK->setChecked(f[2]);
    CheckMON->setChecked(f[3]);
    CheckM05->setChecked(f[5]);
    ShowPanel(!CommModuleState().ReceptNo.isEmpty());
}

void TCommForm::ShowPanel(bool transfer)
{
    // The panel's answer: 開始, or the login's OK (Enter in either box logs in).
    NameAnswer(this, transfer ? StartButton : OKButton);
    if (transfer) {
        PanelLogin->hide();
        PanelTrans->show();
        PanelBar->hide();
        SetTitle(QStringLiteral("　通信処理"));
        if (AutoStart) {
            // Blocks a start by hand during the 700 ms wait. The timer calls the start method
            // directly, so the disabled button does not hinder it, and the end of the run enables
            // it again.
            StartButton->setEnabled(false);
            Timer1->SetEnabled(true);
        } else {
            // After the login too, whose OK went with its panel: "開始" has the focus, framed as
            // the button Enter presses.
            StartButton->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    PanelBar->hide();
    PanelTrans->hide();
    PanelLogin->show();
    SetTitle(QStringLiteral("         ユーザー認証"));
    CheckBox1->hide();
    VersionLabel->setText(QStringLiteral("Screening Version 2.40"));
    const LoginParts stored = SplitLoginText(settings_.StoredLoginText);
    if (!stored.id.isEmpty())
        Edit1->setText(stored.id);
    // The stored id is filled in regardless of PassFlag, the password only with it.
    if (settings_.PassFlag && !stored.id.isEmpty()) {
        Edit2->setText(stored.password);
    } else if (settings_.PassFlag) {
        // Without a stored login the other product's login file fills both boxes.
        const QString other = ReadOtherProductLogin();
        if (!other.trimmed().isEmpty()) {
            // The text is split by position: the first 8 characters are the id, the next 8 the
            // password, each without its padding blanks.
            Edit1->setText(other.left(8).trimmed());
            Edit2->setText(other.mid(8, 8).trimmed());
        }
    }
    // Comes after the filling, since the choice of focus depends on which boxes are still empty.
    FocusFirstEmptyLoginBox(Edit1, Edit2, OKButton);
}

bool TCommForm::TraceVisible() const { return TraceMemo->isVisible(); }

void TCommForm::SetTraceVisible(bool on)
{
    TraceMemo->setVisible(on);
    // The size is fixed, so showing the pane has to set a new one; the resize then reaches
    // eventFilter, which stretches the panels.
    setFixedSize(kWidth, kHeight + (on ? kTraceHeight : 0));
    if (on) {
        TraceMemo->moveCursor(QTextCursor::End);
        TraceMemo->ensureCursorVisible();
    }
}

bool TCommForm::SetTemporaryServer(int which, const QString& address)
{
    const QString a = address.trimmed();
    // An empty address is accepted and clears the temporary server. A rejected one returns false
    // and leaves the former value in place. The engine is given the values at the start, so a
    // change during a run counts from the next one.
    if (!a.isEmpty() && !IsServerAddress(a))
        return false;
    (which == 1 ? CommModuleState().TempServer1 : CommModuleState().TempServer2) = a;
    return true;
}

void TCommForm::askTemporaryServer(int which)
{
    bool ok = false;
    const QString a = QInputDialog::getText(
        this, which == 1 ? QStringLiteral("接続先の一時変更1") : QStringLiteral("接続先の一時変更2"),
        QStringLiteral("サーバのＩＰアドレスを入力してください."), QLineEdit::Normal,
        which == 1 ? CommModuleState().TempServer1 : CommModuleState().TempServer2, &ok);
    // Cancelling the input changes nothing; a rejected address is reported in the trace pane only.
    if (ok && !SetTemporaryServer(which, a))
        AddTraceLine(QStringLiteral("接続先の一時変更: アドレスではありません"));
}

bool TCommForm::eventFilter(QObject* o, QEvent* e)
{
    // Both panels fill the window's content area.
    if (o == ContentArea() && e->type() == QEvent::Resize) {
        // Without this the transfer panel would stay 294 high and cut off the trace pane below it.
        PanelTrans->setGeometry(ContentArea()->rect());
        PanelLogin->setGeometry(ContentArea()->rect());
    }
    if (o == Label1 && e->type() == QEvent::MouseButtonDblClick) {
        SetTraceVisible(!TraceVisible());
        return true;
    }
    if (o == PanelTrans && e->type() == QEvent::MouseButtonPress) {
        const auto* m = static_cast<QMouseEvent*>(e);
        // Either key is enough, with whichever mouse button.
        if (m->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
            SetTraceVisible(!TraceVisible());
            return true;
        }
    }
    return BorderlessDialog::eventFilter(o, e);
}

void TCommForm::saveTicks()
{
    // Starts all false, so the slots without a box are passed on as off.
    std::array<bool, 13> f{};
    f[1] = CheckDay->isChecked();
    f[2] = CheckWEK->isChecked();
    f[3] = CheckMON->isChecked();
    f[5] = CheckM05->isChecked();
    SaveRecvFlags(f);
}

void TCommForm::closeEvent(QCloseEvent* e)
{
    // The engine's call is still on the stack during a run and reports to this window, so closing
    // is refused until it has returned.
    if (Running()) {
        e->ignore();
        return;
    }
    saveTicks();
    BorderlessDialog::closeEvent(e);
}

// "閉じる" and the other buttons end the window without a close event: the ticks are kept there too.
void TCommForm::done(int result)
{
    if (Running())
        return;
    saveTicks();
    BorderlessDialog::done(result);
}

// ---- login

void TCommForm::AddLoginStatusLine(const QString& text, bool beep)
{
    MemoStatus->appendPlainText(text);
    if (beep)
        QApplication::beep();
}

void TCommForm::OKButtonClick()
{
    const QString id = Edit1->text().trimmed();
    const QString password = Edit2->text().trimmed();
    // Both texts are trimmed first, so blanks alone count as empty. With both missing, the id is
    // asked for first.
    if (id.isEmpty() || password.isEmpty()) {
        AddLoginStatusLine(
            id.isEmpty() ? QStringLiteral("ＩＤを入力してください") : QStringLiteral("パスワードを入力してください"),
            true);
        return;
    }
    // Both buttons are off during the check, so no second login or cancel can begin within it.
    OKButton->setEnabled(false);
    CancelButton->setEnabled(false);
    MemoStatus->clear();
    // Only 0 moves on to the transfer panel. With another code the login panel stays, its boxes
    // untouched, for a new try.
    const int code = CheckLogin(MakeLoginText(id, password));
    if (code != 0) {
        AddLoginStatusLine(SocketErrorText(code), true);
    } else {
        ShowPanel(true);
    }
    OKButton->setEnabled(true);
    CancelButton->setEnabled(true);
}

// Returns the library's own code, 0 for an accepted login, or 255 when the library could not be
// loaded.
int TCommForm::CheckLogin(const QString& loginText)
{
    TQVcomLibrary& lib = TQVcomLibrary::instance();
    if (!lib.Load(LibraryFolder)) {
        ShowInfoMessage(QStringLiteral("エラー"), QStringLiteral("QVCOM.DLLが見つかりません"), QString(), QString(), 3,
                        true);
        return 255;
    }
    char server[16], login[16], recept[16];
    copyPadded(server, 16, settings_.LoginServer.trimmed().toLatin1(), 0);
    // The login is converted to Shift-JIS before it is cut, so the 16 counts bytes, not
    // characters. It is padded with blanks, the other two fields with zeros.
    copyPadded(login, 16, toSjis(loginText), ' ');
    copyPadded(recept, 16, CommModuleState().ReceptNo.toLatin1(), 0);
    int32_t interval = 0;
    uint32_t tick = 0;
    g_callbackForm = this;
    const int result = lib.CheckLoginID(commCallback, '2', 240, server, login, recept, &interval, &tick);
    // The field goes in with the present number and comes back with the new one. It may fill all
    // 16 bytes without a terminator, hence the bounded length. After a failure the stored number
    // stays as it was.
    if (result == 0)
        CommModuleState().ReceptNo = QString::fromLatin1(recept, qsizetype(strnlen(recept, 16))).trimmed();
    return result;
}

// ---- the run

void TCommForm::StartButtonClick()
{
    // Button and timer both lead here. A start nested in a run would replace the engine while it
    // is working.
    if (Running())
        return;
    Memo1->clear();
    TCommModuleState& st = CommModuleState();
    // The data object comes first because the engine is built on it.
    data_ = std::make_unique<TScreenData>(dataFolder_, this);
    comm_ = std::make_unique<TScreenComm>(*data_, this);
    // The engine works on its own copy of the settings; only the history is taken back after the
    // run.
    comm_->Settings = settings_;
    comm_->ReceptNo = st.ReceptNo;
    comm_->TempServer1 = st.TempServer1;
    comm_->TempServer2 = st.TempServer2;
    comm_->BarHundreds = st.BarHundreds;
    comm_->LocalCopyFolder = st.LocalCopyFolder;
    // The function is stored in the engine it points to, so the plain pointer stays valid as long
    // as the function can be called through it. The folders are captured by value.
    TScreenComm* comm = comm_.get();
    const QString dataFolder = dataFolder_, programFolder = programFolder_;
    comm_->RunProgramUpdate = [comm, dataFolder, programFolder](const QString& date) {
        TFileUpDate update(*comm, dataFolder, programFolder);
        update.RunProgramUpdate(date);
    };
    // Kept before the run, since the box is hidden from here on and the decision to close is read
    // from the shared state afterwards.
    st.CloseTermWindow = CloseCheck->isChecked();
    GroupBox1->setEnabled(false);
    CloseCheck->hide();
    StartButton->setEnabled(false);
    CloseButton->setEnabled(false);
    CloseMark()->setEnabled(false);
    // The bar shows with its stop button, the progress bar comes with each download.
    PanelBar->show();
    ProgressBar1->hide();
    StopButton->show();

    // Does not return until the run has ended, whether it succeeded, failed or was stopped.
    const bool ok = comm_->RunCommunication(CheckDay->isChecked(), CheckWEK->isChecked(), CheckMON->isChecked(),
                                            CheckM05->isChecked());
    // Must happen before the engine is destroyed, or the next run would begin with the old
    // history.
    settings_.History = comm_->Settings.History;
    PanelBar->hide();
    ProgressBar1->show();
    GroupBox1->setEnabled(true);
    StartButton->setEnabled(true);
    CloseButton->setEnabled(true);
    CloseMark()->setEnabled(true);
    // 開始 has the focus again, framed, where Enter starts the next run (the stop button that had
    // it has gone, and nothing else of the window could take it meanwhile).
    StartButton->setFocus(Qt::OtherFocusReason);
    // The engine goes before the data it was built on, and both before the window is ended.
    comm_.reset();
    data_.reset();
    // A failed run leaves the window open with its messages. After a good one the last status
    // stays readable for a second while events are still handled.
    if (ok && st.CloseTermWindow) {
        WaitWithMessages(1000);
        SetModalResult(mrOk);
    }
}

void TCommForm::StopButtonClick()
{
    // Only raises a flag; the engine has to notice it, so the run may go on for a moment. Without
    // an engine just the status text changes.
    if (comm_)
        comm_->Abort = true;
    ShowStatus(QStringLiteral("通信処理中断"));
}

// ---- what the engine shows

void TCommForm::ShowInfoMessage(const QString& title, const QString& line1, const QString& line2, const QString& line3,
                                int iconKind, bool modal)
{
    TInfoFormSink().ShowInfoMessage(title, line1, line2, line3, iconKind, modal);
}

void TCommForm::ShowStatus(const QString& text) { StatusPanel->setText(u' ' + text); }

void TCommForm::AddProgressLine(const QString& text) { Memo1->appendPlainText(text); }

void TCommForm::AddTraceLine(const QString& text)
{
    TraceMemo->appendPlainText(text);
    // A hidden pane is not scrolled here; SetTraceVisible moves to the end when it is opened.
    if (TraceMemo->isVisible())
        TraceMemo->verticalScrollBar()->setValue(TraceMemo->verticalScrollBar()->maximum());
}

// The bar counts in int, so a size of 3,000,000,000 is capped at 2,147,483,647.
void TCommForm::SetProgressMax(qint64 max) { ProgressBar1->setMaximum(int(std::clamp<qint64>(max, 0, INT32_MAX))); }

void TCommForm::SetProgressPosition(qint64 pos)
{
    // Limited to the bar's present maximum, so the maximum has to be set first: with a maximum of
    // 100, position 250 shows as 100.
    ProgressBar1->setValue(int(std::clamp<qint64>(pos, 0, ProgressBar1->maximum())));
}

void TCommForm::SetProgressVisible(bool visible)
{
    // The expansion and the update: the bar without the stop button.
    if (visible) {
        PanelBar->show();
        ProgressBar1->show();
        StopButton->hide();
    } else {
        ProgressBar1->hide();
        // While the run goes on, the panel stays and the stop button returns; otherwise both
        // disappear with the bar.
        StopButton->setVisible(Running());
        PanelBar->setVisible(Running());
    }
}

void TCommForm::SetTransferBarVisible(bool visible)
{
    // Between downloads only the progress bar goes, so the stop button stays within reach during
    // the run.
    PanelBar->setVisible(visible || Running());
    ProgressBar1->setVisible(visible);
    StopButton->setVisible(true);
}

// Lets clicks and repaints through while the start method is still busy. User input is included,
// which is why the start and close buttons are disabled during a run.
void TCommForm::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

} // namespace qv::scr
