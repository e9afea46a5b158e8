#include "screening/ui/QVSJHelp.h"

#include "core/system/SysHelpers.h"
#include "core/ui/EdgeSizing.h"
#include "platform/browser/BrowserView.h"

#include <QEvent>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace qv::scr {

TJHelpForm::TJHelpForm(QWidget* parent) : BorderlessDialog(parent, false)
{
    setObjectName(QStringLiteral("JHelpForm"));
    setModal(false);
    setMinimumSize(150, 150);
    resize(640, 560);
    // Sized from its frame within 20 pixels and the border of an edge, up to the screen's size.
    new TEdgeSizer(this, {OuterFrame(), InnerFrame()}, kEdgeZone);
    auto* l = new QVBoxLayout(ContentArea());
    l->setContentsMargins(2, 2, 2, 2);
    JHelpBrowser = new BrowserView;
    JHelpBrowser->setObjectName(QStringLiteral("JHelpBrowser"));
    // Only the service's own pages open inside; other links go to the desktop's browser.
    JHelpBrowser->SetAllowedHosts(ServiceHosts());
    l->addWidget(JHelpBrowser);
}

void TJHelpForm::ShowHelpPage(const QString& address, const QString& title)
{
    SetTitle(title);
    const QUrl url(address, QUrl::StrictMode);
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return;
    // The help pages' own host (a setting) besides the service's hosts.
    QStringList hosts = ServiceHosts();
    if (!hosts.contains(url.host().toLower()))
        hosts << url.host().toLower();
    JHelpBrowser->SetAllowedHosts(hosts);
    JHelpBrowser->Navigate(url);
}

bool TJHelpForm::event(QEvent* e)
{
    const bool done = BorderlessDialog::event(e);
    // 150 x 150 at the least, and never so narrow that the title is cut.
    if (e->type() == QEvent::LayoutRequest)
        setMinimumSize(QSize(150, 150).expandedTo(minimumSizeHint()));
    return done;
}

// "×" only hides the window; the editor closes it for good.
void TJHelpForm::done(int) { hide(); }

} // namespace qv::scr
