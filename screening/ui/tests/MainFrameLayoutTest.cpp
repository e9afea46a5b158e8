// The whole screening window under the layout check: every panel and button-bar mode at the
// window's two first-start sizes and at its least size, reached with real clicks.
#include "screening/ui/ResultGrid.h"
#include "screening/ui/StockListPanel.h"
#include "screening/ui/tests/ScreenWindowFixture.h"

#include <QImage>
#include <QPushButton>
#include <QRadioButton>

using namespace qv;
using namespace qv::scr;
using namespace qv::scr::test;

namespace {

class ScreenWindowLayout : public ScreenWindowFixture {};

} // namespace

TEST_F(ScreenWindowLayout, EveryPanelAndModeFitsAtTheFirstStartSizesAndTheLeastSize)
{
    testsupport::JapaneseUiFont font;
    copyDatabase();
    condition(3, {closeRow(0, 999999999), closeRow(0, 999999999)}, QStringLiteral("全銘柄"));
    TMainFrame* f = show();
    searchThroughSetup(3);
    ASSERT_TRUE(f->ResultGrid0->isVisible());

    const testsupport::LayoutCheckOptions opt = MainFrameLayoutOptions();
    struct Step {
        const char* name;
        std::function<void()> go;
    };
    TStringGrid* k = f->KekJknGrid;
    const std::vector<Step> steps = {
        {"search", [f] { testsupport::ClickControl(f->MainMenuButton[0]); }},
        {"conditions",
         [f] {
             testsupport::ClickControl(f->MainMenuButton[1]);
             testsupport::ClickControl(f->JknRadioBt[0]);
         }},
        {"condition copy", [f] { testsupport::ClickControl(f->JknRadioBt[2]); }},
        {"results",
         [f, k] {
             testsupport::ClickControl(f->MainMenuButton[2]);
             testsupport::ClickAt(k->viewport(), cellCentre(k, 1, 1));
             testsupport::ClickControl(f->SpeedButton5);
         }},
        {"condition details",
         [f, k] {
             QTest::mouseDClick(k->viewport(), Qt::LeftButton, {}, cellCentre(k, 1, 1));
             pumpUntil([f] { return f->DetailsGrid->isVisible(); }, 3000);
         }},
        {"stock lists", [f] { testsupport::ClickControl(f->MainMenuButton[3]); }},
        {"stock list edit", [f] { testsupport::ClickControl(f->StockPanel->RadioButton[1]); }},
        {"stock list copy", [f] { testsupport::ClickControl(f->StockPanel->RadioButton[2]); }},
        {"stock list delete", [f] { testsupport::ClickControl(f->StockPanel->RadioButton[3]); }},
        {"stock list target", [f] { testsupport::ClickControl(f->StockPanel->RadioButton[4]); }},
        {"stock list new", [f] { testsupport::ClickControl(f->StockPanel->RadioButton[0]); }},
    };
    // An empty size is the window's least size for what it shows.
    for (QSize size : {QSize(900, 670), QSize(790, 590), QSize()}) {
        for (const Step& s : steps) {
            s.go();
            // A change of a control's least size climbs one layout level per round.
            for (int level = 0; level < 10; ++level)
                testsupport::SettleLayouts();
            const QSize want = size.isValid() ? size : f->minimumSizeHint();
            f->resize(want);
            SCOPED_TRACE(testing::Message() << s.name << " at " << want.width() << "x" << want.height());
            if (!size.isValid()) {
                EXPECT_LE(want.width(), 790) << "a small screen's first size holds the window";
            }
            EXPECT_EQ(f->size(), want);
            ExpectGoodLayout(f, opt);
        }
    }
    // The bar's picture lies behind its buttons across its whole width (its light bottom line).
    const QImage bar = f->MenuPanel->grab().toImage();
    for (int x : {0, f->MainMenuButton[1]->x() + 5, bar.width() - 1})
        EXPECT_EQ(bar.pixelColor(x, 41), QColor(200, 200, 255)) << x;
}
