#!/usr/bin/env python3
"""A second, plain implementation of the optimiser sweep (every technical and parameter, both
trade modes), written straight from the rules with direct window formulas and no shared code.
It writes a deterministic bar fixture, runs qvsmlton-run on it and compares the ordered results,
their ranks and every trade list with its own.

    sweep_reference.py --runner PATH [--workdir DIR]

Ties outside the refined top group have no defined order, so results are compared per group of
equal profit as sets; the top group's order and every rank are compared exactly.
Exit code 0 when everything matches."""

import argparse
import bisect
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

UNWRITTEN = 999999999999.0
NOVALUE = 2147483647.0
NOLOSS = 2147483648.0
EMPTY = 2147483647


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def feq(a, b):
    return abs(b - a) < 1e-9


def fge(a, b):
    return not (b >= a and not feq(a, b))


def fle(a, b):
    return a < b or feq(a, b)


# ---------------------------------------------------------------- fixture
def make_bars(count, seed, intraday):
    """Newest first: (key, open, high, low, close, volume). A wave of 16 bars whose swing grows
    with time, so every swing breaks the last high and low (kagi and new-price turns, band
    breakouts), with noise and unchanged closes now and then (ties)."""
    rnd = random.Random(seed)
    grow = 4.0 * (200 / 110 if intraday else 1)
    price = 1500
    rows = []
    for k in range(count):
        wave = int((40 + grow * k) * math.sin(k * 2 * math.pi / 16))
        if rnd.random() < 0.12:
            c = price
        else:
            c = max(50, 1500 + wave + int(rnd.gauss(0, 20)))
        o = max(50, price + int(rnd.gauss(0, 6)))
        h = max(o, c) + abs(int(rnd.gauss(0, 8)))
        l = min(o, c) - abs(int(rnd.gauss(0, 8)))
        rows.append([o, h, l, c, 1000 * (1 + rnd.randrange(500))])
        price = c
    rows.reverse()  # generated oldest first
    assert all(isinstance(x, int) for row in rows for x in row)  # the ranks count whole prices
    bars = [None]
    for i, (o, h, l, c, v) in enumerate(rows):
        if intraday:
            key = (10 + i // 300) * 10000 + (9 + (i % 300) // 60) * 100 + (i % 300) % 60
        else:
            key = 20260000 + (12 - i // 28) * 100 + 28 - i % 28
        bars.append((key, o, h, l, c, v))
    return bars


# ---------------------------------------------------------------- series (direct formulas)
class Series:
    def __init__(self, size):
        self.S = [0.0] * size
        self.S2 = [0.0] * size
        self.S3 = [0.0] * size
        self.bu = [[0.0] * size for _ in range(4)]
        self.bd = [[0.0] * size for _ in range(4)]
        self.pdi = [UNWRITTEN] * size
        self.mdi = [UNWRITTEN] * size
        self.sar = [0.0] * size


def C(b, i): return float(b[i][4])
def O(b, i): return float(b[i][1])
def H(b, i): return float(b[i][2])
def L(b, i): return float(b[i][3])


def sma(b, p, count, out, n, clear):
    if clear:
        for k in range(1, n + 1):
            out[k] = NOVALUE
    count = min(count, n - p + 1)
    for i in range(1, count + 1):
        out[i] = sum(C(b, k) for k in range(i, i + p)) / p


def rsi(b, p, count, out, n):
    if p >= n:
        return
    count = min(count, n - p)
    for i in range(1, count + 1):
        up = sum(max(C(b, m) - C(b, m + 1), 0.0) for m in range(i, i + p))
        dn = sum(max(C(b, m + 1) - C(b, m), 0.0) for m in range(i, i + p))
        out[i] = 50.0 if up + dn == 0 else up * 100.0 / (up + dn)


def midpoint(b, p, count, out, n):
    count = min(count, n - p + 1)
    for i in range(1, count + 1):
        hs = [H(b, k) for k in range(i, i + p) if H(b, k) > 0]
        ls = [L(b, k) for k in range(i, i + p) if H(b, k) > 0]
        out[i] = NOVALUE if not hs else (max(hs) + min(ls)) / 2.0


def stoch_k(b, p, count, out, n):
    for k in range(0, n + 1):
        out[k] = NOVALUE
    count = min(count, n - p + 1)
    for i in range(1, count + 1):
        hh = max(H(b, k) for k in range(i, i + p))
        ll = min(L(b, k) for k in range(i, i + p))
        out[i] = 50.0 if hh == ll else (C(b, i) - ll) * 100.0 / (hh - ll)


def stoch_d(b, p, m, count, out, n):
    for k in range(0, n + 1):
        out[k] = NOVALUE
    if p > n or m > n:
        return
    count = min(count, n - (p + m - 1) + 1)
    for i in range(1, count + 1):
        sn = sd = 0.0
        for j in range(i, i + m):
            hh = max(H(b, k) for k in range(j, j + p))
            ll = min(L(b, k) for k in range(j, j + p))
            sn += C(b, j) - ll
            sd += hh - ll
        out[i] = 50.0 if sd == 0 else sn * 100.0 / sd


def rci(b, p, count, out, n):
    for k in range(0, n + 1):
        out[k] = NOVALUE
    count = min(count, n - p + 1)
    for i in range(1, count + 1):
        if p == 1:
            out[i] = 50.0
            continue
        closes = [C(b, t) for t in range(i, i + p)]
        ordered = sorted(closes)
        d = 0
        for t, c in enumerate(closes):
            dr = p - t  # oldest 1, newest p
            # Whole prices: closes within the tolerance are the same price, so the counts of
            # lower and equal closes come from their places in the sorted window.
            below = bisect.bisect_left(ordered, c)
            equal = bisect.bisect_right(ordered, c) - below
            pr2 = 2 * below + equal + 1
            d += (2 * dr - pr2) ** 2
        out[i] = 100.0 - 150.0 * d / ((p * p - 1.0) * p)


def vr(b, p, count, out, n):
    if p >= n:
        return
    count = min(count, n - p)
    for i in range(1, count + 1):
        s = [0, 0, 0]
        for m in range(i, i + p):
            a, c = C(b, m), C(b, m + 1)
            s[1 if a > c else (2 if a < c else 0)] += b[m][5]
        den = s[0] + 2 * s[2]
        out[i] = 100.0 if den == 0 else float(s[0] + 2 * s[1]) * 100.0 / float(den)


def ema(b, p, n, out):
    # bars without an average carry no value
    if p < 1 or p > n:
        for k in range(1, n + 1):
            out[k] = UNWRITTEN
        return
    valid = n - p + 1
    for k in range(valid + 1, n + 1):
        out[k] = UNWRITTEN
    e = sum(C(b, k) for k in range(valid, n + 1)) / p
    out[valid] = e
    a = 2.0 / (p + 1)
    for k in range(valid - 1, 0, -1):
        e = e + a * (C(b, k) - e)
        out[k] = e


def bollinger(s, b, p, count, n):
    if n < p or p < 2:
        return
    count = min(count, n - p + 1)
    sma(b, p, count, s.S, n, True)
    for i in range(1, count + 1):
        xs = [b[k][4] for k in range(i, i + p)]
        num = p * sum(x * x for x in xs) - sum(xs) ** 2
        var = float(num) / float(p * p)
        sg = 0.0 if var < 0 else math.sqrt(var)
        for k in (1, 2, 3):
            s.bu[k][i] = s.S[i] + k * sg
            s.bd[k][i] = s.S[i] - k * sg


def dmi(s, b, p, n):
    for k in range(1, 2001):
        if k < len(s.pdi):
            s.pdi[k] = 0.0
            s.mdi[k] = 0.0
    if n <= p + 1 or p < 1:
        return
    M = min(n - p, 2000)

    def mv(i):
        h, l, hj, lj, cj = b[i][2], b[i][3], b[i + 1][2], b[i + 1][3], b[i + 1][4]
        tr = h - min(l, cj) if cj < h else cj - l
        up, down = h - hj, lj - l
        pl = mi = 0
        if hj < h and l >= lj:
            pl = up
        elif hj >= h and l < lj:
            mi = down
        elif hj < h and l < lj:
            if up > down:
                pl = up
            elif down > up:
                mi = down
        return tr, pl, mi
    prev = None
    for i in range(M, 0, -1):
        tr = pl = mi = 0
        for k in range(i, i + p):
            a, bb, c = mv(k)
            tr += a; pl += bb; mi += c
        if tr == 0:
            pd, md = prev if prev else (50.0, 50.0)
        else:
            pd = math.trunc(float(10000 * pl) / float(tr)) / 100.0
            md = math.trunc(float(10000 * mi) / float(tr)) / 100.0
        s.pdi[i], s.mdi[i] = pd, md
        prev = (pd, md)


def hlband(s, b, p, count, n):
    used = min(n, 5440)
    if used < p + 1:
        return
    for i in range(1, min(count, used - p) + 1):
        h = max(H(b, k) for k in range(i + 1, i + p + 1))
        l = min(L(b, k) for k in range(i + 1, i + p + 1))
        s.S[i], s.S2[i], s.S3[i] = h, l, (h + l) / 2


def psycho(s, b, p, N, n):
    w = min(N, 2000)
    if w < p or p >= n:
        return
    for i in range(1, min(w - p + 1, n - p) + 1):
        u = sum(1 for k in range(i, i + p) if C(b, k) > C(b, k + 1))
        s.S[i] = u * 100.0 / p


def parabolic(s, b, n, step):
    for k in range(len(s.sar)):
        s.sar[k] = 0.0
    if n < 5:
        return
    r = min(n, 2000)
    sar = min(L(b, k) for k in range(r - 3, r + 1))
    e = max(H(b, k) for k in range(r - 3, r + 1))
    lng, a, t = True, 0.02, r
    s.sar[r - 3] = sar
    d = (e - sar) * a
    for k in range(r - 4, 0, -1):
        v = s.sar[k + 1] + d
        if not lng:
            if H(b, k) > v:
                lng = True
                v = min(L(b, j) for j in range(k, t + 1))
                e, a, t = H(b, k), 0.02, k
            elif L(b, k) < e:
                e = L(b, k); a += step
        else:
            if L(b, k) < v:
                lng = False
                v = max(H(b, j) for j in range(k, t + 1))
                e, a, t = L(b, k), 0.02, k
            elif H(b, k) > e:
                e = H(b, k); a += step
        s.sar[k] = v
        d = (e - v) * a


class NewPrice:
    def __init__(self, p, first):
        self.dir, self.p, self.lines = 0, min(p, 20), [first]

    def step(self, x):
        ln = self.lines
        if self.dir == 0:
            if ln[-1] < x:
                self.dir = 1; ln.append(x); return 1
            if ln[-1] > x:
                self.dir = -1; ln.append(x); return -1
            return 0
        new = (ln[-1] < x) if self.dir == 1 else (ln[-1] > x)
        if new:
            if len(ln) - 1 >= self.p:
                ln.pop(0)
            ln.append(x)
            return 0
        if (x < ln[0]) if self.dir == 1 else (x > ln[0]):
            # the lines turn: the newest two stay, newest first
            if self.p >= 2 and len(ln) > 1:
                self.lines = [ln[-1], ln[-2]]
            else:
                self.lines = [ln[-2] if len(ln) > 1 else ln[0]]
            self.dir = -self.dir
            self.lines.append(x)
            return self.dir
        return 0


class Kagi:
    def __init__(self, b, p, n):
        self.ok = False
        if p > 30 or n <= 1:
            return
        self.up, self.down = (100.0 + p) / 100.0, (100.0 - p) / 100.0
        self.R = C(b, n)
        d = 0
        for k in range(n - 1, 0, -1):
            if C(b, k) >= self.R * self.up:
                d = 1; break
            if C(b, k) <= self.R * self.down:
                d = -1; break
        if d == 0:
            return
        self.dir, self.P1, self.P2 = d, self.R, self.R
        self.upf, self.downf, self.ok = d == 1, d != 1, True

    def step(self, x):
        if self.dir == 1 and x <= self.R * self.down:
            self.dir, self.P2, self.P1 = -1, self.P1, self.R
        elif self.dir == -1 and x >= self.R * self.up:
            self.dir, self.P2, self.P1 = 1, self.P1, self.R
        if self.dir == 1:
            if x > self.R:
                self.R = x
                if not self.upf and x > self.P2:
                    self.upf, self.downf = True, False
                    return 1
        elif x < self.R:
            self.R = x
            if not self.downf and x < self.P2:
                self.downf, self.upf = True, False
                return -1
        return 0


def holds(r, p, n):
    t = n - p + 1
    if r in (1, 4, 6, 7, 10): return t > 1
    if r == 2: return t - p >= 2
    if r == 5: return t > 2
    if r == 13: return t - p + 1 > 0
    if r == 8: return p <= 200
    if r == 11: return p <= 20
    if r == 12: return fge(2.0, (p - 2) * 0.02)
    if r == 15: return p <= 30
    return True


# ---------------------------------------------------------------- tests
def above(c1, x1, c0, x0): return c1 <= x1 and c0 > x0
def below(c1, x1, c0, x0): return c1 >= x1 and c0 < x0
def falls(s0, s1, v): return s0 <= v and s1 > v
def rises(s0, s1, v): return s0 >= v and s1 < v


def entry(st, s, b, r, buy, p, N, i):
    S = s.S; c0, c1 = C(b, i), C(b, i + 1)
    if r in (1, 3, 13):
        if feq(S[i + 1], NOVALUE if r == 1 else UNWRITTEN): return False
        return above(c1, S[i + 1], c0, S[i]) if buy else below(c1, S[i + 1], c0, S[i])
    if r in (2, 4, 5, 6, 10, 16):
        mark = UNWRITTEN if r in (2, 10, 16) else NOVALUE
        if feq(S[i + 1], mark): return False
        lo, hi = {2: (30, 80), 4: (20, 80), 5: (20, 80), 6: (-80, 80), 10: (50, 200), 16: (25, 75)}[r]
        return falls(S[i], S[i + 1], lo) if buy else rises(S[i], S[i + 1], hi)
    if r == 7:
        if not i < N - p: return False
        if buy:
            u = s.bu[2]
            return not feq(u[i + 1], NOVALUE) and above(c1, u[i + 1], c0, u[i])
        d = s.bd[2]
        return not feq(d[i + 1], 0) and below(c1, d[i + 1], c0, d[i])
    if r == 8:
        if buy and feq(S[i], NOVALUE): return False
        if not S[i] > 0: return False
        dv = (c0 - S[i]) / S[i] * 100; th = p / 5.0
        return (dv <= -th or feq(dv, -th)) if buy else (dv >= th or feq(dv, th))
    if r == 9:
        p1, m1, p0, m0 = s.pdi[i + 1], s.mdi[i + 1], s.pdi[i], s.mdi[i]
        if any(feq(x, UNWRITTEN) for x in (p1, m1, p0, m0)): return False
        if buy: return not feq(p1, m1) and not feq(p0, m0) and p1 < m1 and p0 > m0
        return p1 > m1 and p0 < m0
    if r == 11: return st.step(c0) == (1 if buy else -1)
    if r == 12: return H(b, i) > s.sar[i] if buy else L(b, i) < s.sar[i]
    if r == 14:
        if feq(S[i + 1], 0): return False
        return above(c1, S[i + 1], c0, S[i]) if buy else below(c1, s.S2[i + 1], c0, s.S2[i])
    if r == 15: return st.step(c0) == (1 if buy else -1)
    return False


def exit_(st, s, b, r, buy, e):
    S = s.S; c0, c1 = C(b, e), C(b, e + 1)
    if r in (1, 3, 13, 7):
        return below(c1, S[e + 1], c0, S[e]) if buy else above(c1, S[e + 1], c0, S[e])
    if r in (2, 4, 5, 6, 10, 16):
        lo, hi = {2: (30, 80), 4: (20, 80), 5: (20, 80), 6: (-80, 80), 10: (50, 200), 16: (25, 75)}[r]
        return S[e] >= hi if buy else S[e] <= lo
    if r == 8:
        return (c1 < S[e + 1] and c0 >= S[e]) if buy else (c1 > S[e + 1] and c0 <= S[e])
    if r == 9:
        p1, m1, p0, m0 = s.pdi[e + 1], s.mdi[e + 1], s.pdi[e], s.mdi[e]
        if any(feq(x, UNWRITTEN) for x in (p1, m1, p0, m0)): return False
        if buy: return not feq(p1, m1) and not feq(p0, m0) and p1 > m1 and p0 < m0
        return p1 < m1 and p0 > m0
    if r == 11 or r == 15: return st.step(c0) == (-1 if buy else 1)
    if r == 12: return L(b, e) < s.sar[e] if buy else H(b, e) > s.sar[e]
    if r == 14:
        return below(c1, s.S3[e + 1], c0, s.S3[e]) if buy else above(c1, s.S3[e + 1], c0, s.S3[e])
    return False


# ---------------------------------------------------------------- backtest and sweep
def backtest(b, n, N, r, p, buy, intraday, unit, updown, s):
    for k in range(1, min(N + 1, 5440) + 1):
        s.S[k] = UNWRITTEN; s.S2[k] = UNWRITTEN
    trades = []
    if not holds(r, p, n):
        return None, trades
    st = None
    if r == 1: sma(b, p, n - p + 1, s.S, n, True)
    elif r == 2: rsi(b, p, n - 2 * p + 1, s.S, n)
    elif r == 3: midpoint(b, p, n - 2 * p + 1, s.S, n)
    elif r == 4: stoch_k(b, p, n - p + 1, s.S, n)
    elif r == 5: stoch_d(b, p, 3, n - p - 1, s.S, n)
    elif r == 6: rci(b, p, n - p + 1, s.S, n)
    elif r == 7:
        for k in (1, 2, 3):
            s.bu[k] = [0.0] * len(s.S); s.bd[k] = [0.0] * len(s.S)
        bollinger(s, b, p, n - p + 1, n)
    elif r == 8: sma(b, 5, n - 4, s.S, n, True)
    elif r == 9: dmi(s, b, p, n)
    elif r == 10: vr(b, p, n - p, s.S, n)
    elif r == 11: st = NewPrice(p, C(b, N))
    elif r == 12: parabolic(s, b, n, (p - 2) * 20 / 1000.0)
    elif r == 13: ema(b, p, n, s.S)
    elif r == 14:
        for k in range(1, min(5440, N + 1) + 1): s.S[k] = 0.0
        hlband(s, b, p, N + 1, n)
    elif r == 15:
        st = Kagi(b, p, n)
        if not st.ok: return None, trades
    elif r == 16: psycho(s, b, p, N, n)
    nextopen = not intraday
    start = N - 4 if r == 12 else N - 1
    # entry-only pass: its lasting effect is the state of technicals 11 and 15
    for i in range(start, 0, -1):
        if entry(st, s, b, r, buy, p, N, i): break
    acc = dict(k=0, ret=0.0, rise=0.0, fall=0.0, end=0.0, gg=0.0, gl=0.0, w=0, l=0, lg=0.0, ll=0.0, hw=0, hl=0,
               es=2)

    def record(prov, i, e, A, B):
        if A <= -2147483647 or A >= 2147483647 or B <= -2147483647 or B >= 2147483647 or A == 0:
            return
        acc['ret'] = f32(acc['ret'] + (B - A) / A)
        if B > A:
            acc['gg'] = f32(acc['gg'] + (B - A))
            if not prov: acc['w'] += 1
            if B - A > acc['lg']: acc['lg'] = f32(B - A)
            if i - e > 0: acc['hw'] += i - e
        elif B < A:
            acc['gl'] = f32(acc['gl'] + (A - B))
            if not prov: acc['l'] += 1
            if A - B > acc['ll']: acc['ll'] = f32(A - B)
            if i - e > 0: acc['hl'] += i - e
        trades.append((b[i][0], A, b[max(e, 1)][0], B))

    i = start
    while i >= 1:
        if entry(st, s, b, r, buy, p, N, i):
            if nextopen and i > 1:
                k0, P = 1, O(b, i - 1)
            else:
                k0, P = 0, C(b, i)
            js = [j for j in range(i - k0, i - k0 - updown, -1) if j >= 1]
            hm = max([0.0] + [H(b, j) for j in js]); lm = min([2147483647.0] + [L(b, j) for j in js])
            ce = C(b, js[-1]) if js else 0.0
            if P > 0:
                acc['rise'] = f32(acc['rise'] + (hm - P) / P)
                acc['fall'] = f32(acc['fall'] + (lm - P) / P)
                acc['end'] = f32(acc['end'] + (ce - P) / P)
            ex = 0
            for e in range(i - 1, 0, -1):
                if exit_(st, s, b, r, buy, e):
                    ex = e; break
            if ex == 0:
                acc['es'] = 0
                last = b[1][4] * unit
                A = last if i == 1 else (b[i - 1][1] if nextopen else b[i][4]) * unit
                record(True, i, 0, A, last)
                break
            if not nextopen:
                acc['k'] += 1
                record(False, i, ex, b[i][4] * unit, b[ex][4] * unit)
            else:
                B = (b[1][4] if ex == 1 else b[ex - 1][1]) * unit
                A = (b[1][4] if i == 1 else b[i - 1][1]) * unit
                counted = i > 1 and ex > 1
                record(not counted, i, ex, A, B)
                if counted: acc['k'] += 1
            if ex == 1 and not intraday:
                acc['es'] = 1
            i = ex
        i -= 1
    k = acc['k']
    if k <= 3:
        return None, trades
    res = {'tech': r, 'param': p, 'k': k}
    gg, gl = acc['gg'], acc['gl']
    res['profit'] = f32(gg - gl if buy else gl - gg)
    res['gp'] = gg if buy else gl
    res['gl'] = gl if buy else gg
    res['w'] = acc['w'] if buy else acc['l']
    res['l'] = acc['l'] if buy else acc['w']
    res['rise'] = f32(acc['rise'] / k * 100); res['fall'] = f32(acc['fall'] / k * 100)
    res['end'] = f32(acc['end'] / k * 100)
    res['lg'] = acc['lg'] if buy else acc['ll']
    res['ll'] = acc['ll'] if buy else acc['lg']
    w, l = res['w'], res['l']
    res['ag'] = f32(res['gp'] / w) if w else 0.0
    res['al'] = f32(res['gl'] / l) if l else 0.0
    hw, hl = (acc['hw'], acc['hl']) if buy else (acc['hl'], acc['hw'])
    res['hw'] = hw // w if w else 0
    res['hl'] = hl // l if l else 0
    res['es'] = acc['es']
    g, lo = res['ag'], res['al']
    if fge(g, 0) and fle(g, 2147483647.0) and fge(lo, 0) and fle(lo, 2147483647.0):
        res['payoff'] = NOLOSS if feq(0, lo) else f32(g / lo)
    else:
        res['payoff'] = -100.0 if feq(0, g) else (100.0 if feq(0, lo) else NOLOSS)
    res['wr'] = f32(w / (w + l) * 100) if k > 0 and w + l > 0 else 0.0
    return res, trades


def sweep(b, n, period, buy, intraday, unit, updown):
    N = min(period, n)
    pmax = 660 if intraday else min(660, math.trunc(n * 0.33))
    s = Series(30000)
    results, trades = [], {}
    for p in range(3, pmax + 1):
        for r in range(1, 17):
            res, tl = backtest(b, n, N, r, p, buy, intraday, unit, updown, s)
            if tl: trades[(r, p)] = tl
            if res: results.append(res)
    return N, pmax, results, trades


# ---------------------------------------------------------------- comparison
def fmt(x): return '%.9g' % x


def expected_rows(results):
    rows = []
    for r in results:
        rows.append([r['tech'], r['param'], fmt(r['profit']), fmt(r['wr']), r['w'], r['l'], r['k'], fmt(r['gp']),
                     fmt(r['gl']), fmt(r['rise']), fmt(r['fall']), fmt(r['end']), fmt(r['lg']), fmt(r['ll']),
                     fmt(r['ag']), fmt(r['al']), fmt(r['payoff']), r['hw'], r['hl'], r['es']])
    return [[str(x) for x in row] for row in rows]


def compare(label, out, N, pmax, results, trades):
    lines = out.splitlines()
    problems = []
    head = lines[0].split()
    if int(head[3]) != N or int(head[5]) != pmax:
        problems.append('%s: N/Pmax %s %s, expected %d %d' % (label, head[3], head[5], N, pmax))
    got = [l.split()[1:] for l in lines if l.startswith('R ')]
    got_trades = {}
    for l in lines:
        if l.startswith('T '):
            f = [int(x) for x in l.split()[1:]]
            got_trades.setdefault((f[0], f[1]), []).append(tuple(f[2:]))
    if got_trades != trades:
        keys = sorted(set(got_trades) | set(trades))
        bad = [k for k in keys if got_trades.get(k) != trades.get(k)]
        problems.append('%s: trade lists differ for %d pairs, first %s: got %s expected %s' % (
            label, len(bad), bad[0], got_trades.get(bad[0]), trades.get(bad[0])))
    exp = expected_rows(results)
    if len(got) != len(exp):
        problems.append('%s: %d results, expected %d' % (label, len(got), len(exp)))
        return problems
    # Expected order: profit descending; the top group by win rate, win count, parameter.
    def profit(row): return float(row[2])
    exp.sort(key=lambda row: -profit(row))
    top = 1
    while top < len(exp) and feq(profit(exp[top]), profit(exp[0])):
        top += 1
    exp[:top] = sorted(exp[:top], key=lambda row: (-float(row[3]), -int(row[4]), int(row[1])))
    # ranks: competition ranking by profit
    ranks, prev, shared, rank = [], None, 0, 0
    for row in exp:
        if prev is None: rank, shared = 1, 1
        elif feq(profit(row), prev): shared += 1
        else: rank, shared = rank + shared, 1
        ranks.append(str(rank)); prev = profit(row)
    got_ranks = [row[0] for row in got]
    got_rows = [row[1:] for row in got]
    if got_ranks != ranks:
        problems.append('%s: ranks differ' % label)
    # the top group in order; every group of equal profit as a set
    if got_rows[:top] != exp[:top]:
        problems.append('%s: top group differs:\n got %s\n exp %s' % (label, got_rows[:top], exp[:top]))
    i = 0
    while i < len(exp):
        j = i
        while j < len(exp) and feq(profit(exp[j]), profit(exp[i])):
            j += 1
        if sorted(got_rows[i:j]) != sorted(exp[i:j]):
            problems.append('%s: group at %d differs:\n got %s\n exp %s' % (label, i, sorted(got_rows[i:j])[:3],
                                                                            sorted(exp[i:j])[:3]))
            break
        i = j
    return problems


def write_bars(path, bars):
    with open(path, 'w') as f:
        for row in bars[1:]:
            f.write(','.join(str(x) for x in row) + '\n')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--runner', required=True)
    ap.add_argument('--workdir')
    a = ap.parse_args()
    work = a.workdir or tempfile.mkdtemp(prefix='simref')
    cases = [('day', 200, 150, False, 100, 10), ('5m', 110, 100, True, 1000, 5)]
    problems, checked = [], 0
    for kind, count, period, intraday, unit, updown in cases:
        bars = make_bars(count, 7 + count, intraday)
        path = os.path.join(work, 'bars-%s.csv' % kind)
        write_bars(path, bars)
        n = count
        for mode in ('buy', 'sell'):
            out = subprocess.run([a.runner, path, kind, str(period), mode, '--unit', str(unit), '--updown',
                                  str(updown)], capture_output=True, text=True)
            if out.returncode not in (0,):
                problems.append('%s %s: runner failed: %s' % (kind, mode, out.stderr))
                continue
            N, pmax, results, trades = sweep(bars, n, period, mode == 'buy', intraday, unit, updown)
            techs = sorted(set(r['tech'] for r in results))
            if len(techs) != 16:
                problems.append('%s %s: the fixture gives results for technicals %s only' % (kind, mode, techs))
            checked += len(results)
            problems += compare('%s %s' % (kind, mode), out.stdout, N, pmax, results, trades)
            print('%s %s: %d results, %d trade lists, technicals with results %s' % (
                kind, mode, len(results), len(trades), techs))
    for p in problems:
        print('MISMATCH', p)
    print('checked %d results' % checked)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
