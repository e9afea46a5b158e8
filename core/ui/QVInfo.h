#pragma once
// The program's message window: notices, error reports, yes/no questions and the price-alarm
// notice of a registered list, each in a new borderless stay-on-top window that frees itself
// when it closes.

#include "platform/forms/BorderlessDialog.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>

class QLabel;
class QPushButton;

namespace qv {

class TImage;
class TTimer;

// The window's colours by program: the main program's dialog colours; the screening program's
// frame and title bar, which change on deactivation; the viewer's black frame and title bar.
enum class InfoFormStyle { Quorvel, Screening, Viewer };
// The style of every message window the process creates from now on.
void SetInfoFormStyle(InfoFormStyle style);
InfoFormStyle CurrentInfoFormStyle();

class TInfoForm : public BorderlessDialog {
    Q_OBJECT
public:
    explicit TInfoForm(QWidget* parent = nullptr);

    enum Kind { KindMessage = 0, KindQuestion = 1, KindAlarmNotice = 2 };
    int InfoKind() const { return kind_; }

    QLabel* Label1() const { return label_[0]; }
    QLabel* Label2() const { return label_[1]; }
    QLabel* Label3() const { return label_[2]; }
    QPushButton* Button1() const { return yes_; }
    QPushButton* Button2() const { return no_; }
    QPushButton* Button3() const { return ok_; }
    TImage* Image1() const { return image_; }
    TTimer* DisplayTimer() const { return timer_; }

    // Sets width (the longest line by Shift-JIS bytes, or one that draws wider, + 68) for the given lines.
    void FitWidth(const QString& a, const QString& b, const QString& c);
    // Draws icon kind 0-3 (kind 3 also turns the outer frame red); other kinds leave it empty.
    void SetIcon(int kind);
    // The text width on Label1's font.
    int LabelTextWidth(const QString& text) const;

private:
    friend void ShowInfoMessage(const QString&, const QString&, const QString&, const QString&, int, bool, int);
    friend bool ShowInfoQuestion(const QString&, const QString&, const QString&);
    friend bool ShowInfoMessageModal(const QString&, const QString&, const QString&);
    friend void ShowSettingNotice(uint16_t, int, int, int, const QString&, const QString&);
    void formClose();
    // A modal two-line box with the given buttons shown; returns the modal result.
    static int ShowTwoLineBox(const QString& title, const QString& line1, const QString& line2,
                              std::initializer_list<QPushButton * TInfoForm::*> buttons, int iconKind);

    int kind_ = KindMessage;
    uint16_t codeNo_ = 0;
    int listNo_ = 0;
    int lineNo_ = 0;
    int alarmItem_ = 0;
    QLabel* label_[3] = {};
    QPushButton* yes_ = nullptr;
    QPushButton* no_ = nullptr;
    QPushButton* ok_ = nullptr;
    TImage* image_ = nullptr;
    TTimer* timer_ = nullptr;
};

// The window created last.
extern QPointer<TInfoForm> CurrentInfoForm;
// The main window's shortcut-key timer, stopped while a modal message is up (set by the main window).
extern QPointer<TTimer> ScutTimer;

// A notice or error: icon 0 information, 1 question, 2 caution, 3 error (frame red), others none.
// Modal: returns when the user closed it. seconds > 0 closes the window by itself.
void ShowInfoMessage(const QString& title, const QString& line1, const QString& line2, const QString& line3,
                     int iconKind, bool modal, int seconds = 0);
// A modal yes/no question; true only for "はい".
bool ShowInfoQuestion(const QString& title, const QString& line1, const QString& line2);
// A modal notice with an "OK" button (icon 0); true only when "OK" closed it.
bool ShowInfoMessageModal(const QString& title, const QString& line1, const QString& line2);
// A notice as a dialog hands it on (replaceable, e.g. by tests): title, two lines, icon.
using TNotify = std::function<void(const QString& title, const QString& l1, const QString& l2, int icon)>;
// The message window's notice, closing by itself after 5 seconds.
TNotify InfoNotify();
// "該当する銘柄がありません": the words with which every list of codes refuses a typed code the
// server does not quote (IsKnownCode).
void TellUnknownCode(const TNotify& notify);
// The non-modal notice that a price alarm fired; closing it marks the alarm as seen.
void ShowSettingNotice(uint16_t codeNo, int boardListNo, int lineNo, int alarmItem, const QString& line1,
                       const QString& line2);

} // namespace qv
