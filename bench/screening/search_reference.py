#!/usr/bin/python3
"""Vectorised numpy references of the screening benchmark's conditions 902 and 903.

Reads the local database the benchmark built (SCGIDX.DAT, SCGDAY.DAT, SCGDATE.DAT) and judges
every target of the markets Tokyo prime/standard/growth and Nagoya premier/main on the newest
date with the same arithmetic as the engine, all stocks at once, on one core.

The typical condition (902):
  row 1  golden cross of the 5- and 25-bar averages of the adjusted closes
  row 2  RSI 14 of the adjusted closes within 30-70
  row 3  change rate of the close within -3 to 3 per cent (rounded as the engine rounds)
  row 4  volume over its 25-bar average within 0.5-5 times
  row 5  the close's position within the 60-bar range of highs and lows within 0-100
The worst case (903, --worst): 20 range rows over 500-bar windows of slow stochastic %K, DMI
(+DI, -DI, ADX) and MACD lines, each row with its pair's full bounds.

Prints the hits, the time of the judgement (after the files are read) and, when the benchmark's
result file (QVRSL902.RSL or QVRSL903.RSL) is there, whether its hits and values are the same.

Usage: /usr/bin/python3 bench/screening/search_reference.py [--worst] <database folder>
"""
import os
import struct
import sys
import time

import numpy as np

FIRST, LAST = 1301, 9999
BARS = 500
INDEX_SIZE, ENTRY, BLOCK = 816, 26, 208
TOL = 0.00001
NOT_COMPUTABLE = 999999999999.0


def feq(a, b):
    return np.abs(a - b) < TOL


