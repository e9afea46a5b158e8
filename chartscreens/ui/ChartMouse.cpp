/*
 * Turns mouse events on the chart image into a cross-hair with a matching grid row, measurement
 * lines dragged with the right button, and lines drawn with the left, and keeps their menu items
 * in step. The trend mode in the settings decides: 1 draws lines, while 0 and 2 show the
 * cross-hair and allow measuring on daily-type charts. Cross-hair and drawn lines are painted in
 * XOR mode, so painting the same shape again removes it, and the remembered positions must match
 * what is on the image. After a chart repaint, ChartRepainted brings the cross-hair back.
 */
#include "chartscreens/ui/ChartMouse.h"

#include "chart/model/RirarDraw.h"
#include "chartscreens/ui/ChartView.h"
#include "chartscreens/ui/ParaForm.h"
#include "core/vocabulary/ChartMode.h"
#include "core/settings/RegInfo.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/MainFrameLink.h"
#include "platform/canvas/Image.h"
#include "platform/grid/StringGrid.h"

#include <QActionGroup>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>

#include <algorithm>

namespace qv {

namespace {

// The box holds three captions at y 6, 38 and 70, each with its value 16 pixels below; the last
// value starts at 86 and so fits into 104.
constexpr int kBoxWidth = 132;
constexpr int kBoxHeight = 104;

} // namespace

TChartMouse::TChartMouse(TChartView& view, TMainFrameLink& frame)
    : QObject(&view), view_(view), frame_(frame), e_(view.Engine())
{
    TImage* img = view_.Image1;
    img->setMouseTracking(true);
    connect(img, &TImage::mouseMove, this, [this](Qt::KeyboardModifiers, int x, int y) { Image1MouseMove(x, y); });
    connect(img, &TImage::mouseDown, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) { Image1MouseDown(b, x, y); });
    connect(img, &TImage::mouseUp, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) { Image1MouseUp(b, x, y); });
    connect(img, &TImage::click, this, [this] { Image1Click(); });
    // The engine calls back through this whenever it wants a measurement line drawn. The callback
    // holds this object, which is why the destructor takes it out again.
    e_.SetMeasureLineDrawer([this](int i) { DrawMeasureLine(i); });

    PopPanel = new QWidget(img);
    PopPanel->setObjectName(QStringLiteral("PopPanel"));
    PopPanel->setFixedSize(kBoxWidth, kBoxHeight);
    PopPanel->hide();
    PopImage = new TImage(PopPanel);
    PopImage->setObjectName(QStringLiteral("PopImage"));
    PopImage->setGeometry(0, 0, kBoxWidth, kBoxHeight);
    // Box and picture let mouse events through, so the chart image below keeps following the
    // cursor there.
    PopImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    PopPanel->setAttribute(Qt::WA_TransparentForMouseEvents);

    TChartPage& m = view_.Page;
    const TChartRegInfo& c = RegInfo.Chart;
    // The trend choice.
    auto* trendGroup = new QActionGroup(this);
    // The index is the value of TrendLineMode: 0 share price trend, 1 line drawing, 2 indicator
    // trend.
    const char16_t* const trendCaptions[3] = {u"株価トレンド", u"ライン描画", u"指標トレンド"};
    for (int t = 0; t < 3; ++t) {
        QAction* a = m.TrendPopup->addAction(QString::fromUtf16(trendCaptions[t]));
        a->setObjectName(QStringLiteral("TrendRb%1").arg(t));
        a->setCheckable(true);
        a->setChecked(c.TrendLineMode == t);
        trendGroup->addAction(a);
        // triggered comes from the user's choice and not from setChecked, so TrendRb0Click can set
        // the check mark without calling itself.
        connect(a, &QAction::triggered, this, [this, t] { TrendRb0Click(t); });
        TrendRb[size_t(t)] = a;
    }
    // Lines and measurement lines on the chart popup, each group in its place.
    Line1 = new QMenu(QStringLiteral("ラインの種類"), m.ChartPopup);
    m.ChartPopup->insertMenu(m.DayLineSep, Line1);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setEnabled(c.TrendLineMode == 1);
    auto* penGroup = new QActionGroup(this);
    // The blank first caption lets the index equal the line type, 1 to 4, which is also the value
    // kept in LineDrawMode.
    const char16_t* const penCaptions[5] = {u"", u"直線", u"四角枠", u"楕円", u"平行線"};
    for (int t = 1; t <= 4; ++t) {
        QAction* a = Line1->addAction(QString::fromUtf16(penCaptions[t]));
        a->setObjectName(QStringLiteral("LinePen%1").arg(t));
        a->setCheckable(true);
        a->setChecked(c.LineDrawMode == t);
        penGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, t] { LinePen1Click(t); });
        LinePen[size_t(t)] = a;
    }
    Line2 = new QAction(QStringLiteral("ラインのやり直し"), m.ChartPopup);
    Line2->setObjectName(QStringLiteral("Line2"));
    Line3 = new QAction(QStringLiteral("すべて消去"), m.ChartPopup);
    Line3->setObjectName(QStringLiteral("Line3"));
    m.ChartPopup->insertActions(m.DayLineSep, {Line2, Line3});
    // Both stay disabled until Image1MouseUp has finished a line; HLine and HLineDel below wait
    // for a measurement in the same way.
    Line2->setEnabled(false);
    Line3->setEnabled(false);
    connect(Line2, &QAction::triggered, this, [this] { Line2Click(); });
    connect(Line3, &QAction::triggered, this, [this] { Line3Click(); });
    HLine = new QAction(QStringLiteral("日柄ラインのやり直し"), m.ChartPopup);
    HLine->setObjectName(QStringLiteral("HLine"));
    HLineDel = new QAction(QStringLiteral("日柄ラインすべて消去"), m.ChartPopup);
    HLineDel->setObjectName(QStringLiteral("HLineDel"));
    m.ChartPopup->insertActions(m.PrintSep, {HLine, HLineDel});
    HLine->setEnabled(false);
    HLineDel->setEnabled(false);
    connect(HLine, &QAction::triggered, this, [this] { HLineClick(0); });
    connect(HLineDel, &QAction::triggered, this, [this] { HLineClick(1); });
    HLineSetting = new QMenu(QStringLiteral("日柄ライン変化率設定"), m.ChartPopup);
    m.ChartPopup->insertMenu(m.PrintSep, HLineSetting);
    HLineSetting->setObjectName(QStringLiteral("HLineSetting"));
    auto* rateGroup = new QActionGroup(this);
    for (int n = 1; n <= 16; ++n) {
        QAction* a = HLineSetting->addAction(DailyRateCaption(n));
        a->setObjectName(QStringLiteral("HSetting%1").arg(n));
        a->setCheckable(true);
        a->setChecked(c.DailyRateNo == n);
        rateGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, n] { HSetting1Click(n); });
        HSetting[size_t(n)] = a;
    }
}

