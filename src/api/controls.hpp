// The caller's options as the native layer uses them: read within the size
// the caller gave, zeros turned into defaults, and checked.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "frame/budget.hpp"
#include "tarvik/api.h"

namespace tarvik::api {

inline constexpr std::uint64_t kDefaultDraws = 10000;
inline constexpr double kDefaultConfidence = 0.99;
inline constexpr double kDefaultExactShare = 0.5;

struct Controls {
  int method = TARVIK_METHOD_AUTO;
  int alternative = TARVIK_TWO_SIDED;
  double time_limit = std::numeric_limits<double>::infinity();
  std::uint64_t memory_limit = frame::kWorkingMemoryCeiling;
  std::uint64_t draws = kDefaultDraws;
  std::uint64_t seed = 0;
  double confidence_level = kDefaultConfidence;
  bool plus_one = false;
  double exact_share = kDefaultExactShare;
  bool rescale_proportions = false;
  frame::ProgressFn progress = nullptr;
  void* progress_data = nullptr;
};

// Reads options (NULL: the defaults). On a value out of its range returns
// false with the refusal's text in `why`.
bool read_controls(const tarvik_options* options, Controls& out, std::string& why);

}  // namespace tarvik::api
