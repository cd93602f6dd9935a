/*
 * Registers the shared options on a CLI11 app and turns the parsed values into the native options
 * record. CLI11 writes straight into the members of TestOptions, so the object must stay in place
 * until parsing is over, and native is called after that. Draws and the memory limit are held as
 * doubles and range-checked before their casts, since casting a double that does not fit the
 * integer type is undefined.
 */
#include "test_options.hpp"

#include <cmath>

#include "report.hpp"

namespace tarvik::cli {
namespace {

// The largest count of draws a double holds exactly.
constexpr double kMostDraws = 9007199254740992.0;

int native_method(const std::string& name) {
  if (name == "exact") return TARVIK_METHOD_EXACT;
  if (name == "monte-carlo") return TARVIK_METHOD_MONTE_CARLO;
  // Takes "auto" and every other name; the IsMember check covers the command line, not the default
  // passed to the constructor.
  return TARVIK_METHOD_AUTO;
}

int native_alternative(const std::string& name) {
  if (name == "less") return TARVIK_LESS;
  if (name == "greater") return TARVIK_GREATER;
  return TARVIK_TWO_SIDED;
}

}  // namespace

const char* method_name(int method) {
  return method == TARVIK_METHOD_MONTE_CARLO ? "monte-carlo" : "exact";
}

void TestOptions::add_to(CLI::App* app) {
  app->add_option("--method", method,
                  "exact, monte-carlo, or auto: exact within half the time limit and the memory "
                  "limit, else Monte Carlo (the result's note says why)")
      ->check(CLI::IsMember({"exact", "monte-carlo", "auto"}))
      ->capture_default_str();
  app->add_option("--time-limit", time_limit, "Time limit in seconds (0: none)")
      ->capture_default_str();
  app->add_option("--memory-limit", memory_limit, "Working memory of the call, in MiB")
      ->capture_default_str();
  app->add_option("--draws", draws, "Monte Carlo draws")->capture_default_str();
  app->add_option("--seed", seed, "Seed of the Monte Carlo draws (any 64-bit number)")
      ->capture_default_str();
  app->add_option("--pvalue-confidence", pvalue_confidence,
                  "Confidence level of a Monte Carlo p-value's interval")
      ->capture_default_str();
}

void TestOptions::add_alternative(CLI::App* app, const std::string& help) {
  // Set before capture_default_str, so the help shows it. A command that never calls this keeps
  // "", which native_alternative also reads as two-sided.
  if (alternative.empty()) alternative = "two-sided";
  app->add_option("--alternative", alternative, help)
      ->check(CLI::IsMember({"two-sided", "less", "greater"}))
      ->capture_default_str();
}

tarvik_options TestOptions::native() const {
  if (!std::isfinite(draws) || draws != std::floor(draws) || draws < 1 || draws > kMostDraws) {
    throw UsageError("--draws must be a whole number from 1 to 2^53");
  }
  const double bytes = std::floor(memory_limit * 1048576.0);
  // Written as !(bytes >= 1) so that NaN is refused too. Fractions of a MiB work: 0.5 gives 524288
  // bytes, while 0.0000001 floors to 0 and is refused. The upper bound lies just under 2^64, about
  // 1.845e19, so the cast below fits.
  if (!(bytes >= 1) || !std::isfinite(bytes) || bytes > 1.8e19) {
    throw UsageError("--memory-limit must be a positive number of MiB");
  }
  // 0 would ask for the default level.
  if (pvalue_confidence == 0) throw UsageError("--pvalue-confidence must lie between 0 and 1");
  tarvik_options o{};
  o.size = sizeof o;
  o.method = native_method(method);
  o.alternative = native_alternative(alternative);
  o.time_limit = time_limit;
  o.memory_limit = static_cast<std::uint64_t>(bytes);
  o.draws = static_cast<std::uint64_t>(draws);
  o.seed = seed;
  o.confidence_level = pvalue_confidence;
  return o;
}

}  // namespace tarvik::cli