TChartMouse::~TChartMouse()
{
    // Engine and parameter form both hold callbacks into this object, so both are let go before it
    // is destroyed.
    e_.SetMeasureLineDrawer(nullptr);
    CloseParaForm();
}

int TChartMouse::trendChoice() const { return RegInfo.Chart.TrendLineMode; }

void TChartMouse::repaintImage()
{
    view_.Image1->update();
    view_.Image3->update();
}

// ---- cross-hair ----

void TChartMouse::eraseCursorLines()
{
    // Without lines on the image the XOR would draw them instead of removing them, so a second
    // call in a row does nothing.
    if (!linesShown_ || !e_.ChartImage())
        return;
    linesShown_ = false;
    const int w = e_.ChartImage()->Width(), h = e_.ChartImage()->Height();
    // The end point is passed with y before x: this runs from (drawnX_, 0) down to (drawnX_, h),
    // and the horizontal call below from (0, drawnY_) to (w, drawnY_).
    DrawUserObject(e_, drawnX_, 0, 0, doDottedLine, pmXor, h, drawnX_);
    int y = drawnY_;
    // The call gets a local copy, so drawnY_ still holds the height at which the horizontal line
    // has to be removed.
    cursorValue_.DrawCursorValue(e_, y, false);
    DrawUserObject(e_, 0, drawnY_, 0, doDottedLine, pmXor, drawnY_, w);
}

