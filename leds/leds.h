#pragma once
// The LED module's places in the engine: the identification follow-up (the
// columns, the main panel bound again, the start-up inquiries) and the
// strobe selector. Start-up calls installLeds once.
namespace hlc::leds {
void installLeds();
// The follow-up itself, on the main thread.
void identificationFollowUp();
}  // namespace hlc::leds
