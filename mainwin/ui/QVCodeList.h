#pragma once
// The code-list window: the stocks of the chart code list handed over by a companion, one line
// per stock with its market and name; Enter or a double click shows the chosen stock.
#include "platform/forms/Placement.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;

namespace qv {

struct TReplyTables;

inline constexpr int kCodeListLines = 15;

// One line of the list for an entry (code text + market digit), named from the all-names table
// of tables.
QString CodeListLine(const TReplyTables& tables, const QString& entry);

// Sizing on the window's frame: the edges a press at (x, y) drags, and the cursor shown there
// (border: the window's own border width).
Qt::Edges CodeListSizeEdges(int x, int y, int width, int height, int border);
Qt::CursorShape CodeListCursor(int x, int y, int width, int height, int border);

class TCodeListForm : public QWidget {
    Q_OBJECT
public:
    // tables: the reply tables that name the codes.
    explicit TCodeListForm(const TReplyTables& tables, QWidget* owner = nullptr);
    ~TCodeListForm() override;
    QLabel* Panel3 = nullptr; // title
    QLabel* Label0 = nullptr; // "×"
    QListWidget* ListBox1 = nullptr;
    // Fills the lines (at least 15) and selects position pos (1-based).
    void Fill(const QString& title, const QStringList& entries, int pos);
    // Selects position pos (1-based), keeping a line of context at the visible edges; the main
    // window calls it when its next/back buttons step the list while the window is open.
    void SelectPos(int pos);
    // The chosen position (1-based) of a non-empty line.
    std::function<void(int pos)> OnChoose;
    void ListBox1KeyPress(int key);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    const TReplyTables& tables_;
    int count_ = 0;
    QWidget* panel_ = nullptr; // the frame that sizes the window
    TitleDrag drag_;           // the title's drag
};

// The one open window, or nullptr.
TCodeListForm* CodeListForm();

} // namespace qv
