#pragma once
// The scan's journal: the provenance sidecar `<file>.meta.json` of the scan
// file carries the scan's set-up, its state ("running", "complete",
// "stopped"), the lines written and the stage's position relative to the
// scan's centre after each move, so a scan cut off by a crash or a lost port
// can go on where it was.
//
// Threading rule: no shared state; the run's thread writes and reads it.
#include <string>

namespace hlc::scan {

struct Journal {
    unsigned sizeX = 0, sizeY = 0;
    double stepX = 0, stepY = 0;
    int scanKind = 0, radiusOnly = 0, outsideValue = 0, secondValue = 0, debugMode = 0;
    std::string state;  // "running", "complete" or "stopped"
    int linesDone = 0, lines = 0;
    int x = 0, y = 0;  // motor steps from the scan's centre
    // False from the moment a move is sent until its answer came.
    bool positionKnown = true;
};

// Whether two journals describe the same scan set-up.
bool sameSetUp(const Journal& a, const Journal& b);
bool writeJournal(const std::string& scanFile, const Journal& journal);
// False when there is none or it is not a scan's journal.
bool readJournal(const std::string& scanFile, Journal* journal);

}  // namespace hlc::scan
