#!/usr/bin/env python3
"""Golden values of the plain-method directional movement on a 28,800-bar minute series.

Writes minute_bars.csv (k,open,high,low,close; k = 1 the newest bar) and
minute_dmi_golden.csv (k, +DI and -DI over f = 14, the ADX over a = 9 and a = 14, all in
hundredths; an empty field where the bar has no value). Every value is computed in exact integer and rational arithmetic (fractions), so a mean
that lands exactly on a hundredth is truncated there: R's doubles (ttr_golden.R) cannot give
that, which is why this series has its own generator.

The series is quiet, as minute bars of a large stock are: most bars do not move, moves are a
yen or two, and now and then a steady climb or fall. So the directional sums stay small and
many windows share one DX, whose mean then lands exactly on cut-offs such as 60.00 or 87.50.

    minute_dmi_golden.py [OUTDIR]
"""

import csv
import os
import sys
from fractions import Fraction

BARS = 28800
F = 14
ADX_PERIODS = (9, 14)


class Lcg:
    """A 64-bit linear congruential generator: the same series on every Python."""

    def __init__(self, seed):
        self.x = seed

    def below(self, n):
        self.x = (self.x * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return (self.x >> 33) % n


def minute_bars():
    """Oldest first: (key, open, high, low, close, volume); keys are seconds since 06:00."""
    rnd = Lcg(20261214)
    price = 1500
    rows = []
    trend, left = 0, 0
    for i in range(BARS):
        m = i % 300  # 09:00-11:30 and 12:30-15:00
        key = 3 * 3600 + 60 * (m if m < 150 else m + 60)
        o = price
        if left == 0 and rnd.below(400) == 0:
            trend, left = (1 if rnd.below(2) else -1), 15 + rnd.below(20)
        if left > 0:
            price = max(100, price + trend * (1 + rnd.below(2)))
            left -= 1
            h, l = max(o, price), min(o, price)
        else:
            r = rnd.below(100)
            if r < 50:  # no trade range at all
                h = l = price
            elif r < 80:  # a tick either side
                h, l = price + rnd.below(2), price - rnd.below(2)
            else:
                price = max(100, price + (1 + rnd.below(2)) * (1 if rnd.below(2) else -1))
                h, l = max(o, price) + rnd.below(2), min(o, price) - rnd.below(2)
        rows.append((key, o, h, l, price, 100 * (1 + rnd.below(500))))
    return rows


def plain_dmi(bars, f, a):
    """bars[k] = (high, low, close) for k = 1 (newest) .. n; the plain method written from its
    rules: per-bar moves, sums over the last f moves, DIs truncated to hundredths, DX as the exact
    fraction |sum +DM - sum -DM| / (sum +DM + sum -DM), the ADX the truncated exact mean of the
    last a DX values. Returns {k: (plus, minus, adx or None)} in hundredths."""
    n = len(bars) - 1
    moves = {}
    for k in range(n - 1, 0, -1):
        (h, l, _), (ph, pl, pc) = bars[k], bars[k + 1]
        tr = max(h, pc) - min(l, pc)
        u, d = h - ph, pl - l
        plus = u if u > 0 and u > d else 0
        minus = d if d > 0 and d > u else 0
        moves[k] = (tr, plus, minus)
    out = {}
    prev = None
    dx_last = Fraction(1, 2)  # a first DX without movement counts as 50 %
    dxs = []
    for k in range(n - f, 0, -1):
        st = sum(moves[t][0] for t in range(k, k + f))
        sp = sum(moves[t][1] for t in range(k, k + f))
        sm = sum(moves[t][2] for t in range(k, k + f))
        if st != 0:
            pd, md = sp * 10000 // st, sm * 10000 // st
            if sp + sm != 0:
                dx_last = Fraction(abs(sp - sm), sp + sm)
        elif prev is not None and prev != (0, 0):
            pd, md = prev
        else:
            pd, md = 5000, 5000
        prev = (pd, md)
        dxs.append(dx_last)
        adx = None
        if len(dxs) >= a:
            mean = sum(dxs[-a:], Fraction(0)) / a
            adx = (mean * 10000).numerator // (mean * 10000).denominator
        out[k] = (pd, md, adx)
    return out


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    rows = minute_bars()
    newest = list(reversed(rows))
    with open(os.path.join(outdir, 'minute_bars.csv'), 'w', newline='') as fh:
        w = csv.writer(fh, lineterminator='\n')
        w.writerow(['k', 'open', 'high', 'low', 'close'])
        for k, r in enumerate(newest, 1):
            w.writerow([k, *r[1:5]])
    bars = [None] + [(r[2], r[3], r[4]) for r in newest]
    values = [plain_dmi(bars, F, a) for a in ADX_PERIODS]
    with open(os.path.join(outdir, 'minute_dmi_golden.csv'), 'w', newline='') as fh:
        w = csv.writer(fh, lineterminator='\n')
        w.writerow(['k', 'plus%d' % F, 'minus%d' % F] + ['adx%d_%d' % (F, a) for a in ADX_PERIODS])
        for k in sorted(values[0]):
            pd, md, _ = values[0][k]
            w.writerow([k, pd, md] + ['' if v[k][2] is None else v[k][2] for v in values])
    print('minute series and golden values written to', outdir)


if __name__ == '__main__':
    main()
