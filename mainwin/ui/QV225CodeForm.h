#pragma once
// The registration dialog of the 225 board's five lists: a grid laid out like the board, a search
// over the all-names table, take-over of the board's codes, import, export and save.

#include "mainwin/engine/ListEditing.h"
#include "core/protocol/StockSearch.h"
#include "platform/forms/BorderlessDialog.h"
#include "platform/forms/Timer.h"

#include <QPoint>
#include <QRect>

#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

class TStringGrid;
struct TReplyTables;

struct TQV225Host {
    QString DataFolder; // ends with '/'
    int Board225ListChoice = 0;
    int Columns = 7;                                   // the 225 board's column count
    std::function<bool()> SearchEnabled;               // no 225-board request runs
    std::function<std::vector<T225Code>()> BoardCodes; // what the 225 board shows
    std::function<void(int listNo, const QString& title)> SetListHint;
};

class TQV225CodeForm : public BorderlessDialog {
    Q_OBJECT
public:
    // tables: the reply tables whose all-names table names the codes.
    TQV225CodeForm(TQV225Host& host, const TReplyTables& tables, QWidget* parent = nullptr);

    int EditedListNo = 1;
    int ResultListNo = 0; // the list written by 保存して終了 or handed back by 終了
    const T225WorkList& WorkList() const { return work_; }
    std::span<const TCodeNameRec> Table;
    std::function<bool(const QString& title, const QString& l1, const QString& l2)> Ask;
    std::function<void(const QString& title, const QString& l1, const QString& l2, int icon)> Notify;

    void ReadQV225NCodeFile(int listNo);
    bool WriteQV225NCodeFile();
    void SetDefaultColRow();
    void Set225SGRC(int col, int row);
    CodeEntryResult SetCode225(const QString& text, bool overwrite);
    void SwitchList(int listNo); // QvCode1Click
    void Search(int mode);       // QVSearch1Click
    void SaveClick();            // 保存
    void SaveAndCloseClick();    // 保存して終了
    void CloseClick();           // 終了
    bool ImportFile(const QString& path);
    // Dragging a cell holding a code onto another one exchanges them.
    void ChangeCell(int col1, int row1, int col2, int row2);
    // Edge handling of the borderless window (points in window coordinates): the size command
    // 61441-61448 of the edge or corner under the point (0 none), and its mouse cursor.
    int SizeCommandAtPoint(int x, int y) const;
    Qt::CursorShape SizeCursorAtPoint(int x, int y) const;
    static constexpr int kBorderWidth = 2;
    static constexpr int kNoCell = 2147483647;
    int DragCol = kNoCell, DragRow = kNoCell; // drag source cell
    bool ExportFile(const QString& path);
    void reject() override;

    std::array<QPushButton*, 5> QvCode{};
    QLineEdit* Edittitle = nullptr;
    TStringGrid* N225Grid = nullptr;
    QLineEdit* Edit1 = nullptr;
    QComboBox* ComboBoxMktSel = nullptr;
    QLineEdit* NameEdit = nullptr;
    QPushButton *SetBtn = nullptr, *Button5 = nullptr, *QVSearch1 = nullptr, *Button6 = nullptr, *Button7 = nullptr,
                *Button8 = nullptr, *DeleteBtn = nullptr, *Button4 = nullptr, *MoveUpBtn = nullptr,
                *MoveDownBtn = nullptr, *Button2 = nullptr, *Button3 = nullptr, *GetListBtn = nullptr,
                *Button1 = nullptr, *InportBT = nullptr, *ExportBT = nullptr, *OkBtn = nullptr, *CanBtn = nullptr;
    TStringGrid* CodeListGrid = nullptr;
    TTimer Timer1;

    // Every way of closing ends here: the window's place is kept for the next opening.
    void done(int r) override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QString path(int n) const;
    void move(int dRow, int dCol);
    void changed(bool enableSave);
    void codeEnter();
    bool edgeMouse(QEvent* e);
    bool takeHit();

    TQV225Host& host_;
    const TReplyTables& tables_;
    T225WorkList work_;
    QString title_;
    int openingListNo_ = 1;
    std::array<bool, 6> listSaved_{};
    bool loading_ = false;
    bool closing_ = false;
    bool placed_ = false;
    bool hitInBox_ = false; // the code box holds a search hit or a clicked cell
    // A window resize that follows the mouse where the window system does not take it.
    int sizeCommand_ = 0;
    QRect sizeStart_;
    QPoint sizeMouse_;
};

} // namespace qv
