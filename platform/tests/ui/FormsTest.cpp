#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <stdexcept>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/forms/BorderlessDialog.h"
#include "platform/forms/Fitting.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Timer.h"
#include "platform/tests/ui/CanvasTestApp.h"
#include "platform/testsupport/ControlInput.h"
#include "platform/testsupport/keys/TabWalk.h"
#include "platform/testsupport/keys/FocusMarks.h"
#include "platform/testsupport/keys/EnterChecks.h"
#include "platform/testsupport/keys/KeyAnswers.h"
#include "platform/testsupport/LayoutCheck.h"
#include "platform/testsupport/Mouse.h"

using namespace qv;

namespace {

struct FormsFixture : ::testing::Test {
    void SetUp() override { canvastest::ensureApp(); }
};

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void clickLabel(QWidget* w)
{
    const QPointF p(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

// A paint device that keeps, of what is painted on it, the outlines drawn with a dotted pen (the
// focus frames): a frame drawn twice at one place looks like one in a picture of pixels.
class DottedOutlines : public QPaintDevice {
public:
    explicit DottedOutlines(QSize size) : size_(size) {}
    int Count() const { return engine_.count; }
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmWidthMM:
            return size_.width() * 254 / 960;
        case PdmHeightMM:
            return size_.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default: // the dots per inch
            return 96;
        }
    }

private:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& s) override
        {
            if (s.state() & DirtyPen)
                dotted = s.pen().style() == Qt::DotLine;
        }
        void drawRects(const QRect*, int n) override { count += dotted ? n : 0; }
        void drawRects(const QRectF*, int n) override { count += dotted ? n : 0; }
        void drawPath(const QPainterPath&) override { count += dotted; }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override { count += dotted; }
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override { count += dotted; }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        Type type() const override { return User; }
        bool dotted = false;
        int count = 0;
    };
    QSize size_;
    mutable Engine engine_;
};

} // namespace

// Yes, No and the close mark end the modal loop with 6, 7 and 2; a free-on-close dialog is gone
// afterwards.
TEST_F(FormsFixture, BorderlessDialogModalResults)
{
    enum Action { Yes, No, CloseMark, Escape };
    const struct {
        Action action;
        int expected;
    } cases[] = {{Yes, mrYes}, {No, mrNo}, {CloseMark, mrCancel}, {Escape, mrCancel}};
    for (const auto& k : cases) {
        auto* d = new BorderlessDialog;
        d->SetTitle(QStringLiteral("確認"));
        auto* yes = new QPushButton(QStringLiteral("はい"), d->ContentArea());
        auto* no = new QPushButton(QStringLiteral("いいえ"), d->ContentArea());
        d->AddModalButton(yes, mrYes);
        d->AddModalButton(no, mrNo);
        d->SetFreeOnClose(true);
        QPointer<BorderlessDialog> guard(d);
        QTimer::singleShot(0, d, [&] {
            ASSERT_TRUE(d->isVisible());
            switch (k.action) {
            case Yes:
                testsupport::ClickControl(yes);
                break;
            case No:
                testsupport::ClickControl(no);
                break;
            case CloseMark:
                clickLabel(d->CloseMark());
                break;
            case Escape:
                QTest::keyClick(d, Qt::Key_Escape);
                break;
            }
        });
        EXPECT_EQ(d->ShowModal(), k.expected);
        EXPECT_TRUE(guard) << "deletion waits for the event loop";
        flushDeletes();
        EXPECT_FALSE(guard);
    }
}

