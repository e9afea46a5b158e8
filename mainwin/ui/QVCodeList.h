#pragma once
// The code-list window: the stocks of the chart code list handed over by a companion, one line
// per stock with its market and name; Enter or a double click shows the chosen stock.
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;

namespace qv {

inline constexpr int kCodeListLines = 15;

// One line of the list for an entry (code text + market digit).
QString CodeListLine(const QString& entry);

class TCodeListForm : public QWidget {
    Q_OBJECT
public:
    explicit TCodeListForm(QWidget* owner = nullptr);
    ~TCodeListForm() override;
    QLabel* Panel3 = nullptr; // title
    QLabel* Label0 = nullptr; // "×"
    QListWidget* ListBox1 = nullptr;
    // Fills the lines (at least 15) and selects position pos (1-based).
    void Fill(const QString& title, const QStringList& entries, int pos);
    // The chosen position (1-based) of a non-empty line.
    std::function<void(int pos)> OnChoose;
    void ListBox1KeyPress(int key);

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    int count_ = 0;
};

// The one open window, or nullptr.
TCodeListForm* CodeListForm();

} // namespace qv