// Removes the old cross-hair and draws the new one. A chart image must exist; both callers check
// that first.
void TChartMouse::drawCursorLines(int x, int y)
{
    eraseCursorLines();
    const int w = e_.ChartImage()->Width(), h = e_.ChartImage()->Height();
    DrawUserObject(e_, x, 0, 0, doDottedLine, pmXor, h, x);
    cursorValue_.DrawCursorValue(e_, y, true);
    DrawUserObject(e_, 0, y, 0, doDottedLine, pmXor, y, w);
    // drawnX_ and drawnY_ say what is on the image, for erasing. CursorX and CursorY say where the
    // cursor stands and are what a replay after a repaint starts from.
    drawnX_ = x;
    drawnY_ = y;
    linesShown_ = true;
    CursorX = x;
    CursorY = y;
}

// The repainted image no longer holds the cross-hair, so the flag is dropped without erasing; an
// XOR here would leave stray lines. A frozen cross-hair is just drawn again, a free one goes
// through a full mouse move and so selects its grid row again.
void TChartMouse::ChartRepainted()
{
    linesShown_ = false;
    if (CursorX == kEmpty)
        return;
    if (CursorFrozen)
        DrawChartCrosshair();
    else
        RefreshChartCursor();
}

void TChartMouse::selectGridRow(int x)
{
    const int tc = trendChoice();
    TStringGrid* g = tc == 0 ? view_.ValueGrid1 : view_.ValueGrid2;
    if (!g)
        return;
    const int rows = g->RowCount();
    int r = 1;
    if (g->ColCount() >= 2) {
        // Bars and rows both count from 1 here. The clamp keeps a bar beyond the grid on its last
        // row, and max keeps the range valid for an empty grid.
        r = std::clamp(BarIndexAt(e_, x, CursorHitMode(e_.ChartMode(), tc == 2)), 1, std::max(rows, 1));
    }
    // These grids list the newest bar first, so the row is mirrored: with 100 rows, bar 100
    // becomes row 1 and bar 1 becomes row 100.
    if (e_.ChartMode() > TChartMode::Tick || tc == 2)
        r = rows - r + 1;
    const int v = g->VisibleRowCount();
    // Puts the row near the middle of the visible part, counted from 0. For r = 50, both 9 and 10
    // visible rows give a top of 45, and the selected row 49 is the fifth one shown.
    const int top = std::max(r - v / 2 + (v % 2 == 0 ? 1 : 0) - 1, 0);
    // The grid's own reaction (the marked bar's line) stays out of it.
    auto handler = std::move(g->OnSelectCell);
    // Moving the handler out does not promise to leave it empty, so it is cleared before SetRow
    // and put back at the end.
    g->OnSelectCell = nullptr;
    g->SetTopRow(std::min(top, std::max(rows - 1, 0)));
    g->SetRow(std::clamp(r - 1, 0, std::max(rows - 1, 0)));
    g->update();
    g->OnSelectCell = std::move(handler);
}

// Paints the frame and the fixed captions once per drag; Image1MouseMove then fills in the values.
// The box sits in the lower left corner of the chart.
void TChartMouse::showBox()
{
    TCanvas& cv = PopImage->Canvas();
    cv.SetSize(kBoxWidth, kBoxHeight);
    cv.Brush = TBrush{e_.ChartColors()[56], bsSolid};
    cv.Pen = TPen{e_.ChartColors()[55], 1, psSolid, pmCopy};
    cv.Rectangle(0, 0, kBoxWidth, kBoxHeight);
    cv.Rectangle(1, 1, kBoxWidth - 1, kBoxHeight - 1);
    cv.Font.Name = QStringLiteral("ＭＳ ゴシック");
    cv.Font.Height = -12;
    cv.Font.Color = e_.ChartColors()[53];
    cv.TextOut(8, 6, QStringLiteral("出来高累計"));
    cv.TextOut(8, 38, QStringLiteral("変化率"));
    cv.TextOut(8, 70, QStringLiteral("期間"));
    PopPanel->move(0, std::max(0, view_.Image1->height() - kBoxHeight));
    PopPanel->show();
    BoxShown = true;
    // The first real movement opens the new measurement line, not the button press, so a plain
    // right click leaves none behind. Open works on a local count, which is then handed back to
    // the engine.
    if (Measuring) {
        int32_t count = e_.MeasureCount();
        Measures.Open(count);
        e_.SetMeasureCount(count);
    }
    syncMeasureDrag();
}

