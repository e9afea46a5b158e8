// The chart tools on the main chart view against the local test server: the cross-hair, the
// measurement, the drawing tools and the parallel-line dialog, driven by real mouse events.
#include "chartscreens/ui/ChartMouse.h"
#include "chartscreens/tests/ui/BarsUnderPointer.h"
#include "chartscreens/ui/ChartSliderView.h"
#include "chartscreens/ui/ChartScreenMenus.h"
#include "chartscreens/ui/ChartDetailPanel.h"
#include "chartscreens/ui/InfoItemForm.h"
#include "core/protocol/QVSockRequest.h"
#include "core/ui/QVInfo.h"
#include "chartscreens/ui/ChartView.h"
#include "chartscreens/ui/ParaForm.h"
#include "chartscreens/ui/TechForms.h"
#include "chartscreens/engine/TechSetFile.h"

#include "chart/calc/IndicatorTable.h"
#include "chart/model/RirarDraw.h"
#include "chart/model/EngineState.h"
#include "chart/paint/UserObjects.h"
#include "core/settings/RegInfo.h"
#include "mainwin/tests/ui/MainShellTestEnv.h"
#include "platform/forms/Timer.h"
#include "mainwin/ui/ChartMenus.h"
#include "mainwin/ui/QVMainFrame.h"
#include "platform/canvas/Image.h"
#include "platform/grid/StringGrid.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/BoxProblems.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/text/TextFile.h"
#include "platform/threads/ReceiveThread.h"

#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <QSplitter>
#include <QTest>
#include <QDir>
#include <QPrinter>
#include <QSet>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <optional>

