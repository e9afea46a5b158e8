#pragma once
// The backup window's own small windows, all in the suite's borderless dialog look: the message
// box, the dialog for a file that exists at the destination, the registration-number dialog and
// the progress window with its cancel button.

#include "backuplib/engine/BackupCatalog.h"
#include "platform/forms/BorderlessDialog.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace qv::backup {

// Icons of the message box.
enum { kIconQuestion = 0, kIconWarning = 1, kIconError = 2, kIconInfo = 3 };

class TMsgForm : public BorderlessDialog {
    Q_OBJECT
public:
    explicit TMsgForm(QWidget* parent = nullptr);
    // Button kind 0: one button "OK"; 1: "はい" and "いいえ". Result 1 for はい, -1 for いいえ or
    // OK, 0 when it could not be shown.
    int ShowMsg(const QString& title, const QString& line1, const QString& line2, const QString& line3, int buttonKind,
                int icon);

    QLabel* Image1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
};
int ShowMsg(QWidget* parent, const QString& title, const QString& line1, const QString& line2, const QString& line3,
            int buttonKind, int icon);

class TCheckForm : public BorderlessDialog {
    Q_OBJECT
public:
    explicit TCheckForm(QWidget* parent = nullptr);
    // Centred at (x, y). Result: the mode 1-4 for OK, mode + 10 for "以降すべてに適用", -1 cancel.
    int ShowDialog(int x, int y, int defaultMode, const QString& captionSuffix, const TQVFileRec& source,
                   const TQVFileRec& destination, int lastIndex);
    int GetDLMode() const;

    QLabel* ItemLabel = nullptr;
    QLabel* FromTitleLabel = nullptr;
    QLabel* FromFileLabel = nullptr;
    QLabel* ToTitleLabel = nullptr;
    QLabel* ToFileLabel = nullptr;
    QRadioButton* RadioButton[4] = {};
    QPushButton* OKButton = nullptr;
    QPushButton* AllButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    int answer_ = 0;
};

class TMsgFileForm : public BorderlessDialog {
    Q_OBJECT
public:
    // numberInputMode: the window's memory of the mode used last.
    TMsgFileForm(bool& numberInputMode, QWidget* parent = nullptr);
    // The chosen number, -1 for cancel, 0 when it could not be shown.
    int ShowMsgFile(const QString& nameLine, int kind, const QStringList& freeNumbers);
    void ChangeRadio();

    QLabel* ItemLabel = nullptr;
    QLabel* NameLabel = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* MaxLabel = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    void okClick();
    bool& numberInputMode_;
    int kind_ = 0;
    int answer_ = 0;
};

class TBarForm : public BorderlessDialog {
    Q_OBJECT
public:
    explicit TBarForm(QWidget* parent = nullptr);
    // Line 0 the subject in the title bar, 1 the title line, 2 the name line.
    void SetCaption(int line, const QString& text);
    void SetBarVisible(bool on);
    void SetProgress(qint64 position, qint64 maximum);

    std::function<void()> OnCancel;

    QLabel* TitleLabel = nullptr;
    QLabel* NameLabel = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* CancelBtn = nullptr;
};

} // namespace qv::backup
