#pragma once
// The condition help window: the explanation page of one indicator and criterion in the
// platform's browser view, under a title. Hidden by its "×", shown again by the next request.

#include "platform/forms/BorderlessDialog.h"

namespace qv {
class BrowserView;
}

namespace qv::scr {

class TJHelpForm : public BorderlessDialog {
    Q_OBJECT
public:
    explicit TJHelpForm(QWidget* parent = nullptr);

    // Shows the title and opens the address (http or https only).
    void ShowHelpPage(const QString& address, const QString& title);

    BrowserView* JHelpBrowser = nullptr;

protected:
    void done(int result) override;
    bool event(QEvent* e) override;
};

} // namespace qv::scr