namespace qv {
namespace {

using namespace mainshelltest;

void sendMouse(QWidget* w, QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons held)
{
    QMouseEvent e(t, QPointF(p), QPointF(w->mapToGlobal(p)), b, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    QApplication::processEvents();
}
void moveTo(QWidget* w, QPoint p, Qt::MouseButtons held = Qt::NoButton)
{
    sendMouse(w, QEvent::MouseMove, p, Qt::NoButton, held);
}
void press(QWidget* w, QPoint p, Qt::MouseButton b) { sendMouse(w, QEvent::MouseButtonPress, p, b, b); }
void release(QWidget* w, QPoint p, Qt::MouseButton b) { sendMouse(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton); }
void click(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    press(w, p, b);
    release(w, p, b);
}
void drag(QWidget* w, QPoint from, QPoint to, Qt::MouseButton b)
{
    press(w, from, b);
    moveTo(w, (from + to) / 2, b);
    moveTo(w, to, b);
    release(w, to, b);
}
void keyClick(QWidget* w, int key, const QString& text = QString())
{
    QKeyEvent p(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &p);
    QKeyEvent r(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &r);
}

void wheel(QWidget* w, QPoint p, int delta)
{
    QWheelEvent e(QPointF(p), QPointF(w->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    QApplication::processEvents();
}
void shiftKey(QWidget* w, int key)
{
    QKeyEvent p(QEvent::KeyPress, key, Qt::ShiftModifier);
    QApplication::sendEvent(w, &p);
    QKeyEvent r(QEvent::KeyRelease, key, Qt::ShiftModifier);
    QApplication::sendEvent(w, &r);
    QApplication::processEvents();
}

class ChartTools : public ServerCase {
protected:
    void SetUp() override
    {
        startServer();
        RegInfo.Chart.SliderMode = 1;
        RegInfo.Chart.DrawSpan[2] = 2;
        ReplyTables().ServerDate = QStringLiteral("20240110");
        ReplyTables().RefreshStopped = false;
        RegInfo.TickerImageVisible01 = 0;
        RegInfo.TickerImageVisible02 = 0;
        RegInfo.Chart.AshiNo = 2;
        RegInfo.Chart.TrendLineMode = 0;
        RegInfo.Chart.TrendGridMode = 0;
        RegInfo.Chart.LineDrawMode = 1;
        frame = std::make_unique<TQVMainFrame>();
        reports.attach(*frame);
        view = InstallChartView(*frame);
        frame->resize(1280, 900);
        frame->show();
        ASSERT_TRUE(pumpUntil([&] { return frame->isVisible(); }, 5000));
        click(frame->ViewButtons[2], QPoint(4, frame->ViewButtons[2]->height() / 2));
        ASSERT_EQ(frame->CurrentViewNo(), 2);
        frame->ChartMenus->Popup = [this](QMenu* m, const QPoint& p) {
            popped = m;
            poppedAt = p;
        };
    }
    void TearDown() override
    {
        ASSERT_TRUE(ReceiveThread::WaitForAll(15000));
        frame.reset();
        ServerCase::TearDown();
    }
    // A whole day of executions takes long in the sanitizer build on a loaded machine; the limit
    // only catches a chart that never settles.
    bool waitIdle()
    {
        return pumpUntil([&] { return ChartSettled(*frame); }, 120000);
    }
    void typeCode(const QString& code)
    {
        view->CodeEdit2->setFocus();
        view->CodeEdit2->selectAll();
        for (QChar c : code)
            keyClick(view->CodeEdit2, Qt::Key_0 + c.digitValue(), QString(c));
        keyClick(view->CodeEdit2, Qt::Key_Return, QStringLiteral("\r"));
        ASSERT_TRUE(waitIdle());
    }
    // The automatic update switched off (again, if an update's arrival switched it back on): a
    // click while an update runs is not taken, which on a loaded machine happens.
    bool stopUpdates()
    {
        return pumpUntil(
            [&] {
                if (ChartBusy || !frame->QVSearch4->isEnabled())
                    return false;
                if (view->UpdateBox->isChecked())
                    click(view->UpdateBox, QPoint(6, view->UpdateBox->height() / 2));
                return !view->UpdateBox->isChecked() && !ChartBusy && !frame->ChartTimer->Enabled();
            },
            30000);
    }
    // A kind or an interval clicked, with the automatic update left as it is: the chart is then
    // the one clicked once no click is held for a running update any more.
    void chooseKind(int kind)
    {
        QRadioButton* r = view->PeriodRadios[size_t(kind)];
        click(r, QPoint(6, r->height() / 2));
        ASSERT_TRUE(waitIdle());
        ASSERT_EQ(frame->MainChart->ChartMode(), kind);
    }
    void chooseInterval(int interval)
    {
        QRadioButton* r = view->IntervalRadios[size_t(interval)];
        click(r, QPoint(6, r->height() / 2));
        ASSERT_TRUE(waitIdle());
        ASSERT_EQ(frame->MainChart->IntervalKind(), interval);
    }
    // Opens a menu and clicks one of its items.
    void choose(QMenu* menu, QAction* item)
    {
        menu->popup(QPoint(20, 20));
        ASSERT_TRUE(pumpUntil([&] { return menu->isVisible(); }, 5000));
        click(menu, menu->actionGeometry(item).center());
        QApplication::processEvents();
    }
    // Prints the chart screen through the popup and expects the screen to look as before after it.
    void expectPrintLeavesTheScreen()
    {
        QApplication::processEvents();
        const QImage before = view->Page.ChartView->grab().toImage();
        choose(frame->ChartMenus->ChartPopup, view->Menus->Print1);
        // The screen looks as it did before: no part keeps a colour of the page's scheme.
        QImage after;
        const bool same = pumpUntil(
            [&] {
                after = view->Page.ChartView->grab().toImage();
                return after == before;
            },
            3000);
        QRect changed;
        for (int y = 0; y < std::min(after.height(), before.height()); ++y)
            for (int x = 0; x < std::min(after.width(), before.width()); ++x)
                if (after.pixel(x, y) != before.pixel(x, y))
                    changed |= QRect(x, y, 1, 1);
        EXPECT_TRUE(same) << "changed at " << changed.x() << "," << changed.y() << " " << changed.width() << "x"
                          << changed.height();
    }
    QImage picture() const { return view->Image1->Picture().copy(); }
    // 7203's 1-minute chart minutes after the opening (the newest day holds a few bars only),
    // narrowed with the slider's left handle dragged to the middle.
    void narrowedOneMinuteChart()
    {
        ASSERT_EQ(server->control(QStringLiteral("clock 2024-01-10 09:08")), "OK");
        typeCode(QStringLiteral("7203"));
        chooseKind(1);
        chooseInterval(0);
        TChartSliderView& s = *view->Slider;
        const int y = 8;
        drag(s.Strip, QPoint(s.Window.LeftX, y), QPoint((s.Window.LeftX + s.Window.RightX) / 2, y), Qt::LeftButton);
        ASSERT_TRUE(waitIdle());
        ASSERT_GT(frame->MainChart->ViewStart(), 0);
    }

    std::unique_ptr<TQVMainFrame> frame;
    TChartView* view = nullptr;
    Reports reports;
    QMenu* popped = nullptr;
    QPoint poppedAt;
};

TEST(ChartMarks, EveryMarkDrawnTwiceRestoresTheImage)
{
    TRirarDraw e;
    TCanvas cv;
    cv.SetSize(420, 300);
    QRandomGenerator rnd(20240110);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 420; ++x)
            cv.SetPixel(x, y, TColor(rnd.bounded(0x1000000)));
    EngineState(e).ChartImage() = &cv;
    EngineState(e).ChartImageWidth() = 420;
    EngineState(e).ChartImageHeight() = 300;
    const QImage before = cv.image()->copy();
    for (int i = 0; i < 300; ++i) {
        const int type = rnd.bounded(5);
        const int x1 = rnd.bounded(-20, 440), y1 = rnd.bounded(-20, 320);
        const int x2 = rnd.bounded(-20, 440), y2 = rnd.bounded(-20, 320);
        const int offset = rnd.bounded(-100, 101);
        DrawUserObject(e, x1, y1, offset, type, pmXor, y2, x2);
        DrawUserObject(e, x1, y1, offset, type, pmXor, y2, x2);
        ASSERT_EQ(*cv.image(), before) << "type " << type << " (" << x1 << "," << y1 << ")-(" << x2 << "," << y2
                                       << ") offset " << offset;
    }
    // Several marks on top of each other come off in any order.
    struct Mark {
        int x1, y1, x2, y2, type, offset;
    };
    std::vector<Mark> marks;
    for (int i = 0; i < 40; ++i)
        marks.push_back({rnd.bounded(420), rnd.bounded(300), rnd.bounded(420), rnd.bounded(300), rnd.bounded(5),
                         rnd.bounded(-30, 31)});
    for (const Mark& m : marks)
        DrawUserObject(e, m.x1, m.y1, m.offset, m.type, pmXor, m.y2, m.x2);
    for (size_t i = marks.size(); i-- > 0;) {
        const Mark& m = marks[i];
        DrawUserObject(e, m.x1, m.y1, m.offset, m.type, pmXor, m.y2, m.x2);
    }
    EXPECT_EQ(*cv.image(), before);
}

TEST_F(ChartTools, CrossHairFollowsTheMouseSelectsTheRowAndAClickFreezesIt)
{
    typeCode(QStringLiteral("7203"));
    TRirarDraw& e = *frame->MainChart;
    TImage* img = view->Image1;
    for (int kind : {2, 3, 4, 1}) {
        if (kind != 2)
            chooseKind(kind);
        TChartMouse& m = *view->Mouse;
        ASSERT_FALSE(m.CursorFrozen);
        TStringGrid& g = *view->ValueGrid1;
        const int rows = g.RowCount();
        const QImage before = picture();
        const QPoint p(img->width() * 2 / 3, img->height() / 3);
        moveTo(img, p);
        EXPECT_EQ(m.CursorX, p.x()) << kind;
        EXPECT_TRUE(m.CursorLinesShown());
        const int bar = std::clamp(BarIndexAt(e, p.x(), kind == 1 ? 1 : 0), 1, rows);
        EXPECT_EQ(g.Row(), rows - bar) << kind;
        const QImage with = picture();
        int changed = 0;
        for (int y = 0; y < with.height(); ++y)
            changed += with.pixel(p.x(), y) != before.pixel(p.x(), y);
        EXPECT_GT(changed, with.height() / 4) << "the vertical line, kind " << kind;
        // Moving on erases the old line where the new one is not.
        const QPoint q(img->width() / 3, img->height() / 2);
        moveTo(img, q);
        const QImage moved = picture();
        for (int y = 0; y < moved.height(); ++y) {
            if (y != q.y() && std::abs(y - p.y()) > 12 && std::abs(y - q.y()) > 12) {
                ASSERT_EQ(moved.pixel(p.x(), y), before.pixel(p.x(), y)) << kind << " " << y;
            }
        }
        // A click freezes the cursor: the row stays while the mouse moves.
        const int row = g.Row();
        click(img, q);
        EXPECT_TRUE(m.CursorFrozen);
        moveTo(img, QPoint(img->width() - 20, img->height() / 2));
        EXPECT_EQ(g.Row(), row);
        EXPECT_EQ(m.CursorX, q.x());
        click(img, QPoint(img->width() - 20, img->height() / 2));
        EXPECT_FALSE(m.CursorFrozen);
    }
}

// Swept over the bars of every kind and interval, the value grid's row is the one listing the bar
// drawn under the pointer.
TEST_F(ChartTools, GridRowFollowsTheBarUnderThePointerInEveryInterval)
{
    typeCode(QStringLiteral("9984"));
    TRirarDraw& e = *frame->MainChart;
    TImage* img = view->Image1;
    TStringGrid& g = *view->ValueGrid1;
    // The digits of a row's time cells (day and time of a minute bar, the date otherwise) make
    // the bar's key.
    const auto rowKey = [&](int row) {
        QString t = g.Cell(0, row) + (e.ChartMode() == TChartMode::Minute ? g.Cell(1, row) : QString());
        t.remove(QRegularExpression(QStringLiteral("[^0-9]")));
        return t.toInt();
    };
    struct {
        int kind, interval;
    } charts[] = {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, -1}, {3, -1}, {4, -1}};
    for (const auto& c : charts) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " interval " << c.interval);
        if (e.ChartMode() != c.kind)
            ASSERT_NO_FATAL_FAILURE(chooseKind(c.kind));
        if (c.interval >= 0 && !view->IntervalRadios[size_t(c.interval)]->isChecked())
            ASSERT_NO_FATAL_FAILURE(chooseInterval(c.interval));
        ASSERT_GT(test::ShownBars(e), 20);
        const int rows = g.RowCount();
        for (const test::TBarAt& b : test::BarsAcross(e, 80)) {
            moveTo(img, QPoint(b.X, img->height() / 2));
            const int bar = rows - g.Row();
            const std::vector<int> under = test::BarsDrawnAt(e, b.X);
            ASSERT_TRUE(std::ranges::find(under, bar) != under.end())
                << "x " << b.X << " over bar " << b.Bar << ", the grid on bar " << bar;
            ASSERT_EQ(rowKey(g.Row()), e.ChartBars()[bar].Key) << "row " << g.Row();
        }
    }
}

TEST_F(ChartTools, RightDragMeasuresAndLeavesALine)
{
    typeCode(QStringLiteral("7203"));
    TRirarDraw& e = *frame->MainChart;
    TChartMouse& m = *view->Mouse;
    TImage* img = view->Image1;
    const QPoint a(img->width() / 2, img->height() / 3), b(img->width() * 4 / 5, img->height() / 3);
    press(img, a, Qt::RightButton);
    EXPECT_TRUE(m.Measuring);
    moveTo(img, (a + b) / 2, Qt::RightButton);
    EXPECT_TRUE(m.PopPanel->isVisible());
    moveTo(img, b, Qt::RightButton);
    const int s = BarIndexAt(e, a.x(), 0), t = BarIndexAt(e, b.x(), 0);
    release(img, b, Qt::RightButton);
    EXPECT_FALSE(m.PopPanel->isVisible());
    EXPECT_EQ(popped, nullptr) << "no menu after a measurement";
    ASSERT_EQ(e.MeasureCount(), 1);
    const TMeasureLine& l = m.Measures.Lines[1];
    EXPECT_EQ(l.StartBar, s);
    EXPECT_EQ(l.EndBar, t);
    EXPECT_EQ(l.BarCount, std::abs(s - t) + 1);
    const TMeasureSums sums = MeasureSpan(e.ChartBars().data(), e.BarCount(), s, t, RegInfo.Chart.DailyRateNo);
    EXPECT_EQ(l.Volume, sums.Volume);
    EXPECT_TRUE(m.HLine->isEnabled());
    // A right click without moving opens the chart menu and leaves the cursor as it was.
    const bool frozen = m.CursorFrozen;
    click(img, a, Qt::RightButton);
    EXPECT_EQ(popped, frame->ChartMenus->ChartPopup);
    EXPECT_EQ(m.CursorFrozen, frozen);
    EXPECT_EQ(e.MeasureCount(), 1);
    // "日柄ラインすべて消去" removes the lines.
    choose(frame->ChartMenus->ChartPopup, m.HLineDel);
    EXPECT_EQ(e.MeasureCount(), 0);
    EXPECT_FALSE(m.HLine->isEnabled());
    // Minute charts do not measure.
    chooseKind(1);
    press(img, a, Qt::RightButton);
    EXPECT_FALSE(m.Measuring);
    release(img, a, Qt::RightButton);
}

// A chart repaint that arrives while a span is being measured leaves that line out: after the
// release the picture is the one a full repaint gives, with the line and its labels once.
TEST_F(ChartTools, RepaintDuringAMeasurementDragLeavesNoSecondLine)
{
    typeCode(QStringLiteral("7203"));
    TRirarDraw& e = *frame->MainChart;
    TImage* img = view->Image1;
    const QPoint a(img->width() / 2, img->height() / 3), b(img->width() * 4 / 5, img->height() / 3 + 5);
    press(img, a, Qt::RightButton);
    moveTo(img, QPoint(img->width() * 3 / 5, img->height() / 3), Qt::RightButton);
    view->PaintChart();
    moveTo(img, b, Qt::RightButton);
    release(img, b, Qt::RightButton);
    ASSERT_EQ(e.MeasureCount(), 1);
    QApplication::processEvents();
    const QImage released = picture();
    view->PaintChart();
    EXPECT_EQ(picture(), released);
}

TEST_F(ChartTools, LinesAreDrawnUndoneAndClearedAndTheParallelLineMoves)
{
    typeCode(QStringLiteral("7203"));
    TRirarDraw& e = *frame->MainChart;
    TChartMouse& m = *view->Mouse;
    TImage* img = view->Image1;
    choose(frame->ChartMenus->TrendPopup, m.TrendRb[1]);
    ASSERT_EQ(RegInfo.Chart.TrendLineMode, 1);
    EXPECT_TRUE(m.Line1->isEnabled());
    const QImage clean = picture();
    // Each kind of object, then undone one by one back to the clean image.
    for (int type = 1; type <= 3; ++type) {
        choose(m.Line1, m.LinePen[size_t(type)]);
        drag(img, QPoint(40 + 30 * type, 40), QPoint(200 + 30 * type, 160), Qt::LeftButton);
        ASSERT_EQ(e.DrawObjectCount(), type);
        EXPECT_EQ(e.DrawObjects().ObjectType[size_t(type)], type);
    }
    EXPECT_NE(picture(), clean);
    EXPECT_TRUE(m.Line2->isEnabled());
    // A click without moving draws nothing.
    click(img, QPoint(300, 100));
    EXPECT_EQ(e.DrawObjectCount(), 3);
    for (int k = 3; k >= 1; --k)
        choose(frame->ChartMenus->ChartPopup, m.Line2);
    EXPECT_EQ(e.DrawObjectCount(), 0);
    EXPECT_FALSE(m.Line2->isEnabled());
    EXPECT_EQ(picture(), clean);
    // Clear all.
    drag(img, QPoint(50, 50), QPoint(150, 90), Qt::LeftButton);
    drag(img, QPoint(60, 150), QPoint(250, 60), Qt::LeftButton);
    choose(frame->ChartMenus->ChartPopup, m.Line3);
    EXPECT_EQ(e.DrawObjectCount(), 0);
    EXPECT_EQ(picture(), clean);

    // A parallel line opens the dialog; ↓ moves the companion line of the last object.
    choose(m.Line1, m.LinePen[4]);
    drag(img, QPoint(60, 120), QPoint(300, 80), Qt::LeftButton);
    ASSERT_EQ(e.DrawObjectCount(), 1);
    EXPECT_EQ(e.DrawObjects().OffsetPercent[1], 5);
    ASSERT_TRUE(m.ParaForm);
    TParaForm& para = *m.ParaForm;
    ASSERT_TRUE(pumpUntil([&] { return para.isVisible(); }, 5000));
    {
        testsupport::JapaneseUiFont font;
        para.adjustSize();
        QApplication::processEvents();
        const QStringList problems = testsupport::LayoutProblems(&para);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
    click(para.DownButton, para.DownButton->rect().center());
    EXPECT_EQ(para.Offset, 4);
    EXPECT_EQ(e.DrawObjects().OffsetPercent[1], 4);
    for (int i = 0; i < 19; ++i)
        click(para.DownButton, para.DownButton->rect().center());
    EXPECT_EQ(para.Offset, -15);
    para.UpButton->setFocus();
    keyClick(para.UpButton, Qt::Key_PageUp);
    EXPECT_EQ(para.Offset, -14);
    EXPECT_EQ(e.DrawObjects().OffsetPercent[1], -14);
    // Undoing the object restores the clean image whatever its offset.
    choose(frame->ChartMenus->ChartPopup, m.Line2);
    EXPECT_EQ(picture(), clean);
    EXPECT_FALSE(m.ParaFormOpen);
}

// Right after a tick chart the daily chart's date box names the daily range, not tick times: it
// shows what a later redraw of the box shows.
TEST_F(ChartTools, SliderDateBoxFollowsTheNewKindAtOnce)
{
    typeCode(QStringLiteral("7203"));
    chooseKind(0);
    chooseKind(2);
    QApplication::processEvents();
    TChartSliderView& s = *view->Slider;
    const QImage shown = s.DateBox->Picture().copy();
    s.DrawSlider();
    EXPECT_EQ(s.DateBox->Picture(), shown);
}

// The slider goes with a tick chart and comes back under the time axis with every other kind,
// also when its menu item switches it off and on again.
TEST_F(ChartTools, SliderLiesUnderTheChartOfEveryKindAfterATickChart)
{
    typeCode(QStringLiteral("7203"));
    QWidget* panel = frame->ChartMenus->SliderPanel;
    auto underTheTimeAxis = [&] {
        QWidget* area = frame->ChartMenus->ChartView;
        const int axisBottom = view->Image2->mapTo(area, QPoint(0, view->Image2->height())).y();
        const int top = panel->mapTo(area, QPoint(0, 0)).y();
        const int drawBottom = view->DrawPanel->mapTo(area, QPoint(0, view->DrawPanel->height())).y();
        return top >= axisBottom && top + panel->height() <= drawBottom;
    };
    chooseKind(0);
    EXPECT_FALSE(panel->isVisible());
    for (int kind : {2, 1, 3, 4}) {
        chooseKind(kind);
        EXPECT_TRUE(panel->isVisible()) << kind;
        EXPECT_TRUE(underTheTimeAxis()) << kind;
    }
    // Every minute interval: the close line runs through the window of the shown days, at the
    // strip's right (its slots are the minutes of twenty days).
    chooseKind(1);
    for (int interval : {0, 2, 5}) {
        ASSERT_NO_FATAL_FAILURE(chooseInterval(interval));
        const TSliderWindow& sw = view->Slider->Window;
        const QImage strip = view->Slider->Strip->property("sliderPicture").value<QImage>();
        ASSERT_FALSE(strip.isNull());
        ASSERT_GT(sw.LeftX, strip.width() / 2) << interval << ": five of twenty days";
        int line = 0;
        for (int y = 1; y < strip.height() - 10; ++y)
            for (int x = sw.LeftX + 5; x < sw.RightX - 5; ++x)
                line += (strip.pixel(x, y) & 0xFFFFFF) == 0x0000FF;
        EXPECT_GT(line, (sw.RightX - sw.LeftX) / 2) << interval;
        // The shown days are named under the window.
        const QImage names = view->Slider->Labels->Picture();
        int letters = 0;
        for (int y = 0; y < names.height(); ++y)
            for (int x = sw.LeftX + 2; x < std::min(sw.RightX, names.width()); ++x)
                letters += (names.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
        EXPECT_GT(letters, 20) << interval;
    }
    TChartMenus& m = *frame->ChartMenus;
    choose(m.ChartPopup, m.SliderMenu);
    EXPECT_FALSE(panel->isVisible());
    choose(m.ChartPopup, m.SliderMenu);
    ASSERT_TRUE(panel->isVisible());
    QApplication::processEvents();
    EXPECT_TRUE(underTheTimeAxis());
    EXPECT_GE(view->Image1->height(), 100) << "the chart keeps its room above the slider";
}

TEST_F(ChartTools, SliderShowsThePeriodAndTheWheelAndShiftKeysMoveTheRange)
{
    typeCode(QStringLiteral("7203"));
    TRirarDraw& e = *frame->MainChart;
    TChartSliderView& s = *view->Slider;
    QWidget* panel = frame->ChartMenus->SliderPanel;
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(s.Window.SliderTotal, 500);
    EXPECT_EQ(s.Window.StartSlot, 1);
    EXPECT_EQ(s.Window.EndSlot, 90);
    EXPECT_GT(s.Window.RightX, s.Window.LeftX);
    EXPECT_GE(s.Window.RightX, s.Window.ImageWidth - 2);
    {
        testsupport::JapaneseUiFont font;
        const QStringList problems = testsupport::LayoutProblems(panel);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
    // The wheel on the chart: fewer bars (down), more bars (up); the grid and the slider follow.
    TImage* img = view->Image1;
    const QPoint mid(img->width() - 10, img->height() / 2);
    // The chart takes no zoom while a request runs, and the automatic update may start one on
    // a slow run: each input waits for the chart to be idle.
    auto wheelOnChart = [&](int delta) {
        ASSERT_TRUE(waitIdle());
        wheel(img, mid, delta);
    };
    auto shiftOnCode = [&](int key) {
        ASSERT_TRUE(waitIdle());
        shiftKey(view->CodeEdit2, key);
    };
    wheelOnChart(-120);
    EXPECT_EQ(e.ViewCount(), 82);
    EXPECT_EQ(view->ValueGrid1->RowCount(), 82);
    EXPECT_EQ(s.Window.EndSlot - s.Window.StartSlot + 1, 82);
    wheelOnChart(120);
    EXPECT_EQ(e.ViewCount(), 90);
    for (int i = 0; i < 30; ++i)
        wheelOnChart(120);
    EXPECT_EQ(e.ViewCount(), 500);
    EXPECT_EQ(e.ViewStart(), 1);
    for (int i = 0; i < 30; ++i)
        wheelOnChart(-120);
    EXPECT_EQ(e.ViewCount(), 30);
    EXPECT_EQ(view->ValueGrid1->RowCount(), 30);
    // Shift+End shows the oldest end, Shift+Right steps back to newer bars, Shift+Home the newest.
    view->CodeEdit2->setFocus();
    shiftOnCode(Qt::Key_End);
    EXPECT_EQ(e.ViewStart(), 471);
    shiftOnCode(Qt::Key_Right);
    EXPECT_EQ(e.ViewStart(), 470);
    shiftOnCode(Qt::Key_Home);
    EXPECT_EQ(e.ViewStart(), 1);
    // Shift+PageDown zooms only with the mouse over the chart.
    const int before = e.ViewCount();
    QCursor::setPos(img->mapToGlobal(QPoint(-50, -50)));
    shiftOnCode(Qt::Key_PageUp);
    EXPECT_EQ(e.ViewCount(), before);

    // Minute charts: the wheel takes a day (or a third of one) at a time, the slider follows.
    chooseKind(1);
    const int B = e.BarsPerDay();
    ASSERT_GT(B, 30);
    const int all = std::clamp(RegInfo.Chart.RecvDays, 1, 20) * B;
    wheelOnChart(-120);
    ASSERT_GT(e.ViewStart(), 0);
    const int shown = e.ViewCount() - e.ViewStart() + 1;
    EXPECT_LT(shown, all);
    EXPECT_GE(shown, 30);
    EXPECT_EQ(s.Window.StartSlot, e.ViewStart());
    EXPECT_EQ(s.Window.EndSlot, e.ViewCount());
    for (int i = 0; i < 40; ++i)
        wheelOnChart(120);
    EXPECT_EQ(e.ViewStart(), 1);
    EXPECT_EQ(e.ViewCount(), 20 * B);
}

TEST_F(ChartTools, DraggingTheSliderHandlesAndWindowMovesTheRange)
{
    typeCode(QStringLiteral("7203"));
    // An update running during a drag holds the chart, which on a loaded machine happens.
    ASSERT_TRUE(stopUpdates());
    TRirarDraw& e = *frame->MainChart;
    TChartSliderView& s = *view->Slider;
    QWidget* strip = s.Strip;
    const int y = 8;
    // The left handle dragged to the left end: every loaded record.
    drag(strip, QPoint(s.Window.LeftX, y), QPoint(1, y), Qt::LeftButton);
    EXPECT_LE(s.Window.LeftX, 0);
    EXPECT_EQ(e.ViewStart(), 1);
    EXPECT_GE(EngineState(e).ViewCount(), 495);
    EXPECT_EQ(view->ValueGrid1->RowCount(), e.ViewCount());
    // The left handle dragged close to the right one keeps 30 bars.
    drag(strip, QPoint(s.Window.LeftX, y), QPoint(s.Window.RightX - 6, y), Qt::LeftButton);
    EXPECT_EQ(e.ViewCount(), 30);
    EXPECT_EQ(e.ViewStart(), 1);
    // The window dragged to older bars keeps its width.
    const int width = e.ViewCount();
    const int grip = (s.Window.LeftX + s.Window.RightX) / 2;
    drag(strip, QPoint(grip, y), QPoint(grip - 100, y), Qt::LeftButton);
    EXPECT_GT(e.ViewStart(), 50);
    EXPECT_NEAR(e.ViewCount(), width, 1);
    const QString newest = view->ValueGrid1->Cell(0, view->ValueGrid1->RowCount() - 1);
    EXPECT_NE(newest, QStringLiteral("2024.01.10"));
    // Back to the right end: the newest bar again.
    const int grip2 = (s.Window.LeftX + s.Window.RightX) / 2;
    drag(strip, QPoint(grip2, y), QPoint(strip->width() + 40, y), Qt::LeftButton);
    EXPECT_EQ(e.ViewStart(), 1);
    EXPECT_EQ(view->ValueGrid1->Cell(0, view->ValueGrid1->RowCount() - 1), QStringLiteral("2024.01.10"));
}

// A minute chart narrowed with the slider lists its bars under their own times: each day's
// first bar at the opening, never at 00:00.
TEST_F(ChartTools, NarrowedMinuteChartListsEachBarAtItsTime)
{
    ASSERT_NO_FATAL_FAILURE(narrowedOneMinuteChart());
    // The automatic update brings the newest minutes into the narrowed chart.
    if (!view->UpdateBox->isChecked())
        click(view->UpdateBox, QPoint(6, view->UpdateBox->height() / 2));
    const qsizetype asked = server->requestLog("data").size();
    ASSERT_TRUE(pumpUntil([&] { return server->requestLog("data").size() > asked && !ChartBusy; }, 30000));
    ASSERT_TRUE(waitIdle());
    TStringGrid& g = *view->ValueGrid1;
    ASSERT_GT(g.RowCount(), 1);
    QMap<QString, QString> first;
    for (int r = 0; r < g.RowCount(); ++r) {
        const QString day = g.Cell(0, r).trimmed(), time = g.Cell(1, r).trimmed();
        if (day.isEmpty())
            continue;
        EXPECT_NE(time.left(3), QStringLiteral("00:")) << day.toStdString() << " row " << r;
        if (!first.contains(day) || time < first[day])
            first[day] = time;
    }
    ASSERT_FALSE(first.isEmpty());
    // The oldest listed day may begin inside the range; every later one begins at the opening.
    for (auto it = std::next(first.begin()); it != first.end(); ++it)
        EXPECT_EQ(it.value(), QStringLiteral("09:00")) << it.key().toStdString();
}

// The CSV of a narrowed minute chart dates each row by its own day: the shown bars reach back
// over every held day while the newest day holds a few minutes only.
TEST_F(ChartTools, NarrowedMinuteChartCsvDatesEachRowByItsOwnDay)
{
    ASSERT_NO_FATAL_FAILURE(narrowedOneMinuteChart());
    TChartScreenMenus& menus = *view->Menus;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/minutes.csv");
    menus.SaveDialog = [&](const TSaveDialogRequest&) { return path; };
    choose(frame->ChartMenus->ChartPopup, menus.SaveCSV);
    QStringList lines;
    ASSERT_TRUE(readSjisLines(path, lines));
    TStringGrid& g = *view->ValueGrid1;
    ASSERT_EQ(lines.size(), g.RowCount() + 1);
    ASSERT_GT(g.RowCount(), 1000) << "more days than the five the chart asks for";
    QString previous;
    for (int r = 0; r < g.RowCount(); ++r) {
        const QString date = lines[r + 1].section(u',', 0, 0);
        ASSERT_EQ(date.size(), 10) << r;
        const QString day = g.Cell(0, r).trimmed();
        ASSERT_EQ(date.right(2).toInt(), day.left(day.size() - 1).toInt()) << "row " << r << " " << date.toStdString();
        ASSERT_GE(date, previous) << r;
        previous = date;
    }
    EXPECT_EQ(previous, QStringLiteral("2024/01/10"));
}

TEST_F(ChartTools, MenuItemsChangeTheDisplayAndTheirSettingsWhichOutliveARestart)
{
    typeCode(QStringLiteral("7203"));
    TRirarDraw& e = *frame->MainChart;
    TChartScreenMenus& menus = *view->Menus;
    QMenu* popup = frame->ChartMenus->ChartPopup;
    // A display toggle: its check, its setting and the engine's flag, and the chart repainted.
    const int32_t was = RegInfo.Chart.HiLowLineMode;
    choose(popup, menus.Toggles[1]);
    EXPECT_EQ(RegInfo.Chart.HiLowLineMode, was ? 0 : 1);
    EXPECT_EQ(e.ShowHighLowLines(), !was);
    EXPECT_EQ(menus.Toggles[1]->isChecked(), !was);
    const int32_t values = RegInfo.Chart.KoyamaMode;
    const QImage before = picture();
    choose(popup, menus.Toggles[3]);
    EXPECT_EQ(RegInfo.Chart.KoyamaMode, values ? 0 : 1);
    EXPECT_EQ(e.ShowHighLowValues(), !values);
    EXPECT_NE(picture(), before) << "the high and low values";
    choose(popup, menus.Toggles[6]);
    EXPECT_EQ(RegInfo.Chart.AmikakeMode, e.Hatching() ? 1 : 0);
    EXPECT_TRUE(menus.Toggles[0]->isEnabled()) << "quotes of a stock";
    // The light scheme.
    QMenu* colour = menus.ColorWh->menu() ? menus.ColorWh->menu() : qobject_cast<QMenu*>(menus.ColorWh->parent());
    ASSERT_NE(colour, nullptr);
    choose(colour, menus.ColorWh);
    EXPECT_EQ(RegInfo.Chart.ColorNo, 1);
    TChartColors light;
    SetChartColorScheme(1, light);
    EXPECT_EQ(e.ChartColors()[0], light[0]);
    // The font size already in use changes nothing; another one lays the grids out again.
    QMenu* sizes = qobject_cast<QMenu*>(menus.FnSize[5]->parent());
    ASSERT_NE(sizes, nullptr);
    const int rowHeight = view->ValueGrid1->DefaultRowHeight();
    choose(sizes, menus.FnSize[size_t(RegInfo.Chart.FontSize)]);
    EXPECT_EQ(view->ValueGrid1->DefaultRowHeight(), rowHeight);
    choose(sizes, menus.FnSize[5]);
    EXPECT_EQ(RegInfo.Chart.FontSize, 5);
    EXPECT_GT(view->ValueGrid1->DefaultRowHeight(), rowHeight);
    QMenu* stock = qobject_cast<QMenu*>(menus.NStock[3]->parent());
    choose(stock, menus.NStock[3]);
    EXPECT_EQ(RegInfo.Chart.DispTickCount, 100);
    // Written with the settings at exit, read back at the next start.
    SaveSettings();
    RegInfo.Chart = TChartRegInfo{};
    LoadSettings();
    EXPECT_EQ(RegInfo.Chart.HiLowLineMode, was ? 0 : 1);
    EXPECT_EQ(RegInfo.Chart.ColorNo, 1);
    EXPECT_EQ(RegInfo.Chart.FontSize, 5);
    EXPECT_EQ(RegInfo.Chart.DispTickCount, 100);
}

TEST_F(ChartTools, SidePanesSitBesideTheChartAndFollowTheirItemsAndFont)
{
    typeCode(QStringLiteral("7203"));
    TChartMenus& m = *frame->ChartMenus;
    TChartScreenMenus& menus = *view->Menus;
    ASSERT_TRUE(m.TickPanel->isVisible());
    ASSERT_TRUE(m.InfoPanel->isVisible());
    // Order book and tick list, then the detail panel, at the chart's right; the value grids
    // below all of them.
    EXPECT_EQ(m.TickPanel->width(), view->TickPaneWidth);
    EXPECT_EQ(m.InfoPanel->width(), view->InfoPaneWidth);
    const QPoint tick = m.TickPanel->mapTo(m.ChartView, QPoint(0, 0));
    const QPoint info = m.InfoPanel->mapTo(m.ChartView, QPoint(0, 0));
    const QPoint scale = view->Image3->mapTo(m.ChartView, QPoint(view->Image3->width(), 0));
    EXPECT_GE(tick.x(), scale.x());
    EXPECT_EQ(info.x(), tick.x() + m.TickPanel->width());
    EXPECT_EQ(info.y(), tick.y());
    EXPECT_LE(m.ValuePanel->mapTo(m.ChartView, QPoint(0, m.ValuePanel->height())).y(),
              m.BottomPanel->mapTo(m.ChartView, QPoint(0, 0)).y());
    // The slider has its own room below the time axis: the chart's images end above it.
    QWidget* slider = m.SliderPanel;
    ASSERT_TRUE(slider->isVisible());
    EXPECT_GE(slider->mapTo(m.ChartView, QPoint(0, 0)).y(),
              view->Image2->mapTo(m.ChartView, QPoint(0, view->Image2->height())).y());
    // The detail image starts with the first estimate of its lines' height and is redrawn whole.
    EXPECT_GT(view->Detail->InfoImage->height(), 4);
    {
        testsupport::JapaneseUiFont font;
        testsupport::LayoutCheckOptions opt;
        opt.gridColumns.insert(QStringLiteral("ValueGrid1"), 1);
        opt.gridColumns.insert(QStringLiteral("ValueGrid2"), 1);
        // The volume column keeps the side mark after its text, past its width, on purpose.
        opt.narrowColumns << QStringLiteral("TickGrid:3");
        const QStringList problems = testsupport::LayoutProblems(m.ValuePanel, opt);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
    // The splitter between order book and tick list: it starts at the book's height; dragged
    // down, the book's panel grows and the list gives up the same room.
    {
        QSplitter* split = view->TickBoardSplit;
        ASSERT_NE(split, nullptr);
        QWidget* book = split->widget(0);
        EXPECT_EQ(book->height(), view->ItaImage->height());
        const int bookHeight = book->height(), listHeight = m.TickGrid->height();
        QSplitterHandle* handle = split->handle(1);
        const QPoint grip(handle->width() / 2, handle->height() / 2);
        testsupport::Drag(handle, grip, grip + QPoint(0, 30));
        EXPECT_EQ(book->height(), bookHeight + 30);
        EXPECT_EQ(m.TickGrid->height(), listHeight - 30);
    }
    // "詳細情報表示" off: the detail pane goes, the tick pane keeps its width.
    const int tickWidth = view->TickPaneWidth;
    choose(m.ChartPopup, m.InfoItem);
    EXPECT_FALSE(m.InfoPanel->isVisible());
    EXPECT_EQ(RegInfo.Chart.atLayout, 2);
    EXPECT_EQ(m.TickPanel->width(), tickWidth);
    choose(m.ChartPopup, m.TickItem);
    EXPECT_FALSE(m.TickPanel->isVisible());
    EXPECT_EQ(RegInfo.Chart.atLayout, 0);
    choose(m.ChartPopup, m.TickItem);
    choose(m.ChartPopup, m.InfoItem);
    EXPECT_TRUE(m.TickPanel->isVisible());
    EXPECT_TRUE(m.InfoPanel->isVisible());
    EXPECT_EQ(RegInfo.Chart.atLayout, 3);
    // A larger pane font widens both panes and the tick rows.
    const int rowHeight = m.TickGrid->DefaultRowHeight();
    const int infoWidth = view->InfoPaneWidth;
    QMenu* sizes = qobject_cast<QMenu*>(menus.Fn2Size[5]->parent());
    ASSERT_NE(sizes, nullptr);
    choose(sizes, menus.Fn2Size[5]);
    EXPECT_EQ(RegInfo.Chart.atFontSize, 5);
    EXPECT_GT(view->TickPaneWidth, tickWidth);
    EXPECT_GT(view->InfoPaneWidth, infoWidth);
    EXPECT_GT(m.TickGrid->DefaultRowHeight(), rowHeight);
    EXPECT_EQ(m.TickPanel->width(), view->TickPaneWidth);
}

TEST_F(ChartTools, TickTrendItemsAskForTheChosenTicksAndMarginItemsWidenTheRightSpace)
{
    typeCode(QStringLiteral("7203"));
    TChartScreenMenus& menus = *view->Menus;
    TRirarDraw& e = *frame->MainChart;
    // 右空け設定: the margin kind, its setting and a repaint.
    QMenu* margin = qobject_cast<QMenu*>(menus.RightOpen[2]->parent());
    ASSERT_NE(margin, nullptr);
    choose(margin, menus.RightOpen[2]);
    EXPECT_EQ(e.RightMarginKind(), 2);
    EXPECT_EQ(RegInfo.Chart.RightMode, 2);
    EXPECT_TRUE(menus.RightOpen[2]->isChecked());
    choose(margin, menus.RightOpen[1]);
    EXPECT_EQ(RegInfo.Chart.RightMode, 1);
    // 株価ﾄﾚﾝﾄﾞ設定 on a tick chart: executions only asks for them at once.
    chooseKind(0);
    ASSERT_EQ(RegInfo.Chart.RecvRirarMode, 1);
    // The chart's own requests: the company's home page file may be asked for in between.
    auto chartRequests = [&] {
        QList<QByteArray> out;
        for (const QByteArray& r : server->requestLog("data"))
            if (r.contains("\\code7203"))
                out << r;
        return out;
    };
    const qsizetype before = chartRequests().size();
    QMenu* ticks = qobject_cast<QMenu*>(menus.Agreement1->parent());
    ASSERT_NE(ticks, nullptr);
    choose(ticks, menus.Agreement1);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(RegInfo.Chart.RecvRirarMode, 0);
    QList<QByteArray> log = chartRequests();
    ASSERT_GT(log.size(), before);
    EXPECT_TRUE(log.last().contains("mode111\\code7203")) << log.last().toStdString();
    EXPECT_TRUE(e.ChartKey().endsWith(QLatin1Char('0'))) << e.ChartKey().toStdString();
    // The item already chosen asks for nothing.
    const qsizetype now = log.size();
    choose(ticks, menus.Agreement1);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(chartRequests().size(), now);
    choose(ticks, menus.Agreement2);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(RegInfo.Chart.RecvRirarMode, 1);
    EXPECT_TRUE(chartRequests().last().contains("mode110\\code7203"));
}

TEST_F(ChartTools, QuoteAndVwapItemsAreOffForAnIndex)
{
    typeCode(QStringLiteral("0000"));
    ASSERT_GT(frame->MainChart->DayCount(), 0);
    QMenu* popup = frame->ChartMenus->ChartPopup;
    popup->popup(QPoint(20, 20));
    ASSERT_TRUE(pumpUntil([&] { return popup->isVisible(); }, 5000));
    EXPECT_FALSE(view->Menus->Toggles[0]->isEnabled());
    EXPECT_FALSE(view->Menus->Toggles[8]->isEnabled());
    EXPECT_TRUE(view->Menus->Toggles[1]->isEnabled());
    popup->hide();
}

TEST_F(ChartTools, ChartCsvIsWrittenAndAnUnwritablePathWritesNothing)
{
    typeCode(QStringLiteral("7203"));
    TChartScreenMenus& menus = *view->Menus;
    QTemporaryDir dir;
    TSaveDialogRequest asked;
    QString answer = dir.path() + QStringLiteral("/chart");
    menus.SaveDialog = [&](const TSaveDialogRequest& r) {
        asked = r;
        return answer;
    };
    choose(frame->ChartMenus->ChartPopup, menus.SaveCSV);
    EXPECT_EQ(asked.Title, QStringLiteral("株価データの保存"));
    EXPECT_EQ(asked.FileName, QStringLiteral("T72032"));
    QStringList lines;
    ASSERT_TRUE(readSjisLines(answer + QStringLiteral(".csv"), lines));
    ASSERT_EQ(lines.size(), view->ValueGrid1->RowCount() + 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("日付"))) << lines[0].toStdString();
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("2024/01/10,"))) << lines.last().toStdString();
    EXPECT_EQ(RegInfo.Chart.CsvInitialDir, dir.path());
    // A folder that does not exist: the error, and no file.
    answer = dir.path() + QStringLiteral("/missing/x.csv");
    reports.lines.clear();
    choose(frame->ChartMenus->ChartPopup, menus.SaveCSV);
    ASSERT_EQ(reports.lines.size(), 1);
    EXPECT_EQ(reports.lines[0], QStringLiteral("ＩＯエラー|%1の保存に失敗しました||3").arg(answer));
    EXPECT_FALSE(QFile::exists(answer));
}

TEST_F(ChartTools, PrintingGivesALightPageAndTheScreenKeepsItsScheme)
{
    RegInfo.Chart.ColorNo = 0;
    typeCode(QStringLiteral("7203"));
    TRirarDraw& e = *frame->MainChart;
    TChartScreenMenus& menus = *view->Menus;
    const TChartColors dark = e.ChartColors();
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.path() + QStringLiteral("/page.pdf"));
    menus.PrinterOverride = &printer;
    expectPrintLeavesTheScreen();
    QFile pdf(dir.path() + QStringLiteral("/page.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    EXPECT_GT(pdf.size(), 2000);
    // The page was taken in the light scheme: the chart's background is the light one.
    const QImage& page = menus.LastPage;
    ASSERT_FALSE(page.isNull());
    qint64 lightPixels = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            lightPixels += qGray(page.pixel(x, y)) > 200;
    EXPECT_GT(lightPixels, qint64(page.width()) * page.height() / 2);
    // The screen is back in its own scheme.
    EXPECT_EQ(RegInfo.Chart.ColorNo, 0);
    EXPECT_EQ(e.ChartColors().C, dark.C);
    // A printer that stays busy: the failure, nothing printed.
    menus.PrinterBusy = [] { return true; };
    menus.PrinterWaitMs = 50;
    reports.lines.clear();
    choose(frame->ChartMenus->ChartPopup, menus.Print1);
    ASSERT_EQ(reports.lines.size(), 1);
    EXPECT_TRUE(reports.lines[0].contains(QStringLiteral("印刷に失敗しました。")));
}

class ChartToolsUnderADarkDesktop : public ChartTools {
protected:
    void SetUp() override
    {
        dark_.emplace();
        ChartTools::SetUp();
    }
    void TearDown() override
    {
        ChartTools::TearDown();
        dark_.reset();
    }
    std::optional<testsupport::DarkDesktopPalette> dark_;
};

// The page's light scheme lends the panels light colours for their controls; under a dark desktop
// the screen takes its own back once printed, as under a light one.
TEST_F(ChartToolsUnderADarkDesktop, PrintingLeavesTheScreenAsItWas)
{
    RegInfo.Chart.ColorNo = 0;
    typeCode(QStringLiteral("7203"));
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.path() + QStringLiteral("/page.pdf"));
    view->Menus->PrinterOverride = &printer;
    expectPrintLeavesTheScreen();
}

TEST_F(ChartTools, PictureIsSavedAsASixteenColourImageBmpAndGifAlike)
{
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    typeCode(QStringLiteral("7203"));
    chooseKind(3);
    TChartScreenMenus& menus = *view->Menus;
    QTemporaryDir dir;
    TSaveDialogRequest asked;
    QString answer;
    menus.SaveDialog = [&](const TSaveDialogRequest& r) {
        asked = r;
        return answer;
    };
    // Cancelled: only the working file.
    frame->ChartMenus->JPEGMode->setVisible(true);
    choose(frame->ChartMenus->ChartPopup, frame->ChartMenus->JPEGMode);
    EXPECT_EQ(asked.Title, QStringLiteral("チャート画像の保存"));
    EXPECT_EQ(asked.FileName, QStringLiteral("QV7203Wek"));
    EXPECT_EQ(asked.DefaultExt, QStringLiteral("GIF"));
    const QString work = cache.path() + QStringLiteral("/quorvel/Charttmp.bmp");
    ASSERT_TRUE(QFile::exists(work));
    EXPECT_EQ(QImageReader(work).read().colorCount(), 16);
    for (const char* name : {"/chart.gif", "/chart.bmp", "/chart"}) {
        answer = dir.path() + QString::fromLatin1(name);
        choose(frame->ChartMenus->ChartPopup, frame->ChartMenus->JPEGMode);
        const QString path =
            QString::fromLatin1(name) == QStringLiteral("/chart") ? answer + QStringLiteral(".gif") : answer;
        QImageReader reader(path);
        const QByteArray format = reader.format();
        const QImage img = reader.read();
        ASSERT_FALSE(img.isNull()) << name << " " << path.toStdString() << " "
                                   << reports.lines.join(u';').toStdString();
        const bool bmp = path.endsWith(QStringLiteral(".bmp"));
        EXPECT_EQ(format, bmp ? QByteArray("bmp") : QByteArray("gif")) << name;
        if (bmp) {
            EXPECT_EQ(img.colorCount(), 16) << name;
        }
        QSet<QRgb> colours;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                colours.insert(img.pixel(x, y) | 0xFF000000u);
        EXPECT_LE(colours.size(), 16) << name;
        EXPECT_GT(colours.size(), 2) << name;
        EXPECT_GT(img.width(), 300);
    }
}

// Clicks the item of a list at its position.
void clickRow(QListWidget* l, int row)
{
    const QRect r = l->visualItemRect(l->item(row));
    testsupport::ClickAt(l->viewport(), r.center());
}
void clickButton(QAbstractButton* b) { testsupport::ClickControl(b); }

TEST_F(ChartTools, DetailChooserReordersHidesResetsSavesAndAsksBeforeClosing)
{
    typeCode(QStringLiteral("7203"));
    TChartScreenMenus& menus = *view->Menus;
    TChartDetailPanel& panel = *view->Detail;
    ASSERT_EQ(panel.Order, DefaultDetailItemOrder());
    bool drove = false;
    QStringList problems;
    // The dialog is modal: it is driven from inside its own loop.
    QMenu* tickPopup = frame->ChartMenus->TickPopup;
    tickPopup->popup(QPoint(20, 20));
    ASSERT_TRUE(pumpUntil([&] { return tickPopup->isVisible(); }, 5000));
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* f = qobject_cast<TInfoItemForm*>(QApplication::activeModalWidget());
        if (!f || !f->isVisible())
            return;
        poll.stop();
        {
            testsupport::JapaneseUiFont font;
            f->adjustSize();
            QApplication::processEvents();
            problems = testsupport::LayoutProblems(f);
        }
        EXPECT_EQ(f->ListBox1->count(), 21);
        EXPECT_EQ(f->ListBox1->item(0)->text(), QStringLiteral("銘柄名"));
        EXPECT_FALSE(f->SaveBtn->isEnabled());
        // "→" hides the name; the selection stays on the same index.
        clickRow(f->ListBox1, 0);
        clickButton(f->Button1);
        EXPECT_EQ(f->ListBox2->item(f->ListBox2->count() - 1)->text(), QStringLiteral("銘柄名"));
        EXPECT_EQ(f->ListBox1->currentRow(), 0);
        EXPECT_TRUE(f->SaveBtn->isEnabled());
        // "←" puts the market capitalisation before the selected shown item.
        const int cap = int(f->Chooser.Hidden.indexOf(QStringLiteral("時価総額")));
        clickRow(f->ListBox2, cap);
        clickRow(f->ListBox1, 1);
        clickButton(f->Button2);
        EXPECT_EQ(f->ListBox1->item(1)->text(), QStringLiteral("時価総額"));
        // "▲移動" moves it to the top.
        clickRow(f->ListBox1, 1);
        clickButton(f->MoveUpBtn);
        EXPECT_EQ(f->ListBox1->item(0)->text(), QStringLiteral("時価総額"));
        clickButton(f->SaveBtn);
        EXPECT_FALSE(f->SaveBtn->isEnabled());
        // A change, then 終了: asked; "いいえ" keeps the dialog open.
        clickButton(f->InitButton);
        EXPECT_TRUE(f->SaveBtn->isEnabled());
        // Answers the question with the button whose caption holds reply.
        auto closeAnswering = [&](const QString& reply) {
            QTimer answer;
            answer.setInterval(20);
            bool asked = false;
            QObject::connect(&answer, &QTimer::timeout, [&] {
                if (!CurrentInfoForm || !CurrentInfoForm->isVisible())
                    return;
                answer.stop();
                asked = true;
                QPushButton* button = nullptr;
                for (QPushButton* b : CurrentInfoForm->findChildren<QPushButton*>())
                    if (b->text().contains(reply))
                        button = b;
                ASSERT_NE(button, nullptr);
                clickButton(button); // the question closes and goes away
            });
            answer.start();
            clickButton(f->CloseBtn);
            answer.stop();
            return asked;
        };
        EXPECT_TRUE(closeAnswering(QStringLiteral("いいえ")));
        EXPECT_TRUE(f->isVisible());
        // "はい" closes without saving the reset: the saved order stays.
        const QPointer<TInfoItemForm> form(f);
        EXPECT_TRUE(closeAnswering(QStringLiteral("はい")));
        EXPECT_TRUE(!form || !form->isVisible());
        drove = true;
    });
    poll.start();
    click(tickPopup, tickPopup->actionGeometry(menus.InfoCustom).center());
    ASSERT_TRUE(drove);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    EXPECT_EQ(panel.Order[33], 1);
    EXPECT_EQ(panel.Order[22], 0);
    EXPECT_EQ(RegInfo.Chart.atInfoView, FormatDetailItemOrder(panel.Order));
    EXPECT_EQ(DetailItemPositions[32], 1);
}

