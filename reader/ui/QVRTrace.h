#pragma once
// The reader's trace window: the log (login status, start command, converted bodies in debug
// mode) and three status panes with the last list header and the last clicked item. While it
// is closed every trace call does nothing.

#include "core/protocol/QVSockTrace.h"
#include "reader/engine/NewsList.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace qv::reader {

class TTraceForm : public QWidget, public TraceSink {
    Q_OBJECT
public:
    explicit TTraceForm(bool nonThreadMode, QWidget* parent = nullptr);
    ~TTraceForm() override;

    QPlainTextEdit* Memo1 = nullptr;
    QLabel* ReadPanel = nullptr;
    QLabel* Panel4 = nullptr;
    QLabel* Panel6 = nullptr;
    QLabel* Panel8 = nullptr;

    void TraceLine(const QString& text);
    void SetThreadMode(bool nonThreadMode);

    // TraceSink: the login library's status lines.
    bool TraceLogging() const override { return true; }
    void AppendLog(const QString& line, bool) override { TraceLine(line); }
    void AppendStatus(const QString& line) override { TraceLine(line); }
    void ClearStatus() override {}
    void SetStatusLabel(int code, const QString& text) override { TraceLine(QString::number(code) + u':' + text); }
    void ShowImportantNotice() override {}

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
};

// The program's one trace window, open or not.
class TReaderTrace {
public:
    static TReaderTrace& instance();
    bool IsOpen() const { return form_ != nullptr; }
    TTraceForm* Form() const { return form_; }
    void Open(bool nonThreadMode);
    void Close();
    void SetThreadMode(bool nonThreadMode);
    void Line(const QString& text);
    void Pair(const QString& a, const QString& b) { Line(a + u':' + b); }
    void Busy(bool busy);
    void ListHeader(const TListHeader& h, int pages);
    void Item(const TNewsItem& item, const QString& title);

private:
    QPointer<TTraceForm> form_;
};

} // namespace qv::reader
