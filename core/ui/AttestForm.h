#pragma once
// The login dialog TAttestForm: user ID and password (prefilled from the stored login or from
// the other product's USER_ID.DAT), the login through the login library, three tries, the
// automatic login and the stored login.

#include "platform/forms/BorderlessDialog.h"
#include "platform/threads/WindowHandles.h"

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qv {

class TTimer;

class TAttestForm : public BorderlessDialog {
    Q_OBJECT
public:
    // mainWindow: where the first data request (the server date) reports.
    explicit TAttestForm(WindowHandle mainWindow = 0, QWidget* parent = nullptr);

    // Double click on the icon (and DebugMode at a login) shows the trace window.
    std::function<void()> OnShowTraceWindow;

    QLineEdit* Edit1 = nullptr;      // user ID
    QLineEdit* Edit2 = nullptr;      // password
    QCheckBox* CheckBox1 = nullptr;  // keep the password
    QPushButton* ToolBtn1 = nullptr; // OK
    QPushButton* ToolBtn2 = nullptr; // Cancel
    QPlainTextEdit* Memo1 = nullptr; // status
    QLabel* Image1 = nullptr;
    QLabel* Label9 = nullptr; // the product's name (the login profile's), before the version
    QLabel* VersionLabel = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr; // opens the login-help page
    QLabel* Label7 = nullptr;
    TTimer* Timer1 = nullptr;

    // The main window made while the dialog is already on the screen.
    void SetMainWindow(WindowHandle mainWindow) { mainWindow_ = mainWindow; }

    int Tries() const { return tries_; }
    bool LoginDone() const { return loginDone_; }

    void ToolBtn1Click();
    void Timer1Timer();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // Says once in the status line that the password cannot be kept, when the box is ticked and no
    // keyring can answer.
    void tellNoKeyring();
    void FormCreate();
    // OK pressed, Enter or the timer: log in, and close with OK once the login is done.
    void loginAndClose();

    WindowHandle mainWindow_;
    int tries_ = 0;
    bool loginDone_ = false;
    int pendingResult_ = 0;
    bool toldNoKeyring_ = false;
};

// The status line's word that a ticked "keep the password" keeps nothing on this desktop.
extern const QString kNoKeyringText;

// The address of the login-help page behind the dialog's hidden link.
extern const QString kLoginHelpUrl;

// The user-ID and password boxes of a login form, the password box 32 pixels under the other at
// the same left edge: 16 characters each, no input method, the password shown as one "*" a character.
void MakeLoginEdits(QWidget* parent, int left, int top, QLineEdit*& id, QLineEdit*& password);
// The first empty box of the pair takes the focus, so Enter never sends an empty ID or password
// and a password typed at once never lands in the ID box in clear; with both filled in, ok takes
// it. True when both are filled in.
bool FocusFirstEmptyLoginBox(QLineEdit* id, QLineEdit* password, QWidget* ok);

} // namespace qv
