#pragma once
// The trace window: the login library's status labels, a status pane with its progress texts
// and a log pane with one line per request, arrival and notable event. It is the sink of
// TraceLog/TraceStatus/CommCallback (core/protocol/QVSockTrace.h) and takes lines only while logging is
// on. Lines and labels never show the login text or its password.

#include "core/protocol/QVSockTrace.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QPlainTextEdit;

namespace qv {

class TTraceForm : public QWidget, public TraceSink {
    Q_OBJECT
public:
    // The log pane is cleared before a line when it holds more than this many.
    static constexpr int kMaxLogLines = 1000;
    // The status pane keeps this many latest lines.
    static constexpr int kMaxStatusLines = 1000;

    explicit TTraceForm(QWidget* parent = nullptr);
    ~TTraceForm() override;

    // TraceSink
    bool TraceLogging() const override { return logging_; }
    void AppendLog(const QString& line, bool applyLimit) override;
    void AppendStatus(const QString& line) override;
    void ClearStatus() override;
    void SetStatusLabel(int code, const QString& text) override;
    void ShowImportantNotice() override;

    void SetTraceLogging(bool on) { logging_ = on; }

    // Controls (named as the window names them).
    QLabel* Label1() const { return label1_; }
    QLabel* Label3() const { return label3_; }
    QLabel* QVLabel() const { return qvLabel_; }
    QLabel* XKLabel() const { return xkLabel_; }
    QLabel* RpLabel() const { return rpLabel_; }
    QPlainTextEdit* Memo1() const { return memo1_; }
    QPlainTextEdit* Memo2() const { return memo2_; }
    QMenu* PopupMenu() const { return menu_; }

    QStringList LogLines() const;
    QStringList StatusLines() const;

    // The save file's lines, in order, and writing them (Shift-JIS text). False with errorText on
    // a write error; what was written stays in the file.
    QStringList SaveLines() const;
    // A companion's save: its own first line, and the reception number masked but its last two
    // digits (set by the program that owns the window).
    QString SaveHeading = QStringLiteral("# Quorvel version.dll");
    bool MaskReceptionNumber = false;
    // The file name the save dialog proposes.
    QString SaveFileName = QStringLiteral("TraceMassage.txt");
    bool SaveToFile(const QString& path, QString* errorText = nullptr) const;

    // Menu and label handlers.
    void Label1DblClick();
    void Label3Click();
    void N1Click();
    void N2Click();
    void SocketServer1Click();
    void HPinitializClick();
    void Close1Click();

    // Run after the important notice (callback 901): the browser pane loads the notice page afresh.
    std::function<void()> OnNoticeShown;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void appendTo(QPlainTextEdit* pane, int& count, const QString& line);

    bool logging_ = false;
    int logCount_ = 0;
    int statusCount_ = 0;
    QLabel* label1_ = nullptr;
    QLabel* label3_ = nullptr;
    QLabel* qvLabel_ = nullptr;
    QLabel* xkLabel_ = nullptr;
    QLabel* rpLabel_ = nullptr;
    QPlainTextEdit* memo1_ = nullptr;
    QPlainTextEdit* memo2_ = nullptr;
    QMenu* menu_ = nullptr;
};

// The program's trace window (created hidden at start-up and attached as the trace sink).
extern TTraceForm* TraceForm;
// Creates the program's trace window hidden (once) and attaches it as the trace sink.
TTraceForm* CreateTraceForm();

// Texts that must never reach the trace window besides the stored login: the caller adds the
// login text it is about to use (the window masks it and its password part).
void AddTraceSecret(const QString& loginText);
// A line with every login text and password it holds replaced by asterisks.
QString MaskTraceSecrets(const QString& line);

} // namespace qv
