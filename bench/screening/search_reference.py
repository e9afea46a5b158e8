#!/usr/bin/python3
"""Vectorised numpy reference of the screening benchmark's typical condition (number 902).

Reads the local database the benchmark built (SCGIDX.DAT, SCGDAY.DAT, SCGDATE.DAT) and judges
every target of the markets Tokyo prime/standard/growth and Nagoya premier/main on the newest
date with the same arithmetic as the engine, all stocks at once:
  row 1  golden cross of the 5- and 25-bar averages of the adjusted closes
  row 2  RSI 14 of the adjusted closes within 30-70
  row 3  change rate of the close within -3 to 3 per cent (rounded as the engine rounds)
  row 4  volume over its 25-bar average within 0.5-5 times
  row 5  the close's position within the 60-bar range of highs and lows within 0-100
Prints the hits, the time of the judgement (after the files are read) and, when the benchmark's
result file QVRSL902.RSL is there, whether its hits are the same.

Usage: /usr/bin/python3 bench/screening/search_reference.py <database folder>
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


def judge(folder):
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
    o, h, l, c = adj[:, :, 0], adj[:, :, 1], adj[:, :, 2], adj[:, :, 3]
    scale = np.ones(n)
    for _ in range(9):
        scale = np.where(_ < f["volexp"], scale * 10, scale)
    vol = np.rint(raw[:, :, 4] * scale[:, None])
    div = np.ones(n)
    for _ in range(9):
        div = np.where(_ < f["decimals"], div * 10, div)
    r0 = raw[:, 0, :]
    traded = ~((r0[:, 0] == r0[:, 1]) & (r0[:, 1] == r0[:, 2]) & (r0[:, 2] == r0[:, 3]) & (r0[:, 4] == 0))
    judged = ok & traded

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
    return [(int(code_index[i]) + FIRST, int(slot[i])) for i in np.nonzero(hit)[0]], elapsed, int(judged.sum())


def result_hits(folder):
    path = os.path.join(folder, "QVRSL902.RSL")
    if not os.path.exists(path):
        return None
    data = open(path, "rb").read()
    count = struct.unpack_from("<H", data, 4)[0]
    out = []
    for i in range(count):
        p = 192 + 224 * i
        code = struct.unpack_from("<H", data, p + 2)[0]
        out.append((code, data[p + 4]))
    return sorted(out)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    folder = sys.argv[1]
    best = None
    for _ in range(5):
        hits, elapsed, judged = judge(folder)
        best = elapsed if best is None else min(best, elapsed)
    print(f"numpy reference: {len(hits)} hits of {judged} judged, judgement {best * 1000:.1f} ms")
    for code, slot in hits:
        print(f"  {code} slot {slot}")
    engine = result_hits(folder)
    if engine is not None:
        same = engine == sorted(hits)
        print("engine result QVRSL902.RSL:", "same hits" if same else f"DIFFERENT hits {engine}")
        return 0 if same else 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
