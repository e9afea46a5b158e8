// qvchartdemo: a day chart with a few indicators on which the mouse draws objects with the
// chosen tool (rubber band in XOR while dragging). The objects are stored in relative units,
// so they stay in place when the window is resized. The value label follows the cursor on the
// scale and the bar under the cursor is shown below the chart.
// Options: --samples draws one object of each kind; --quit-after <ms> ends the program by itself;
// --save <file.png> saves the window just before.
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "chart/model/ChartReplies.h"
#include "chart/model/RirarDraw.h"
#include "chart/paint/UserObjects.h"
#include "core/vocabulary/ChartMode.h"
#include "core/vocabulary/MarketDigit.h"
#include "platform/canvas/Image.h"
#include "platform/text/LittleEndian.h"

using namespace qv;

namespace {

// Makes a repeatable price series without random numbers. Index 0 is the newest bar, and each
// later bar opens at the price the one before it closed at.
std::vector<TDayBar> sampleBars(int count)
{
    std::vector<TDayBar> bars;
    int price = 2500;
    for (int j = 0; j < count; ++j) {
        TDayBar b;
        const int day = count - j; // newest first
        // Months count 28 days and years 336, so each date made is a real one. With 240 bars, j =
        // 0 gives day 240: 240 / 28 = 8 makes month 9, 240 % 28 = 16 makes day 17, so 20250917;
        // the last bar is 20250102.
        b.Date = 20250000 + (day / 336) * 10000 + (day / 28 % 12 + 1) * 100 + day % 28 + 1;
        b.Open = price;
        // The first term runs through -5..5 and averages zero over eleven bars; the second adds a
        // drift of 2 that turns every 25 bars. For j = 0 the step is 0 - 5 + 2 = -3: open 2500,
        // close 2497, high 2506, low 2491.
        price += (j * 37 % 11) - 5 + (j % 50 < 25 ? 2 : -2);
        b.Close = price;
        b.High = std::max(b.Open, b.Close) + 6 + j % 5;
        b.Low = std::min(b.Open, b.Close) - 6 - j % 3;
        b.Volume = 10000 + (j * 7919 % 5000);
        b.Count = 1;
        bars.push_back(b);
    }
    return bars;
}

// The chart window. The engine e_ paints into the canvases of three image widgets, while the mouse
// handlers keep the drag in pixels and hand it over in relative units on release. The band and the
// cursor label are drawn straight onto the painted images, so their last position has to be
// remembered to take them off again.
class ChartWindow : public QWidget {
public:
    ChartWindow()
    {
        setWindowTitle(QStringLiteral("qvchartdemo"));
        auto* tools = new QComboBox;
        tools->addItems({QStringLiteral("点線"), QStringLiteral("直線"), QStringLiteral("四角"), QStringLiteral("楕円"),
                         QStringLiteral("平行線")});
        // Set before the signal is connected, so this choice does not reach tool_; the member's
        // own start value doLine has to agree with it. Later choices store the list index itself
        // as the tool number, so the entries must keep the order of the do... constants.
        tools->setCurrentIndex(1);
        connect(tools, &QComboBox::currentIndexChanged, this, [this](int i) { tool_ = i; });
        status_ = new QLabel;
        chart_ = new TImage;
        scale_ = new TImage;
        time_ = new TImage;
        scale_->setFixedWidth(90);
        time_->setFixedHeight(20);
        auto* top = new QHBoxLayout;
        top->addWidget(new QLabel(QStringLiteral("描画ツール")));
        top->addWidget(tools);
        top->addStretch();
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(chart_, 1);
        row->addWidget(scale_);
        // This layout sits on the window, so the widgets made above without a parent become the
        // window's children and are deleted with it.
        auto* all = new QVBoxLayout(this);
        all->addLayout(top);
        all->addLayout(row, 1);
        all->addWidget(time_);
        all->addWidget(status_);

        std::array<uint8_t, kChartHeadSize> h{};
        le::put<uint16_t>(h.data(), ChartHeadAt::CodeNumber, 7203);
        // The same 2500 at which sampleBars starts.
        le::put<int32_t>(h.data(), ChartHeadAt::PrevClose, 2500);
        h[ChartHeadAt::SessionCode] = 15;
        h[ChartHeadAt::Market] = MarketNumber(TMarketDigit::Tokyo);
        // The bars go in as a packed reply, the way qvchartdump loads its files, so the demo needs
        // no entry of its own into the engine.
        e_->StoreDayReply(BuildDayReply(h, sampleBars(240)));
        e_->SetChartMode(ChartModeNumber(TChartMode::Day));
        e_->SetSwitch(TRirarDraw::TSwitch::LatestValues, true);
        e_->SetChartColors(0);
        e_->SetLineColors(0);
        e_->SetSubPaneColors(0);
        e_->CalcPriceRange();
        const TTechEntry set[] = {
            {1, 1, 0, {0, 1, 0, 0, 0, 0}, {0, 5, 1, 4, 5, 1}},
            {9, 1, 1, {0, 25, 20, 2, 0, 0}, {0, 6, 3}},
            {2, 2, 0, {0, 1, 0, 0, 0, 0}, {0, 2}},
            {24, 1, 1, {0, 13, 5, 0, 4, 0}, {0, 4}}, // drawn 5 bars forward, into the margin
        };
        // The list counts from 1, hence the increment before the store. The lambda borrows the
        // local array, so it may be used only while the constructor runs.
        e_->Prepare(TChartChange().IndicatorSet([&set](TArray1<TTechEntry, kMaxTech>& list, int32_t& count) {
            for (const TTechEntry& t : set)
                list[++count] = t;
        }));
        e_->SetRepaintRequest([this] {
            chart_->update();
            scale_->update();
            time_->update();
        });

        // A press first appends an empty object, and the drag starts only if that was accepted.
        // The release then fills this last object, whose number is DrawObjectCount() because
        // objects count from 1.
        connect(chart_, &TImage::mouseDown, this, [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
            if (b != Qt::LeftButton || !AddDrawObject(*e_, {}))
                return;
            dragging_ = true;
            x0_ = x1_ = x;
            y0_ = y1_ = y;
        });
        connect(chart_, &TImage::mouseMove, this, [this](Qt::KeyboardModifiers, int x, int y) { moved(x, y); });
        connect(chart_, &TImage::mouseUp, this, [this](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
            if (!dragging_)
                return;
            // One more move brings x1_ and y1_ to the release point, so the band left on the image
            // and the stored object have the same end.
            moved(x, y);
            dragging_ = false;
            // The band stays on the image: it is the XOR drawing the next paint repeats.
            e_->SetDrawObject(e_->DrawObjectCount(), e_->ConvertRelativeX(x0_, false), e_->ConvertRelativeY(y0_, false),
                              e_->ConvertRelativeX(x1_, false), e_->ConvertRelativeY(y1_, false), tool_,
                              tool_ == doParallelLines ? 10 : 0);
        });
        resize(1000, 620);
    }

