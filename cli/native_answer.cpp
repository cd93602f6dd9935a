/*
 * Moves one native call's answer into a Report: check_answer stops on a failed status, answer_head
 * opens the report, and add_answer_tail closes it after the command's own fields. answer_fields
 * names the same keys in the same order from the options alone, so a key changed in the head or
 * tail has to change there too.
 */
#include "native_answer.hpp"

#include <cmath>
#include <cstring>

namespace tarvik::cli {

tarvik_result empty_result() {
  tarvik_result r{};
  r.size = sizeof r;
  return r;
}

void check_answer(int status, const tarvik_result& r) {
  if (status == TARVIK_OK) return;
  // strnlen stops at the end of the array, so a message that fills it without a terminating zero
  // is not read past.
  throw StatusError(status, std::string(r.message, ::strnlen(r.message, sizeof r.message)));
}

Report answer_head(const std::string& test, const tarvik_result& r, const Host& host) {
  const bool drawn = r.method == TARVIK_METHOD_MONTE_CARLO;
  Report report;
  report.add("test", test + (drawn ? ", Monte Carlo" : ", exact"))
      .add("statistic", r.statistic)
      .add("p_value", Probability{r.pvalue});
  if (drawn || host.all_fields()) report.add("p_value_interval", Interval{r.pvalue_low, r.pvalue_high});
  return report;
}

void add_answer_tail(Report& report, const tarvik_result& r, const TestOptions& options) {
  if (r.method == TARVIK_METHOD_MONTE_CARLO) {
    report.add("draws", r.draws)
        .add("exceedances", r.exceedances)
        .add("p_value_confidence", r.confidence_level)
        .add("seed", options.seed);
  }
  report.add("method", std::string(method_name(r.method)));
  const std::string note(r.note, ::strnlen(r.note, sizeof r.note));
  if (!note.empty()) report.add("note", note);
}

std::vector<std::string> answer_fields(const TestOptions& options, std::vector<std::string> own) {
  std::vector<std::string> fields{"test", "statistic", "p_value", "p_value_interval"};
  fields.insert(fields.end(), own.begin(), own.end());
  // Under auto these keys are listed even if the exact method then answers and add_answer_tail
  // leaves them out.
  if (options.may_draw()) {
    fields.insert(fields.end(), {"draws", "exceedances", "p_value_confidence", "seed"});
  }
  fields.insert(fields.end(), {"method", "note"});
  return fields;
}

}  // namespace tarvik::cli