// A chart repaint during a measurement drag leaves out the line being measured: the release
// draws it once at its final place.
void TChartMouse::syncMeasureDrag() { e_.SetMeasureDrag(Measuring, BoxShown); }

void TChartMouse::Image1MouseMove(int x, int y)
{
    if (!e_.ChartImage() || e_.ChartKey().isEmpty())
        return;
    // Worked out afresh on each move: a drag that returns to the column of the press counts as not
    // moved again. A RightPressX of -1 means no right button press is pending.
    Moved = false;
    if (Measuring && RightPressX != -1 && RightPressX != x)
        Moved = true;
    const int tc = trendChoice();
    if ((tc == 0 || tc == 2) && Moved && !CursorFrozen && IsDailyType(e_.ChartMode())) {
        if (!PopPanel->isVisible())
            showBox();
        EndBar = BarIndexAt(e_, x, 0);
        const TMeasureSums m =
            MeasureSpan(e_.ChartBars().data(), e_.BarCount(), StartBar, EndBar, RegInfo.Chart.DailyRateNo);
        const TMeasureBoxTexts t = MeasureBoxTexts(m);
        TCanvas& cv = PopImage->Canvas();
        // The solid brush makes TextOut paint its background, so a new value covers the one
        // before.
        cv.Brush = TBrush{e_.ChartColors()[56], bsSolid};
        cv.Font.Color = e_.ChartColors()[54];
        cv.TextOut(10, 22, t.Volume);
        cv.TextOut(10, 86, t.Bars);
        cv.Font.Color = MeasureRateColour(m.Rate, RegInfo.Chart.ColorNo, e_.ChartColors()[54]);
        cv.TextOut(10, 54, t.Rate);
        PopImage->update();
        // Keeps the open line's record up to date with the span and the cursor's height, so the
        // release only has to draw it.
        if (Measuring && e_.MeasureCount() > 0)
            Measures.Set(e_.MeasureCount(), StartBar, EndBar, y, m);
    }
    if (tc == 1) {
        view_.Image1->setCursor(Qt::ArrowCursor);
        if (Drawing && e_.DrawObjectCount() > 0) {
            const size_t k = size_t(e_.DrawObjectCount());
            // Rubber band: the line at its old end is removed first, then drawn at the new one. On
            // the first move the end is still kEmpty and there is nothing to remove.
            if (e_.DrawObjects().X2[k] != kEmpty)
                drawObject(int(k));
            e_.SetDrawObjectEnd(int(k), e_.ConvertRelativeX(x, false), e_.ConvertRelativeY(y, false));
            drawObject(int(k));
            repaintImage();
        }
        // Line drawing shows no cross-hair and leaves the grids alone.
        return;
    }
    if (e_.BarCount() > 1 && !CursorFrozen) {
        view_.Image1->setCursor(Qt::BlankCursor);
        selectGridRow(x);
        drawCursorLines(x, y);
        repaintImage();
    }
}

// Toggles object k on the image: the first call draws it, a second one with unchanged coordinates
// removes it. The engine keeps the points in relative units, and true converts them back to
// pixels.
void TChartMouse::drawObject(int k)
{
    const auto& o = e_.DrawObjects();
    const size_t i = size_t(k);
    const int x1 = e_.ConvertRelativeX(o.X1[i], true), y1 = e_.ConvertRelativeY(o.Y1[i], true);
    const int x2 = e_.ConvertRelativeX(o.X2[i], true), y2 = e_.ConvertRelativeY(o.Y2[i], true);
    DrawUserObject(e_, x1, y1, o.OffsetPercent[i], o.ObjectType[i], pmXor, y2, x2);
}

