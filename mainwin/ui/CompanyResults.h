#pragma once
// The company page's results panels: the consolidated (連結) and single (単独) results, each a title
// image over its grid, above the rest of the page in a splitter whose handles the main window's
// handler keeps at a title and one row. The company page makes its own; the main window makes a
// stand-in for its page until the company page is attached.

class QLabel;
class QSplitter;
class QWidget;

namespace qv {

class TStringGrid;

struct TCompanyResults {
    QSplitter* Splitter = nullptr; // handle 1 is Splitter1, handle 2 Splitter2
    QWidget *Sub1 = nullptr, *Sub2 = nullptr;
    QWidget* Rest = nullptr; // the rest of the page below them
    QLabel *Title1 = nullptr, *Title2 = nullptr;
    TStringGrid *Grid1 = nullptr, *Grid2 = nullptr;
};

// Makes the panels in parent, their heights from the company settings.
TCompanyResults MakeCompanyResults(QWidget* parent);

} // namespace qv
