#pragma once
// The reader's message box and its settings dialog (one window class, TInfoForm): the notice
// with its optional question and auto-close, "各種設定" and the two "Ｍｙ設定" forms.

#include "platform/forms/BorderlessDialog.h"
#include "reader/engine/ReaderSettings.h"

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace qv::reader {

class TInfoForm : public BorderlessDialog {
    Q_OBJECT
public:
    explicit TInfoForm(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QPlainTextEdit* InfoMemo = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QTimer* DisplayTimer = nullptr;
    QWidget* SettingsPanel = nullptr;

    // Settings form controls.
    QGroupBox* NewsGroup = nullptr;
    QGroupBox* DiscGroup = nullptr;
    QGroupBox* ViewGroup = nullptr;
    QGroupBox* ChartGroup = nullptr;
    QGroupBox* SoundGroup = nullptr;
    std::array<QCheckBox*, 11> NewsChecks{};
    std::array<QCheckBox*, 7> DiscChecks{};
    std::array<QRadioButton*, 6> ApplyRadios{}; // RadioButton1-6
    std::array<QRadioButton*, 5> ChartRadios{}; // RadioButtonC0-4
    std::array<QCheckBox*, 2> SoundCheckBoxes{};
    std::array<QLabel*, 2> SFileLabels{};
    std::array<QPushButton*, 2> SFileBtns{};
    std::array<QPushButton*, 2> PlayBtns{};
    std::array<QString, 2> SoundFiles; // the dialog's own copies

    // Icon kinds 0-3 (1 question, 3 error), 4 settings.
    void SetIcon(int kind);
    void SetSoundFile(int list, const QString& file);
    // Used by tests: the file chooser's answer instead of the dialog.
    static std::function<QString(const QString& start)> ChooseFileHook;

    void DisplayTimerTimer();
    int Ticks = 0;
};

// The message box. Icon kind 1 makes it a question (はい/いいえ). autoCloseSeconds > 0 closes it
// after two ticks. Modal: true for OK or yes; not modal: shown, false.
bool ShowReaderMessage(const QString& title, const QString& text, int iconKind, int autoCloseSeconds, bool modal);
inline bool ShowReaderMessage(const QString& title, const QString& text, int iconKind, bool modal)
{
    return ShowReaderMessage(title, text, iconKind, 0, modal);
}
inline bool ShowReaderMessage(const QString& title, const QString& text)
{
    return ShowReaderMessage(title, text, 3, 0, true);
}

// The window the boxes centre on.
void SetReaderMainWindow(QWidget* w);

// Form 0 "各種設定", 1 news "Ｍｙ設定", 2 disclosure "Ｍｙ設定". True when confirmed.
bool EditReaderSettings(int form, TReaderSettings& settings);
// The dialog set up for a form, not shown (tests and EditReaderSettings).
TInfoForm* CreateSettingsForm(int form, const TReaderSettings& settings);
// Takes a confirmed dialog's choices into the settings.
void ReadSettingsForm(const TInfoForm& f, TReaderSettings& settings);

} // namespace qv::reader
