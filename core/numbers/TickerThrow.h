#pragma once
// The ticker throw: the step count and pause (ms) a ticker scrolls with after a drag, from the
// drag's time and distance (the main program's tickers and the adviser's).

namespace qv {

struct TTickerThrow {
    int step = 1;
    int pause = 55;
};
TTickerThrow TickerThrow(int elapsedMs, int distancePx);

} // namespace qv