    void resizeEvent(QResizeEvent* ev) override
    {
        QWidget::resizeEvent(ev);
        // Painting waits until control is back in the event loop. With the window as context, the
        // call is dropped if the window is destroyed first.
        QTimer::singleShot(0, this, [this] { repaintChart(); });
    }

    void repaintChart()
    {
        const QSize c = chart_->size(), s = scale_->size(), t = time_->size();
        if (c.width() < 10 || c.height() < 10)
            return;
        chart_->Canvas().SetSize(c.width(), c.height());
        // The scale takes the chart's height, not its own, so that a price lies on the same pixel
        // row in both images.
        scale_->Canvas().SetSize(s.width(), c.height());
        time_->Canvas().SetSize(t.width(), t.height());
        e_->SetImages(&chart_->Canvas(), &scale_->Canvas(), &time_->Canvas());
        // The images are painted anew and carry no label, so moved() must not try to remove the
        // old one.
        cursorY_ = kEmpty;
        e_->PaintChart(0);
    }

    // One object of each kind, in relative units (0..100000 of the chart image).
    void addSamples()
    {
        // Relative units let this run before the window has a size: 5000 is 5 % of the width, 50
        // pixels on an image 1000 wide.
        AddDrawObject(*e_, {5000, 20000, 60000, 20000, doDottedLine, 0});
        AddDrawObject(*e_, {8000, 60000, 70000, 15000, doLine, 0});
        AddDrawObject(*e_, {40000, 10000, 55000, 30000, doRectangle, 0});
        AddDrawObject(*e_, {62000, 35000, 85000, 55000, doEllipse, 0});
        AddDrawObject(*e_, {10000, 50000, 50000, 40000, doParallelLines, 8});
    }

private:
    // Runs for each mouse move, with or without a drag, and once more on release.
    void moved(int x, int y)
    {
        if (dragging_) {
            // Must be the same offset the release handler stores, or parallel lines would change
            // their distance at the next paint.
            const int offset = tool_ == doParallelLines ? 10 : 0;
            // Drawing the band a second time in XOR at its old end restores the pixels below it;
            // only then may x1_ and y1_ change. Note that the end point is passed with y before x.
            DrawUserObject(*e_, x0_, y0_, offset, tool_, pmXor, y1_, x1_);
            x1_ = x, y1_ = y;
            DrawUserObject(*e_, x0_, y0_, offset, tool_, pmXor, y1_, x1_);
        }
        if (cursorY_ != kEmpty)
            cursor_.DrawCursorValue(*e_, cursorY_, false);
        cursorY_ = y;
        cursor_.DrawCursorValue(*e_, cursorY_, true);
        status_->setText(QStringLiteral("足 %1（1 = 最新）  描画オブジェクト %2")
                             .arg(BarIndexAt(*e_, x, 2))
                             .arg(e_->DrawObjectCount()));
    }

    std::unique_ptr<TRirarDraw> e_ = std::make_unique<TRirarDraw>();
    TImage *chart_, *scale_, *time_;
    QLabel* status_;
    TCursorValue cursor_;
    int tool_ = doLine;
    bool dragging_ = false;
    int x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
    // The row where the label was last drawn; kEmpty means there is none to remove.
    int cursorY_ = kEmpty;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ChartWindow w;
    if (app.arguments().contains(QStringLiteral("--samples")))
        w.addSamples();
    w.show();
    const QStringList args = app.arguments();
    const int save = args.indexOf(QStringLiteral("--save"));
    const int quit = args.indexOf(QStringLiteral("--quit-after"));
    if (quit >= 0 && quit + 1 < args.size()) {
        const int ms = args[quit + 1].toInt();
        // The references stay good because main's locals live until exec() returns. The picture is
        // taken only here, so --save has no effect without --quit-after.
        QTimer::singleShot(ms, &app, [&] {
            if (save >= 0 && save + 1 < args.size())
                w.grab().save(args[save + 1]);
            app.quit();
        });
    }
    return app.exec();
}