def load(folder):
    idx = np.fromfile(os.path.join(folder, "SCGIDX.DAT"), dtype=np.uint8)
    idx = idx[: (len(idx) // INDEX_SIZE) * INDEX_SIZE].reshape(-1, INDEX_SIZE)
    day = np.fromfile(os.path.join(folder, "SCGDAY.DAT"), dtype="<u4")
    day = day[: (len(day) // (BARS * 5)) * BARS * 5].reshape(-1, BARS, 5)
    dates = np.fromfile(os.path.join(folder, "SCGDATE.DAT"), dtype="<i4").reshape(8, BARS)[0]
    return idx, day, dates


def entry_fields(idx, slot):
    """Fields of the day entry of market slot 1-3 for every code."""
    base = (slot - 1) * BLOCK  # file slot 1
    e = idx[:, base : base + ENTRY]
    rec = e[:, 0].astype(np.int64) | (e[:, 1].astype(np.int64) << 8)
    count = (e[:, 2].astype(np.int64) | (e[:, 3].astype(np.int64) << 8)).astype(np.int16).astype(np.int64)
    return {
        "record": rec,
        "count": count,
        "volexp": e[:, 4].astype(np.int64),
        "market": e[:, 7],
        "section": e[:, 8],
        "decimals": e[:, 19].astype(np.int64),
        "shown": e[:, 20].astype(np.int64),
    }


def targets(idx):
    """(code index, slot) in code order, slot 1 before slot 3, as the engine lists them."""
    s1, s2, s3 = (entry_fields(idx, m) for m in (1, 2, 3))
    priced = (s1["record"] != 0xFFFF) | (s2["record"] != 0xFFFF) | (s3["record"] != 0xFFFF)
    t1 = priced & (s1["market"] == 1) & np.isin(s1["section"], (11, 12, 17))
    t3 = priced & (s3["market"] == 3) & np.isin(s3["section"], (11, 12))
    rows = np.concatenate([np.nonzero(t1)[0] * 10 + 1, np.nonzero(t3)[0] * 10 + 3])
    rows.sort()
    return rows // 10, rows % 10, (s1, s2, s3)


class Series:
    """The targets and their adjusted bars, newest bar first (index 0 is bar 1)."""


def read_series(folder):
    idx, day, dates = load(folder)
    t0 = time.perf_counter()
    code_index, slot, slots = targets(idx)
    n = len(code_index)
    f = {k: np.choose(slot // 2, [slots[0][k][code_index], slots[2][k][code_index]]) for k in slots[0]}
    count = np.clip(f["count"], 0, BARS)
    ok = (f["record"] != 0xFFFF) & (f["record"] < len(day)) & (count > 0)
    rec = np.where(ok, f["record"], 0)
    raw = day[rec].astype(np.int64)  # (n, 500, 5)
    present = np.arange(BARS)[None, :] < count[:, None]
    raw = np.where(present[:, :, None], raw, 0)

    # Split factors, newest bar first: the factor of the newer bars, times 100000 / ratio after a
    # split dated on the bar.
    split = idx[code_index, 636 : 636 + 180].copy().view(np.uint8).reshape(n, 20, 9)
    sdate = split[:, :, 0:4].copy().view("<i4").reshape(n, 20)
    sratio = split[:, :, 4:8].copy().view("<i4").reshape(n, 20)
    valid = (sdate != 2147483647) & (sratio != 2147483647) & (sratio > 0)
    factor = np.ones((n, BARS))
    b = np.ones(n)
    for k in range(BARS):
        factor[:, k] = b
        hit = valid & (sdate == dates[k])
        first = np.argmax(hit, axis=1)
        has = hit.any(axis=1) & (k < count)
        ratio = sratio[np.arange(n), first].astype(np.float64)
        b = np.where(has, b * 100000.0 / np.where(has, ratio, 1.0), b)
    adj = np.trunc(raw[:, :, :4] * factor[:, :, None]).astype(np.int64)
    s = Series()
    s.t0, s.code_index, s.slot, s.f, s.count, s.raw = t0, code_index, slot, f, count, raw
    s.o, s.h, s.l, s.c = adj[:, :, 0], adj[:, :, 1], adj[:, :, 2], adj[:, :, 3]
    s.div = np.ones(n)
    for _ in range(9):
        s.div = np.where(_ < f["decimals"], s.div * 10, s.div)
    r0 = raw[:, 0, :]
    traded = ~((r0[:, 0] == r0[:, 1]) & (r0[:, 1] == r0[:, 2]) & (r0[:, 2] == r0[:, 3]) & (r0[:, 4] == 0))
    s.judged = ok & traded
    return s


def hits_of(s, hit):
    return [(int(s.code_index[i]) + FIRST, int(s.slot[i])) for i in np.nonzero(hit)[0]]


def judge(folder):
    s = read_series(folder)
    t0, f, count, raw, judged, div = s.t0, s.f, s.count, s.raw, s.judged, s.div
    n = len(count)
    h, l, c = s.h, s.l, s.c
    scale = np.ones(n)
    for _ in range(9):
        scale = np.where(_ < f["volexp"], scale * 10, scale)
    vol = np.rint(raw[:, :, 4] * scale[:, None])

    def price(a, k):  # BarPriceValue of bar index k (0-based), adjusted
        v = a[:, k] / div
        return np.where(f["shown"] == 0, np.trunc(v), v)

    def ma(k, length):  # moving average of closes at bar index k: (sum / divisor) / N
        s = c[:, k : k + length].sum(axis=1)
        return np.where(count >= k + length, s.astype(np.float64) / div / length, NOT_COMPUTABLE)

    # Row 1: golden cross, the lines touching at the older bar look one bar further.
    a0, b0 = ma(0, 5), ma(0, 25)
    cross = np.zeros(n, bool)
    alive = (a0 != NOT_COMPUTABLE) & (b0 != NOT_COMPUTABLE) & (a0 > b0)
    k = 1
    while alive.any() and k < BARS:
        a1, b1 = ma(k, 5), ma(k, 25)
        nc = (a1 == NOT_COMPUTABLE) | (b1 == NOT_COMPUTABLE)
        alive &= ~nc
        cross |= alive & (a1 < b1)
        alive &= ~(a1 < b1) & feq(a1, b1) & (count >= k + 2)
        k += 1
    row1 = cross

    # Row 2: RSI 14 at bar 1.
    d = (c[:, 0:14] - c[:, 1:15]).astype(np.float64)
    up = np.where(d > 0, d, 0).sum(axis=1)
    down = np.where(d < 0, -d, 0).sum(axis=1)
    with np.errstate(invalid="ignore", divide="ignore"):
        rsi = np.where(up + down == 0, 50.0, up * 100.0 / (up + down))
    rsi = np.where(count >= 15, rsi, NOT_COMPUTABLE)
    row2 = (rsi != NOT_COMPUTABLE) & ((rsi > 30) | feq(rsi, 30)) & ((rsi < 70) | feq(rsi, 70))

    # Row 3: change rate of the close, rounded toward zero after adding half a step.
    x, y = price(c, 0), price(c, 1)
    with np.errstate(invalid="ignore", divide="ignore"):
        r = (x - y) / np.abs(y) * 100
        rate = np.trunc(r / 0.01 + 0.5) * 0.01
    bound = lambda v, lo, hi: feq(v, lo) | feq(v, hi) | ((lo < v) & (v < hi))
    row3 = (count >= 2) & ~feq(y, 0) & bound(rate, -3.0, 3.0)

    # Row 4: volume over its 25-bar average.
    avg = vol[:, 0:25].sum(axis=1) / 25
    with np.errstate(invalid="ignore", divide="ignore"):
        mult = np.where(avg == 0, 0.0, vol[:, 0] / avg)
    row4 = (count >= 25) & ((mult > 0.5) | feq(mult, 0.5)) & ((mult < 5) | feq(mult, 5))

    # Row 5: position of the close within the 60-bar range of highs and lows.
    window = np.arange(60)[None, :] < np.minimum(count, 60)[:, None]
    hv = np.where(window, h[:, :60] / div[:, None], -np.inf)
    lv = np.where(window, l[:, :60] / div[:, None], np.inf)
    hv = np.where((f["shown"] == 0)[:, None], np.trunc(hv), hv)
    lv = np.where((f["shown"] == 0)[:, None], np.trunc(lv), lv)
    hh, ll = hv.max(axis=1), lv.min(axis=1)
    v = price(c, 0)
    with np.errstate(invalid="ignore", divide="ignore"):
        pos = (v - ll) * 100 / (hh - ll)
    # A flat range gives the overflow mark, which passes: 0-100 is the pair's full range.
    flat = feq(hh, ll)
    row5 = (count >= 1) & np.where(flat, True, bound(pos, 0.0, 100.0))

    hit = judged & row1 & row2 & row3 & row4 & row5
    elapsed = time.perf_counter() - t0
    return hits_of(s, hit), elapsed, int(judged.sum()), None


def oldest_first(s, a):
    """a (newest first) re-indexed so that column T is bar count - T: every stock's oldest bar is
    column 0 and the recurrences run over all stocks at once. Columns past the data repeat bar 1."""
    t = np.arange(BARS)[None, :]
    k = np.clip(s.count[:, None] - 1 - t, 0, BARS - 1)
    return np.take_along_axis(a, k, axis=1)


def newest_first(s, a, fill):
    """The inverse of oldest_first; bars past the data get fill."""
    k = np.arange(BARS)[None, :]
    t = s.count[:, None] - 1 - k
    out = np.take_along_axis(a, np.clip(t, 0, BARS - 1), axis=1)
    return np.where(t >= 0, out, fill)


def window_extreme(a, n, pick):
    """pick (np.maximum or np.minimum) over the windows of n columns, column j for columns j..j+n-1."""
    w, m = 1, a
    while 2 * w <= n:
        m = pick(m[:, :-w], m[:, w:])
        w *= 2
    count = a.shape[1] - n + 1
    return pick(m[:, :count], m[:, n - w : n - w + count])


def slow_stochastic_k(s, n):
    """Slow %K: raw %K of the n-bar window smoothed (raw + 2 x older) / 3 from the oldest window."""
    h, l, c = s.oldest
    w = BARS - n + 1
    hh = window_extreme(h, n, np.maximum)
    ll = window_extreme(l, n, np.minimum)
    cc = c[:, n - 1 :]
    with np.errstate(invalid="ignore", divide="ignore"):
        raw = np.where(hh == ll, 50.0, (cc - ll) * 100.0 / (hh - ll))
    # The recurrences run over bars (rows of the transposed arrays), every stock at once.
    raw = np.ascontiguousarray(raw.T)
    out = np.full((BARS, len(s.count)), NOT_COMPUTABLE)
    prev = raw[0]
    out[n - 1] = prev
    for j in range(1, w):
        prev = (raw[j] + 2.0 * prev) / 3.0
        out[n - 1 + j] = prev
    out = out.T
    out = np.where(np.arange(BARS)[None, :] >= n - 1, out, NOT_COMPUTABLE)
    out = newest_first(s, out, NOT_COMPUTABLE)
    return np.where((s.count >= n)[:, None], out, NOT_COMPUTABLE)


def directional_steps(s):
    """True range and directional movements of each step T (bar T against the older bar T - 1)."""
    h, l, c = (x.astype(np.int64) for x in s.oldest)
    ch, cl, oh, ol, oc = h[:, 1:], l[:, 1:], h[:, :-1], l[:, :-1], c[:, :-1]
    tr = np.where(oc < ch, ch - np.minimum(cl, oc), oc - cl)
    up, down = ch - oh, ol - cl
    pdm = np.where((up > 0) & ((down <= 0) | (up > down)), up, 0)
    mdm = np.where((down > 0) & ((up <= 0) | (down > up)), down, 0)
    return tr, pdm, mdm


def dmi(s, steps, n, mode, kind, b):
    """+DI (kind 1), -DI (2) or ADX (3); mode 1 sums the last n steps and truncates to two
    decimals, else Wilder's smoothing. Bars it leaves are 0, as the engine's series has them."""
    tr, pdm, mdm = steps = [np.ascontiguousarray(x.T) for x in steps]
    m = len(s.count)
    out = np.zeros((BARS, m))
    zero = np.zeros(m)
    prev_plus, prev_minus, prev_plus_raw, prev_minus_raw, prev_dx, prev_adx = (zero.copy() for _ in range(6))
    dx_count = 0
    dx_sum = zero.copy()
    keep = (n - 1) / n
    if mode == 1:
        ctr, cp, cm = (np.concatenate([np.zeros((1, m), np.int64), np.cumsum(x, axis=0)]) for x in steps)
    else:
        s_tr, s_plus, s_minus = (x[: n - 1].astype(np.float64).sum(axis=0) for x in steps)
    for t in range(n, BARS):
        j = t - 1  # step t is column j of the steps
        if mode == 1:
            sum_tr, sum_p, sum_m = (x[t] - x[t - n] for x in (ctr, cp, cm))
            nz = sum_tr != 0
            with np.errstate(invalid="ignore", divide="ignore"):
                pr = sum_p / sum_tr * 100
                mr = sum_m / sum_tr * 100
            first = (prev_plus == 0) & (prev_minus == 0)
            pr = np.where(nz, pr, np.where(first, 50.0, prev_plus_raw))
            mr = np.where(nz, mr, np.where(first, 50.0, prev_minus_raw))
            plus, minus = np.trunc(pr * 100) / 100, np.trunc(mr * 100) / 100
            prev_plus, prev_minus, prev_plus_raw, prev_minus_raw = plus, minus, pr, mr
            value = plus if kind == 1 else minus
        else:
            s_tr = tr[j] + keep * s_tr
            s_plus = pdm[j] + keep * s_plus
            s_minus = mdm[j] + keep * s_minus
            nz = s_tr != 0
            with np.errstate(invalid="ignore", divide="ignore"):
                pr = np.where(nz, s_plus / s_tr * 100, np.where(prev_plus == 0, 50.0, prev_plus))
                mr = np.where(nz, s_minus / s_tr * 100, np.where(prev_plus == 0, 50.0, prev_minus))
            prev_plus, prev_minus = pr, mr
            value = pr if kind == 1 else mr
            if kind == 3:
                with np.errstate(invalid="ignore", divide="ignore"):
                    flat = np.where(prev_dx == 0, 50.0, prev_dx)
                    dx = np.where(pr + mr != 0, np.abs(pr - mr) / (pr + mr) * 100, flat)
                prev_dx = dx
                dx_count += 1
                if dx_count <= b:
                    dx_sum = dx_sum + dx
                    value = zero
                elif dx_count == b + 1:
                    prev_adx = (dx_sum / b * (b - 1) + dx) / b
                    value = prev_adx
                else:
                    prev_adx = ((b - 1) * prev_adx + dx) / b
                    value = prev_adx
        out[t] = value
    out = out.T
    # Bar count - T of step T; the oldest bar and the bars past the data stay 0.
    out = np.where(np.arange(BARS)[None, :] < s.count[:, None], out, 0.0)
    out = newest_first(s, out, 0.0)
    return np.where((s.count > n)[:, None], out, NOT_COMPUTABLE)


def macd(s, p1, p2):
    """MACD (signal 1): exponential averages seeded with the mean of the oldest closes."""
    short, long = min(p1, p2), max(p1, p2)
    c = s.oldest_bars[2]

    def ema(n):
        e = c[:n].sum(axis=0) / n
        a = 2.0 / (n + 1)
        out = np.zeros_like(c)
        for t in range(n, BARS):
            e = e + a * (c[t] - e)
            out[t] = e
        return out

    line = (ema(short) - ema(long)).T / s.div[:, None]
    line = np.where(np.arange(BARS)[None, :] >= long, line, NOT_COMPUTABLE)
    line = newest_first(s, line, NOT_COMPUTABLE)
    return np.where((s.count >= 1 + long)[:, None], line, NOT_COMPUTABLE)


# The rows of condition 903 (as bench/screening/SearchBench.cpp writes them): (kernel, criterion).
WORST_CRITERIA = (14, 16, 24, 17, 25, 20, 28)


def worst_rows(s):
    steps = directional_steps(s)
    rows = [lambda n=n: slow_stochastic_k(s, n) for n in (5, 9, 14, 20, 26, 30, 40)]
    rows += [lambda n=n: dmi(s, steps, n, 2, 1, 1) for n in (7, 10, 14)]
    rows += [lambda n=n: dmi(s, steps, n, 1, 2, 1) for n in (9, 14)]
    rows += [lambda n=n: dmi(s, steps, n, 2, 3, 9) for n in (9, 14)]
    rows += [lambda a=a, b=b: macd(s, a, b) for a, b in ((12, 26), (5, 20), (8, 17), (10, 30), (6, 35), (3, 10))]
    return rows


def extremes(series):
    """Highest and lowest of bars 1-500 as the engine tracks them: newest bar first, moving only
    by more than the tolerance."""
    bars = np.ascontiguousarray(series.T)
    present = ~feq(bars, NOT_COMPUTABLE)
    hi, lo = np.full(len(series), -NOT_COMPUTABLE), np.full(len(series), NOT_COMPUTABLE)
    for x, p in zip(bars, present):
        hi = np.where(p & (x > hi) & ~feq(x, hi), x, hi)
        lo = np.where(p & (x < lo) & ~feq(x, lo), x, lo)
    return present.T, hi, lo


def range_value(series, present, hi, lo, criterion):
    """The range criterion over bars 1-500 of the series, judged at bar 1, and whether it is computable."""
    v = series[:, 0]
    ok = present.any(axis=1) & present[:, 0]
    with np.errstate(invalid="ignore", divide="ignore"):
        if criterion == 14:
            value = np.where(feq(hi, lo), 0.0, (v - lo) * 100 / (hi - lo))
        elif criterion in (16, 24):
            ext = hi if criterion == 16 else lo
            value = np.where(ext == 0, v, (v - ext) * 100 / np.abs(ext))
        elif criterion in (17, 25):
            value = v - (hi if criterion == 17 else lo)
        else:
            value = hi if criterion == 20 else lo
    return ok, value


def judge_worst(folder):
    s = read_series(folder)
    s.oldest = [oldest_first(s, x).astype(np.float64) for x in (s.h, s.l, s.c)]
    s.oldest_bars = [np.ascontiguousarray(x.T) for x in s.oldest]
    hit = s.judged.copy()
    values = []
    for r, make in enumerate(worst_rows(s)):
        series = make()
        ok, value = range_value(series, *extremes(series), WORST_CRITERIA[r % 7])
        hit &= ok
        values.append(value)
    elapsed = time.perf_counter() - s.t0
    values = np.stack(values, axis=1)[hit]
    return hits_of(s, hit), elapsed, int(s.judged.sum()), values


def real48(b):
    """A 6-byte real as a double."""
    if b[0] == 0:
        return 0.0
    mantissa = int.from_bytes(b[1:6], "little") & ((1 << 39) - 1)
    v = (1 + mantissa / 2.0**39) * 2.0 ** (b[0] - 129)
    return -v if b[5] & 0x80 else v


def result_hits(folder, number, rows):
    path = os.path.join(folder, f"QVRSL{number}.RSL")
    if not os.path.exists(path):
        return None
    data = open(path, "rb").read()
    count = struct.unpack_from("<H", data, 4)[0]
    out = []
    for i in range(count):
        p = 192 + 224 * i
        code = struct.unpack_from("<H", data, p + 2)[0]
        out.append(((code, data[p + 4]), [real48(data[p + 45 + 6 * k : p + 51 + 6 * k]) for k in range(rows)]))
    return sorted(out)


def main():
    args = sys.argv[1:]
    worst = "--worst" in args
    args = [a for a in args if a != "--worst"]
    if len(args) != 1:
        print(__doc__)
        return 2
    folder = args[0]
    number, rows, runs = (903, 20, 3) if worst else (902, 5, 5)
    best = None
    for _ in range(runs):
        hits, elapsed, judged, values = (judge_worst if worst else judge)(folder)
        best = elapsed if best is None else min(best, elapsed)
    print(f"numpy reference {number}: {len(hits)} hits of {judged} judged, judgement {best * 1000:.1f} ms")
    print(f"RESULT\tfigure=numpy-{number}\tms={best * 1000:.1f}\thits={len(hits)}")
    if not worst:
        for code, slot in hits:
            print(f"  {code} slot {slot}")
    engine = result_hits(folder, number, rows)
    if engine is None:
        return 0
    same = [h for h, _ in engine] == sorted(hits)
    if same and values is not None:
        # The result file keeps 6-byte reals: values agree to their precision.
        order = np.argsort([c * 10 + m for c, m in hits], kind="stable")
        theirs = np.array([v for _, v in engine])
        ours = values[order]
        close = np.abs(theirs - ours) <= 1e-9 * np.maximum(1.0, np.abs(ours))
        if not close.all():
            bad = np.argwhere(~close)[:3]
            shown = [(hits[order[i]], int(r), theirs[i, r], ours[i, r]) for i, r in bad]
            print("engine result QVRSL903.RSL: DIFFERENT values (hit, row, engine, numpy)", shown)
            return 1
    what = "same hits and values" if values is not None else "same hits"
    print(f"engine result QVRSL{number}.RSL:", what if same else "DIFFERENT hits")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
