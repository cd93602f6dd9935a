// The version and the names of the statuses.
#include "tarvik/api.h"

// Compiled-in version values and a switch from status codes to their names, with no shared state.
unsigned tarvik_version_number(void) { return TARVIK_VERSION_NUMBER; }

const char* tarvik_version_string(void) { return TARVIK_VERSION_STRING; }

// Returns string literals, which last the whole run and must not be freed.
const char* tarvik_status_name(int status) {
  switch (status) {
    case TARVIK_OK:
      return "TARVIK_OK";
    case TARVIK_INVALID_INPUT:
      return "TARVIK_INVALID_INPUT";
    case TARVIK_TIME_LIMIT:
      return "TARVIK_TIME_LIMIT";
    case TARVIK_SIZE_LIMIT:
      return "TARVIK_SIZE_LIMIT";
    case TARVIK_WORKSPACE:
      return "TARVIK_WORKSPACE";
    case TARVIK_CANCELLED:
      return "TARVIK_CANCELLED";
    case TARVIK_INTERNAL:
      return "TARVIK_INTERNAL";
    // Any int outside the cases gets this name, so the result is never null.
    default:
      return "TARVIK_UNKNOWN_STATUS";
  }
}
