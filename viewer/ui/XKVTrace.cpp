/*
 * Shows the progress of a connection in a small window of its own: three labels hold the latest
 * state and a read-only memo collects lines. Messages enter through CommCallback, which sends
 * codes 101 to 103 to the labels and 104 and 105 through TraceLine to the memo. Running and the
 * window's visibility decide whether a memo line is kept. The context menu saves or copies what
 * was gathered and can pass a temporary server address to the owner through the std::function
 * hooks.
 */
#include "viewer/ui/XKVTrace.h"

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include "platform/fonts/FontTable.h"
#include "platform/text/TextFile.h"
#include "platform/forms/FileDialogs.h"
#include "platform/forms/WidgetColour.h"

namespace qv::viewer {

// Qt::Window makes this a separate window even with a parent, while the parent still deletes it.
TTraceForm::TTraceForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TraceForm"));
    setWindowTitle(QStringLiteral("Tracer"));
    const QRect screen =
        QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect(0, 0, 1280, 900);
    // Docks at the top right: on a screen 1920 wide the left edge is at 1635.
    setGeometry(screen.width() - 285, 0, 285, 600);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* head = new QWidget(this);
    head->setAutoFillBackground(true);
    SetColours(head, Qt::black, Qt::cyan, false);
    auto* hv = new QGridLayout(head);
    hv->setContentsMargins(4, 4, 4, 4);
    QFont fixed = MakeFont(QStringLiteral("FixedSys"), -12);
    auto label = [&](const QString& t) {
        auto* l = new QLabel(t, head);
        l->setFont(fixed);
        SetColours(l, Qt::black, Qt::cyan, false);
        return l;
    };
    Label1 = label(QStringLiteral("# Tracer Version 1.00"));
    QVLabel = label(QString());
    RpLabel = label(QString());
    XKLabel = label(QString());
    Label3 = new QLabel(QStringLiteral("Stop"), head);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setAutoFillBackground(true);
    QPalette sp = Label3->palette();
    // The decimal value is 0x804000 in blue-green-red order, so red is 0x00, green 0x40 and blue
    // 0x80.
    sp.setColor(QPalette::Window, QColor(0x00, 0x40, 0x80)); // colour 8404992
    sp.setColor(QPalette::WindowText, Qt::white);
    Label3->setPalette(sp);
    // Measured on the wider caption, so the header does not shift when the text switches between
    // "Stop" and "Start".
    Label3->setMinimumWidth(Label3->fontMetrics().horizontalAdvance(QStringLiteral("Start")) + 16);
    // QLabel has no clicked signal, so eventFilter picks the mouse release out of the label's
    // events.
    Label3->installEventFilter(this);
    hv->addWidget(Label1, 0, 0);
    hv->addWidget(Label3, 0, 1);
    hv->addWidget(QVLabel, 1, 0, 1, 2);
    hv->addWidget(RpLabel, 2, 0, 1, 2);
    hv->addWidget(XKLabel, 3, 0, 1, 2);
    v->addWidget(head);
    TraceMemo = new QPlainTextEdit(this);
    TraceMemo->setObjectName(QStringLiteral("TraceMemo"));
    TraceMemo->setReadOnly(true);
    TraceMemo->setFont(fixed);
    QPalette mp = TraceMemo->palette();
    mp.setColor(QPalette::Base, Qt::black);
    mp.setColor(QPalette::Text, Qt::white);
    TraceMemo->setPalette(mp);
    TraceMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TraceMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    v->addWidget(TraceMemo, 1);
    PopupMenu = new QMenu(this);
    connect(PopupMenu->addAction(QStringLiteral("ﾌｧｲﾙに保存")), &QAction::triggered, this, [this] { N1Click(); });
    connect(PopupMenu->addAction(QStringLiteral("ｸﾘｯﾌﾟﾎﾞｰﾄﾞに転送")), &QAction::triggered, this, [this] { N2Click(); });
    connect(PopupMenu->addAction(QStringLiteral("接続先の変更")), &QAction::triggered, this,
            [this] { SocketServer1Click(); });
    connect(PopupMenu->addAction(QStringLiteral("閉じる")), &QAction::triggered, this, &QWidget::hide);
    // The signal gives the position in viewport coordinates for a scrolling widget, hence the
    // viewport's mapToGlobal.
    connect(TraceMemo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu->popup(TraceMemo->viewport()->mapToGlobal(p)); });
}

