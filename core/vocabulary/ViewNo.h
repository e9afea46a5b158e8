#pragma once
// The main window's view numbers (the start request's character 6, the saved start view, the
// view buttons) and one table of their names.

#include <compare>
#include <span>

namespace qv {

enum class TViewNo : int {
    Board = 0,
    ListTable = 1,
    Chart = 2,
    Ranking = 3,
    Market = 4,
    Info = 5,
    Board225 = 6,
    Company = 7,
};

inline constexpr int kViewCount = 8;

constexpr int ViewNumber(TViewNo v) { return static_cast<int>(v); }
constexpr TViewNo ViewNoOf(int number) { return static_cast<TViewNo>(number); }

// The view is held as a plain number in the settings and the window; it compares with a name.
constexpr bool operator==(int number, TViewNo v) { return number == ViewNumber(v); }

// The board and the list table share one code list and one code box.
constexpr bool IsBoardOrList(int view) { return view == TViewNo::Board || view == TViewNo::ListTable; }

struct TViewInfo {
    TViewNo View;
    const char* Name;       // UTF-8, the view button's caption
    const char* ButtonName; // the view button's object name
};

// Every row, in view order.
std::span<const TViewInfo> Views();
// The row of a view number; nullptr for a number no row has.
const TViewInfo* FindView(int view);

} // namespace qv
