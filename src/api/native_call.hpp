// One call of the native face: the caller's options and result record, the
// budget the engines are handed, and the one place where an ending becomes
// a status, a message and the record the caller reads.
#pragma once

#include <cstdarg>
#include <new>
#include <stdexcept>
#include <string>

#include "api/controls.hpp"
#include "frame/budget.hpp"
#include "frame/call.hpp"
#include "tarvik/api.h"

namespace tarvik::api {

// Memory in the messages' unit.
inline constexpr double kMiB = 1024.0 * 1024.0;

class NativeCall {
 public:
  NativeCall(const tarvik_options* options, tarvik_result* result);

  // False when the options or the result record were refused; run() then
  // delivers that refusal without calling the body.
  bool accepted() const { return refusal_.empty(); }

  const Controls& controls() const { return controls_; }
  int alternative() const { return controls_.alternative; }
  frame::Budget& budget() { return budget_; }

  // The full record, written by the call and copied out at the end within
  // the caller's size. Doubles start as NaN, the rest as 0.
  tarvik_result& result() { return local_; }

  // Refuses the call: `status` with the formatted message. Returns the status.
  int refuse(int status, const char* format, ...) TARVIK_PRINTF(3, 4);
  // Appends a remark to the note ("; " between remarks).
  void note(const char* format, ...) TARVIK_PRINTF(2, 3);

  // Ends the call with a status (its message set already, if any).
  int finish(int status);
  // Ends the call as an engine ended: complete is TARVIK_OK; a time limit,
  // the memory ceiling and a cancellation get their messages; a refusal
  // keeps the engine's code and text.
  int finish(const frame::Ending& ending);

  // Runs the body of a call so that nothing is ever thrown into the host.
  template <class Body>
  int run(Body&& body) noexcept {
    try {
      if (!accepted()) return refuse(TARVIK_INVALID_INPUT, "%s", refusal_.c_str());
      return body();
    } catch (const std::bad_alloc&) {
      return refuse(TARVIK_SIZE_LIMIT, "Memory allocation failed.");
    } catch (const std::length_error&) {
      return refuse(TARVIK_SIZE_LIMIT, "Memory allocation failed.");
    } catch (const std::exception& e) {
      return refuse(TARVIK_INTERNAL, "Internal error: %s", e.what());
    } catch (...) {
      return refuse(TARVIK_INTERNAL, "Internal error.");
    }
  }

 private:
  void vset_message(const char* format, std::va_list args);

  std::string refusal_;  // first: the options' refusal is read into it
  Controls controls_;
  frame::Budget budget_;  // its clock starts once, here
  tarvik_result* caller_;
  tarvik_result local_;
};

// Sets every double of a result to NaN and every other field to 0.
void clear_result(tarvik_result& r);

// The engine's text without the legacy tail ("  Job aborted\n", newlines).
std::string plain_message(const std::string& legacy);

}  // namespace tarvik::api