// The set editor's dialogs are modal: each is driven from inside its own loop.
template <class Form>
Form* modalOf()
{
    auto* f = qobject_cast<Form*>(QApplication::activeModalWidget());
    return f && f->isVisible() ? f : nullptr;
}
// Acts on the dialog once it shows (polled from the event loop).
template <class Form>
void whenShown(std::function<void(Form*)> act)
{
    auto* t = new QTimer(qApp);
    t->setInterval(20);
    QObject::connect(t, &QTimer::timeout, [t, act] {
        Form* f = modalOf<Form>();
        if (!f)
            return;
        t->stop();
        t->deleteLater();
        act(f);
    });
    t->start();
}
// A set dialog's mode label sits in its title panel, after the title and clear of the close mark.
void expectModeInTitle(BorderlessDialog* d, QLabel* mode, const QString& text)
{
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->text(), text);
    EXPECT_EQ(mode->parentWidget(), d->TitlePanel());
    EXPECT_TRUE(mode->isVisible());
    const QRect r = mode->geometry();
    EXPECT_TRUE(d->TitlePanel()->rect().contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    EXPECT_GE(r.height(), mode->sizeHint().height());
    EXPECT_GE(r.left(), d->TitleLabel()->geometry().left() +
                            d->TitleLabel()->fontMetrics().horizontalAdvance(d->TitleLabel()->text()));
    EXPECT_LE(r.left() + mode->fontMetrics().horizontalAdvance(text), d->CloseMark()->geometry().left());
}
void clickCell(TStringGrid* g, int col, int row)
{
    const TRect r = g->CellRect(col, row);
    click(g->viewport(), QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
}
void typeText(QWidget* w, const QString& text)
{
    for (QChar c : text)
        keyClick(w, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_unknown, QString(c));
}

TEST_F(ChartTools, SetEditorAddsInsertsOverwritesDeletesMovesSavesAndCopies)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/scripts/data/QVTECH.DAT"),
                            view->DataFolder() + QStringLiteral("QVTECH.DAT")));
    RegInfo.Chart.DrawJknNo[2] = 1;
    typeCode(QStringLiteral("7203"));
    TRirarDraw& e = *frame->MainChart;
    ASSERT_EQ(view->CurrentTechSet, 1);
    ASSERT_EQ(e.TechCount(), 2) << "no file yet: the default set";
    QStringList asked, ioErrors, problems;
    bool answer = false, drove = false;
    whenShown<TTechForm>([&](TTechForm* f) {
        f->Ask = [&](const QString& t, const QString&, const QString&) {
            asked << t;
            return answer;
        };
        f->IoError = [&](const QString& path) { ioErrors << path; };
        {
            testsupport::JapaneseUiFont font;
            f->adjustSize();
            QApplication::processEvents();
            testsupport::LayoutCheckOptions opt;
            opt.gridColumns.insert(QStringLiteral("JknListGrid"), 6);
            problems = testsupport::LayoutProblems(f, opt);
            expectModeInTitle(f, f->ModeLabel, QStringLiteral("[日 足]"));
            problems << testsupport::KeyboardProblems(f);
        }
        TStringGrid* g = f->JknListGrid;
        EXPECT_TRUE(f->RgChartBt[1]->isChecked());
        EXPECT_EQ(f->List.size(), 2u);
        EXPECT_EQ(g->Row(), 3) << "the row after the list";
        EXPECT_FALSE(f->SaveBtn->isEnabled());
        EXPECT_FALSE(f->OverwriteBtn->isEnabled()) << "an empty row";
        // 追加 on the empty row appends the chosen indicator (the third line, an average).
        f->ShihyouCB->setFocus();
        keyClick(f->ShihyouCB, Qt::Key_Down);
        keyClick(f->ShihyouCB, Qt::Key_Down);
        EXPECT_EQ(f->ShihyouCB->currentIndex(), 2);
        EXPECT_TRUE(f->HonEdit->isEnabled()) << "an average takes a bar count";
        // A click on the bar-count box selects its whole text, a second click on the selection too.
        for (int k = 0; k < 2; ++k) {
            testsupport::ClickAt(f->HonEdit, QPoint(f->HonEdit->width() - 6, f->HonEdit->height() / 2));
            EXPECT_TRUE(f->HonEdit->hasFocus());
            EXPECT_FALSE(f->HonEdit->text().isEmpty());
            EXPECT_EQ(f->HonEdit->selectedText(), f->HonEdit->text()) << "click " << k;
        }
        clickButton(f->TechAddBtn);
        ASSERT_EQ(f->List.size(), 3u);
        EXPECT_EQ(f->List[2].TechCode, 3);
        EXPECT_EQ(g->Cell(1, 3), f->ShihyouCB->itemText(2));
        EXPECT_EQ(e.TechCount(), 3) << "painted at once";
        EXPECT_EQ(g->Row(), 4);
        EXPECT_TRUE(f->SaveBtn->isEnabled());
        // 追加 on a filled row inserts before it.
        clickCell(g, 1, 1);
        EXPECT_EQ(g->Row(), 1);
        EXPECT_TRUE(f->OverwriteBtn->isEnabled());
        f->ShihyouCB->setFocus();
        keyClick(f->ShihyouCB, Qt::Key_Down); // the volume line (second)
        clickButton(f->TechAddBtn);
        ASSERT_EQ(f->List.size(), 4u);
        EXPECT_EQ(f->List[0].TechCode, 2);
        EXPECT_EQ(f->List[1].TechCode, 1);
        // 詳細設定 on the average: its bar count typed, OK.
        clickCell(g, 1, 4);
        ASSERT_EQ(f->List[3].TechCode, 3);
        bool detail = false;
        whenShown<TTechInfoForm>([&](TTechInfoForm* d) {
            {
                testsupport::JapaneseUiFont font;
                d->adjustSize();
                QApplication::processEvents();
                problems << testsupport::LayoutProblems(d) << testsupport::KeyboardProblems(d);
            }
            EXPECT_TRUE(d->Edit[1]->isVisible());
            EXPECT_TRUE(d->Edit[2]->isVisible()) << "the price kind";
            EXPECT_FALSE(d->Edit[3]->isVisible());
            click(d->Edit[1], QPoint(5, 5));
            d->Edit[1]->setFocus();
            d->Edit[1]->selectAll();
            typeText(d->Edit[1], QStringLiteral("2x5"));
            keyClick(d->Edit[1], Qt::Key_Return, QStringLiteral("\r"));
            EXPECT_EQ(d->Edit[1]->text(), QStringLiteral("     25")) << "digits only";
            d->Edit[2]->setFocus();
            d->Edit[2]->selectAll();
            typeText(d->Edit[2], QStringLiteral("9"));
            clickButton(d->OkBtn);
            detail = true;
        });
        clickButton(f->HonsuuBtn);
        EXPECT_TRUE(detail);
        EXPECT_EQ(f->List[3].Params[1], 25);
        EXPECT_EQ(f->List[3].Params[2], 4) << "a price kind outside 1-5";
        EXPECT_EQ(e.TechList()[4].Params[1], 25);
        // 上書き without touching the list keeps the row's parameters.
        clickCell(g, 1, 4);
        clickButton(f->OverwriteBtn);
        EXPECT_EQ(f->List[3].Params[1], 25);
        // 削除 and ▼.
        clickCell(g, 1, 1);
        clickButton(f->DeleteBtn);
        ASSERT_EQ(f->List.size(), 3u);
        EXPECT_EQ(f->List[0].TechCode, 1);
        clickCell(g, 1, 1);
        clickButton(f->MoveDownBtn);
        EXPECT_EQ(f->List[1].TechCode, 1);
        EXPECT_EQ(g->Row(), 2);
        EXPECT_EQ(e.TechList()[2].TechCode, 1);
        // Another set with unsaved changes: asked, No keeps this one.
        clickButton(f->RgChartBt[2]);
        EXPECT_EQ(asked, QStringList{QStringLiteral("変更確認")});
        EXPECT_TRUE(f->RgChartBt[1]->isChecked());
        EXPECT_FALSE(f->RgChartBt[2]->isChecked());
        EXPECT_EQ(view->CurrentTechSet, 1);
        // 保存 with a title.
        click(f->TitleEdit, QPoint(5, 5));
        f->TitleEdit->setFocus();
        QTest::keyClicks(f->TitleEdit, QStringLiteral("Test"));
        clickButton(f->SaveBtn);
        EXPECT_FALSE(f->SaveBtn->isEnabled());
        EXPECT_TRUE(f->Saved);
        EXPECT_EQ(ReadTechSet(view->DataFolder(), 2, 1).size(), 3u);
        EXPECT_EQ(ReadTechSetTitle(view->DataFolder(), 2, 1), QStringLiteral("Test"));
        // 複写 to set 5, then to set 6 whose file cannot be replaced: the error, the dialog stays.
        QDir().mkpath(view->DataFolder() + TechSetFileName(2, 6));
        answer = true; // overwrite it
        int copies = 0;
        whenShown<TTechRegForm>([&](TTechRegForm* r) {
            {
                testsupport::JapaneseUiFont font;
                r->adjustSize();
                QApplication::processEvents();
                problems << testsupport::LayoutProblems(r);
                expectModeInTitle(r, r->ModeLabel, QStringLiteral("[日 足]"));
            }
            EXPECT_FALSE(r->CpChartBt[1]->isEnabled()) << "the source itself";
            EXPECT_FALSE(r->OkBtn->isEnabled());
            clickButton(r->CpChartBt[6]);
            clickButton(r->OkBtn);
            EXPECT_EQ(ioErrors, QStringList{view->DataFolder() + TechSetFileName(2, 6)});
            EXPECT_EQ(asked, (QStringList{QStringLiteral("変更確認"), QStringLiteral("上書き確認")}));
            EXPECT_TRUE(r->isVisible());
            clickButton(r->CpChartBt[5]);
            clickButton(r->OkBtn);
            ++copies;
        });
        clickButton(f->CopyBtn);
        EXPECT_EQ(copies, 1);
        EXPECT_EQ(ReadTechSetTitle(view->DataFolder(), 2, 5), QStringLiteral("Test"));
        // Switching sets without changes loads the other set.
        clickButton(f->RgChartBt[5]);
        EXPECT_EQ(view->CurrentTechSet, 5);
        EXPECT_EQ(f->TitleEdit->text(), QStringLiteral("Test"));
        EXPECT_EQ(f->List.size(), 3u);
        clickButton(f->CloseBtn);
        drove = true;
    });
    clickButton(view->TechAddBt);
    EXPECT_TRUE(drove);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    // The set buttons' hints follow the saved titles.
    EXPECT_EQ(view->ChartBt[1]->toolTip(), QStringLiteral("Test"));
    EXPECT_EQ(view->ChartBt[5]->toolTip(), QStringLiteral("Test"));
}

