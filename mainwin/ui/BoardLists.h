#pragma once
// The main window's board lists and code boxes: the ten list buttons with their five pages, the
// 225-board list buttons, the code boxes of board, 225 board and company page with the deferred
// Enter, the register and search commands and the settings command. The board's codes and row
// states are kept here; the board views draw through TBoardServices (nothing shows without them).
// The main window is seen through TMainFrameParts; its view screens take what belongs to them.

#include "mainwin/engine/BoardListRules.h"
#include "platform/forms/Timer.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>

#include <QPoint>
#include <optional>

class QColor;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;

namespace qv {

class TMainFrameParts;
struct TReplyTables;
struct TKeyAction;

class TBoardLists : public QObject {
    Q_OBJECT
public:
    // Builds the controls on their panel (Panel), which the main window places in its strip.
    explicit TBoardLists(TMainFrameParts& frame);
    ~TBoardLists() override;

    // Where a company page Enter came from (the history popup, the stepping buttons and the
    // code-list window keep only the code in the box).
    enum class EnterSource { Box, History, Stepping, CodeList };

    // State.
    int BoardListNo = 255;       // 1-50, 255 none
    int Board225ListChoice = 0;  // the 225 list last loaded (0 built-in, 1-5)
    bool BoardShowsList = false; // the board shows a registered list
    TBoardRowStates RowStates{};
    int CompanyMarket = 0;  // the company page's market choice
    int ForwardPageTag = 0; // QVcode11's tag: the page shown after a paging click
    int BackPageTag = 1;    // QVcode12's tag

    // Controls.
    QWidget* Panel = nullptr;
    std::array<QWidget*, 4> TopGroups{}; // board and list table, 225 board, chart, company page
    // Shows the controls of the view's top panel (none for the other views).
    void ShowViewControls(int view);
    std::array<QPushButton*, 13> QVcode{}; // [1..10] list buttons, [11] forward, [12] back
    std::array<QPushButton*, 6> Qv225Code{};
    QLineEdit *CodeEdit = nullptr, *CodeEdit3 = nullptr, *CodeEdit4 = nullptr;
    QPushButton *QVRegist = nullptr, *QVRegistChart = nullptr, *QVRegistCompany = nullptr;
    QPushButton* QV225Regist = nullptr; // the 225 board's list registration
    QPushButton *QVCodeName = nullptr, *QVCodeName2 = nullptr, *QVCodeName3 = nullptr, *QVCodeName4 = nullptr;
    // The code history buttons of the board and list, 225 board and company boxes (tags 0, 2, 4)
    // and their menu.
    QPushButton *HisButton1 = nullptr, *HisButton3 = nullptr, *HisButton5 = nullptr;
    QMenu* HisPopup = nullptr;
    // Opens a popup menu at a screen point (replaced by tests).
    std::function<void(QMenu* menu, const QPoint& screen)> Popup;
    TTimer InKeyTimer;

    // Handlers.
    void QVcode1Click(int button);
    void QVcode11Click(bool back);
    void Qv225Code1Click(int tag);
    void GetBoardCodeList(int listNo);
    bool GetBd225CodeList(int listNo);
    void ApplyBoardCapacity(int listNo);
    void ChangeQVFont(bool board225, int listNo, const QColor& colour);
    // Key handlers of the code boxes: the key to insert, 0 when it is consumed (Enter always is).
    char16_t CodeEditKeyPress(char16_t key);
    char16_t CodeEdit3KeyPress(char16_t key);
    char16_t CodeEdit4KeyPress(char16_t key, EnterSource from = EnterSource::Box);
    void InKeyTimerTimer();
    void QVRegistClick(QPushButton* sender);
    // The 225 lists' registration dialog; on OK the list it hands back is loaded onto the 225
    // board, or the 225 board is emptied when that list no longer exists and was shown.
    void QV225RegistClick();
    void QVCodeNameClick(QPushButton* sender);
    // A history button: its context's menu, or first the names when none have arrived.
    void HisButton1Click(QPushButton* sender);
    // A history item: its code into the current view's box, confirmed as Enter would.
    void N00001Click(const QString& caption, int tag);
    void QVMainteButtonClick();
    // The all-names request ended: every button that asked for it is enabled again and, when the
    // names arrived, clicked.
    void NamesArrived(bool arrived = true);
    // The shortcut actions of the lists and the common page's actions on the view's stock that
    // the lists carry out: empty when the action is none of them; else false waits for the next tick.
    std::optional<bool> ShortcutAction(const TKeyAction& a);

    // The board's lists.
    bool LoadBoardCodeList(int listNo);
    void Load225CodeList(int listNo);
    void AddBoardCode(const QString& code, uint8_t market);
    void Add225BoardCode(const QString& code, uint8_t market);
    // Empties the board (the list shown was deleted).
    void ClearBoard();
    // The board took codes from elsewhere (a companion's code file): no list is shown any more.
    void ForgetShownList();
    // Turns the ten list buttons to a page: captions, hints from the list titles, current list red.
    void ShowListPage(int page);
    // Hints of the 225 list buttons from their files' titles.
    void Set225Hints();

    // The sub-menu strip: closed (when its close timer runs) before the settings dialog opens,
    // and laid out again when the dialog changed its fixing.
    std::function<void()> OnCloseSubMenu;
    std::function<void()> OnSubMenuFixChanged;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void boardBoxEnter(QLineEdit* box, bool board225);
    bool viewStock(int& codeNo, int& market, QString& codeText);
    void colourButton(QPushButton* b, const QColor& colour);
    QString listPath(int listNo) const;
    QString list225Path(int listNo) const;
    void setRegistButtons(bool enabled);
    void deleteBoardRow(int row);
    void moveBoardRow(int from, int to);
    void newBoardRow(int row);

    TMainFrameParts& frame_;
    TReplyTables& tables_;                 // the dispatcher's, handed on by the main window
    QPushButton* pendingRegist_ = nullptr; // the register button that waits for the names
    bool pending225Regist_ = false;        // the 225 registration waits for the names
};

} // namespace qv
