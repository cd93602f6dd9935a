"""Prints the 40-digit references of saddle_point_test.cpp (mpmath)."""
import mpmath as m

m.mp.dps = 50


def lf(n):
    return m.loggamma(m.mpf(n) + 1)


def stirling_error(n):
    n = m.mpf(n)
    return lf(n) - (m.log(m.sqrt(2 * m.pi * n)) + n * m.log(n) - n)


def log_binomial(x, n, p):
    p = m.mpf(p)
    return lf(n) - lf(x) - lf(n - x) + x * m.log(p) + (n - x) * m.log(1 - p)


def log_hyper(x, r, b, n):
    return lf(r) - lf(x) - lf(r - x) + lf(b) - lf(n - x) - lf(b - n + x) - lf(r + b) + lf(n) + lf(r + b - n)


def log_table(cells, rows, cols):
    n = sum(rows)
    return sum(lf(r) for r in rows) + sum(lf(c) for c in cols) - lf(n) - sum(lf(c) for c in cells)


def log_multinomial(x, p):
    n = sum(x)
    return lf(n) - sum(lf(c) for c in x) + sum(c * m.log(m.mpf(q)) for c, q in zip(x, p))


def show(v):
    print(m.nstr(v, 20))


for n in (16, 36, 81, 501, 123456):
    show(stirling_error(n))
for x, n, p in ((3, 10, "0.1"), (500, 1000, "0.5"), (7, 2000000, "1e-6"), (1999990, 2000000, "0.999995")):
    show(log_binomial(x, n, p))
for x, r, b, n in ((20000, 40037, 39950, 39950), (5829225, 11521918, 11521918, 11590184), (1, 5, 5, 5)):
    show(log_hyper(x, r, b, n))
show(log_table([3, 1, 4, 1, 5, 9, 2, 6, 5], [8, 15, 13], [6, 12, 18]))
show(log_table([30000, 30037, 29950, 30000], [60037, 59950], [59950, 60037]))
show(log_multinomial([10, 20, 30], ["0.2", "0.3", "0.5"]))
