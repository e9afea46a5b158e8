/*
 * Shows a log window with status panes and routes trace calls to it. Open builds the window, makes
 * it the trace sink and brings it to the front; sink lines and direct calls then both end in
 * TraceLine. Closing withdraws the sink and lets the window delete itself, which turns the weak
 * pointer form_ null, so the next Open builds a new one.
 */
#include "reader/ui/QVRTrace.h"
#include "platform/forms/WidgetColour.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBlock>
#include <QVBoxLayout>

namespace qv::reader {

TTraceForm::TTraceForm(bool nonThreadMode, QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TraceForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(520, 360);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(1);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: white; }"));
    QFont fixed(QStringLiteral("IPAGothic"));
    fixed.setStyleHint(QFont::Monospace);
    Memo1->setFont(fixed);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Mouse events of a scrolling text widget arrive at its viewport, so the double click is
    // caught there and not on Memo1.
    Memo1->viewport()->installEventFilter(this);
    v->addWidget(Memo1, 1);
    auto* row = new QHBoxLayout;
    row->setSpacing(1);
    ReadPanel = new QLabel(QStringLiteral("  "), this);
    ReadPanel->setObjectName(QStringLiteral("ReadPanel"));
    ReadPanel->setAutoFillBackground(true);
    ReadPanel->setMinimumWidth(16);
    Panel4 = new QLabel(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    row->addWidget(ReadPanel);
    row->addWidget(Panel4, 1);
    v->addLayout(row);
    Panel6 = new QLabel(this);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    Panel8 = new QLabel(this);
    Panel8->setObjectName(QStringLiteral("Panel8"));
    // Plain text keeps markup in a news title from being rendered; the minimum height keeps a pane
    // from collapsing while it is empty.
    for (QLabel* l : {Panel4, Panel6, Panel8}) {
        l->setTextFormat(Qt::PlainText);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setMinimumHeight(l->fontMetrics().height() + 6);
    }
    v->addWidget(Panel6);
    v->addWidget(Panel8);
    SetThreadMode(nonThreadMode);
    // At the right edge of the screen, 40 pixels above its bottom.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->geometry();
        // QRect's right() and bottom() are the last pixels inside, hence the + 1: on a 1920 x 1080
        // screen at 0,0 a 520 x 360 window goes to 1400, 680.
        move(g.right() + 1 - width(), g.bottom() + 1 - height() - 40);
    }
}

TTraceForm::~TTraceForm() = default;

void TTraceForm::SetThreadMode(bool nonThreadMode)
{
    setWindowTitle(nonThreadMode ? QStringLiteral("Tracer [NonThreadMode]") : QStringLiteral("Tracer"));
}

void TTraceForm::TraceLine(const QString& text)
{
    // At 10000 lines the whole log is dropped and starts again with this text, which bounds its
    // memory.
    if (Memo1->document()->blockCount() > 9999)
        Memo1->clear();
    Memo1->appendPlainText(text);
}

void TTraceForm::closeEvent(QCloseEvent* e)
{
    // Another sink may have been set since Open; only this window's own registration is withdrawn.
    if (CurrentTraceSink() == this)
        SetTraceSink(nullptr);
    QWidget::closeEvent(e);
}

bool TTraceForm::eventFilter(QObject* o, QEvent* e)
{
    if (o == Memo1->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        Memo1->clear();
        // Swallowed, so the double click does not also select a word.
        return true;
    }
    return QWidget::eventFilter(o, e);
}

TReaderTrace& TReaderTrace::instance()
{
    static TReaderTrace t;
    return t;
}

void TReaderTrace::Open(bool nonThreadMode)
{
    if (!form_) {
        form_ = new TTraceForm(nonThreadMode);
        // Registered only with a new window; one already open is just brought forward and keeps
        // its title.
        SetTraceSink(form_);
    }
    form_->show();
    form_->raise();
}

void TReaderTrace::Close()
{
    if (form_)
        form_->close();
}

void TReaderTrace::SetThreadMode(bool nonThreadMode)
{
    if (form_)
        form_->SetThreadMode(nonThreadMode);
}

void TReaderTrace::Line(const QString& text)
{
    if (form_)
        form_->TraceLine(text);
}

void TReaderTrace::Busy(bool busy)
{
    if (!form_)
        return;
    FillBackground(form_->ReadPanel, busy ? QColor(255, 0, 0) : form_->palette().color(QPalette::Button));
}

void TReaderTrace::ListHeader(const TListHeader& h, int pages)
{
    if (form_)
        form_->Panel4->setText(QString::asprintf(" Max:%4d Rev:%4d Str:%4d End:%4d Rep:%2d Pag:%2d", h.Max, h.Rev,
                                                 h.Str, h.End, h.Rep, pages));
}

void TReaderTrace::Item(const TNewsItem& i, const QString& title)
{
    if (!form_)
        return;
    // The time is filled to six digits and joined to the date: 93005 prints as 093005.
    QString t = QString::asprintf(" %8d%.6d %1d %.2d ", i.Date, i.Time, i.Clas, i.Cate);
    t += i.Fname.trimmed() + u' ';
    t += i.Code.trimmed().isEmpty() ? QStringLiteral("----") : i.Code;
    t += u' ' + (i.Import == kNoValue ? QStringLiteral("--") : QString::asprintf("%.2d", i.Import));
    // A negative value takes the plain width of two, because the zero-filling form would print -5
    // as -05.
    t += u' ' + (i.Point == kNoValue ? QStringLiteral("--")
                 : i.Point < 0       ? QString::asprintf("%2d", i.Point)
                                     : QString::asprintf("%.2d", i.Point));
    t += u' ' + i.Pdf;
    t += QStringLiteral(" [Date,Time,Clas,Cate,Fname,Code,Import,Point,FStyle,Pdf]");
    form_->Panel6->setText(t);
    form_->Panel8->setText(u' ' + title);
}

} // namespace qv::reader