// The right button prepares a measurement, the left one starts a new line in mode 1. Nothing is
// drawn yet in either case, except that a full list loses its oldest line.
void TChartMouse::Image1MouseDown(Qt::MouseButton button, int x, int y)
{
    const int tc = trendChoice();
    HLineSetting->setEnabled((tc == 0 || tc == 2) && IsDailyType(e_.ChartMode()));
    if (button == Qt::RightButton) {
        if (e_.BarCount() < 2)
            return;
        RightPressX = x;
        Measuring = false;
        Moved = false;
        if ((tc == 0 || tc == 2) && !CursorFrozen && IsDailyType(e_.ChartMode())) {
            // The start bar is fixed at the press. The box appears with the first movement to
            // another column, and a frozen cursor allows no measuring at all.
            StartBar = BarIndexAt(e_, x, 0);
            Measuring = true;
        } else {
            PopPanel->hide();
        }
        BoxShown = PopPanel->isVisible();
        syncMeasureDrag();
        return;
    }
    if (button != Qt::LeftButton || tc != 1 || !e_.ChartImage())
        return;
    CloseParaForm();
    if (e_.DrawObjectCount() >= kMaxDrawObjects) {
        // The oldest line has to be taken off the image before it leaves the list, because its
        // coordinates are needed for the XOR. The new line then gets the last place.
        drawObject(1);
        e_.DropFirstDrawObject();
        e_.SetDrawObjectCount(kMaxDrawObjects);
    } else {
        e_.SetDrawObjectCount(e_.DrawObjectCount() + 1);
    }
    const size_t k = size_t(e_.DrawObjectCount());
    Drawing = true;
    PressX = x;
    PressY = y;
    int type = 1;
    for (int t = 1; t <= 4; ++t)
        if (LinePen[size_t(t)]->isChecked())
            type = t;
    // An end of kEmpty marks a line that has not been dragged yet; drawing and erasing elsewhere
    // test X2 for it.
    e_.SetDrawObject(int(k), e_.ConvertRelativeX(x, false), e_.ConvertRelativeY(y, false), kEmpty, kEmpty, type,
                     NewObjectOffset(type));
    repaintImage();
}

// Ends whatever the press began: a measurement is drawn for good, a right click opens the chart
// menu, and a left drag becomes a stored line.
void TChartMouse::Image1MouseUp(Qt::MouseButton button, int x, int y)
{
    const int tc = trendChoice();
    // On a right click without a drag, this call and the one before the menu opens toggle the
    // freeze twice, so it ends as it was.
    if (x == RightPressX)
        Image1Click();
    if (button == Qt::RightButton) {
        // Ends the drag for Image1MouseMove even where Measuring stays set, since Moved needs a
        // press column other than -1.
        RightPressX = -1;
        if ((tc == 0 || tc == 2) && Moved && Measuring && IsDailyType(e_.ChartMode())) {
            Measuring = false;
            Moved = false;
            syncMeasureDrag();
            const int h = e_.ChartImage() ? e_.ChartImage()->Height() : 0;
            // The measurement's labels are painted opaque. Over the vertical line they would cover
            // part of it, and the next erase would leave that part behind as dots, so the line is
            // lifted first and put back afterwards.
            if (linesShown_)
                DrawUserObject(e_, drawnX_, 0, 0, doDottedLine, pmXor, h, drawnX_);
            DrawMeasureLine(e_.MeasureCount());
            if (linesShown_)
                DrawUserObject(e_, drawnX_, 0, 0, doDottedLine, pmXor, h, drawnX_);
            HLine->setEnabled(true);
            HLineDel->setEnabled(true);
            repaintImage();
        } else {
            Image1Click();
            frame_.PopupChartViewMenu(TChartViewPopup::Chart, view_.Image1->mapToGlobal(QPoint(x, y)));
        }
    }
    PopPanel->hide();
    BoxShown = false;
    syncMeasureDrag();
    if (button == Qt::LeftButton && tc == 1 && Drawing) {
        // Releasing at the very point of the press makes no line, so the place taken by the press
        // is given back.
        if (x == PressX && y == PressY) {
            e_.SetDrawObjectCount(e_.DrawObjectCount() - 1);
        } else {
            const size_t k = size_t(e_.DrawObjectCount());
            e_.SetDrawObjectEnd(int(k), e_.ConvertRelativeX(x, false), e_.ConvertRelativeY(y, false));
            Line2->setEnabled(true);
            Line3->setEnabled(true);
            // Type 4 is the pair of parallel lines, whose form opens without blocking the chart.
            // It frees itself on closing, and OnClosed resets the flag so that a later pair can
            // open a new one.
            if (e_.DrawObjects().ObjectType[k] == 4 && !ParaFormOpen) {
                auto* f = new TParaForm(
                    0, 0, [this] { return &e_; }, [this] { repaintImage(); }, frame_.Window());
                f->SetFreeOnClose(true);
                f->OnClosed = [this] { ParaFormOpen = false; };
                ParaForm = f;
                ParaFormOpen = true;
                f->show();
            }
        }
        Drawing = false;
        view_.Image1->setCursor(Qt::ArrowCursor);
    }
}