// 指標追加・登録 by keys: Enter on a framed set number switches to that set as a click does, the
// box staying open; after a change it asks first, as a click does, and saves nothing. 詳細設定:
// Enter on a framed colour swatch opens the colour choice, OK left unpressed.
TEST_F(ChartTools, EnterOnTheSetEditorsNumbersAndSwatchesPressesThem)
{
    QFile::remove(view->DataFolder() + QStringLiteral("QVTECH.DAT"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/scripts/data/QVTECH.DAT"),
                            view->DataFolder() + QStringLiteral("QVTECH.DAT")));
    RegInfo.Chart.DrawJknNo[2] = 1;
    typeCode(QStringLiteral("7203"));
    QStringList asked;
    bool answer = false, drove = false, swatch = false;
    whenShown<TTechForm>([&](TTechForm* f) {
        f->Ask = [&](const QString& t, const QString&, const QString&) {
            asked << t;
            return answer;
        };
        ASSERT_TRUE(testsupport::TakeKeyboard(f));
        ASSERT_TRUE(testsupport::TabTo(f->RgChartBt[2]));
        QTest::keyClick(f->RgChartBt[2], Qt::Key_Return);
        ASSERT_TRUE(f->isVisible()) << "Enter on 2 closed the box";
        EXPECT_TRUE(f->RgChartBt[2]->isChecked());
        EXPECT_EQ(view->CurrentTechSet, 2);
        // A change, then Enter on 3: asked, and No keeps set 2 unsaved.
        clickButton(f->TechAddBtn);
        ASSERT_TRUE(f->SaveBtn->isEnabled());
        ASSERT_TRUE(testsupport::TakeKeyboard(f));
        ASSERT_TRUE(testsupport::TabTo(f->RgChartBt[3]));
        QTest::keyClick(f->RgChartBt[3], Qt::Key_Return);
        EXPECT_EQ(asked, QStringList{QStringLiteral("変更確認")});
        EXPECT_EQ(view->CurrentTechSet, 2);
        EXPECT_TRUE(f->SaveBtn->isEnabled()) << "Enter on 3 saved set 2";
        ASSERT_TRUE(f->isVisible());
        // 詳細設定 of the new row.
        clickCell(f->JknListGrid, 1, 1);
        whenShown<TTechInfoForm>([&](TTechInfoForm* d) {
            ASSERT_TRUE(testsupport::TakeKeyboard(d));
            QToolButton* colour = nullptr;
            for (int r = 5; r >= 1; --r)
                if (d->ColBtn[size_t(r)]->isVisible())
                    colour = d->ColBtn[size_t(r)];
            ASSERT_TRUE(colour) << "no colour swatch";
            ASSERT_TRUE(testsupport::TabTo(colour));
            QTest::keyClick(colour, Qt::Key_Return);
            EXPECT_TRUE(QTest::qWaitFor([&] { return d->ColorPopup->isVisible(); }, 5000))
                << "Enter on the swatch opened no colour choice";
            EXPECT_TRUE(d->isVisible()) << "Enter on the swatch pressed OK";
            // Each item shows the colour it gives, the extended ones too (自動 shows its letter).
            QList<QAction*> items = d->ColorPopup->actions();
            for (QAction* a : d->ColorPopup->actions())
                if (a->menu())
                    items += a->menu()->actions();
            QSet<QRgb> shown;
            for (QAction* a : items) {
                if (a->menu())
                    continue;
                ASSERT_FALSE(a->icon().isNull()) << a->text().toStdString() << " shows no colour";
                shown.insert(a->icon().pixmap(15, 15).toImage().pixel(7, 7));
            }
            EXPECT_GE(shown.size(), 12) << "the items' pictures do not tell the colours apart";
            d->ColorPopup->close();
            swatch = true;
            clickButton(d->CancelBtn);
        });
        clickButton(f->HonsuuBtn);
        EXPECT_TRUE(swatch);
        answer = true;
        clickButton(f->CloseBtn);
        drove = true;
    });
    clickButton(view->TechAddBt);
    EXPECT_TRUE(drove);
}

