"""Prints the exact references of mann_whitney_api_test.cpp: p-values of large
samples from whole-number counts of arrangements (Python integers), shown to
40 digits with mpmath."""
import mpmath as m
from math import comb

m.mp.dps = 50


def show(label, count, total):
    print(label, m.nstr(m.mpf(count) / total, 40))


def box_counts(f, o, top):
    """Coefficients 0..top of the Gaussian binomial [f + o choose f]: the
    arrangements of untied samples of f and o values by U."""
    c = [0] * (top + 1)
    c[0] = 1
    for i in range(1, f + 1):
        for k in range(i, top + 1):
            c[k] += c[k - i]
        s = o + i
        for k in range(top, s - 1, -1):
            c[k] -= c[k - s]
    return c


def at_most(keys, n1, bound):
    """The n1-subsets of the ascending whole keys whose sum is at most bound,
    by groups of equal keys (j of a group of t in C(t, j) ways), keeping only
    states that the least completion keeps within the bound."""
    groups = []
    for k in keys:
        if groups and groups[-1][0] == k:
            groups[-1][1] += 1
        else:
            groups.append([k, 1])
    rest = []  # the keys after each group, ascending
    after = []
    for g in reversed(groups):
        after.append(list(rest))
        rest = [g[0]] * g[1] + rest
    after.reverse()
    states = {(0, 0): 1}
    for (key, t), later in zip(groups, after):
        prefix = [0]
        for v in later:
            prefix.append(prefix[-1] + v)
        new = {}
        for (chosen, s), ways in states.items():
            for j in range(0, min(t, n1 - chosen) + 1):
                c, total = chosen + j, s + j * key
                left = n1 - c
                if left > len(later) or total + prefix[left] > bound:
                    continue
                new[(c, total)] = new.get((c, total), 0) + ways * comb(t, j)
        states = new
    return sum(w for (c, s), w in states.items() if c == n1)


# Untied 600 vs 600: x = 1..600 with its largest q values moved up by r, so
# U = q r; the lower tail counts U <= q r, the two-sided tail twice that.
f = o = 600
total = comb(f + o, f)
cases = [(7, 500), (20, 600), (50, 600)]
c = box_counts(f, o, max(q * r for q, r in cases))
for q, r in cases:
    u = q * r
    lower = sum(c[: u + 1])
    show("untied 600 q=%d r=%d less" % (q, r), lower, total)
    show("untied 600 q=%d r=%d two-sided" % (q, r), 2 * lower, total)

# Untied 600 vs 600 interleaved (x even, y odd): U = 179700, near the
# middle, where the counts pass the range of a double (a minute or two).
c = box_counts(f, o, 179700)
lower = sum(c)
show("untied 600 interleaved less", lower, total)
show("untied 600 interleaved greater", total - lower + c[-1], total)

# Tied 508 vs 508: the values 0..126, each 8 times; x holds every value 0..62
# (504) and four values equal to g. Doubled mid-ranks of value v: 16 v + 9.
keys = [16 * v + 9 for v in range(127) for _ in range(8)]
total = comb(1016, 508)
for g in (70, 90, 126):
    w2 = sum(16 * v + 9 for v in range(63)) * 8 + 4 * (16 * g + 9)
    lower = at_most(keys, 508, w2)
    # The tie groups are alike, so the distribution is symmetric about E.
    show("tied 1016 g=%d less" % g, lower, total)
    show("tied 1016 g=%d two-sided" % g, 2 * lower, total)
