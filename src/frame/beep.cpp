#include "frame/beep.hpp"

namespace tarvik::frame {

void console_beep(unsigned /*frequency_hz*/, unsigned /*duration_ms*/) {}

}  // namespace tarvik::frame
