# Golden values for the indicator arithmetic, computed once with the R package TTR.
# Writes ttr_bars.csv (the fixed 500-bar series) and ttr_golden.csv (long form:
# name,p1,p2,p3,k,value with k = 1 for the newest bar). Run through ttr_golden.sh.
suppressPackageStartupMessages(library(TTR))

args <- commandArgs(trailingOnly = TRUE)
outdir <- if (length(args) >= 1) args[1] else "."

set.seed(20261213)
N <- 500
close <- numeric(N); open <- numeric(N); high <- numeric(N); low <- numeric(N)
close[1] <- 2000
open[1] <- 1990
for (i in 1:N) {
  if (i > 1) {
    open[i] <- round(close[i - 1] * exp(rnorm(1, 0, 0.006)))
    close[i] <- max(100, round(close[i - 1] * exp(rnorm(1, 0, 0.018))))
  }
  high[i] <- max(open[i], close[i]) + round(abs(rnorm(1, 0, 12)))
  low[i] <- min(open[i], close[i]) - round(abs(rnorm(1, 0, 12)))
}
volume <- round(exp(rnorm(N, 13, 0.5)))
days <- seq(as.Date("2024-01-04"), by = "day", length.out = 800)
days <- days[!(format(days, "%u") %in% c("6", "7"))][1:N]
key <- as.integer(format(days, "%Y%m%d"))

# Bar k (1 = newest) is chronological index N - k + 1.
bars <- data.frame(k = N:1, key = key, open = open, high = high, low = low,
                   close = close, volume = volume)
write.csv(bars[N:1, ], file.path(outdir, "ttr_bars.csv"), row.names = FALSE, quote = FALSE)

rows <- list()
emit <- function(name, v, p1 = 0, p2 = 0, p3 = 0) {
  v <- as.numeric(v)
  i <- which(!is.na(v) & is.finite(v))
  if (length(i) == 0) return()
  rows[[length(rows) + 1]] <<- data.frame(name = name, p1 = p1, p2 = p2, p3 = p3,
                                          k = N - i + 1, value = sprintf("%.16g", v[i]))
}
lagv <- function(v, l) if (l == 0) v else c(rep(NA, l), v[1:(length(v) - l)])
HLC <- cbind(high, low, close)
mid <- (high + low) / 2

# Averages of a price kind (1 open, 2 high, 3 low, 4 close, 5 mid).
kinds <- list(open, high, low, close, mid)
for (n in c(1, 5, 25, 75)) emit("sma", SMA(close, n), n, 4)
for (kd in c(1, 2, 3, 5)) emit("sma", SMA(kinds[[kd]], 25), 25, kd)
emit("volume_sma", SMA(volume, 25), 25)
emit("volume_deviation", (volume - SMA(volume, 25)) * 100 / SMA(volume, 25), 25)

# EMA seeded with the plain mean of the first n values, ratio 2 / (n + 1).
for (n in c(1, 12, 26)) emit("ema", EMA(close, n), n)

# Stochastics. fastK with smooth = m is the ratio of the summed numerators and
# denominators (the sum-ratio %D); TTR's fastD is instead the mean of %K.
for (n in c(9, 14)) emit("stoch_k", stoch(HLC, nFastK = n, nFastD = 1, nSlowD = 1)[, "fastK"] * 100, n)
sumD <- stoch(HLC, nFastK = 14, nFastD = 1, nSlowD = 1, smooth = 3)[, "fastK"] * 100
emit("stoch_d_sumratio", sumD, 14, 3)
emit("stoch_d_meanofk", SMA(stoch(HLC, nFastK = 14, nFastD = 1, nSlowD = 1)[, "fastK"] * 100, 3), 14, 3)
emit("stoch_slow_d", SMA(sumD, 3), 14, 3, 3)
# %K smoothed by (K + 2 x previous) / 3, seeded with the oldest unsmoothed %K.
k9 <- stoch(HLC, nFastK = 9, nFastD = 1, nSlowD = 1)[, "fastK"] * 100
sm <- rep(NA, N); first <- which(!is.na(k9))[1]; sm[first] <- k9[first]
for (i in (first + 1):N) sm[i] <- (k9[i] + 2 * sm[i - 1]) / 3
emit("stoch_k_smooth", sm, 9)