TEST_F(ChartTools, WithoutAStoredDataFolderTheSetEditorReadsTheProgramsCatalogue)
{
    // A new user has no data folder stored: the program's own serves, not the working folder.
    const QString stored = RegInfo.INSTALLDATADIR;
    RegInfo.INSTALLDATADIR.clear();
    ASSERT_FALSE(frame->DataFolderPath().isEmpty());
    EXPECT_EQ(view->DataFolder().toStdString(), frame->DataFolderPath().toStdString());
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/scripts/data/QVTECH.DAT"),
                            frame->DataFolderPath() + QStringLiteral("QVTECH.DAT")));
    typeCode(QStringLiteral("7203"));
    bool opened = false;
    whenShown<TTechForm>([&](TTechForm* f) {
        opened = true;
        clickButton(f->CloseBtn);
    });
    clickButton(view->TechAddBt);
    EXPECT_TRUE(opened) << "the catalogue was not found";
    RegInfo.INSTALLDATADIR = stored;
}

TEST_F(ChartTools, TheSetEditorOpensOverTheMainWindowOnTheScreen)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/scripts/data/QVTECH.DAT"),
                            view->DataFolder() + QStringLiteral("QVTECH.DAT")));
    typeCode(QStringLiteral("7203"));
    testsupport::JapaneseUiFont font;
    frame->setGeometry(20, 10, 760, 580);
    const QRect screen = frame->screen()->availableGeometry();
    // Nothing stored, a place beyond the screen's corner, a place on the screen.
    for (const QPoint stored : {QPoint(-1, -1), QPoint(5000, 4000), QPoint(30, 40)}) {
        RegInfo.Chart.JknFormLeft = stored.x();
        RegInfo.Chart.JknFormTop = stored.y();
        QRect shownAt;
        whenShown<TTechForm>([&](TTechForm* f) {
            shownAt = f->frameGeometry();
            clickButton(f->CloseBtn);
        });
        clickButton(view->TechAddBt);
        ASSERT_TRUE(shownAt.isValid()) << stored.x();
        EXPECT_TRUE(screen.contains(shownAt)) << stored.x() << ": " << shownAt.x() << "," << shownAt.y() << " "
                                              << shownAt.width() << "x" << shownAt.height();
        if (stored.x() < 0) {
            EXPECT_LE((shownAt.center() - frame->frameGeometry().center()).manhattanLength(), 2)
                << shownAt.x() << "," << shownAt.y();
        } else if (stored.x() < screen.width()) {
            EXPECT_EQ(shownAt.topLeft(), stored);
        }
        EXPECT_EQ(QPoint(RegInfo.Chart.JknFormLeft, RegInfo.Chart.JknFormTop), shownAt.topLeft()) << "kept";
    }
}