// Switches the cross-hair between following the mouse and standing still. The arrow shows while it
// is frozen; otherwise the cross-hair itself serves as the cursor.
void TChartMouse::Image1Click()
{
    if (view_.CodeEdit2 && view_.CodeEdit2->isEnabled())
        view_.CodeEdit2->setFocus();
    if (e_.BarCount() < 2)
        return;
    CursorFrozen = !CursorFrozen;
    view_.Image1->setCursor(CursorFrozen ? Qt::ArrowCursor : Qt::BlankCursor);
}

void TChartMouse::CloseParaForm()
{
    if (ParaForm)
        ParaForm->close();
    // Reset here as well, so the flag is right even when there was no form to close.
    ParaFormOpen = false;
}

// ---- menu items ----

void TChartMouse::TrendRb0Click(int t)
{
    TChartRegInfo& c = RegInfo.Chart;
    TrendRb[size_t(std::clamp(t, 0, 2))]->setChecked(true);
    if (c.TrendLineMode == t)
        return;
    // TrendGridMode remembers which grid is in view. Line drawing leaves it alone, so the grid
    // shown before stays.
    if (t != 1)
        c.TrendGridMode = t == 2 ? 1 : 0;
    c.TrendLineMode = t;
    if (t != 1)
        CloseParaForm();
    if (t == 1)
        for (TStringGrid* g : {view_.ValueGrid1, view_.ValueGrid2})
            if (g && g->RowCount() > 0)
                g->SetRow(g->RowCount() - 1);
    // The cross-hair has to come off the image now, as mode 1 would never remove it on a move. The
    // reset that follows also keeps the next repaint from replaying it.
    eraseCursorLines();
    view_.Image1->setCursor(Qt::ArrowCursor);
    ResetChartCursor();
    Drawing = false;
    Line1->setEnabled(t == 1);
    if (t != 1) {
        view_.DrawValueGridTitles(t == 2 ? 1 : 0);
        view_.TrendPanel2->setVisible(c.TrendGridMode == 1);
        view_.TrendPanel1->setVisible(c.TrendGridMode != 1);
        view_.TrendPaneMode = t;
    }
    repaintImage();
    if (view_.CodeEdit2 && view_.CodeEdit2->isEnabled())
        view_.CodeEdit2->setFocus();
}

void TChartMouse::LinePen1Click(int tag)
{
    LinePen[size_t(std::clamp(tag, 1, 4))]->setChecked(true);
    RegInfo.Chart.LineDrawMode = tag;
    CloseParaForm();
}

// Takes back the newest line. The XOR needs its coordinates, so it is removed from the image
// before the count goes down.
void TChartMouse::Line2Click()
{
    if (e_.DrawObjectCount() > 0) {
        if (e_.DrawObjects().X2[size_t(e_.DrawObjectCount())] != kEmpty)
            drawObject(e_.DrawObjectCount());
        e_.SetDrawObjectCount(e_.DrawObjectCount() - 1);
    }
    if (e_.DrawObjectCount() <= 0) {
        Line2->setEnabled(false);
        Line3->setEnabled(false);
    }
    CloseParaForm();
    repaintImage();
}

void TChartMouse::Line3Click()
{
    CloseParaForm();
    // The lines are erased one by one while the count still covers them, and the count is cleared
    // after that.
    for (int k = 1; k <= e_.DrawObjectCount(); ++k)
        if (e_.DrawObjects().X2[size_t(k)] != kEmpty)
            drawObject(k);
    e_.SetDrawObjectCount(0);
    Line2->setEnabled(false);
    Line3->setEnabled(false);
    repaintImage();
}

// Tag 1 drops all measurement lines, any other tag the newest one.
void TChartMouse::HLineClick(int tag)
{
    if (tag == 1)
        e_.SetMeasureCount(0);
    else
        e_.SetMeasureCount(std::max(e_.MeasureCount() - 1, 0));
    // Measurement labels are painted opaque and cannot be lifted by a second XOR, so the whole
    // chart is painted again with the reduced count.
    view_.PaintChart(); // replays the cursor
    if (e_.MeasureCount() == 0) {
        HLine->setEnabled(false);
        HLineDel->setEnabled(false);
    }
}