// Enter as the desktop has it: the push button with the focus takes it (no other drawn as the
// default meanwhile), also before the dialog's key hook; with the focus in a text box Enter
// presses the dialog's default, or goes to the hook. Typed for real: Tab or Shift+Tab to the control, then
// Return or the keypad's Enter.
TEST_F(FormsFixture, EnterPressesTheButtonWithTheFocus)
{
    const QString yes = QStringLiteral("はい"), no = QStringLiteral("いいえ"), edit = QStringLiteral("Edit1");
    const struct {
        QString defaultButton;
        bool hook; // Enter reaching the dialog closes it unanswered
        QString to;
        bool back;
        Qt::Key key;
        int expected;
    } cases[] = {
        {no, false, {}, false, Qt::Key_Return, mrNo},   {no, false, yes, true, Qt::Key_Return, mrYes},
        {no, false, yes, true, Qt::Key_Enter, mrYes},   {no, false, yes, false, Qt::Key_Return, mrYes},
        {no, false, edit, true, Qt::Key_Return, mrNo},  {yes, false, {}, false, Qt::Key_Enter, mrYes},
        {yes, false, no, false, Qt::Key_Return, mrNo},  {yes, false, no, true, Qt::Key_Enter, mrNo},
        {yes, false, edit, true, Qt::Key_Enter, mrYes}, {no, true, yes, true, Qt::Key_Return, mrYes},
        {no, true, {}, false, Qt::Key_Return, mrNo},    {no, true, edit, true, Qt::Key_Return, mrCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("default %1, to %2 %3, key %4%5")
                         .arg(c.defaultButton, c.to.isEmpty() ? QStringLiteral("nothing") : c.to,
                              c.back ? QStringLiteral("back") : QString())
                         .arg(c.key)
                         .arg(c.hook ? QStringLiteral(", hook") : QString())
                         .toStdString());
        BorderlessDialog d;
        d.SetTitle(QStringLiteral("確認"));
        auto* row = new QHBoxLayout(d.ContentArea());
        auto* e = new QLineEdit(d.ContentArea());
        e->setObjectName(edit);
        auto* y = new QPushButton(yes, d.ContentArea());
        auto* n = new QPushButton(no, d.ContentArea());
        for (QWidget* w : {static_cast<QWidget*>(e), static_cast<QWidget*>(y), static_cast<QWidget*>(n)})
            row->addWidget(w);
        d.AddModalButton(y, mrYes);
        d.AddModalButton(n, mrNo);
        d.SetDefaultButton(c.defaultButton == yes ? y : n);
        if (c.hook)
            d.OnKeyPress = [&d](QChar& key) {
                if (key == QChar('\r')) {
                    key = QChar();
                    d.done(mrCancel);
                }
            };
        EXPECT_EQ(testsupport::AnswerAtKeyboard([&] { return d.ShowModal(); }, c.to, c.back, c.key), c.expected);
    }
}

// A step that disables or hides the push button with the focus hands the focus, once a button is
// there, to a shown, enabled push button that shows it: here the stop button while the run goes,
// then the start button again, where Enter starts the next run.
TEST_F(FormsFixture, FocusGoesToAButtonAfterAStepDisabledItsOwn)
{
    BorderlessDialog d;
    auto* v = new QVBoxLayout(d.ContentArea());
    auto* start = new QPushButton(QStringLiteral("開始"), d.ContentArea());
    auto* close = new QPushButton(QStringLiteral("閉じる"), d.ContentArea());
    auto* memo = new QLineEdit(d.ContentArea());
    memo->setReadOnly(true);
    auto* other = new QLineEdit(d.ContentArea());
    auto* bar = new QWidget(d.ContentArea());
    auto* stop = new QPushButton(QStringLiteral("中断"), bar);
    (new QVBoxLayout(bar))->addWidget(stop);
    for (QWidget* w : {static_cast<QWidget*>(start), static_cast<QWidget*>(close), static_cast<QWidget*>(memo),
                       static_cast<QWidget*>(other), static_cast<QWidget*>(bar)})
        v->addWidget(w);
    bar->hide();
    int runs = 0;
    bool stopFramed = false;
    QObject::connect(start, &QPushButton::clicked, [&] {
        ++runs;
        start->setEnabled(false);
        close->setEnabled(false);
        bar->show();
        stopFramed =
            stop->hasFocus() && testsupport::ShowsFocusMark(stop) && !testsupport::OtherDefaultButton(&d, stop);
        bar->hide();
        start->setEnabled(true);
        close->setEnabled(true);
    });
    d.SetDefaultButton(start);
    d.show();
    ASSERT_TRUE(testsupport::TakeKeyboard(&d));
    ASSERT_TRUE(start->hasFocus());
    testsupport::TypeKey(Qt::Key_Space);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(stopFramed) << "the stop button has not the focus, framed, while the run goes";
    EXPECT_TRUE(start->hasFocus()) << "the focus is on "
                                   << testsupport::StopName(QApplication::focusWidget()).toStdString();
    EXPECT_TRUE(testsupport::ShowsFocusMark(start));
    EXPECT_FALSE(testsupport::OtherDefaultButton(&d, start));
    testsupport::TypeKey(Qt::Key_Return);
    EXPECT_EQ(runs, 2);

    // A focus the user moved on meanwhile stays where the user put it.
    ASSERT_TRUE(testsupport::TabTo(close));
    start->setEnabled(false);
    close->setEnabled(false);
    ASSERT_TRUE(testsupport::TabTo(other));
    start->setEnabled(true);
    close->setEnabled(true);
    EXPECT_TRUE(other->hasFocus());
}

