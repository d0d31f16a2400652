#pragma once
// The experiment run: one thread, started when the spectrum panel's start
// button is bound, runs each requested experiment (dark and lit spectra of
// LED 0 and LED 1 per cycle, an interval between cycles) and switches the
// LEDs through the control engine's send pass.
#include <functional>
#include <string>

#include "engine/handover.h"
#include "spectrum/spectrum.h"

namespace hlc::spectrum {

// How long a run waits for its power command to be written before it gives
// up (the controller is gone, the engine does not send), how long shutdown
// waits for the run thread, and the step every wait of a run sleeps in (a
// stop is seen within it).
inline constexpr int kPowerSendTimeoutMs = 10000;
inline constexpr int kThreadEndWaitMs = 5000;
inline constexpr int kSleepStepMs = 50;
inline constexpr const char* kEventName = "EventSpectra";
inline constexpr const char* kPowerRequest = "4_P_SPC";
inline constexpr const char* kRunTitle = "Spectrum";

// Starts the run thread unless it runs.
void startRunThread();
// Asks a run under way to end as soon as it can (its files stay complete).
void requestRunStop();
// Asks the run thread to end and waits at most ms for it; true when it has.
bool endRunThread(int ms);
// The send pass's report: a P line written while a run waits for it
// releases the run.
void powerPassDone(const engine::SentLine* lines, int count);

int DataAcqThreadSpectraWork(void* data);
// Configures the next acquisitions with LED led's settings; the time one
// takes in ms. *status (when given) receives the library's result, 0 when
// it took the settings.
long long SpectrumParamters_InitSpect(PanelWork* record, int led, int* status = nullptr);
// Both: 1 when the file was written, -1 when not, with the reason in
// *problem when given (a run reports files it could not write).
int SpectrumParamters_WriteParams(PanelWork* record, const char* base, int power0, int power1,
                                  std::string* problem = nullptr);
int SpectrumParamters_PaintGraph(int led, const char* base, int reserved, int cycle,
                                 PanelWork* record, std::string* problem = nullptr);
// A prefix whose files' names would be longer than a file name may be:
// the message that refuses it, "" when it fits. `runNumber` and `cycles`
// are those of the run to start.
std::string prefixLengthProblem(const std::string& prefix, int runNumber, int cycles);

// Tests: the power command's time limit; 0 restores the real one.
void setPowerSendTimeout(int ms);

// "Cycle 2 of 5 · LED 1 lit" / "... · next cycle in 8 s · about 1 min 20 s
// left": what the progress line shows.
std::string progressText(int cycle, int cycles, int led, bool dark, int nextInSeconds,
                         long long leftSeconds);
std::string durationText(long long seconds);

}  // namespace hlc::spectrum
