#pragma once
// The registration dialog of the quote board's 50 stock lists: add, overwrite, move and delete
// stocks with alarm limits, take over the board's codes, import and export, save.

#include "mainwin/engine/ListEditing.h"
#include "platform/forms/BorderlessDialog.h"
#include "platform/forms/Timer.h"

#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

class TStringGrid;
struct TReplyTables;

// What the dialog needs of the main window.
struct TCodeFormHost {
    QString DataFolder; // ends with '/'
    uint8_t BoardListNo = 255;
    int CurrentView = 0;
    int32_t ServerDate = 0;
    QString HandedCode;                                    // the chart or company view's stock, offered at opening
    std::function<bool()> BoardSearchEnabled;              // no board request runs
    std::function<std::vector<TRegStockRec>()> BoardCodes; // the board's codes with their limits
    std::function<void(int listNo)> LoadBoardList;         // GetBoardCodeList
    std::function<void()> ClearBoard;                      // empties the board (the list shown was deleted)
    std::function<void(TCodeFormHost&)> OpenSearch;        // the stock search, caller kind 2
};

class TCodeForm : public BorderlessDialog {
    Q_OBJECT
public:
    // tables: the reply tables whose all-names table names the codes.
    TCodeForm(TCodeFormHost& host, const TReplyTables& tables, QWidget* parent = nullptr);

    // Program-wide dialog state.
    static int EditedListNo;
    static bool TakeLimits;

    // 254: left without 保存して終了; 255: none written, or the list was found empty and deleted;
    // 1-50: the list written by 保存して終了.
    uint8_t Outcome = 255;
    bool ListWritten = false;
    bool ListChanged() const { return work_.ListChanged; }
    const TRegWorkList& WorkList() const { return work_; }

    // The questions and notices; tests answer them directly.
    std::function<bool(const QString& title, const QString& l1, const QString& l2)> Ask;
    std::function<void(const QString& title, const QString& l1, const QString& l2, int icon)> Notify;

    void CodeReadandSet(int listNo);
    bool WriteCodeListSet(int listNo);
    void SetReadCodelist(int listNo);
    void SetCodeOne(bool overwrite);
    void DrawCodeListGrid();
    void SetBtnHint();
    void SaveClick();         // 保存
    void SaveAndCloseClick(); // 保存して終了
    void CloseClick();        // 終了
    void CrossClick();        // ×
    void GetListClick();      // 取り込み
    bool ImportFile(const QString& path);
    bool ExportFile(const QString& path);
    // The search hands a code over: into the code box, then セット without a sender.
    void TakeSearchCode(const QString& code);
    bool WaitingToSave() const { return Timer1.Enabled(); }

    std::array<QPushButton*, 50> SpeedButton{};
    QLineEdit* Edittitle = nullptr;
    TStringGrid* CodeListGrid = nullptr;
    QLabel* WarningLabel = nullptr;
    QComboBox* ComboBoxMktSel = nullptr;
    QLineEdit* CodeEdit = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* SetBtn = nullptr;
    QComboBox* ComboBoxMethod = nullptr;
    QLineEdit* MaximumEdit = nullptr;
    QLineEdit* MinimumEdit = nullptr;
    QPushButton *MoveUpBtn = nullptr, *MoveDownBtn = nullptr, *OvWriteBtn = nullptr, *DeleteBtn = nullptr;
    QPushButton *GetListBtn = nullptr, *Button1 = nullptr, *InportBT = nullptr, *ExportBT = nullptr;
    QPushButton *OkBtn = nullptr, *CanBtn = nullptr;
    TTimer Timer1;

    // Escape or the window system's close: as ×, the board keeps what it showed.
    void reject() override;

protected:
    // The key rule of the two limit boxes: digits (and "-" for the third method), 11 characters.
    char16_t LimitKey(const QLineEdit* edit, char16_t key) const;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QString listPath(int n) const;
    void selectRow(int row);
    void gridClick();
    bool confirmLeave();
    void finish(int mr);

    TCodeFormHost& host_;
    const TReplyTables& tables_;
    TRegWorkList work_;
    std::array<bool, 51> listSaved_{};
    uint8_t openingBoardListNo_ = 255;
    bool closing_ = false;
    bool loading_ = false;
    bool writeFailed_ = false;
};

} // namespace qv