// The outer frame and the title panel go dark blue (8404992) while another window is active and
// come back (with a red frame for errors) when the dialog is active again.
TEST_F(FormsFixture, InactiveDialogIsDimmed)
{
    BorderlessDialog d;
    QWidget other;
    d.SetFrameColor(clRed);
    d.show();
    d.activateWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(d.ShownFrameColor(), clRed);
    EXPECT_EQ(d.ShownTitleColor(), clNavy);
    other.show();
    other.activateWindow();
    QCoreApplication::processEvents();
    if (d.isActiveWindow())
        GTEST_SKIP() << "the platform does not move activation";
    EXPECT_EQ(d.ShownFrameColor(), 8404992);
    EXPECT_EQ(d.ShownTitleColor(), 8404992);
    d.activateWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(d.ShownFrameColor(), clRed);
}

// Dragging the title panel (or its title) moves the window with the mouse.
TEST_F(FormsFixture, TitlePanelDragMovesTheWindow)
{
    BorderlessDialog d;
    d.resize(300, 150);
    d.move(100, 100);
    d.show();
    QCoreApplication::processEvents();
    for (QWidget* handle : {static_cast<QWidget*>(d.TitlePanel()), static_cast<QWidget*>(d.TitleLabel())}) {
        const QPoint start = d.pos();
        const QPointF local(5, 5);
        const QPointF global = handle->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &press);
        const QPointF to = global + QPointF(40, 25);
        QMouseEvent move(QEvent::MouseMove, local + QPointF(40, 25), to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, local + QPointF(40, 25), to, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &release);
        QCoreApplication::processEvents();
        EXPECT_EQ(d.pos(), start + QPoint(40, 25));
    }
}

// A dialog that sees every event of the program (an application-wide filter, as the settings
// dialog installs for its function keys) still leaves presses on its controls to them: real
// clicks toggle a check box and a radio button and click a button, and the dialog stays put.
// Only a drag on the title panel moves it.
TEST_F(FormsFixture, OnlyTheTitlePanelDragsEvenThroughAnApplicationFilter)
{
    BorderlessDialog d;
    auto* v = new QVBoxLayout(d.ContentArea());
    auto* check = new QCheckBox(QStringLiteral("チェック"));
    auto* radio = new QRadioButton(QStringLiteral("ラジオ"));
    auto* button = new QPushButton(QStringLiteral("ボタン"));
    auto* edit = new QLineEdit;
    for (QWidget* w : {static_cast<QWidget*>(check), static_cast<QWidget*>(radio), static_cast<QWidget*>(button),
                       static_cast<QWidget*>(edit)})
        v->addWidget(w);
    edit->installEventFilter(&d); // a dialog filtering its edits' keys sees their mouse too
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    d.resize(300, 240);
    d.move(100, 100);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    qApp->installEventFilter(&d);
    const QPoint start = d.pos();

    for (QWidget* w : {static_cast<QWidget*>(check), static_cast<QWidget*>(radio), static_cast<QWidget*>(button),
                       static_cast<QWidget*>(edit)})
        testsupport::Click(w);
    EXPECT_TRUE(check->isChecked());
    EXPECT_TRUE(radio->isChecked());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(edit->hasFocus());
    // A drag that starts on a control moves nothing either.
    QTest::mousePress(d.ContentArea(), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(d.ContentArea(), QPoint(50, 40));
    QTest::mouseRelease(d.ContentArea(), Qt::LeftButton, {}, QPoint(50, 40));
    EXPECT_EQ(d.pos(), start);

    for (QWidget* handle : {static_cast<QWidget*>(d.TitlePanel()), static_cast<QWidget*>(d.TitleLabel())}) {
        const QPoint from = d.pos();
        const QPoint local(handle->width() / 3, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, {}, local);
        QTest::mouseMove(handle, local + QPoint(40, 25));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, local + QPoint(40, 25));
        QCoreApplication::processEvents();
        EXPECT_EQ(d.pos(), from + QPoint(40, 25));
    }
    qApp->removeEventFilter(&d);
}

