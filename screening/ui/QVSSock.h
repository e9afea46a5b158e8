#pragma once
// The screening program's communication window: the login panel (when the program runs without
// a reception number) and the transfer panel that runs one receive sequence of the engine
// (TScreenComm) and shows its status, progress memo, trace pane and progress bar.

#include "platform/forms/BorderlessDialog.h"
#include "screening/engine/QVSSockData.h"

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace qv {
class TTimer;
}

namespace qv::scr {

// State of the program run shared with the main window.
struct TCommModuleState {
    QString ReceptNo;                 // from argument 1 or a login here
    QString TempServer1, TempServer2; // "接続先の変更" for this run of the program
    bool CloseTermWindow = false;
    int BarHundreds = 5;
    QString LocalCopyFolder;
};
TCommModuleState& CommModuleState();

class TCommForm : public BorderlessDialog, public TMainteSink {
    Q_OBJECT
public:
    TCommForm(const QString& dataFolder, const QString& programFolder, QWidget* parent = nullptr);
    ~TCommForm() override;

    // Set by the search button when "AutoRecvData" is on: the run starts 700 ms after showing.
    bool AutoStart = false;

    QWidget* PanelTrans = nullptr;
    QWidget* PanelLogin = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* StatusPanel = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* CheckDay = nullptr;
    QCheckBox* CheckWEK = nullptr;
    QCheckBox* CheckMON = nullptr;
    QCheckBox* CheckM05 = nullptr;
    QPushButton* StartButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QCheckBox* CloseCheck = nullptr;
    QLabel* Label3 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* TraceMemo = nullptr;
    QWidget* PanelBar = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* StopButton = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* Label9 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPlainTextEdit* MemoStatus = nullptr;
    QMenu* PopupMenu1 = nullptr;
    TTimer* Timer1 = nullptr;

    bool Running() const { return comm_ != nullptr; }
    // The engine of the run in progress (null while idle).
    TScreenComm* Comm() const { return comm_.get(); }
    bool TraceVisible() const;
    void SetTraceVisible(bool on);
    // Sets a temporary server (1 or 2) as "接続先の変更" does; false for a text that is not an address.
    bool SetTemporaryServer(int which, const QString& address);
    // The login library's folder (the program's folder unless set).
    QString LibraryFolder;

    // TMainteSink
    void ShowInfoMessage(const QString& title, const QString& line1, const QString& line2, const QString& line3,
                         int iconKind, bool modal) override;
    void ShowStatus(const QString& text) override;
    void AddProgressLine(const QString& text) override;
    void SetProgressMax(qint64 max) override;
    void SetProgressPosition(qint64 pos) override;
    void SetProgressVisible(bool visible) override;
    void SetTransferBarVisible(bool visible) override;
    void ProcessMessages() override;
    void AddTraceLine(const QString& text) override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void saveTicks();
    void LoadCommSettingsToForm();
    void ShowPanel(bool transfer);
    void StartButtonClick();
    void StopButtonClick();
    void OKButtonClick();
    int CheckLogin(const QString& loginText);
    void AddLoginStatusLine(const QString& text, bool beep);
    void askTemporaryServer(int which);

    QString dataFolder_;
    QString programFolder_;
    TCommSettings settings_;
    std::unique_ptr<TScreenData> data_;
    std::unique_ptr<TScreenComm> comm_;
    bool transferBar_ = false;
};

} // namespace qv::scr
