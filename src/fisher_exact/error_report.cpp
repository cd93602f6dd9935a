/*
 * Echoes the library status on standard output; fail() sets the status first, since print_status()
 * prints what is stored there.
 */
#include "fisher_exact/error_report.hpp"

#include <cstdio>

#include "frame/call.hpp"
#include "frame/messages.hpp"

namespace tarvik::fexact {

void print_status() {
  std::printf(frame::msg::kFexactPrintFormat, frame::status_message());
  std::fflush(stdout);
}

void fail(double code, const char* message) {
  frame::set_status(code, "%s", message);
  print_status();
}

}  // namespace tarvik::fexact
