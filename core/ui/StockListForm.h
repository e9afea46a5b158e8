#pragma once
// The add-to-list dialog: the numbered stock lists QVREG<nnn>.COD of a data folder in a grid. In
// register mode it writes the given entries (the marked hits) into the chosen number; in target
// mode it picks an existing list as the search target. The screening window, the viewer and the
// simulation program open it with their own title and entries; it needs none of their windows.

#include "platform/canvas/Canvas.h"
#include "platform/forms/BorderlessDialog.h"

#include <QString>

#include <array>
#include <functional>
#include <utility>
#include <vector>

class QPushButton;

namespace qv {

class TStringGrid;

// How the list grid looks (from the caller's grid settings of its list slot).
struct TListGridLook {
    TFont Font;
    int RowHeight = 20;
    TColor EvenBack = 0x00202020;
    TColor OddBack = 0x00303030;
    TColor SelectedBack = clNavy;
    TColor Text = clWhite;
    TColor SelectedText = clWhite;
    TColor FixedText = clBlack;
    bool LightScheme = false;
    // Column widths in blanks of the font: "No", "登録名", "作成日", "登録数".
    std::array<int, 4> Blanks{4, 32, 11, 7};
};

// Asks before list n, which holds stocks, is registered over: true for "はい".
bool AskRegisterOver(int n);

class TStockListForm : public BorderlessDialog {
    Q_OBJECT
public:
    enum Mode { Register = 1, Target = 2 };
    // folder: the data folder holding the lists.
    TStockListForm(const QString& folder, int mode, const TListGridLook& look, QWidget* parent = nullptr);

    // Told the message of a list that could not be written (nothing is shown without it).
    std::function<void(const QString& text)> ShowIoError;

    // Register mode: the title record and the entries (code text, market digit) to write.
    QString ListTitle;
    std::vector<std::pair<QString, char>> Entries;
    // The list chosen as search target: highlighted in the grid; set by "決定" in target mode.
    int SelectRegCodeNo = 0;
    bool HighlightTarget = true;
    // Target mode only closes the window (the viewer's variant).
    bool TargetCloseOnly = false;
    // After "決定": the number of the current row (0 when none).
    int AfterMgNo = 0;
    // Target mode: the list chosen by "決定" (0 when none was).
    int ChosenTarget = 0;

    // Selects the row of list n (when it has one).
    void SelectNumber(int n);

    TStringGrid* AddRegListGrid = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

private:
    void fill();
    void decide();
    void drawCell(int c, int r);
    int currentNumber() const;

    QString folder_;
    int mode_;
    TListGridLook look_;
};

} // namespace qv