// A focused push button shows one focus frame, whichever draws it: the style on a plain button, the
// button itself on one that frames its own focus, raised, flat or under a style sheet, and on the
// box's default button; reached with Tab, light and dark.
TEST_F(FormsFixture, AFocusedButtonShowsOneFrame)
{
    struct Case {
        const char* name;
        std::function<QPushButton*()> make;
    } cases[] = {
        {"a plain button", [] { return new QPushButton(QStringLiteral("保存")); }},
        {"a raised self-framing button", [] { return new TFocusFramedButton(QStringLiteral("保存")); }},
        {"a caption-wide button", [] { return new TCaptionButton(QStringLiteral("ボード")); }},
        {"the default button, self-framing",
         [] {
             auto* b = new TFocusFramedButton(QStringLiteral("保存"));
             b->setDefault(true);
             return b;
         }},
        {"a flat self-framing button under a style sheet",
         [] {
             auto* b = new TFocusFramedButton(QStringLiteral("ヘルプ"));
             b->setFlat(true);
             b->setStyleSheet(QStringLiteral("color: lime; border: none; padding: 2px 8px;"));
             return b;
         }},
    };
    testsupport::onEachDesktop<Case>(cases, [&](const Case& c, bool) {
        QDialog box;
        auto* layout = new QHBoxLayout(&box);
        auto* edit = new QLineEdit;
        QPushButton* button = c.make();
        layout->addWidget(edit);
        layout->addWidget(button);
        box.show();
        ASSERT_TRUE(testsupport::TakeKeyboard(&box));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Tab);
        ASSERT_TRUE(testsupport::pumpUntil([&] { return button->hasFocus(); }, 5000));
        DottedOutlines painted(button->size());
        button->render(&painted);
        EXPECT_EQ(painted.Count(), 1);
        // Without the focus, none.
        QTest::keyClick(button, Qt::Key_Backtab);
        ASSERT_TRUE(testsupport::pumpUntil([&] { return edit->hasFocus(); }, 5000));
        DottedOutlines unfocused(button->size());
        button->render(&unfocused);
        EXPECT_EQ(unfocused.Count(), 0);
    });
}

// A toolbar button reached with Tab or by a click shows its focus mark: a dotted frame in the
// caption's colour just inside its bevel; without the focus it shows none.
TEST_F(FormsFixture, CaptionButtonShowsWhereTheFocusIs)
{
    QWidget w;
    auto* layout = new QVBoxLayout(&w);
    auto* edit = new QLineEdit(&w);
    auto* button = new TCaptionButton(QStringLiteral("ボード"), &w);
    layout->addWidget(edit);
    layout->addWidget(button);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    // Pixels of the caption's colour along the top of the focus frame.
    auto markPixels = [&] {
        const QImage shot = button->grab().toImage();
        const QRect r =
            button->style()->subElementRect(QStyle::SE_PushButtonFocusRect, &opt, button).adjusted(1, 1, -1, -1);
        const QRgb ink = button->palette().color(QPalette::ButtonText).rgb();
        int n = 0;
        for (int x = r.left(); x <= r.right(); ++x)
            n += shot.pixel(x, r.top()) == ink;
        return n;
    };
    edit->setFocus();
    EXPECT_EQ(markPixels(), 0);
    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_EQ(w.focusWidget(), button);
    EXPECT_GE(markPixels(), button->width() / 4) << "reached with Tab";
    QTest::keyClick(button, Qt::Key_Backtab);
    ASSERT_EQ(w.focusWidget(), edit);
    EXPECT_EQ(markPixels(), 0);
    testsupport::ClickAt(button, button->rect().center());
    ASSERT_EQ(w.focusWidget(), button);
    EXPECT_GE(markPixels(), button->width() / 4) << "reached by a click";
}

// Interval 0 keeps the timer silent; switching Enabled off and on starts the interval afresh,
// while setting it on again when already on does not.
TEST_F(FormsFixture, TimerEnabledAndInterval)
{
    TTimer t;
    int fired = 0;
    QElapsedTimer clock;
    qint64 firedAt = -1;
    t.OnTimer = [&] {
        ++fired;
        firedAt = clock.elapsed();
        t.SetEnabled(false);
    };
    t.SetInterval(0);
    t.SetEnabled(true);
    WaitWithMessages(150);
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(t.Running());

    // Long interval against short waits: a loaded machine may oversleep a wait by hundreds of ms.
    constexpr int interval = 1500;
    t.SetInterval(interval);
    clock.start();
    WaitWithMessages(300);
    ASSERT_EQ(fired, 0);
    t.SetEnabled(false);
    t.SetEnabled(true); // restart: the tick comes a full interval from here
    const qint64 restartAt = clock.elapsed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 20000));
    ASSERT_EQ(fired, 1);
    EXPECT_GE(firedAt - restartAt, interval - 10);

    fired = 0;
    t.SetEnabled(true);
    clock.start();
    WaitWithMessages(700);
    ASSERT_EQ(fired, 0);
    t.SetEnabled(true); // already on: the running interval goes on
    const qint64 againAt = clock.elapsed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 20000));
    ASSERT_EQ(fired, 1);
    EXPECT_LT(firedAt, againAt + interval - 10);
}

