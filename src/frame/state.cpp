/*
 * Builds the one shared state on first use and returns references to it.
 */
#include "frame/state.hpp"

namespace tarvik::frame {

LibraryState& state() {
  static LibraryState the_state;
  return the_state;
}

}  // namespace tarvik::frame
