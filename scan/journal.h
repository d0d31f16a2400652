#pragma once
// The scan's journal: the provenance sidecar `<file>.meta.json` of the scan
// file carries the scan's set-up, its state ("running", "complete",
// "stopped"), the lines written and the stage's position relative to the
// scan's centre after each move, so a scan cut off by a crash or a lost port
// can go on where it was.
//
// Durability: the whole journal (set-up, state, lines written) is synced to
// the disk before it replaces the last one, after the scan file's rows. The
// position at every move is written in place into the same file (its fields
// have a fixed width), not synced: a rewrite per move would cost more than
// the move. So the position survives the program's end (a crash, kill -9, a
// pulled cable) but not the computer's: the journal names the boot it was
// written in, and a journal of an earlier boot does not vouch for the
// position. A torn in-place write only mixes digits of the same width.
//
// Threading rule: no shared state; the run's thread writes and reads it.
#include <string>

#include "logging/provenance.h"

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
    std::string boot;  // the computer's boot it was written in ("" unknown)
};

// This boot of the computer ("" when the system does not say).
std::string currentBoot();

// Whether two journals describe the same scan set-up.
bool sameSetUp(const Journal& a, const Journal& b);
bool writeJournal(const std::string& scanFile, const Journal& journal);

// The run's journal: the program's provenance taken once at the start.
class JournalWriter {
public:
    explicit JournalWriter(std::string scanFile);
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;
    // The whole journal, synced before it replaces the last one.
    bool write(const Journal& journal);
    // Only the stage's position (x, y, known), in place, unsynced; the rest
    // stays as the last write() left it. Without one, a whole write.
    bool writePosition(const Journal& journal);

private:
    std::string file_;
    logging::Provenance base_;
    std::string text_;  // what the sidecar holds
    int fd_ = -1;
    std::size_t xAt_ = 0, yAt_ = 0, knownAt_ = 0;  // where the values stand in text_
};
// False when there is none or it is not a scan's journal.
bool readJournal(const std::string& scanFile, Journal* journal);

}  // namespace hlc::scan
