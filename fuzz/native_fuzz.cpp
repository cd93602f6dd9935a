// The native face under hostile input: every tarvik_ call with decoded data,
// sizes and options. Whatever the input: the call returns its result's
// status, a status from the table (never an internal fault), a message and a
// note terminated within their fields, nothing written past the caller's
// record or into an input, probabilities in [0, 1] with the p-value inside
// its interval, and one seed giving one answer.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "support/checks.hpp"
#include "support/input.hpp"
#include "tarvik/api.h"

namespace {

using namespace tarvik::fuzz;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A result record with guard bytes after it, and a size the caller may have
// set smaller (an older caller).
class Record {
 public:
  // Size of the tail of guard bytes behind the record; an overrun of up to 64 bytes lands in it
  // and is found by check().
  static constexpr std::size_t kGuard = 64;

  // The buffer holds a whole tarvik_result whatever size the record claims, so that check() can
  // place the guard bytes at a fixed offset and get() can be read as the full type.
  explicit Record(std::size_t size) : bytes_(sizeof(tarvik_result) + kGuard, 0xA5) {
    tarvik_result r;
    tarvik_result_init(&r);
    // The record is initialised in a local and copied in, which leaves the 0xA5 bytes after it as
    // they were. The claimed size must be set after this copy, since the copy brings the size that
    // tarvik_result_init wrote.
    std::memcpy(bytes_.data(), &r, sizeof r);
    size_ = size;
    get()->size = size;
  }
  tarvik_result* get() { return reinterpret_cast<tarvik_result*>(bytes_.data()); }

  void check(const char* call) {
    for (std::size_t i = sizeof(tarvik_result); i < bytes_.size(); ++i) {
      if (bytes_[i] != 0xA5) fail("%s wrote past the result record", call);
    }
    if (get()->size != size_) fail("%s changed the record's size", call);
  }