// The set editor, dragged by its title, changed, saved and closed, opens again where the user left it
// (ctest runs it under a window manager too, as set_editor_place_under_window_manager).
TEST_F(ChartTools, TheSetEditorReopensWhereItWasLeftAfterASave)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/scripts/data/QVTECH.DAT"),
                            view->DataFolder() + QStringLiteral("QVTECH.DAT")));
    typeCode(QStringLiteral("7203"));
    frame->setGeometry(20, 10, 760, 580);
    RegInfo.Chart.JknFormLeft = RegInfo.Chart.JknFormTop = -1;
    QPoint left;
    bool saved = false;
    whenShown<TTechForm>([&](TTechForm* f) {
        QWidget* title = f->TitleLabel();
        const QPoint from(6, title->height() / 2), to = from + QPoint(-40, 30);
        // Under a window manager the window has its place once it is shown on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
        const QPoint before = f->pos();
        // Nothing stored: over the middle of the main window (give or take its title bar), also
        // while the window manager is still fitting the main window's frame.
        const QPoint off = f->geometry().center() - frame->geometry().center();
        EXPECT_LE(off.manhattanLength(), 30) << "at " << before.x() << "," << before.y();
        QTest::mousePress(title, Qt::LeftButton, {}, from);
        QTest::mouseMove(title, to);
        QTest::mouseRelease(title, Qt::LeftButton, {}, to);
        left = f->pos();
        EXPECT_EQ(left, before + to - from) << "the editor did not follow the drag";
        f->ShihyouCB->setFocus();
        keyClick(f->ShihyouCB, Qt::Key_Down);
        clickButton(f->TechAddBtn);
        saved = f->SaveBtn->isEnabled();
        clickButton(f->SaveBtn);
        clickButton(f->CloseBtn);
    });
    clickButton(view->TechAddBt);
    ASSERT_TRUE(saved) << "the change was not made";
    EXPECT_EQ(QPoint(RegInfo.Chart.JknFormLeft, RegInfo.Chart.JknFormTop), left);
    QPoint again;
    whenShown<TTechForm>([&](TTechForm* f) {
        pumpUntil([&] { return f->windowHandle()->isExposed() && f->pos() == left; }, 5000);
        again = f->pos();
        clickButton(f->CloseBtn);
    });
    clickButton(view->TechAddBt);
    EXPECT_EQ(again, left);
}

