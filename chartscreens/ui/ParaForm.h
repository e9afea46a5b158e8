#pragma once
// TParaForm "  平行線の調整": moves the companion line of the last drawn parallel-line object up
// or down one percent of the chart height per click (↑/↓, or PageUp/PageDown on them).
#include "platform/forms/BorderlessDialog.h"

#include <functional>

class QPushButton;

namespace qv {

class TRirarDraw;

class TParaForm : public BorderlessDialog {
    Q_OBJECT
public:
    // ownerKind 0: the main window's chart; 1: chart window `windowNo`. engineOf gives the
    // target engine (nullptr: none); repaint shows the chart image again after a move.
    TParaForm(int ownerKind, int windowNo, std::function<TRirarDraw*()> engineOf, std::function<void()> repaint,
              QWidget* parent = nullptr);

    int OwnerKind = 0;
    int WindowNo = 0;
    int Offset = 5;
    QPushButton* UpButton = nullptr;
    QPushButton* DownButton = nullptr;
    // Called once when the dialog closes (the owner clears its open mark).
    std::function<void()> OnClosed;

    // ↑ (tag 0) and ↓ (tag 1).
    void ButtonClick(int tag);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

private:
    void closed();
    std::function<TRirarDraw*()> engineOf_;
    std::function<void()> repaint_;
    bool closedOnce_ = false;
};

} // namespace qv
