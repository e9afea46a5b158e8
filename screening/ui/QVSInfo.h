#pragma once
// The message window of the screening program and of the viewer: core's TInfoForm in their
// colours, with the notice, the yes/no question and the notice with an "OK" button, and the
// sink through which the data layer shows its messages in it.

#include "core/ui/QVInfo.h"
#include "screening/engine/QVSFio.h"

namespace qv::scr {

// Every message window of the process from now on in the screening program's colours.
void UseScreeningInfoForm();
// ... or in the viewer's black frame and title bar, which keep their colours when inactive.
void UseViewerInfoForm();

// A modal yes/no question (icon 1); true only when "はい" closed it.
bool AskYesNo(const QString& title, const QString& line1, const QString& line2);

// The data layer's messages in the message window.
class TInfoFormSink : public TMessageSink {
public:
    void ShowInfoMessage(const QString& title, const QString& line1, const QString& line2, const QString& line3,
                         int iconKind, bool modal) override;
};

} // namespace qv::scr
