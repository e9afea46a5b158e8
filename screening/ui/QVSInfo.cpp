/*
 * Forwards the style choice, the yes/no question and the data layer's notices to the shared
 * message window.
 */
#include "screening/ui/QVSInfo.h"

namespace qv::scr {

void UseScreeningInfoForm() { SetInfoFormStyle(InfoFormStyle::Screening); }
void UseViewerInfoForm() { SetInfoFormStyle(InfoFormStyle::Viewer); }

bool AskYesNo(const QString& title, const QString& line1, const QString& line2)
{
    return ShowInfoQuestion(title, line1, line2);
}

void TInfoFormSink::ShowInfoMessage(const QString& title, const QString& line1, const QString& line2,
                                    const QString& line3, int iconKind, bool modal)
{
    // The qv:: prefix is needed: the bare name would find this method itself and recurse.
    qv::ShowInfoMessage(title, line1, line2, line3, iconKind, modal);
}

} // namespace qv::scr