// A held timer keeps what its owner sets but stays unarmed, whatever the owner switches; released,
// it runs as set.
TEST_F(FormsFixture, HeldTimerKeepsItsSettingsAndStaysUnarmedUntilReleased)
{
    TTimer t;
    int fired = 0;
    t.OnTimer = [&] {
        ++fired;
        t.SetEnabled(false);
    };
    t.SetInterval(1);
    t.SetEnabled(true);
    ASSERT_TRUE(t.Running());
    t.SetHeld(true);
    EXPECT_TRUE(t.Held());
    EXPECT_FALSE(t.Running());
    t.SetEnabled(false);
    t.SetEnabled(true);
    t.SetInterval(2);
    EXPECT_TRUE(t.Enabled());
    EXPECT_EQ(t.Interval(), 2);
    EXPECT_FALSE(t.Running());
    t.SetHeld(false);
    EXPECT_FALSE(t.Held());
    EXPECT_TRUE(t.Running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 20000));
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(t.Running());
}

// A detached handler is empty inside the scope and back after it, also when the scope throws.
TEST_F(FormsFixture, DetachedHandlerComesBackAfterAnException)
{
    int calls = 0;
    std::function<void(int)> onMove = [&](int) { ++calls; };
    try {
        DetachedHandler guard(onMove);
        EXPECT_FALSE(onMove);
        throw std::runtime_error("fill failed");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(onMove);
    onMove(1);
    EXPECT_EQ(calls, 1);
}

// Setting a check box or radio button from code: silently fires nothing; the clicking form fires
// clicked once on a change (a radio only when it becomes checked).
TEST_F(FormsFixture, CheckedFromCodeSilentOrClicking)
{
    QWidget parent;
    auto* box = new QCheckBox(&parent);
    auto* radioA = new QRadioButton(&parent);
    auto* radioB = new QRadioButton(&parent);
    radioA->setChecked(true);
    int clicks = 0, toggles = 0;
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(box), static_cast<QAbstractButton*>(radioA),
                               static_cast<QAbstractButton*>(radioB)}) {
        QObject::connect(b, &QAbstractButton::clicked, [&] { ++clicks; });
        QObject::connect(b, &QAbstractButton::toggled, [&] { ++toggles; });
    }
    const struct {
        QAbstractButton* button;
        bool checked;
        bool silent;
        int clicks;
        bool toggled;
    } cases[] = {
        {box, true, true, 0, false},    {box, false, false, 1, true},   {box, false, false, 0, false},
        {radioB, true, true, 0, false}, {radioA, true, false, 1, true}, {radioA, false, false, 0, true},
    };
    for (const auto& k : cases) {
        clicks = toggles = 0;
        if (k.silent)
            setCheckedSilently(k.button, k.checked);
        else
            setCheckedAndClick(k.button, k.checked);
        EXPECT_EQ(k.button->isChecked(), k.checked);
        EXPECT_EQ(clicks, k.clicks);
        EXPECT_EQ(toggles > 0, k.toggled);
    }
    EXPECT_FALSE(radioB->isChecked() && radioA->isChecked());
}

// Windows that close and free themselves while WaitWithMessages runs are gone afterwards, and a
// wait of 0 still handles what is pending.
TEST_F(FormsFixture, WaitWithMessagesSurvivesClosingWindows)
{
    auto* d = new BorderlessDialog;
    d->SetFreeOnClose(true);
    d->show();
    QPointer<BorderlessDialog> guard(d);
    QTimer::singleShot(20, d, [d] { d->SetModalResult(mrOk); });
    WaitWithMessages(150);
    EXPECT_FALSE(guard);

    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    QCoreApplication::processEvents(); // the zero timer gets registered
    WaitWithMessages(0);
    EXPECT_TRUE(ran);
}
