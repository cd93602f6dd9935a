// A native call's answer as a test command reports it: the status turned
// into the host's error, and the fields every test shares around its own.
#pragma once

#include <string>
#include <vector>

#include "host.hpp"
#include "report.hpp"
#include "tarvik/api.h"
#include "test_options.hpp"

namespace tarvik::cli {

// A result record for one call.
tarvik_result empty_result();

// Throws StatusError with the library's message unless status is TARVIK_OK.
void check_answer(int status, const tarvik_result& r);

// The answer of `call(const tarvik_options*, tarvik_result*)`, a native
// call with the command's options; throws as check_answer.
template <class Call>
tarvik_result call_native(const TestOptions& options, Call&& call) {
  const tarvik_options o = options.native();
  tarvik_result r = empty_result();
  check_answer(call(&o, &r), r);
  return r;
}

// The first fields: the test by the method that answered ("Kruskal-Wallis,
// exact"), the statistic, the p-value, and its interval where Monte Carlo
// answered (or --all-fields asks for it).
Report answer_head(const std::string& test, const tarvik_result& r, const Host& host);

// The last fields: a Monte Carlo answer's draws, exceedances, confidence
// level and seed; the method that answered; the library's note.
void add_answer_tail(Report& report, const tarvik_result& r, const TestOptions& options);

// The keys of a test's report: the head's, then `own`, then the tail's.
std::vector<std::string> answer_fields(const TestOptions& options, std::vector<std::string> own);

// An array the library may read even when it holds nothing: an empty
// sample is the library's to refuse, not a null pointer's.
template <class T>
const T* data_of(const std::vector<T>& values) {
  static const T nothing{};
  return values.empty() ? &nothing : values.data();
}

}  // namespace tarvik::cli
