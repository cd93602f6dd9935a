// What every test command takes besides its data: the method that answers,
// the limits it runs within, and the Monte Carlo draws.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

#include "tarvik/api.h"

namespace tarvik::cli {

struct TestOptions {
  // `method`: the default of --method ("exact", "monte-carlo" or "auto").
  explicit TestOptions(std::string default_method) : method(std::move(default_method)) {}

  std::string method;
  std::string alternative;  // "", "two-sided", "less" or "greater"
  double time_limit = 60;
  double memory_limit = 1024;  // MiB
  double draws = 10000;
  std::uint64_t seed = 1;
  double pvalue_confidence = 0.99;

  // --method, --time-limit, --memory-limit, --draws, --seed and
  // --pvalue-confidence.
  void add_to(CLI::App* app);
  // --alternative with scipy's names, `help` saying what they mean here.
  void add_alternative(CLI::App* app, const std::string& help);

  // Whether Monte Carlo may answer (the method is not exact).
  bool may_draw() const { return method != "exact"; }

  // The options of a native call. Throws UsageError for draws and a memory
  // limit that no call can take; the library checks the rest.
  tarvik_options native() const;
};

// The name of a native method as --method writes it.
const char* method_name(int method);

}  // namespace tarvik::cli
