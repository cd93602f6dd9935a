"""Prints the log-probabilities of methods_test.cpp's large tables (mpmath, 40 digits)."""
import mpmath as m

m.mp.dps = 40


def lf(n):
    return m.loggamma(m.mpf(n) + 1)


def log_table(rows):
    row_totals = [sum(r) for r in rows]
    col_totals = [sum(c) for c in zip(*rows)]
    return (sum(lf(x) for x in row_totals) + sum(lf(x) for x in col_totals) - lf(sum(row_totals))
            - sum(lf(x) for r in rows for x in r))


for t in ([[333400, 333100, 333600], [333200, 333700, 333000]],
          [[3334000, 3331000, 3336000], [3332000, 3337000, 3330000]],
          [[222300, 222000, 222500], [222100, 222400, 222200], [222600, 221900, 222000]]):
    print(m.nstr(log_table(t), 25))
