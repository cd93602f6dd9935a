// Subcommands that expose the numerical kernel and check the library.
#include <cmath>
#include <iostream>
#include <memory>

#include "data.hpp"
#include "host.hpp"

namespace tarvik::cli {
namespace {

// Every function of the native interface, and every legacy entry, for
// `check`.
constexpr const char* kFunctions[] = {
    "tarvik_version_number", "tarvik_version_string", "tarvik_status_name",
    "tarvik_options_init",   "tarvik_result_init",    "tarvik_chisquare",
    "tarvik_fisher_exact",   "tarvik_fisher_exact_2x2_many", "tarvik_table_2xc",
    "tarvik_mannwhitneyu",   "tarvik_kruskal",        "tarvik_friedman",
    "tarvik_ks_2samp",       "tarvik_median_test"};
// Looked up by name at run time, so a misspelt name here shows up as missing in the output of
// check and not as a build error.
constexpr const char* kEntries[] = {
    "chisq",      "chisq_exact", "chisq_mc",      "fexact",   "fisher_mc",      "exact_ct",
    "mw_exact",   "mw_mc",       "kw_exact",      "kw_mc",    "friedman_exact", "friedman_mc",
    "psmirnov2x", "ks_mc",       "mb_exact",      "mb_mc",    "randtype",       "_lngamma",
    "lnfactt",    "testfn1",     "_binomial_rnd", "_mvn_rnd", "_mnv_pdf",       "perms",
    "sumsq",      "product",     "testfn"};

// Registers either logarithm command. The two entries have the same shape but arguments one apart:
// ln 3! and ln Gamma(4) are both ln 6, about 1.7918.
void add_log_gamma(Registry& registry, const char* name, const char* description, bool factorial) {
  auto values = std::make_shared<std::vector<double>>();
  CLI::App* sub = registry.add(name, description, [values, factorial](Host& host) {
    const Library& lib = host.library();
    std::vector<double> results;
    // The entries take one argument at a time through pointers, hence a call per value. Results
    // are added in input order, so the two reported lists line up item by item.
    for (double x : *values) {
      double result = 0;
      // TARVIK_ENTRY is given the entry's name as a bare token, so the choice is made by two calls
      // and not by a name held in a variable.
      if (factorial) {
        TARVIK_ENTRY(lib, lnfactt)(&x, &result);
      } else {
        TARVIK_ENTRY(lib, _lngamma)(&x, &result);
      }
      results.push_back(result);
    }
    host.print(Report().add("x", *values).add(factorial ? "ln_factorial" : "ln_gamma", results));
  });
  sub->add_option("X", *values, "Arguments")->required();
}

// Registers the probability of one vector of counts. Counts 1,1 with probabilities 0.5,0.5 give 2!
// * 0.5 * 0.5 = 0.5.
void add_multinomial_pdf(Registry& registry) {
  struct Input {
    std::string counts, probabilities;
  };
  auto in = std::make_shared<Input>();
  CLI::App* sub =
      registry.add("multinomial-pdf", "Multinomial probability of counts", [in](Host& host) {
        const auto x = parse_numbers(in->counts, "--counts");
        const auto p = parse_numbers(in->probabilities, "--probabilities");
        // The entry is told a single length for both arrays, so a shorter one would be read past
        // its end.
        if (x.size() != p.size()) throw UsageError("counts and probabilities differ in number");
        // The length is passed by address as a double, like the other numeric arguments of these
        // entries, so it needs a variable of that type.
        const double k = static_cast<double>(x.size());
        double result = 0;
        TARVIK_ENTRY(host.library(), _mnv_pdf)(x.data(), p.data(), &k, &result);
        host.print(Report().add("probability", result));
      });
  sub->add_option("--counts", in->counts, "Counts, e.g. 1,1")->required();
  sub->add_option("--probabilities", in->probabilities, "Category probabilities, e.g. 0.5,0.5")
      ->required();
}

void add_binomial(Registry& registry) {
  struct Input {
    double trials = 10, prob = 0.5, count = 1;
  };
  auto in = std::make_shared<Input>();
  CLI::App* sub = registry.add("binomial", "Random binomial counts", [in](Host& host) {
    const long long count = whole_number(in->count, "--count");
    // Checked before the vector is sized, because a negative count cast to size_t would ask for an
    // enormous buffer. A count of 0 is let through and gives an empty list.
    if (count < 0) throw UsageError("--count must not be negative");
    // The returned value is not used; the call is there for its check, and the entry reads the
    // original double.
    whole_number(in->trials, "--trials");
    // The generator is selected after the input checks and before the entry draws from it.
    host.select_generator();
    std::vector<double> out(static_cast<std::size_t>(count));
    // The entry writes into the caller's buffer, which holds one double for each count asked for.
    TARVIK_ENTRY(host.library(), _binomial_rnd)(&in->trials, &in->prob, &in->count, out.data());
    host.print(Report().add("successes", out));
  });
  sub->add_option("--trials", in->trials, "Trials per count")->capture_default_str();
  sub->add_option("--prob", in->prob, "Success probability")->capture_default_str();
  sub->add_option("--count", in->count, "How many counts to draw")->capture_default_str();
}

// Registers the drawing of one random vector, with one count per weight. The number of categories
// is not an option of its own but follows from the length of --weights.
void add_multinomial(Registry& registry) {
  struct Input {
    double trials = 10;
    std::string weights;
  };
  auto in = std::make_shared<Input>();
  CLI::App* sub = registry.add("multinomial", "A random multinomial vector", [in](Host& host) {
    whole_number(in->trials, "--trials");
    // The weights go to the entry just as typed, without being scaled here; the example 1,2,3 does
    // not sum to 1.
    const auto w = parse_numbers(in->weights, "--weights");
    host.select_generator();
    const double k = static_cast<double>(w.size());
    std::vector<double> out(w.size());
    TARVIK_ENTRY(host.library(), _mvn_rnd)(&in->trials, w.data(), &k, out.data());
    host.print(Report().add("counts", out));
  });
  sub->add_option("--trials", in->trials, "Number of trials")->capture_default_str();
  sub->add_option("--weights", in->weights, "Category weights, e.g. 1,2,3")->required();
}

void add_permutation(Registry& registry) {
  struct Input {
    double n = 0;
    // A negative value means that --keep was not given.
    double keep = -1;
  };
  auto in = std::make_shared<Input>();
  CLI::App* sub = registry.add("permutation", "A random permutation of 0..N-1", [in](Host& host) {
    const long long n = whole_number(in->n, "N");
    if (n < 1) throw UsageError("N must be at least 1");
    // The default can be settled only now that N is known: N = 5 without --keep becomes keep = 5.
    // It is stored in the input because the entry reads it from there by address.
    if (in->keep < 0) in->keep = in->n;
    const long long keep = std::min(whole_number(in->keep, "--keep"), n);
    host.select_generator();
    std::vector<double> out(static_cast<std::size_t>(keep));
    TARVIK_ENTRY(host.library(), testfn1)(&in->n, &in->keep, out.data());
    host.print(Report().add("permutation", out));
  });
  sub->add_option("N", in->n, "Length of the permutation")->required();
  sub->add_option("--keep", in->keep, "Keep only the first K entries");
}

void add_perms(Registry& registry) {
  auto n = std::make_shared<double>(3);
  CLI::App* sub = registry.add("perms", "List the permutations of 1..N (as far as 1024 bytes hold)",
                               [n](Host& host) {
                                 // Zero-filled, so the buffer reads as an empty string if the
                                 // entry writes nothing.
                                 std::array<char, TARVIK_MESSAGE_SIZE> listing{};
                                 TARVIK_ENTRY(host.library(), perms)(n.get(), listing.data());
                                 // Copies up to the first NUL, so the unused rest of the buffer is
                                 // left out.
                                 std::string text(listing.data());
                                 if (host.json()) {
                                   host.print(Report().add("listing", text));
                                 } else {
                                   // Plain output drops the first character of the listing, while
                                   // JSON keeps the text whole. An empty listing needs the 0,
                                   // since substr(1) on an empty string throws.
                                   std::cout << text.substr(text.empty() ? 0 : 1);
                                 }
                               });
  sub->add_option("N", *n, "Number of elements")->required();
}

// Registers a command that takes no input and reports what the loaded library offers, comparing
// its exports with the two name tables above.
void add_check(Registry& registry) {
  registry.add("check", "Load the library; show its version and the functions it exports", [](Host& host) {
    const Library& lib = host.library();
    // Calls an entry for real before the lookups, which only test whether a name is present.
    // Nothing from the call goes into the report.
    TARVIK_ENTRY(lib, testfn)();
    std::vector<std::string> functions, found, missing;
    // The conditional picks the vector itself, not a copy, so push_back changes the chosen list.
    // Names absent from either table end up together in missing, functions first and then entries.
    for (const char* name : kFunctions) (lib.find(name) ? functions : missing).push_back(name);
    for (const char* name : kEntries) (lib.find(name) ? found : missing).push_back(name);
    // Puts a blank before each name but the first; an empty list becomes an empty string, so with
    // nothing missing that field is still reported, but blank.
    auto joined = [](const std::vector<std::string>& names) {
      std::string text;
      for (const auto& name : names) {
        if (!text.empty()) text += ' ';
        text += name;
      }
      return text;
    };
    const std::string version = lib.version();
    host.print(Report()
                   .add("library", lib.path())
                   .add("version", version.empty() ? "unknown (no tarvik_version_string)" : version)
                   .add("functions_found", static_cast<std::int64_t>(functions.size()))
                   .add("functions", joined(functions))
                   .add("entries_found", static_cast<std::int64_t>(found.size()))
                   .add("entries", joined(found))
                   .add("missing", joined(missing)));
  });
}

}  // namespace

void register_kernel(Registry& registry) {
  add_log_gamma(registry, "lngamma", "ln Gamma(x) by the library's Stirling series", false);
  add_log_gamma(registry, "lnfact", "ln x! by the library's Stirling series", true);
  add_multinomial_pdf(registry);
  add_binomial(registry);
  add_multinomial(registry);
  add_permutation(registry);
  add_perms(registry);
  add_check(registry);
}

}  // namespace tarvik::cli
