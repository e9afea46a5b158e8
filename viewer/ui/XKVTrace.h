#pragma once
// The viewer's communication trace window "Tracer": the download client's and the login's
// progress lines, the balancer, request-number and receive-server labels, Stop/Start, saving to
// a text file, copying, and the temporary receive server.

#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QPlainTextEdit;

namespace qv::viewer {

class TTraceForm : public QWidget {
    Q_OBJECT
public:
    explicit TTraceForm(QWidget* parent = nullptr);

    QPlainTextEdit* TraceMemo = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* QVLabel = nullptr; // balancer
    QLabel* RpLabel = nullptr; // request number
    QLabel* XKLabel = nullptr; // receive server
    QLabel* Label3 = nullptr;  // "Stop" / "Start"
    QMenu* PopupMenu = nullptr;
    bool Running = true;

    // One line, only while the window is shown and running (otherwise the line is lost).
    void TraceLine(const QString& text);
    // 101 balancer, 102 receive server, 103 request number; 104/105 trace lines; others ignored.
    void CommCallback(int code, const QString& text);
    // The lines of a saved trace: the reception number masked but for its last two digits.
    QStringList SaveLines() const;
    bool SaveToFile(const QString& path) const;

    // The temporary receive server's editor (the input box; a test replaces it).
    std::function<bool(QString& address)> AskTempServer;
    // Where the temporary address goes (the download client's override).
    std::function<void(const QString&)> OnTempServer;
    std::function<QString()> CurrentTempServer;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Label3Click();
    void N1Click();
    void N2Click();
    void SocketServer1Click();
};

} // namespace qv::viewer