# Midpoint of the highest high and lowest low (cloud lines).
for (n in c(9, 26, 52)) emit("midpoint", DonchianChannel(cbind(high, low), n)[, "mid"], n)

# Rank correlation: Spearman's 1 - 6 sum d^2 / (n (n^2 - 1)) with tied closes sharing
# their mean rank; without ties it equals the correlation of ranks (stats::cor).
for (n in c(9, 26)) {
  form <- rep(NA, N); lib <- rep(NA, N); all <- rep(NA, N)
  for (i in n:N) {
    w <- close[(i - n + 1):i]
    d <- (1:n) - rank(w, ties.method = "average")
    form[i] <- 100 * (1 - 6 * sum(d^2) / (n * (n^2 - 1)))
    all[i] <- 100 * cor(1:n, w, method = "spearman")
    if (!any(duplicated(w))) lib[i] <- all[i]
  }
  emit("rci", form, n)
  emit("rci_spearman", all, n)
  emit("rci_spearman_noties", lib, n)
}

# RSI as simple sums of up and down moves (TTR's SMA form) and Wilder's form.
for (n in c(9, 14)) {
  emit("rsi", RSI(close, n, maType = "SMA"), n)
  emit("rsi_wilder", RSI(close, n), n)
}
emit("volume_rsi", RSI(volume, 14, maType = "SMA"), 14)

# Volume ratio: (unchanged + 2 up) / (unchanged + 2 down) of the volumes, in percent.
dc <- c(NA, diff(close))
for (n in c(10, 25)) {
  up <- runSum(ifelse(dc > 0, volume, 0), n)
  dn <- runSum(ifelse(dc < 0, volume, 0), n)
  un <- runSum(ifelse(dc == 0, volume, 0), n)
  emit("volume_ratio", ifelse(un + 2 * dn == 0, 100, (un + 2 * up) * 100 / (un + 2 * dn)), n)
}

emit("vwma", VWMA(close, volume, 25), 25)
for (n in c(2, 10)) emit("roc", (ROC(close, n - 1, type = "discrete") + 1) * 100, n)
emit("psychological", runSum(as.numeric(dc > 0), 12) * 100 / 12, 12)

# Bollinger: centre average over n, population deviation over m.
emit("bollinger_centre", SMA(close, 25), 25)
emit("bollinger_sigma", runSD(close, 20, sample = FALSE), 20)

# MACD: EMA difference; the signal is a simple average here (TTR's default is an EMA).
macd <- EMA(close, 12) - EMA(close, 26)
macd[26] <- NA  # the long EMA's seed bar carries no MACD value
emit("macd", macd, 12, 26, 9)
emit("macd_signal_sma", SMA(macd, 9), 12, 26, 9)
emit("macd_signal_ema", EMA(macd[!is.na(macd)], 9)[match(seq_len(N), which(!is.na(macd)))], 12, 26, 9)

# Rolling linear-regression slope of the closes against time.
t <- as.numeric(seq_len(N))
for (n in c(2, 10, 30)) {
  slope <- runCov(close, t, n) / runVar(t, n = n)
  emit("vector", lagv(slope, 0), n)
  if (n == 10) emit("vector_signal", SMA(slope, 5), n, 5)
}

# Directional movement, modified (Wilder) method: DI from Wilder sums, ADX an EMA of DX
# with ratio 1 / a seeded by the mean of the first a DX values.
for (f in c(14)) {
  adx <- ADX(HLC, n = f)
  emit("dmi_plus", adx[, "DIp"], f)
  emit("dmi_minus", adx[, "DIn"], f)
  dx <- adx[, "DX"]
  for (a in c(9, 14)) {
    ax <- rep(NA, N); ok <- which(!is.na(dx))
    ax[ok] <- EMA(dx[ok], a, wilder = TRUE)
    ax[ok[a]] <- NA  # the seed mean itself is not an ADX value here
    emit("adx", ax, f, a)
    for (r in c(2, 9)) emit("adxr", (ax + lagv(ax, r - 1)) / 2, f, a, r)
  }
}

