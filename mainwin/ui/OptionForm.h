#pragma once
// The settings dialog "Quorvelの設定": the general page (ticker codes and the program-wide
// choices), the key-assignment page and the backup tool of libQVFile.so. Everything is edited on
// the controls; "保存" writes it into RegInfo (the ticker codes, TickNikkeiDow, EveningSessionMode
// and the key table reach their files at once), "ｷｬﾝｾﾙ" and "×" leave RegInfo as it was.

#include "platform/forms/BorderlessDialog.h"

#include "mainwin/engine/KeyAssign.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace qv {

class KeyAssignPage;
struct TReplyTables;

class TOptionForm : public BorderlessDialog {
    Q_OBJECT
public:
    // tables: the reply tables whose ticker codes the dialog edits; keyFilePath: "QVKEYACT.DAT";
    // tickerFilePath: the quote ticker's code file (empty: the codes are only replaced in memory).
    explicit TOptionForm(TReplyTables& tables, const QString& keyFilePath, const QString& tickerFilePath = QString(),
                         QWidget* parent = nullptr);
    ~TOptionForm() override;

    // What "保存" changed that the main window applies once the dialog has closed.
    struct Applied {
        bool TickerCodesSaved = false;      // new TickerCodes (TickerBasicLoaded was cleared)
        bool LimitShowModeChanged = false;  // fired limit alarms of the board get state 3
        bool EveningSessionChanged = false; // derivative codes switch to the new mode
    };
    const Applied& Changes() const { return applied_; }
    // False when "保存" could not write the key file (the table in memory is replaced all the same).
    bool KeyFileWritten() const { return keyFileWritten_; }
    // False (with the reason) when "保存" could not write the ticker code file.
    bool TickerFileWritten() const { return tickerError_.isEmpty(); }
    QString TickerFileError() const { return tickerError_; }

    // Ticker list editing.
    bool TickerListChanged = false;
    int32_t TickerListMax = 9;
    // The line for the text of CodeEdit; duplicate tells whether an equal line is listed, known
    // whether the server quotes the code (IsKnownCode).
    QString BuildTickerLine(bool& duplicate, bool* known = nullptr);
    void CodeEditEnter(); // Enter in CodeEdit and "セット"

    QString SoundFile; // working copy of the alarm sound file

    // Binds libQVFile.so from the program's folder (or BackupLibraryFolder) and calls its export
    //   extern "C" int32_t ShowBackUp(const char* loginText, int32_t highIndex, void* appWindow)
    // with the login text in a zeroed 16-byte buffer, highIndex 15 and this dialog's window (a
    // QWidget*) as the owner of the modal backup window; its result is ignored.
    // Returns the error text shown when the library or its export is missing (empty otherwise).
    QString OpenBackupTool(const QString& loginText);
    QString BackupLibraryFolder; // empty: the program's folder

    // Title band.
    QLabel* VersionLabel = nullptr;
    std::array<QPushButton*, 3> SpeedButton1{}; // "全般", "キー割り当て", "登録ﾌｧｲﾙ管理" (tags 0-2)
    QPushButton* SaveButton = nullptr;          // "保存"
    QPushButton* CancelButton = nullptr;        // "ｷｬﾝｾﾙ"
    QStackedWidget* Pages = nullptr;
    QWidget* GeneralPage = nullptr;
    KeyAssignPage* KeyPage = nullptr;

    // General page, ticker side.
    QCheckBox* TickerCheckBox = nullptr;
    QCheckBox* TickerNewsCheckBox = nullptr;
    QCheckBox* CheckBox0 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QComboBox* ComboBoxMktSel = nullptr;
    QLineEdit* CodeEdit = nullptr;
    QPushButton* SpeedButtonCodeSearch = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr;

    // General page, right side.
    QComboBox* ComboBox1 = nullptr;
    QRadioButton *RdButton1 = nullptr, *RdButton2 = nullptr, *RdButton11 = nullptr, *RdButton12 = nullptr;
    QRadioButton *RdButton3 = nullptr, *RdButton4 = nullptr, *RdButton5 = nullptr, *RdButton6 = nullptr;
    QRadioButton *RdButton7 = nullptr, *RdButton8 = nullptr, *RdButton9 = nullptr, *RdButton10 = nullptr;
    QCheckBox* SoundDefChkBox = nullptr;
    QPushButton* SoundInfoBtn = nullptr;
    QPushButton* SoundButton = nullptr;
    QSpinBox* UpDown1 = nullptr; // Edit1 with its arrows, 1-30
    QCheckBox* EveningSessionCheckBox = nullptr;
    QCheckBox* RirarChartMemoryCheckBox = nullptr;
    QCheckBox* RirarChartAutoUpDateCheckBox = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildTitleBand(QWidget* band);
    QWidget* buildGeneralPage();
    void formCreate();
    void fillTickerList();
    QString marketText(int market) const;
    void selectMarket(int market);
    void speedButton1Click(int tag);
    void markChosenPage(int tag);
    void saveClick();
    void button2Click();
    void button3Click();
    void button4Click(int tag);
    void codeSearchClick();
    void soundInfoBtnClick();
    void soundButtonClick();
    void saveTickerCodes();

    TReplyTables& tables_;
    QString keyFile_;
    QString tickerFile_;
    QString tickerError_;
    bool keyFileWritten_ = true;
    Applied applied_;
};

} // namespace qv