void TTraceForm::TraceLine(const QString& text)
{
    // Qt counts a minimised window as visible, so it goes on collecting; a hidden one does not.
    if (!isVisible() || !Running)
        return;
    TraceMemo->appendPlainText(text);
}

void TTraceForm::CommCallback(int code, const QString& text)
{
    // The labels are set without TraceLine's check, so they stay current while the window is
    // hidden or stopped.
    switch (code) {
    case 101:
        QVLabel->setText(text);
        break;
    case 102:
        XKLabel->setText(text);
        break;
    case 103:
        RpLabel->setText(text);
        break;
    case 104:
    case 105:
        TraceLine(text);
        break;
    default:
        break;
    }
}

QStringList TTraceForm::SaveLines() const
{
    // A saved file may travel: the reception number keeps only its last two digits.
    static const QRegularExpression number(QStringLiteral("\\[([0-9]+)([0-9]{2})\\]"));
    QString request = RpLabel->text();
    // Group 1 takes all digits but the last two: "[12345]" becomes "[***45]". It needs at least
    // one digit, so a number of two digits does not match and stays as it is.
    if (auto m = number.match(request); m.hasMatch())
        request.replace(m.capturedStart(1), m.capturedLength(1), QString(m.capturedLength(1), u'*'));
    const QString dashes(32, u'-');
    QStringList lines{QStringLiteral("# ScreeningViewer version.dll"),
                      Label1->text(),
                      dashes,
                      QVLabel->text(),
                      XKLabel->text(),
                      request,
                      dashes,
                      dashes};
    // An empty memo still adds one empty line, because split keeps empty parts.
    lines += TraceMemo->toPlainText().split(u'\n');
    return lines;
}

bool TTraceForm::SaveToFile(const QString& path) const { return writeSjisLines(path, SaveLines()).ok(); }

bool TTraceForm::eventFilter(QObject* o, QEvent* e)
{
    // The type is tested before the cast, since only mouse events may be read as QMouseEvent.
    // Returning true ends the handling of the release here.
    if (o == Label3 && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        Label3Click();
        return true;
    }
    return QWidget::eventFilter(o, e);
}

void TTraceForm::Label3Click()
{
    // The caption names what the next click will do, not the present state. Lines arriving while
    // stopped are not caught up later.
    Running = !Running;
    Label3->setText(Running ? QStringLiteral("Stop") : QStringLiteral("Start"));
}

void TTraceForm::N1Click()
{
    const QString path = ChooseFileToSave(this, {.Title = QStringLiteral("テキストの保存"),
                                                 .Filter = QStringLiteral("Text files (*.txt)|*.txt"),
                                                 .Path = FileDialogPath(QString(), QStringLiteral("TraceMassage.txt")),
                                                 .DefaultSuffix = QStringLiteral("txt")});
    if (!path.isEmpty())
        SaveToFile(path);
}

void TTraceForm::N2Click()
{
    // copy() takes only the selection, so everything is selected first; moving the cursor to the
    // end then clears it.
    TraceMemo->selectAll();
    TraceMemo->copy();
    QTextCursor c = TraceMemo->textCursor();
    c.movePosition(QTextCursor::End);
    TraceMemo->setTextCursor(c);
}

void TTraceForm::SocketServer1Click()
{
    QString address = CurrentTempServer ? CurrentTempServer() : QString();
    bool ok = false;
    if (AskTempServer) {
        ok = AskTempServer(address);
    } else {
        address = QInputDialog::getText(this, QStringLiteral("接続先の一時変更"),
                                        QStringLiteral("サーバのＩＰアドレスを入力してください."), QLineEdit::Normal,
                                        address, &ok);
    }
    // Cancelling the input box leaves ok false, so nothing is passed on. A confirmed empty address
    // does reach OnTempServer, as an empty string.
    if (ok && OnTempServer)
        OnTempServer(address.trimmed());
}

} // namespace qv::viewer