void TChartMouse::HSetting1Click(int tag)
{
    HSetting[size_t(std::clamp(tag, 1, 16))]->setChecked(true);
    // Image1MouseMove reads the number at each step of a measurement, so nothing has to be redrawn
    // here.
    RegInfo.Chart.DailyRateNo = tag;
}

// ---- replays ----

void TChartMouse::ResetChartCursor()
{
    // kEmpty means there is no position to replay; ChartRepainted and DrawChartCrosshair both stop
    // on it.
    CursorX = kEmpty;
    CursorY = kEmpty;
    CursorFrozen = false;
}

// Replays the last mouse move. The position is copied first because the reset clears it, and the
// freeze is lifted meanwhile because a frozen cursor ignores moves; it is restored at the end.
void TChartMouse::RefreshChartCursor()
{
    const int x = CursorX, y = CursorY;
    const bool frozen = CursorFrozen;
    ResetChartCursor();
    if (x != kEmpty && y != kEmpty)
        Image1MouseMove(x, y);
    CursorFrozen = frozen;
    if (frozen)
        view_.Image1->setCursor(Qt::ArrowCursor);
}

// Draws the cross-hair at its remembered place without touching the grid selection, and does
// nothing when it is already on the image.
void TChartMouse::DrawChartCrosshair()
{
    if (CursorX == kEmpty || CursorY == kEmpty || !e_.ChartImage() || linesShown_)
        return;
    view_.Image1->setCursor(Qt::BlankCursor);
    drawCursorLines(CursorX, CursorY);
    repaintImage();
    if (CursorFrozen)
        view_.Image1->setCursor(Qt::ArrowCursor);
}

void TChartMouse::DrawMeasureLine(int i)
{
    // Lines count from 1. A count of 0, as after the last line was taken back, ends here.
    if (i < 1 || i > kMaxMeasureLines || !e_.ChartImage())
        return;
    const TMeasureLine& l = Measures.Lines[size_t(i)];
    // Bar numbers are clamped to the table of bar centres, so an odd number cannot read outside
    // it.
    auto barX = [&](int b) { return int(e_.BarCentre()[std::clamp(b, 0, kMaxChartBars)]); };
    const int x1 = barX(l.StartBar), x2 = barX(l.EndBar), y = l.Y;
    TCanvas& cv = *e_.ChartImage();
    cv.Pen = TPen{e_.ChartColors()[58], 1, psSolid, pmXor};
    cv.MoveTo(x1, y);
    cv.LineTo(x2, y);
    for (int x : {x1, x2}) {
        cv.MoveTo(x, y - 4);
        cv.LineTo(x, y + 5);
    }
    // From here on the pen no longer inverts, and the solid brush gives the labels an opaque
    // background.
    cv.Pen.Mode = pmCopy;
    cv.Brush = TBrush{e_.ChartColors()[56], bsSolid};
    cv.Font.Name = QStringLiteral("ＭＳ ゴシック");
    cv.Font.Height = -12;
    cv.Font.Color = e_.ChartColors()[59];
    const int centre = (x1 + x2) / 2;
    const int blank = cv.TextWidth(QStringLiteral(" "));
    const QString upper = MeasureLineUpperText(l), lower = MeasureLineLowerText(l);
    // Centres by character count: half the characters, rounded down, times the width of a blank.
    // With bars at 100 and 200, ten characters and a blank of 6 pixels, the text starts at 150 -
    // 30 = 120.
    cv.TextOut(centre - int(upper.size()) / 2 * blank, y - 16, upper);
    cv.TextOut(centre - int(lower.size()) / 2 * blank, y + 4, lower);
}

// Forgets lines, measurements and cursor without erasing anything, which relies on the chart being
// painted anew. linesShown_ is left as it is and is cleared by ChartRepainted.
void TChartMouse::ClearForNewChart()
{
    e_.SetDrawObjectCount(0);
    e_.SetMeasureCount(0);
    Drawing = false;
    ResetChartCursor();
    Line2->setEnabled(false);
    Line3->setEnabled(false);
    HLine->setEnabled(false);
    HLineDel->setEnabled(false);
}

} // namespace qv