// The editor's own count box is held to the range the detail dialog holds it to: a V-R period the
// chart cannot draw with is refused at 追加 and 上書き with that range named, and nothing changes.
TEST_F(ChartTools, SetEditorRefusesCountsTheChartCannotDrawWithTheirRange)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/scripts/data/QVTECH.DAT"),
                            view->DataFolder() + QStringLiteral("QVTECH.DAT")));
    RegInfo.Chart.DrawJknNo[2] = 1;
    typeCode(QStringLiteral("7203"));
    TRirarDraw& e = *frame->MainChart;
    const TechParam& p = FindTechRow(13)->param(1); // V-R
    const QString range = QStringLiteral("%1～%2").arg(p.min).arg(p.max);
    bool drove = false;
    whenShown<TTechForm>([&](TTechForm* f) {
        f->Ask = [](const QString&, const QString&, const QString&) { return true; };
        ASSERT_TRUE(QTest::qWaitForWindowActive(f)); // a click then focuses the count box at once
        // V-R chosen with the keyboard (a day chart stores the id itself).
        f->ShihyouCB->setFocus();
        keyClick(f->ShihyouCB, Qt::Key_Home);
        for (int k = 1; k < 13; ++k)
            keyClick(f->ShihyouCB, Qt::Key_Down);
        ASSERT_EQ(f->ChosenId(), 13);
        ASSERT_TRUE(f->HonEdit->isEnabled());
        const auto typeCount = [&](const QString& typed) {
            // As a user does: once the editor has the keyboard, a click selects the count.
            f->activateWindow(); // as the window system does after a message box
            ASSERT_TRUE(QTest::qWaitForWindowActive(f));
            testsupport::ClickAt(f->HonEdit, QPoint(f->HonEdit->width() - 6, f->HonEdit->height() / 2));
            ASSERT_TRUE(pumpUntil([&] { return f->HonEdit->selectedText() == f->HonEdit->text(); }, 5000));
            typeText(f->HonEdit, typed);
        };
        // False when nothing was refused (the steps after it would wait for boxes that never come).
        const auto refused = [&](QPushButton* button, const QString& typed) {
            SCOPED_TRACE(button->text().toStdString() + " " + typed.toStdString());
            const std::vector<TTechEntry> before = f->List;
            const int drawn = e.TechCount();
            typeCount(typed);
            QString told;
            whenShown<TInfoForm>([&told](TInfoForm* m) {
                told = m->Label1()->text() + u' ' + m->Label2()->text();
                QTest::keyClick(m, Qt::Key_Return);
            });
            clickButton(button);
            EXPECT_TRUE(told.contains(range)) << told.toStdString();
            EXPECT_EQ(f->List.size(), before.size());
            for (size_t k = 0; k < std::min(before.size(), f->List.size()); ++k)
                EXPECT_EQ(f->List[k].Params, before[k].Params) << k;
            EXPECT_EQ(e.TechCount(), drawn);
            if (told.isEmpty())
                return false;
            // The count is left selected in its box, to be typed over.
            f->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(f));
            EXPECT_TRUE(f->HonEdit->hasFocus());
            EXPECT_EQ(f->HonEdit->selectedText(), f->HonEdit->text());
            EXPECT_EQ(f->HonEdit->text(), typed);
            return true;
        };
        const size_t count = f->List.size();
        bool held = true;
        for (const QString& typed : {QStringLiteral("0"), QStringLiteral("9999"), QString::number(p.max + 1)})
            held = held && refused(f->TechAddBtn, typed);
        if (held) {
            // The ends of the range are taken.
            typeCount(QString::number(p.max));
            clickButton(f->TechAddBtn);
            EXPECT_EQ(f->List.size(), count + 1);
            if (f->List.size() == count + 1) {
                EXPECT_EQ(f->List[count].Params[1], p.max);
                EXPECT_EQ(e.TechList()[int(count) + 1].Params[1], p.max);
                // 上書き of that row takes the same check.
                clickCell(f->JknListGrid, 1, int(count) + 1);
                EXPECT_TRUE(f->OverwriteBtn->isEnabled());
                if (refused(f->OverwriteBtn, QStringLiteral("0"))) {
                    typeCount(QString::number(p.min));
                    clickButton(f->OverwriteBtn);
                    EXPECT_EQ(f->List[count].Params[1], p.min);
                }
            }
        }
        f->Ask = [](const QString&, const QString&, const QString&) { return true; };
        clickButton(f->CloseBtn);
        drove = true;
    });
    clickButton(view->TechAddBt);
    EXPECT_TRUE(drove);
}