 private:
  std::vector<unsigned char> bytes_;
  std::size_t size_;
};

void check_probability_field(const char* call, const char* what, double p) {
  // NaN passes here as a field the call did not fill. check_result therefore tests pvalue for NaN
  // by itself once the call has succeeded.
  if (std::isnan(p)) return;
  if (p < 0 || p > 1) fail("%s gave %s = %.17g, outside [0, 1]", call, what, p);
}

// A record too small to hold its status is refused and left as it was.
constexpr std::size_t kLeastRecord = offsetof(tarvik_result, status) + sizeof(int);

// Checks as much of the record as its claimed size allows: nothing but the return code below
// kLeastRecord, the status as well for a shortened record, and every later test for a full one.
// The size tests must stay ahead of the reads they guard.
void check_result(const char* call, int rc, tarvik_result& r, std::size_t size) {
  const bool full = size == sizeof(tarvik_result);
  if (size < kLeastRecord) {
    if (rc != TARVIK_INVALID_INPUT) fail("%s accepted a record of %zu bytes", call, size);
    return;
  }
  if (rc != r.status) fail("%s returned %d but recorded %d", call, rc, r.status);
  if (!(rc == 0 || rc == 1 || rc == 7 || rc == 8 || rc == 9 || rc == 10)) {
    // The message is cut to 200 characters because its terminator has not been looked for yet.
    fail("%s returned status %d (%s): %.200s", call, rc, tarvik_status_name(rc), r.message);
  }
  if (!full) return;
  // Both terminators are looked for before the message is printed below with a plain %s, which
  // would otherwise run on past the field.
  if (::memchr(r.message, '\0', sizeof r.message) == nullptr) fail("%s left its message unterminated", call);
  if (::memchr(r.note, '\0', sizeof r.note) == nullptr) fail("%s left its note unterminated", call);
  if (rc == 0 && r.message[0] != '\0') fail("%s succeeded with the message \"%s\"", call, r.message);
  if (rc != 0 && r.message[0] == '\0') fail("%s failed (%d) without a message", call, rc);
  if (rc != 0) return;
  // The element type of the list is deduced from the first entry alone, so that one has to name
  // std::pair; the others convert to it.
  for (auto [what, p] : {std::pair{"pvalue", r.pvalue}, {"pvalue_low", r.pvalue_low},
                         {"pvalue_high", r.pvalue_high}, {"pvalue_less", r.pvalue_less},
                         {"pvalue_greater", r.pvalue_greater}, {"pvalue_two_sided", r.pvalue_two_sided},
                         {"table_probability", r.table_probability},
                         {"probability_below", r.probability_below},
                         {"probability_equal", r.probability_equal},
                         {"probability_above", r.probability_above}}) {
    check_probability_field(call, what, p);
  }
  if (std::isnan(r.pvalue)) fail("%s succeeded without a p-value", call);
  // A call made with TARVIK_METHOD_AUTO must also report which of the two methods gave the answer.
  if (r.method != TARVIK_METHOD_EXACT && r.method != TARVIK_METHOD_MONTE_CARLO) {
    fail("%s answered by method %d", call, r.method);
  }
  // An exact answer has an interval of zero width. The equalities stand inside a negation, so a
  // NaN bound fails as well.
  if (r.method == TARVIK_METHOD_EXACT && !(r.pvalue_low == r.pvalue && r.pvalue_high == r.pvalue)) {
    fail("%s gave an exact p-value %.17g outside its interval", call, r.pvalue);
  }
  if (r.method == TARVIK_METHOD_MONTE_CARLO) {
    // For Monte Carlo it is the estimate, not pvalue, that is held to the interval; NaN in any of
    // the three fails.
    if (!(r.pvalue_low <= r.estimate && r.estimate <= r.pvalue_high)) {
      fail("%s gave an estimate %.17g outside its interval [%.17g, %.17g]", call, r.estimate,
           r.pvalue_low, r.pvalue_high);
    }
    if (r.exceedances > r.draws || r.draws == 0) fail("%s counted %llu of %llu draws", call,
        static_cast<unsigned long long>(r.exceedances), static_cast<unsigned long long>(r.draws));
  }
}

// Starts from the library's defaults and overwrites fields in a fixed order. Each draw consumes
// input, so moving or adding one changes what every saved input decodes to from there on.
tarvik_options decode_options(Input& in) {
  tarvik_options o;
  tarvik_options_init(&o);
  // A first draw of 0 to 6 keeps the method within 0 to 2; a 7 widens the range to -2 to 5. The
  // alternative is drawn in the same way, widened only on a 15.
  o.method = in.in(0, 7) < 7 ? in.in(0, 2) : in.in(-2, 5);
  o.alternative = in.in(0, 15) < 15 ? in.in(0, 2) : in.in(-1, 4);
  // Remainders 0 and 1 give a negative and a NaN limit, 2 gives one millisecond, and the other
  // five give 20 milliseconds, which keeps a single run short.
  switch (in.byte() % 8) {
    case 0: o.time_limit = -1; break;
    case 1: o.time_limit = kNaN; break;
    case 2: o.time_limit = 0.001; break;
    default: o.time_limit = 0.02; break;
  }
  // Either 0 or a power of two from 1024 (2^10) to 67108864 (2^26) bytes.
  o.memory_limit = in.flag() ? 0 : std::uint64_t{1} << in.in(10, 26);
  o.draws = static_cast<std::uint64_t>(in.in(0, 3000));
  // The product wraps modulo 2^64, which is defined for unsigned types. The multiplier is odd, so
  // the 256 draws give 256 different seeds, and a draw of 0 gives seed 0.
  o.seed = static_cast<std::uint64_t>(in.in(0, 255)) * 0x9E3779B97F4A7C15ULL;
  if (in.in(0, 15) == 0) o.confidence_level = in.flag() ? 1.5 : kNaN;
  o.pvalue_plus_one = in.flag();
  if (in.in(0, 15) == 0) o.exact_share = in.flag() ? 2 : 0.25;
  o.rescale_proportions = in.flag();
  return o;
}

// Remainder 0 gives a record that ends just before pvalue_low, 1 gives a claimed size of 4 bytes,
// and the other fourteen give the full record.
std::size_t decode_record_size(Input& in) {
  switch (in.byte() % 16) {
    case 0: return offsetof(tarvik_result, pvalue_low);
    case 1: return 4;
    default: return sizeof(tarvik_result);
  }
}

// A size, now and then one whose sum with others overflows (then the data
// behind it must never be read).
std::size_t decode_group_size(Input& in, bool& huge) {
  if (in.in(0, 31) == 0) {
    // The flag is set here and never cleared, so one such size marks the caller's whole list.
    huge = true;
    return std::numeric_limits<std::size_t>::max() - static_cast<std::size_t>(in.in(0, 2));
  }
  return static_cast<std::size_t>(in.in(0, 6));
}

// Counts: mostly whole, now and then hostile.
std::vector<double> decode_counts(Input& in, std::size_t n, int hi) {
  std::vector<double> out(n);
  for (double& c : out) c = in.count(hi);
  return out;
}

// Decodes options and a record size, then makes the call and checks its record. It reads from the
// input after the caller has decoded its data, and both calls get the same options object. The
// call's status is not handed back, so a caller that needs it must capture it in the lambda.
template <class Call>
void run_twice(const char* name, Input& in, Call&& call) {
  const tarvik_options options = decode_options(in);
  const std::size_t size = decode_record_size(in);
  const bool full = size == sizeof(tarvik_result);
  Record first(size), second(size);
  const int rc = call(&options, first.get());
  first.check(name);
  check_result(name, rc, *first.get(), size);
  // The same call again: one seed, one answer, unless the clock cut it.
  if (!full || rc != 0 || first.get()->time_limited || options.method == TARVIK_METHOD_AUTO) return;
  const int again = call(&options, second.get());
  // The clock may cut the second run though it spared the first, so a failure or a cut here ends
  // the comparison without a finding.
  if (again != 0 || second.get()->time_limited) return;
  // No tolerance is given: the two p-values must have the same bits.
  if (bits(first.get()->pvalue) != bits(second.get()->pvalue)) {
    fail("%s gave %.17g then %.17g from one seed", name, first.get()->pvalue, second.get()->pvalue);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  // One byte picks the call, so 13 gives case 4. Cases 4 and 7 share their decoding, as do 5 and
  // 8.
  const int pick = in.byte() % 9;
  switch (pick) {
    case 0: {
      const std::size_t k = static_cast<std::size_t>(in.in(0, 12));
      const std::vector<double> observed = decode_counts(in, k, 12);
      std::vector<double> p = in.values(k);
      // The proportions become non-negative but are not made to sum to 1, so rescale_proportions
      // has something to act on.
      for (double& v : p) v = std::fabs(v) / 8;
      const bool equal = in.flag();
      const Frozen f1(observed), f2(p);
      run_twice("tarvik_chisquare", in, [&](const tarvik_options* o, tarvik_result* r) {
        return tarvik_chisquare(observed.data(), equal ? nullptr : p.data(), k, o, r);
      });
      f1.check("tarvik_chisquare", "observed");
      f2.check("tarvik_chisquare", "proportions");
      break;
    }
    case 1: {
      const std::size_t rows = static_cast<std::size_t>(in.in(0, 4));
      const std::size_t columns = static_cast<std::size_t>(in.in(0, 5));
      const std::vector<double> table = decode_counts(in, rows * columns, in.flag() ? 9 : 3000);
      const Frozen f(table);
      run_twice("tarvik_fisher_exact", in, [&](const tarvik_options* o, tarvik_result* r) {
        return tarvik_fisher_exact(table.data(), rows, columns, o, r);
      });
      f.check("tarvik_fisher_exact", "table");
      break;
    }
    case 2: {
      const std::size_t count = static_cast<std::size_t>(in.in(0, 6));
      const std::vector<double> tables = decode_counts(in, 4 * count, in.flag() ? 20 : 100000);
      // This call has its own output arrays, so it does not go through run_twice: it is made once,
      // on a full record, and its checks are written out here.
      const tarvik_options o = decode_options(in);
      Out statistics(count), pvalues(count);
      Record record(sizeof(tarvik_result));
      const Frozen f(tables);
      const int rc = tarvik_fisher_exact_2x2_many(tables.data(), count, &o, statistics.data(),
                                                  pvalues.data(), record.get());
      record.check("tarvik_fisher_exact_2x2_many");
      if (rc != record.get()->status) fail("tarvik_fisher_exact_2x2_many returned %d but recorded %d", rc, record.get()->status);
      if (!(rc == 0 || rc == 1 || rc == 7 || rc == 8 || rc == 10)) {
        fail("tarvik_fisher_exact_2x2_many returned %d: %.200s", rc, record.get()->message);
      }
      statistics.check_guards("tarvik_fisher_exact_2x2_many");
      pvalues.check_guards("tarvik_fisher_exact_2x2_many");
      if (rc == 0) {
        for (std::size_t i = 0; i < count; ++i) {
          // The negated form also fails on NaN, so on success each table needs a p-value of its
          // own.
          if (!(pvalues[i] >= 0 && pvalues[i] <= 1)) fail("tarvik_fisher_exact_2x2_many gave p[%zu] = %.17g", i, pvalues[i]);
        }
      } else if (!pvalues.untouched()) {
        fail("tarvik_fisher_exact_2x2_many wrote p-values on status %d", rc);
      }
      f.check("tarvik_fisher_exact_2x2_many", "tables");
      break;
    }
    case 3: {
      const std::size_t c = static_cast<std::size_t>(in.in(0, 6));
      // Two rows of c cells, hence 2 * c counts; c = 0 gives an empty table.
      const std::vector<double> table = decode_counts(in, 2 * c, 8);
      const int statistic = in.in(0, 3);
      std::vector<double> scores = in.values(c);
      const bool no_scores = in.flag();
      const double centre = in.flag() ? kNaN : in.value();
      const Frozen f(table);
      run_twice("tarvik_table_2xc", in, [&](const tarvik_options* o, tarvik_result* r) {
        return tarvik_table_2xc(table.data(), c, statistic, no_scores ? nullptr : scores.data(),
                                centre, o, r);
      });
      f.check("tarvik_table_2xc", "table");
      break;
    }
    case 4:
    case 7: {
      const std::size_t nx = static_cast<std::size_t>(in.in(0, 12));
      const std::size_t ny = static_cast<std::size_t>(in.in(0, 12));
      const std::vector<double> x = in.values(nx), y = in.values(ny);
      const bool ks = pick == 7;
      const Frozen fx(x), fy(y);
      const char* name = ks ? "tarvik_ks_2samp" : "tarvik_mannwhitneyu";
      run_twice(name, in, [&](const tarvik_options* o, tarvik_result* r) {
        return ks ? tarvik_ks_2samp(x.data(), nx, y.data(), ny, o, r)
                  : tarvik_mannwhitneyu(x.data(), nx, y.data(), ny, o, r);
      });
      fx.check(name, "x");
      fy.check(name, "y");
      break;
    }
    case 5:
    case 8: {
      const std::size_t k = static_cast<std::size_t>(in.in(0, 5));
      std::vector<std::size_t> sizes(k);
      bool huge = false;
      std::size_t n = 0;
      for (std::size_t& s : sizes) {
        s = decode_group_size(in, huge);
        // Sizes add up only until a huge one appears, so n cannot wrap. Sizes 3 and 2 give n = 5.
        if (!huge) n += s;
      }
      // With a huge size just four values exist, so a call that trusted the sizes would read past
      // the vector.
      const std::vector<double> values = in.values(huge ? 4 : n);
      const bool median = pick == 8;
      // Drawn for both tests but passed only to the median test, so that the two cases decode
      // alike.
      const int ties = in.in(-1, 2);
      Out table(2 * k);
      const Frozen f(values);
      const char* name = median ? "tarvik_median_test" : "tarvik_kruskal";
      // Holds the status of the latest call, which run_twice does not return.
      int last = -1;
      run_twice(name, in, [&](const tarvik_options* o, tarvik_result* r) {
        last = median ? tarvik_median_test(values.data(), sizes.data(), k, ties, table.data(), o, r)
                      : tarvik_kruskal(values.data(), sizes.data(), k, o, r);
        return last;
      });
      if (huge && last == 0) fail("%s accepted group sizes whose sum overflows", name);
      table.check_guards(name);
      f.check(name, "data");
      break;
    }
    case 6: {
      const std::size_t blocks = static_cast<std::size_t>(in.in(0, 6));
      const std::size_t treatments = static_cast<std::size_t>(in.in(0, 5));
      const std::vector<double> values = in.values(blocks * treatments);
      const Frozen f(values);
      run_twice("tarvik_friedman", in, [&](const tarvik_options* o, tarvik_result* r) {
        return tarvik_friedman(values.data(), blocks, treatments, o, r);
      });
      f.check("tarvik_friedman", "data");
      break;
    }
  }
  // libFuzzer expects 0 from an ordinary run; findings are reported through fail() and not through
  // this value.
  return 0;
}
