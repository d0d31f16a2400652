#pragma once
// Values a user sets on a page and expects to find again at the next start
// (the spectrum page's powers, integration times, prefix, cycles): kept in a
// section of the configuration file of our own, "Remembered <panel file>",
// one key per control. Setting a value back fires no callback.
//
// Threading rule: main thread (start-up, the end of the event loop).
#include <string>
#include <vector>

namespace hlc::app {

// The controls remembered for a panel file ("MainUISpectra.uir"); none for
// other files.
std::vector<std::string> rememberedControls(const std::string& panelFile);
// "Remembered MainUISpectra".
std::string rememberedSection(const std::string& panelFile);

// Writes the listed controls' values of `panel` to the file's section.
void saveRememberedValues(int panel, const std::string& panelFile);
// Sets the listed controls of `panel` to the values of the file's section;
// a missing key or a value that does not read as the control's kind is
// left alone.
void restoreRememberedValues(int panel, const std::string& panelFile);

}  // namespace hlc::app
