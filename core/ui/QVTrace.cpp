/*
 * Builds the tracer window and feeds it. Lines arrive through AppendLog and AppendStatus, which
 * drop them while logging_ is false; appendTo masks the login texts and only then puts the line
 * into a pane, so copying and saving read text that is already masked. Showing the window starts
 * logging with an empty log pane, closing it stops logging, and the Stop/Start label switches it
 * in between. AddTraceSecret has to run before a line with that login arrives, because lines
 * already in a pane are not masked again.
 */
#include "core/ui/QVTrace.h"

#include "core/protocol/QVSockRequest.h"
#include "core/settings/RegInfo.h"
#include "core/system/SysHelpers.h"
#include "core/ui/QVInfo.h"
#include "platform/fonts/FontTable.h"
#include "platform/text/TextFile.h"
#include "platform/forms/FileDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace qv {

TTraceForm* TraceForm = nullptr;

namespace {

// Texts to mask besides RegInfo.UserId. Entries are added without duplicates and stay for the life
// of the program.
QStringList g_secrets;

void colors(QWidget* w, TColor back, TColor text)
{
    QPalette p = w->palette();
    // Labels and plain widgets paint with Window and WindowText, text panes with Base and Text.
    // Setting both pairs lets one helper serve them all.
    p.setColor(QPalette::Window, toQColor(back));
    p.setColor(QPalette::Base, toQColor(back));
    p.setColor(QPalette::WindowText, toQColor(text));
    p.setColor(QPalette::Text, toQColor(text));
    w->setPalette(p);
    // Without this a child label would not paint its own Window colour and the parent's would show
    // through.
    w->setAutoFillBackground(true);
}

QPlainTextEdit* makePane(QWidget* parent, const QString& name)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setReadOnly(true);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setFont(MakeFont(QStringLiteral("FixedSys"), -19));
    colors(m, clBlack, clWhite);
    return m;
}

void addSecretsOf(QStringList& out, const QString& loginText)
{
    const QString t = loginText.trimmed();
    // An empty entry must not get into the list: QString::replace with an empty search text would
    // insert the mask at every position of the line.
    if (t.isEmpty())
        return;
    out << t;
    // The password part is an entry of its own, since it can turn up in a line without the rest of
    // the login text.
    const QString pw = SplitLoginText(t).password.trimmed();
    if (!pw.isEmpty())
        out << pw;
}

} // namespace

void AddTraceSecret(const QString& loginText)
{
    QStringList s;
    addSecretsOf(s, loginText);
    for (const QString& x : s)
        if (!g_secrets.contains(x))
            g_secrets << x;
}

