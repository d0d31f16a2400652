#pragma once
// Arithmetic on saved spectrum files: the power of each spectrum in a
// wavelength window as a series, the ratio of the two LEDs' series, the
// baseline correction ("Fit To 0") and the table file. Main thread only.
#include <string>
#include <vector>

#include "spectrum/spectrum.h"

namespace hlc::spectrum {

// List choice: 1 the experiment files of the last run, anything else the
// files picked in the graph window's multi-file dialog.
inline constexpr int kExperimentList = 1;

// Sum of y over [lo, hi] walking the points in file order: points below lo
// are skipped, the first point above hi ends the walk. *inWindow (when not
// null) gets the number of points added.
double windowSum(const double* x, const double* y, int count, double lo, double hi, int* inWindow);
// "run_..._0_0.csv" -> "run_..._0_0BK.csv": "BK" before the last four
// characters (at the front of a name shorter than four).
std::string baselineName(const std::string& name);

// Each returns the points (files, for the baseline) it produced, or -1 when it
// did nothing: no state, an LED other than 0 or 1, or the experiment files
// asked for while a run is still adding to them.
int Envelop_CalculatePower(void* reserved, SpectrumParam* state, int wavelength, int width,
                           int listChoice, int led);
int Envelop_DeleteLine(void* reserved, SpectrumParam* state, int listChoice);
int Envelop_DevideGraphes(SpectrumParam* state);
// The table file of the two series and their ratio, after a file dialog: 1
// written, 0 when data is missing or the dialog was cancelled, -1 when the
// file could not be written.
int saveArithmetic(SpectrumParam* state);

// Button callbacks (data: the spectrum panel's PanelWork); each acts on
// commit and returns 0.
int Envelop_CalCulateEvent(int panel, int control, int event, void* data, int, int);
int Envelop_BackGroundEvent(int panel, int control, int event, void* data, int, int);
int Envelop_DeviedEvent(int panel, int control, int event, void* data, int, int);
int Envelop_SaveAritmaetic(int panel, int control, int event, void* data, int, int);

}  // namespace hlc::spectrum
