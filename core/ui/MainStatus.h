#pragma once
// Drawing routines of the main window's frame: panel colours, cursors, the banner, the server
// date image, the quote-ticker items, the coloured message line (flashing for a new notice), and
// keeping the list table and the board in step. The main window hands its controls over in
// TMainStatus; the ticker bitmaps and their positions live there too.

#include "platform/canvas/Color.h"

#include <QCursor>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace qv {

struct TReplyTables;

class TImage;

// One piece of the message line: its text, colour and x in the bitmap.
struct TMessageSegment {
    QString Text;
    TColor Color = clYellow;
    int X = 0;
};

struct TMainStatus {
    // Controls of the main window (any may be null while the window is built).
    QWidget* InfoPanel = nullptr;
    QWidget* InfoPanel2 = nullptr;
    QWidget* SpacesPanel2 = nullptr;
    QWidget* TableTopPanel = nullptr;
    QWidget* ScrollBox = nullptr;
    QWidget* MenuPanel = nullptr;
    QWidget* Menu2Panel = nullptr;
    TImage* BGImage1 = nullptr;
    TImage* BGImage2 = nullptr;
    TImage* BGImage3 = nullptr;
    TImage* DateImage = nullptr;
    TImage* ScrImage = nullptr;
    TImage* ScrImage2 = nullptr;

    bool ShowBannerLogo = true;
    bool DateInMenuBar = false;

    // Quote ticker: its bitmap, the left x of each item, each item's price width (2147483647
    // until the first drawing), and the two scroll positions the picture is copied at.
    QImage QuoteTickerBitmap;
    std::array<int, 10> TickerItemX{};
    std::array<int32_t, 10> PriceWidth{};
    std::array<int, 2> QuoteScrollPos{};
    bool QuoteTickerRunning = false;

    // Message ticker: its bitmap, the message without tags, scroll position and wrap position.
    QImage MessageTickerBitmap;
    QString MessageTickerText;
    int MessageScrollPos = 0;
    int MessageWrapPos = -1; // -1: none
    std::vector<TMessageSegment> MessageSegments;

    // Hooks of the main window and the tickers.
    std::function<void()> StartTicker;           // starts the quote ticker thread
    std::function<void()> PaintMessageTicker;    // shows the message bitmap
    std::function<void(int)> SetNewsButtonImage; // 0 no notice, 1 a new notice
    // Pause during the flashing (the main window's WaitWithMessages; tests may shorten it).
    std::function<void(unsigned ms)> Wait;

    TMainStatus();
};

// The program's screen cursors 5-14 ("Hand01", "Hand02", "CutT0" ... "CutR1").
inline constexpr int crHand01 = 5;
QCursor ScreenCursor(int index);

void SetPanelColors(TMainStatus& s);
void LoadCustomCursors();
void DrawBannerImages(TMainStatus& s, int layout, QImage left, const QImage& tile, const QImage& right);

// "2024. 1. 5" for 20240105.
QString ServerDateText(int32_t date);
void DrawServerDate(TMainStatus& s, int32_t date);
void ToggleDateImage(const TReplyTables& tables, TMainStatus& s);

// Item 1-10 of the quote ticker from its row; the item's price width is learnt on first use.
QString TickerItemText(const TReplyTables& tables, TMainStatus& s, int item);
// The colour of an item: lime, or red/aqua when the price rose/fell against the previous values.
TColor TickerItemColor(const TReplyTables& tables, int item);
void DrawTickerItem(const TReplyTables& tables, TMainStatus& s, int item);

// At most 16 pieces of a message with "<Cn>...</C>" colour tags (1 lime, 2 aqua, 3 fuchsia,
// 4 white, 5 red, 6 yellow; other digits and untagged text yellow).
std::vector<TMessageSegment> ParseMessageLine(const QString& text);
// Whether the news block announces a new notice (both stamp fields not blank).
bool NewNoticePresent(const TReplyTables& tables);
void DrawMessageLine(const TReplyTables& tables, TMainStatus& s, const QString& text);

// Rows 1-30 of the list table follow the board.
void SyncListTableWithBoard(const TReplyTables& tables);
// Stops the alarm of board cell n (1-30) or of every cell (255) and records them.
void StopBoardAlarm(int n);

} // namespace qv