QString MaskTraceSecrets(const QString& line)
{
    // Works on a copy, so RegInfo.UserId is read afresh for each line and a changed login is
    // masked without being registered first.
    QStringList secrets = g_secrets;
    addSecretsOf(secrets, RegInfo.UserId);
    // Longest first, so a login text is masked whole before its password part.
    std::sort(secrets.begin(), secrets.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QString out = line;
    // Each match becomes eight asterisks whatever its length, so the mask does not give the length
    // away. Matching is exact, including case.
    for (const QString& s : secrets)
        out.replace(s, QStringLiteral("********"));
    return out;
}

TTraceForm* CreateTraceForm()
{
    // A second call returns the same window but attaches it again, which matters when another sink
    // was set in the meantime.
    if (!TraceForm)
        TraceForm = new TTraceForm;
    SetTraceSink(TraceForm);
    return TraceForm;
}

TTraceForm::TTraceForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TraceForm"));
    setWindowTitle(QStringLiteral("Tracer"));
    setFont(MakeFont(QStringLiteral("ＭＳ Ｐゴシック"), -12));
    colors(this, clBlack, clWhite);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(0);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    top->setFixedHeight(89);
    colors(top, clBlack, clAqua);
    const QFont fixed = MakeFont(QStringLiteral("FixedSys"), -12);
    auto* tv = new QVBoxLayout(top);
    tv->setContentsMargins(2, 2, 2, 2);
    tv->setSpacing(1);
    auto* row = new QHBoxLayout;
    label1_ = new QLabel(QStringLiteral("# Tracer Version 1.00"), top);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setFont(fixed);
    label1_->installEventFilter(this);
    row->addWidget(label1_, 1);
    label3_ = new QLabel(QStringLiteral("Stop"), top);
    label3_->setObjectName(QStringLiteral("Label3"));
    label3_->setFont(MakeFont(QStringLiteral("ＭＳ Ｐゴシック"), -13));
    label3_->setAlignment(Qt::AlignCenter);
    label3_->setFixedSize(48, 20);
    label3_->setCursor(Qt::PointingHandCursor);
    colors(label3_, 8404992, clWhite);
    label3_->installEventFilter(this);
    row->addWidget(label3_);
    tv->addLayout(row);
    // Goes over the addresses of the fields so that each new label can be stored in its own one;
    // the order here is the order on screen.
    for (QLabel** l : {&qvLabel_, &xkLabel_, &rpLabel_}) {
        *l = new QLabel(top);
        (*l)->setFont(fixed);
        tv->addWidget(*l);
    }
    qvLabel_->setObjectName(QStringLiteral("QVLabel"));
    xkLabel_->setObjectName(QStringLiteral("XKLabel"));
    rpLabel_->setObjectName(QStringLiteral("RpLabel"));
    v->addWidget(top);

    memo1_ = makePane(this, QStringLiteral("Memo1"));
    memo1_->setFixedHeight(120);
    // A status pane without a bound would grow for the whole run.
    memo1_->setMaximumBlockCount(kMaxStatusLines);
    v->addWidget(memo1_);
    memo2_ = makePane(this, QStringLiteral("Memo2"));
    v->addWidget(memo2_, 1);

    menu_ = new QMenu(this);
    menu_->addAction(QStringLiteral("ﾌｧｲﾙに保存"), this, &TTraceForm::N1Click)->setObjectName(QStringLiteral("N1"));
    menu_->addAction(QStringLiteral("ｸﾘｯﾌﾟﾎﾞｰﾄﾞに転送"), this, &TTraceForm::N2Click)
        ->setObjectName(QStringLiteral("N2"));
    menu_->addAction(QStringLiteral("接続先の変更"), this, &TTraceForm::SocketServer1Click)
        ->setObjectName(QStringLiteral("SocketServer1"));
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("HPﾌｧｲﾙ情報初期化"), this, &TTraceForm::HPinitializClick)
        ->setObjectName(QStringLiteral("HPinitializ"));
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("閉じる"), this, &TTraceForm::Close1Click)->setObjectName(QStringLiteral("Close1"));
    memo2_->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the position comes in viewport coordinates, hence the mapping from the
    // viewport and not from memo2_ itself.
    connect(memo2_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { menu_->popup(memo2_->viewport()->mapToGlobal(p)); });

    // FormCreate: at the right edge of the screen, 285 x 600.
    const QScreen* s = QGuiApplication::primaryScreen();
    // On a screen 1920 wide the left edge lands at 1920 - 285 = 1635; with no screen known, 1024
    // gives 739.
    const int sw = s ? s->geometry().width() : 1024;
    setGeometry(sw - 285, 0, 285, 600);
    logging_ = false;
}

TTraceForm::~TTraceForm()
{
    // Both globals are cleared only when they still point here, so destroying one window does not
    // detach another that has taken over.
    if (CurrentTraceSink() == this)
        SetTraceSink(nullptr);
    if (TraceForm == this)
        TraceForm = nullptr;
}

void TTraceForm::appendTo(QPlainTextEdit* pane, int& count, const QString& line)
{
    pane->appendPlainText(MaskTraceSecrets(line));
    ++count;
    // Moving the cursor to the end drops any selection and brings the new line into view, even
    // when the user had scrolled back.
    QTextCursor c = pane->textCursor();
    c.movePosition(QTextCursor::End);
    pane->setTextCursor(c);
    pane->ensureCursorVisible();
    pane->viewport()->update();
}

void TTraceForm::AppendLog(const QString& line, bool applyLimit)
{
    if (!logging_)
        return;
    try {
        if (applyLimit && logCount_ > kMaxLogLines) {
            memo2_->clear();
            logCount_ = 0;
        }
        appendTo(memo2_, logCount_, line);
    } catch (const std::exception&) {
        // A failed append costs the whole log, but the pane and its counter agree again and
        // tracing can go on.
        memo2_->clear();
        logCount_ = 0;
    }
}

void TTraceForm::AppendStatus(const QString& line)
{
    if (!logging_)
        return;
    appendTo(memo1_, statusCount_, line);
    // Once the pane is full, Qt drops the oldest block for each new one, so the count is taken
    // from the document instead of growing on.
    statusCount_ = memo1_->document()->blockCount();
}

void TTraceForm::ClearStatus()
{
    memo1_->clear();
    statusCount_ = 0;
}

void TTraceForm::SetStatusLabel(int code, const QString& text)
{
    // Labels change whether or not logging is on and do not pass through appendTo, so they need
    // their own masking. Codes other than 101 to 103 change nothing.
    const QString t = MaskTraceSecrets(text);
    switch (code) {
    case 101:
        qvLabel_->setText(t);
        break;
    case 102:
        xkLabel_->setText(t);
        break;
    case 103:
        rpLabel_->setText(t);
        break;
    default:
        break;
    }
}

