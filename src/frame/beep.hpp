// The console beep of the platform. This platform has no console beep, so the
// layer accepts the call and makes no sound; nothing depends on it.
#pragma once

namespace tarvik::frame {

void console_beep(unsigned frequency_hz, unsigned duration_ms);

}  // namespace tarvik::frame
