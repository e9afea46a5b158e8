/*
 * Paints the chosen detail items of the current stock as lines of text on one image inside a
 * scroll area, and lets the user change the choice. The constructor loads the item order and
 * builds the widgets, LayoutPane hands over the font, and Draw walks the order from top to bottom
 * with one running y. Figures come from the main frame's board row and the chart engine's header.
 * A new order from the chooser goes to the member, the settings text and the shared position table
 * together before the redraw.
 */
#include "chartscreens/ui/ChartDetailPanel.h"

#include "chart/model/RirarDraw.h"
#include "chartscreens/ui/ChartView.h"
#include "chartscreens/ui/InfoItemForm.h"
#include "core/numbers/NumberText.h"
#include "core/protocol/QVSockTables.h"
#include "core/settings/RegInfo.h"
#include "core/codes/StockCodes.h"
#include "core/ui/QVInfo.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/MainFrameLink.h"
#include "platform/canvas/Image.h"
#include "platform/text/Format.h"

#include <QBoxLayout>
#include <QMenu>
#include <QScrollArea>

#include <memory>

namespace qv {

namespace {

// Right-aligns the text in n characters: "123" at width 6 gets three blanks in front. Columns
// built this way line up in a fixed-pitch font.
QString padded(const QString& t, int n) { return Format("%*s", {n, t}); }

} // namespace

TChartDetailPanel::TChartDetailPanel(TChartView& view, TMainFrameLink& frame)
    : QObject(&view), view_(view), frame_(frame), e_(view.Engine())
{
    // The positions read at start (with their default when the setting is missing).
    Order.fill(0);
    bool any = false;
    for (int k = 1; k <= kDetailItemCount; ++k) {
        // Order counts items from 1 and the shared table from 0, so item 22 is Order[22] but
        // DetailItemPositions[21]. InfoCustomClick writes back with the same shift.
        Order[size_t(k)] = DetailItemPositions[k - 1];
        any = any || Order[size_t(k)] != 0;
    }
    // The default applies when no item has a position and the settings text is blank too. A
    // non-blank text with all positions at zero keeps the empty order.
    if (!any && RegInfo.Chart.atInfoView.trimmed().isEmpty())
        Order = DefaultDetailItemOrder();
    QWidget* panel = view_.Page.InfoPanel;
    ScrollBox7 = new QScrollArea(panel);
    ScrollBox7->setObjectName(QStringLiteral("ScrollBox7"));
    ScrollBox7->setFrameShape(QFrame::NoFrame);
    // The stock's details only scroll; they are no Tab stop.
    ScrollBox7->setFocusPolicy(Qt::NoFocus);
    InfoImage = new TImage;
    InfoImage->setObjectName(QStringLiteral("InfoImage"));
    InfoImage->resize(200, 40);
    // The scroll area takes ownership of the image here and is itself a child of the panel, so
    // neither is deleted by hand.
    ScrollBox7->setWidget(InfoImage);
    // Below the close button, taking the rest of the pane.
    if (auto* l = qobject_cast<QBoxLayout*>(panel->layout())) {
        // Runs backwards because takeAt closes the gap, and going upwards would skip the item
        // after a removed spacer. takeAt also gives up ownership, hence the delete.
        for (int k = l->count() - 1; k >= 0; --k)
            if (l->itemAt(k)->spacerItem())
                delete l->takeAt(k);
        l->addWidget(ScrollBox7, 1);
    }
    InfoImage->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(InfoImage, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { frame_.PopupChartViewMenu(TChartViewPopup::Tick, InfoImage->mapToGlobal(at)); });
}

void TChartDetailPanel::LayoutPane(const TFont& font, int height)
{
    font_ = font;
    InfoImage->setCursor(Qt::PointingHandCursor);
    // A first size of at least 1 by 1; Draw replaces it with the height the text really took.
    InfoImage->resize(std::max(ScrollBox7->viewport()->width(), 1), std::max(height, 1));
}

// The number of lines is known only after the last item, so the text goes onto a tall canvas first
// and the widget is fitted to it at the end.
void TChartDetailPanel::Draw()
{
    const TChartColors& c = e_.ChartColors();
    const TBoardRow& row = frame_.Tables().ChartBoardRow;
    const int width = std::max(ScrollBox7->viewport()->width(), 1);
    TCanvas& cv = InfoImage->Canvas();
    // The text has to fit into 33 * 3 * 24 + 24 = 2400 pixels, which is 149 full lines of 16
    // pixels below the start at y = 4.
    cv.SetSize(width, 33 * 3 * 24 + 24);
    cv.Brush = TBrush{TColor(c[36]), bsSolid};
    cv.FillRect(TRect{0, 0, width, cv.Height()});
    cv.Brush.Style = bsClear;
    // The tick list's font; labels one size smaller.
    TFont valueFont = font_;
    if (valueFont.Name.isEmpty())
        valueFont.Name = QStringLiteral("ＭＳ ゴシック");
    cv.Font = valueFont;
    // The line step is measured before the two heights are derived from it. With L = 16 the labels
    // get -14 and the values -16, and both move y by 16.
    const int L = std::max(cv.TextHeight(QStringLiteral(" ")), 1);
    TFont labelFont = valueFont;
    labelFont.Height = -(L - 2);
    valueFont.Height = -L;
    int y = 4;
    auto label = [&](const QString& t) {
        cv.Font = labelFont;
        cv.Font.Color = TColor(c[37]);
        cv.TextOut(8, y, t);
        y += L;
    };
    auto value = [&](const QString& t, int colour = 38) {
        cv.Font = valueFont;
        cv.Font.Color = TColor(c[colour]);
        cv.TextOut(8, y, t);
        y += L;
    };
    const int held = row.DecimalsHeld, shown = row.DecimalsShown;
    auto price = [&](int32_t v, int n) {
        // The placeholder is ten characters wide like the prices of item 1, and dash below is
        // twelve like the previous day's figures, so empty fields keep the column.
        return v == kEmptyField ? QStringLiteral("     -----") : padded(FormatScaledPrice(held, shown, v), n);
    };
    const QString dash = QStringLiteral("       ---- ");
    TDetailSource src;
    src.Row = &row;
    src.Record = e_.ChartHeader().data();
    src.ServerDate = frame_.Tables().ServerDateNumber();
    const int code = e_.HeaderCodeNumber();
    const uint8_t deriv = e_.MarketFlags() == 1 ? 1 : 0;
    // The code is filled up to four digits before the test. A market flag of 1 rules out a stock
    // code here, while the index test takes the same flag as an argument.
    src.StockCode = IsStockCode(PadZeroLeft(row.CodeText.trimmed(), 4)) && !deriv;
    src.IndexCode = IsIndexCode(code, e_.HeadByte(ChartHeadAt::MarketDigit), deriv);
    // Items 23 to 29 share one heading. The first of them in the user's order prints it, and later
    // ones leave it out even when other items stand between.
    bool financeHeading = false;
    for (int item : DetailDrawOrder(Order)) {
        switch (item) {
        case 22:
            label(QStringLiteral("[銘柄 ") + PadZeroLeft(row.CodeText.trimmed(), 4) + QStringLiteral("]"));
            value(row.Name, row.Bytes[1] == 1 ? 37 : 38);
            break;
        case 1: {
            label(row.Time == kEmptyField
                      ? QStringLiteral("--:--")
                      : QStringLiteral("[") + FormatInternalTime(row.Time, false) + QStringLiteral("更新]"));
            const char16_t* const names[4] = {u"O.", u"H.", u"L.", u"P."};
            cv.Font = valueFont;
            for (int k = 0; k < 4; ++k) {
                cv.Font.Color = TColor(c[39]);
                cv.TextOut(8, y, QString::fromUtf16(names[k]));
                cv.Font.Color = TColor(c[38]);
                cv.TextOut(8 + cv.TextWidth(QStringLiteral("O. ")), y, price(row.Prices[k], 10));
                y += L;
            }
            cv.Font.Color = TColor(c[39]);
            cv.TextOut(8, y, QStringLiteral("V."));
            cv.Font.Color = TColor(c[38]);
            cv.TextOut(8 + cv.TextWidth(QStringLiteral("V. ")), y,
                       row.Volume < 0 ? QStringLiteral("     -----") : Format("%10d", {row.Volume}));
            y += L;
            break;
        }
        case 7:
            label(QStringLiteral("[前日終値]"));
            value(row.PrevClose == kEmptyField ? dash : padded(FormatScaledPrice(held, shown, row.PrevClose), 12));
            break;
        case 8:
            label(QStringLiteral("[前日出来高]"));
            value(row.PrevVolume < 0 ? dash : Format("%12d", {row.PrevVolume}));
            break;
        case 9:
        case 10:
        case 11:
        case 12: {
            // The four ratios share one path, with item - 9 picking the caption: item 11 gives
            // index 2, [ROE]. Consolidated figures change the caption of items 9 and 11 alone.
            const int32_t v = item == 9 ? row.PER : item == 10 ? row.PBR : item == 11 ? row.ROE : row.DividendYield;
            const bool consolidated = row.Bytes[0] == 1;
            static const char16_t* const labels[4] = {u"[PER]", u"[PBR]", u"[ROE]", u"[配当利回り]"};
            QString t = QString::fromUtf16(labels[item - 9]);
            if (consolidated && (item == 9 || item == 11))
                t = item == 9 ? QStringLiteral("[PER(連)]") : QStringLiteral("[ROE(連)]");
            // Item 12 has its caption in the smaller label font, the other three in the value font
            // with the label colour. Both helpers move y on by one line.
            if (item == 12)
                label(t);
            else
                value(t, 37);
            cv.Font = valueFont;
            cv.Font.Color = TColor(c[38]);
            const QString text = DetailRatioText(item, v);
            // The width has to be taken while the value font is still set, because the unit
            // follows at 8 + w in the smaller font.
            const int w = cv.TextWidth(text);
            cv.TextOut(8, y, text);
            cv.Font = labelFont;
            cv.Font.Color = TColor(c[37]);
            cv.TextOut(8 + w, y + 1, item <= 10 ? QStringLiteral("倍") : QStringLiteral("%"));
            y += L;
            break;
        }
        default: {
            if (item >= 23 && item <= 29 && !financeHeading) {
                label(DetailFinanceHeading(src));
                financeHeading = true;
            }
            for (const TDetailLine& line : DetailItemLines(item, src)) {
                int x = 8;
                for (const TDetailPiece& p : line) {
                    cv.Font = p.Label ? labelFont : valueFont;
                    cv.Font.Color = TColor(c[p.Colour]);
                    // A piece marked After continues where the previous one ended; any other
                    // starts again at the left margin of the same line. y moves once per line, not
                    // per piece.
                    if (!p.After)
                        x = 8;
                    cv.TextOut(x, y + p.Dy, p.Text);
                    x += cv.TextWidth(p.Text);
                }
                y += L;
            }
            break;
        }
        }
    }
    InfoImage->resize(width, y + 4);
    InfoImage->update();
}

void TChartDetailPanel::InfoCustomClick()
{
    // ShowModal returns after the dialog is done, so the local form outlives its callbacks.
    auto form = std::make_unique<TInfoItemForm>(
        Order,
        [this](const TDetailItemOrder& order) {
            Order = order;
            RegInfo.Chart.atInfoView = FormatDetailItemOrder(order);
            // The constructor reads this table, so a panel built later starts with the new order.
            for (int k = 1; k <= kDetailItemCount; ++k)
                DetailItemPositions[k - 1] = order[size_t(k)];
            Draw();
        },
        [](const QString& t, const QString& a, const QString& b) { return ShowInfoQuestion(t, a, b); },
        frame_.Window());
    form->ShowModal();
}

} // namespace qv
