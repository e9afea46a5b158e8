/*
 * Builds three stacked panels in a vertical splitter and returns pointers to them. The two results
 * panels come from one helper, and the third is left empty for the caller to fill. Their order in
 * the splitter fixes the handle numbers.
 */
#include "mainwin/ui/CompanyResults.h"

#include "core/settings/RegInfo.h"
#include "platform/grid/StringGrid.h"

#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

namespace qv {

namespace {

constexpr int kTitleImageHeight = 20;

} // namespace

TCompanyResults MakeCompanyResults(QWidget* parent)
{
    TCompanyResults r;
    r.Splitter = new QSplitter(Qt::Vertical, parent);
    r.Splitter->setChildrenCollapsible(false);
    auto results = [](const char* panel, const char* title, const char* grid, QLabel*& image, TStringGrid*& g) {
        // Created without a parent; addWidget on the splitter takes ownership below.
        auto* p = new QWidget;
        p->setObjectName(QLatin1String(panel));
        p->setMinimumHeight(1);
        auto* l = new QVBoxLayout(p);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        image = new QLabel(p);
        image->setObjectName(QLatin1String(title));
        image->setFixedHeight(kTitleImageHeight);
        g = new TStringGrid(p);
        g->setObjectName(QLatin1String(grid));
        g->setMinimumHeight(0);
        l->addWidget(image);
        l->addWidget(g, 1);
        return p;
    };
    r.Sub1 = results("KesPanelSub1", "TitleImage1", "KesStringGrid1", r.Title1, r.Grid1);
    r.Sub2 = results("KesPanelSub2", "TitleImage2", "KesStringGrid2", r.Title2, r.Grid2);
    r.Rest = new QWidget;
    r.Rest->setObjectName(QStringLiteral("CompanyArea"));
    r.Splitter->addWidget(r.Sub1);
    r.Splitter->addWidget(r.Sub2);
    r.Splitter->addWidget(r.Rest);
    // The first two panels keep stretch 0, so extra height goes to the third.
    r.Splitter->setStretchFactor(2, 1);
    const TCompanyRegInfo& f = RegInfo.Company;
    // A stored height of zero or less falls back to 120: 0 and 90 ask for 120, 90 and 200, which
    // the splitter scales to its real height.
    r.Splitter->setSizes({f.RenHigh > 0 ? f.RenHigh : 120, f.HonHigh > 0 ? f.HonHigh : 120, 200});
    return r;
}

} // namespace qv