# Directional movement, plain method: moving sums, DI and ADX truncated to two decimals,
# DX as a fraction. Written as a loop in the order of the running sums.
dmi_plain <- function(f, a) {
  tr <- rep(NA, N); pdm <- rep(NA, N); mdm <- rep(NA, N)
  for (i in 2:N) {
    tr[i] <- max(high[i], close[i - 1]) - min(low[i], close[i - 1])
    u <- high[i] - high[i - 1]; d <- low[i - 1] - low[i]
    p <- 0; m <- 0
    if (u > 0 && d <= 0) p <- u
    else if (u <= 0 && d > 0) m <- d
    else if (u > 0 && d > 0) { if (u > d) p <- u else if (d > u) m <- d }
    pdm[i] <- p; mdm[i] <- m
  }
  dip <- rep(NA, N); dim <- rep(NA, N); adx <- rep(NA, N)
  st <- 0; sp <- 0; sm <- 0; s <- 0; pp <- 0; pm <- 0; dxs <- c(); prevdx <- NA; ps <- 0; pmv <- 0
  for (j in 1:(N - 1)) {
    i <- j + 1
    st <- st + tr[i]; sp <- sp + pdm[i]; sm <- sm + mdm[i]
    if (j > f) { st <- st - tr[i - f]; sp <- sp - pdm[i - f]; sm <- sm - mdm[i - f] }
    if (j >= f) {
      if (st != 0) {
        pp <- sp / st * 100; pm <- sm / st * 100
        dip[i] <- trunc(sp / st * 10000) / 100; dim[i] <- trunc(sm / st * 10000) / 100
        ps <- dip[i]; pmv <- dim[i]
      } else {
        if (ps != 0 || pmv != 0) { dip[i] <- ps; dim[i] <- pmv } else { dip[i] <- 50; dim[i] <- 50; ps <- 50; pmv <- 50 }
      }
      if (pp + pm != 0) dx <- abs(pp - pm) / (pp + pm) else dx <- if (is.na(prevdx)) 0.5 else prevdx
      prevdx <- dx
      dxs <- c(dxs, dx)
      s <- s + dx
      if (length(dxs) > a) s <- s - dxs[length(dxs) - a]
      if (length(dxs) >= a) adx[i] <- trunc(s / a * 10000) / 100
    }
  }
  list(dip = dip, dim = dim, adx = adx)
}
pl <- dmi_plain(14, 9)
emit("dmi_plain_plus", pl$dip, 14)
emit("dmi_plain_minus", pl$dim, 14)
emit("adx_plain", pl$adx, 14, 9)

# Parabolic stop and reverse without a cap on the acceleration factor, seeded from the
# four oldest bars (TTR's SAR caps the factor and is seeded differently).
sar_plain <- function(af0, step) {
  sar <- rep(NA, N); ep <- max(high[1:4]); sar[4] <- min(low[1:4]); rising <- TRUE
  af <- af0; rev <- 1
  for (i in 5:N) {
    sar[i] <- sar[i - 1] + af * (ep - sar[i - 1])
    if (!rising) {
      if (high[i] > sar[i]) { sar[i] <- min(low[rev:i]); ep <- high[i]; af <- af0; rev <- i; rising <- TRUE }
      else if (low[i] < ep) { ep <- low[i]; af <- af + step }
    } else {
      if (low[i] < sar[i]) { sar[i] <- max(high[rev:i]); ep <- low[i]; af <- af0; rev <- i; rising <- FALSE }
      else if (high[i] > ep) { ep <- high[i]; af <- af + step }
    }
  }
  sar
}
emit("sar", sar_plain(0.02, 0.02), 20, 20)
emit("sar_ttr_capped", SAR(cbind(high, low), accel = c(0.02, 0.2)), 20, 20)

out <- do.call(rbind, rows)
write.csv(out, file.path(outdir, "ttr_golden.csv"), row.names = FALSE, quote = FALSE)
cat(sprintf("%d golden values written\n", nrow(out)))