void TTraceForm::ShowImportantNotice()
{
    ShowInfoMessage(QStringLiteral("重要なお知らせ"), QStringLiteral("ＤＷＬより重要なお知らせがあります"),
                    QStringLiteral("画面上段の[お知らせ]をご覧ください"),
                    QStringLiteral("表示情報が変わらない場合は[更新]を押してください"), 0, false, 0);
    if (OnNoticeShown)
        OnNoticeShown();
}

namespace {
QStringList paneLines(const QPlainTextEdit* pane, int count)
{
    QStringList out;
    // An empty document still has one block, so without the counter an empty pane would yield one
    // blank line.
    if (count == 0)
        return out;
    for (QTextBlock b = pane->document()->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}
} // namespace

QStringList TTraceForm::LogLines() const { return paneLines(memo2_, logCount_); }
QStringList TTraceForm::StatusLines() const { return paneLines(memo1_, statusCount_); }

QStringList TTraceForm::SaveLines() const
{
    const QString rule = QStringLiteral("--------------------------------");
    QStringList out;
    QString recept = rpLabel_->text();
    // Works on a copy, so the label on screen keeps the full number. A text ending in 123456 is
    // saved ending in ****56; characters that are not digits stay as they are.
    if (MaskReceptionNumber)
        for (int i = 0; i + 2 < recept.size(); ++i)
            if (recept[i].isDigit())
                recept[i] = u'*';
    out << SaveHeading << label1_->text() << rule << qvLabel_->text() << xkLabel_->text() << recept << rule;
    out << StatusLines();
    out << rule;
    out << LogLines();
    return out;
}

bool TTraceForm::SaveToFile(const QString& path, QString* errorText) const
{
    const TextFileResult r = writeSjisLines(path, SaveLines());
    // errorText may be null, and on success it is left untouched.
    if (!r.ok() && errorText)
        *errorText = r.message;
    return r.ok();
}

void TTraceForm::showEvent(QShowEvent* e)
{
    logging_ = true;
    // Each showing starts a fresh log, while the status pane keeps its texts.
    memo2_->clear();
    logCount_ = 0;
    QWidget::showEvent(e);
}

void TTraceForm::closeEvent(QCloseEvent* e)
{
    // Closing a widget hides it without destroying it by default, so logging has to be turned off
    // explicitly.
    logging_ = false;
    QWidget::closeEvent(e);
}

bool TTraceForm::eventFilter(QObject* o, QEvent* e)
{
    // QLabel has no click signals, so the constructor routes the mouse events of both labels
    // through this filter. Returning true keeps the event from the label itself.
    if (o == label1_ && e->type() == QEvent::MouseButtonDblClick) {
        Label1DblClick();
        return true;
    }
    if (o == label3_ && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        Label3Click();
        return true;
    }
    return QWidget::eventFilter(o, e);
}

void TTraceForm::Label1DblClick()
{
    memo2_->clear();
    logCount_ = 0;
}

void TTraceForm::Label3Click()
{
    // Stopping keeps the lines already shown, and starting again here does not clear them, unlike
    // showEvent.
    if (logging_) {
        label3_->setText(QStringLiteral("Start"));
        label3_->setProperty("tag", 1);
        logging_ = false;
    } else {
        label3_->setText(QStringLiteral("Stop"));
        label3_->setProperty("tag", 0);
        logging_ = true;
    }
}

void TTraceForm::N1Click()
{
    const QString path = ChooseFileToSave(this, {.Title = QStringLiteral("テキストの保存"),
                                                 .Filter = QStringLiteral("Text files (*.txt)|*.txt"),
                                                 .Path = FileDialogPath(QString(), SaveFileName),
                                                 .DefaultSuffix = QStringLiteral("txt")});
    // An empty path means that no file was chosen, so nothing is written and no error is shown.
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveToFile(path, &error))
        ShowInfoMessage(QStringLiteral("入出力エラー"), QStringLiteral("ファイルに書き込めませんでした"), error,
                        QString(), 3, true, 0);
}

void TTraceForm::N2Click()
{
    // Copies the whole log pane, whatever is selected, and leaves out the status pane and the
    // labels.
    QApplication::clipboard()->setText(memo2_->toPlainText());
    QTextCursor c = memo2_->textCursor();
    c.movePosition(QTextCursor::End);
    memo2_->setTextCursor(c);
}

void TTraceForm::SocketServer1Click()
{
    bool ok = false;
    const QString v = QInputDialog::getText(this, QStringLiteral("接続先の一時変更"),
                                            QStringLiteral("サーバのＩＰアドレスを入力してください."),
                                            QLineEdit::Normal, DebugServerAddress, &ok);
    // Cancelling keeps the present address; OK takes the text as typed.
    if (ok)
        DebugServerAddress = v;
}

void TTraceForm::HPinitializClick()
{
    RegInfo.HomepageUpDate = 0;
    RegInfo.HomepageStampChanged = 1;
}

void TTraceForm::Close1Click() { close(); }

} // namespace qv
