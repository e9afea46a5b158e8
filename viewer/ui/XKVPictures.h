#pragma once
// The condition pictures "SV001"-"SV100": one table of the shape each picture number shows, and
// the painters that draw those shapes on the picture's size.

#include <QColor>
#include <QImage>
#include <QSize>

#include <cstdint>

namespace qv::viewer {

// What a condition looks for. Each shape has an upward and a downward form.
enum class TPictureShape : uint8_t {
    Trend,      // a zigzag along its trend line, rising / falling (variant 1 steeper)
    Cross,      // a short average crossing a long one, golden / dead cross (variant 1 MACD and signal)
    Gap,        // candles leaving a window, gap up / down
    Volume,     // volume surging / drying up (variant 1: a surge with the price rising / falling)
    Breakout,   // a range left upwards / downwards
    BandTurn,   // the price turning up at the lower band / down at the upper band (Bollinger)
    Oscillator, // an oscillator above its high level / below its low level (variant 1 stochastics)
    Earnings,   // earnings growing / shrinking year by year
    NewExtreme, // a new high / low above / below the earlier peak
    LongCandle, // a long rising / falling candle after small ones
    Shadow,     // a long lower shadow after a fall / a long upper shadow after a rise
    DoubleTurn, // a double bottom / double top through its neckline
    Deviation,  // the price far above / below its moving average
};

struct TPictureKind {
    TPictureShape Shape;
    bool Up;
    uint8_t Variant;
    bool operator==(const TPictureKind&) const = default;
};

constexpr int kPictureCount = 100;

// The shape of picture number 1..100; nullptr for any other number (no such picture).
const TPictureKind* PictureKind(int number);

// The picture of that number drawn on an image of the given size over the given background;
// a null image for a number without a picture or an empty size. The colours are chosen by the
// background's lightness, so the picture reads on light and dark panels alike.
QImage ConditionPicture(int number, QSize size, QColor background);

} // namespace qv::viewer
