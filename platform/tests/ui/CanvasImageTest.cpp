#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include "platform/canvas/Image.h"
#include "platform/tests/ui/CanvasTestApp.h"

using namespace qv;

namespace {
void send(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint pos)
{
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::ShiftModifier);
    QCoreApplication::sendEvent(w, &e);
}
} // namespace

TEST(CanvasImageTest, DrawingOnTheCanvasShowsInTheControl)
{
    canvastest::ensureApp();
    TImage image;
    image.resize(60, 40);
    TCanvas& c = image.Canvas();
    EXPECT_EQ(image.Picture().size(), QSize(60, 40));
    EXPECT_EQ(c.Pixel(0, 0), clWhite);
    c.Brush.Color = clRed;
    c.FillRect(Rect(10, 10, 20, 20));
    QCoreApplication::processEvents();
    const QImage shown = image.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(15, 15) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shown.pixel(25, 25) & 0xFFFFFF, 0xFFFFFFu);

    // A replaced picture is drawn through the same canvas; stretched, it fills the control.
    QImage small(2, 2, QImage::Format_ARGB32);
    small.fill(Qt::blue);
    image.SetPicture(small);
    EXPECT_EQ(image.Canvas().Pixel(1, 1), clBlue);
    image.SetStretch(true);
    const QImage stretched = image.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(stretched.pixel(59, 39) & 0xFFFFFF, 0x0000FFu);
}

TEST(CanvasImageTest, MouseEventsComeInTheClassLibraryOrder)
{
    canvastest::ensureApp();
    TImage image;
    image.resize(50, 50);
    QStringList log;
    QObject::connect(&image, &TImage::mouseDown, [&](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        log << QStringLiteral("down %1 %2,%3%4").arg(int(b)).arg(x).arg(y).arg(m & Qt::ShiftModifier ? " shift" : "");
    });
    QObject::connect(&image, &TImage::mouseUp, [&](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
        log << QStringLiteral("up %1,%2").arg(x).arg(y);
    });
    QObject::connect(&image, &TImage::click, [&] { log << QStringLiteral("click"); });
    QObject::connect(&image, &TImage::dblClick, [&] { log << QStringLiteral("dblclick"); });
    send(&image, QEvent::MouseButtonPress, Qt::LeftButton, {5, 6});
    send(&image, QEvent::MouseButtonRelease, Qt::LeftButton, {5, 6});
    send(&image, QEvent::MouseButtonDblClick, Qt::LeftButton, {5, 6});
    send(&image, QEvent::MouseButtonRelease, Qt::LeftButton, {5, 6});
    // Released outside the control: no click.
    send(&image, QEvent::MouseButtonPress, Qt::LeftButton, {5, 6});
    send(&image, QEvent::MouseButtonRelease, Qt::LeftButton, {80, 6});
    EXPECT_EQ(log, QStringList({"down 1 5,6 shift", "click", "up 5,6", "dblclick", "down 1 5,6 shift", "up 5,6",
                                "down 1 5,6 shift", "up 80,6"}));
}