// A colour swatch's menu opens where the user looks: at the pointer when the swatch was clicked,
// under the swatch when it was pressed from the keyboard (the pointer left elsewhere).
TEST(TechInfoForm, TheColourMenuOpensAtTheSwatchPressed)
{
    ensureApp();
    testsupport::JapaneseUiFont font;
    TTechEntry e;
    e.TechCode = 1;
    e.Params = {0, 10, 20, 2, 1, 5};
    e.Colors = {0, 1, 2, 16, 0, kEmpty};
    TTechInfoForm f(e, QStringLiteral("[日 足：x]"), QStringLiteral("x"), 2, 0);
    f.move(40, 40);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    std::vector<QToolButton*> swatches;
    for (int r = 1; r <= 5; ++r)
        if (f.ColBtn[size_t(r)]->isVisible())
            swatches.push_back(f.ColBtn[size_t(r)]);
    ASSERT_FALSE(swatches.empty());
    const auto opensAt = [&f](QPoint expected, const char* how) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.ColorPopup->isVisible(); }, 5000)) << how;
        EXPECT_EQ(f.ColorPopup->geometry().topLeft(), expected) << how;
        QTest::keyClick(f.ColorPopup, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f.ColorPopup->isVisible(); }, 5000));
    };
    for (QToolButton* swatch : swatches) {
        SCOPED_TRACE(swatch->objectName().toStdString());
        // From the keyboard, the pointer resting on OK.
        testsupport::MoveTo(f.OkBtn, f.OkBtn->rect().center());
        ASSERT_TRUE(testsupport::TakeKeyboard(&f));
        ASSERT_TRUE(testsupport::TabTo(swatch));
        QTest::keyClick(swatch, Qt::Key_Space);
        opensAt(swatch->mapToGlobal(QPoint(0, swatch->height())), "keys");
        // Clicked: at the pointer.
        const QPoint p(swatch->width() - 3, swatch->height() / 2);
        testsupport::MoveTo(swatch, p);
        testsupport::ClickAt(swatch, p);
        opensAt(swatch->mapToGlobal(p), "mouse");
    }
}

TEST(TechInfoForm, EveryIndicatorsPanelIsLaidOutAndTheBoxesFollowTheirRules)
{
    ensureApp();
    testsupport::JapaneseUiFont font;
    for (int id = 1; id <= 55; ++id) {
        TTechEntry e;
        e.TechCode = id; // daily charts store the id itself
        e.Params = {0, 10, 20, 2, 1, 5};
        // Counts within what the indicator can be drawn with (OK refuses others).
        for (int r = 1; r <= 5; ++r)
            if (const TechParam& p = FindTechRow(id)->param(r);
                p.used() && (p.kind == TechParamKind::Bars || p.kind == TechParamKind::Signed))
                e.Params[size_t(r)] = std::clamp(e.Params[size_t(r)], p.min, p.max);
        e.Colors = {0, 1, 2, 16, 0, kEmpty};
        TTechInfoForm f(e, QStringLiteral("[日 足：x]"), QStringLiteral("x"), 2, 0);
        f.show();
        QApplication::processEvents();
        const QStringList problems = testsupport::LayoutProblems(&f);
        EXPECT_TRUE(problems.isEmpty()) << id << ": " << problems.join(u'\n').toStdString();
        // OK with nothing changed keeps every parameter the panel shows as it was.
        clickButton(f.OkBtn);
        EXPECT_EQ(f.ModalResult(), mrOk) << id;
        for (int r = 1; r <= 5; ++r)
            if (!f.Layout.Rows[size_t(r)].Param.isEmpty() && !f.Layout.Rows[size_t(r)].PriceKind) {
                EXPECT_EQ(f.Entry.Params[size_t(r)], e.Params[size_t(r)]) << id << " row " << r;
            }
        // A colour never chosen keeps the entry's (empty stays empty).
        EXPECT_EQ(f.Entry.Colors[5], kEmpty) << id;
    }
    // Kagi's width in hundredths: the typed text cut to two decimals and 999 at most.
    TTechEntry kagi;
    kagi.TechCode = 18;
    kagi.Params = {0, 300, 1, 0, 0, 0};
    TTechInfoForm f(kagi, QString(), QStringLiteral("カギ足"), 2, 0);
    f.show();
    QApplication::processEvents();
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"12.345", "  12.34"}, {"1234.5", " 999.50"}, {"-1500", "-999.00"}, {"", "   3.00"}};
    for (const auto& c : cases) {
        f.Edit[1]->setFocus();
        f.Edit[1]->selectAll();
        keyClick(f.Edit[1], Qt::Key_Delete);
        for (QChar ch : QString::fromLatin1(c.typed))
            keyClick(f.Edit[1], Qt::Key_unknown, QString(ch));
        keyClick(f.Edit[1], Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_EQ(f.Edit[1]->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
    // 非時系列 chosen with the mouse, then OK: the width in hundredths and the drawing kind.
    f.Edit[1]->setFocus();
    f.Edit[1]->selectAll();
    for (QChar ch : QStringLiteral("0.29"))
        keyClick(f.Edit[1], Qt::Key_unknown, QString(ch));
    QAbstractButton* second = f.SwitchButtons[0][1];
    click(second, QPoint(6, second->height() / 2));
    clickButton(f.OkBtn);
    EXPECT_EQ(f.Entry.Params[1], 29);
    EXPECT_EQ(f.Entry.Params[2], 2);
}

// A V-R period the chart cannot draw with is refused at OK with a message naming the allowed
// range (the indicator table's); the dialog stays open and keeps the period it had.
TEST(TechInfoForm, PeriodsTheChartCannotDrawAreRefusedWithTheirRange)
{
    ensureApp();
    testsupport::JapaneseUiFont font;
    for (int code : {13, 38}) {
        const TechParam& p = FindTechRow(code)->param(1);
        TTechEntry e;
        e.TechCode = code;
        e.Params = {0, p.def, 0, 0, 0, 0};
        TTechInfoForm f(e, QStringLiteral("[日 足：x]"), QStringLiteral("Ｖ－Ｒ"), 2, 0);
        f.show();
        QApplication::processEvents();
        const QString range = QStringLiteral("%1～%2").arg(p.min).arg(p.max);
        for (const QString& typed : {QStringLiteral("0"), QStringLiteral("9999"), QString::number(p.max + 1)}) {
            SCOPED_TRACE(testing::Message() << code << " " << typed.toStdString());
            click(f.Edit[1], QPoint(6, f.Edit[1]->height() / 2));
            f.Edit[1]->selectAll();
            typeText(f.Edit[1], typed);
            QString told;
            whenShown<TInfoForm>([&told](TInfoForm* m) {
                told = m->Label1()->text() + u' ' + m->Label2()->text();
                QTest::keyClick(m, Qt::Key_Return);
            });
            clickButton(f.OkBtn);
            EXPECT_TRUE(told.contains(range)) << told.toStdString();
            EXPECT_NE(f.ModalResult(), mrOk);
            EXPECT_TRUE(f.isVisible());
            EXPECT_EQ(f.Entry.Params[1], p.def);
        }
        // The ends of the range are taken.
        for (const int32_t v : {p.min, p.max}) {
            click(f.Edit[1], QPoint(6, f.Edit[1]->height() / 2));
            f.Edit[1]->selectAll();
            typeText(f.Edit[1], QString::number(v));
            clickButton(f.OkBtn);
            EXPECT_EQ(f.ModalResult(), mrOk);
            EXPECT_EQ(f.Entry.Params[1], v);
            f.setResult(0);
            f.show();
            QApplication::processEvents();
        }
    }
}

} // namespace
} // namespace qv
