// SCAN_PLOT_ThreadFunc: one XY scan from the file dialog to the map.
#include "scan/run.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/main_work.h"
#include "link/port_work.h"
#include "logging/log_file.h"
#include "map/map_work.h"
#include "platform/beep.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "scan/grid.h"
#include "scan/journal.h"
#include "scan/named_values.h"

namespace ui = hlc::ui;

namespace hlc::scan {
namespace {

// Guards runPanel, which startRun writes and the run's thread reads.
std::mutex runLock;
int runPanel = 0;  // the page the run was started from
// True only while endBeeps runs, so startRun can cut a beeping run short.
std::atomic<bool> beeping{false};

int ctrlOf(int panel, const char* name) {
    return MainWorking_GetIdCtrlByapnelFromName(panel, name);
}

double readReal(int panel, const char* name) {
    return readNamed<double>(panel, name, 0.0);
}

// The stop value is the scale of element 0 of the page's group S: the STOP
// button writes 0 into it under the engine lock.
void setStopValue(GroupRecord* group, float value) {
    // The engine lock is recursive, so this can also be called from code that already holds it.
    std::lock_guard<std::recursive_mutex> g(engine::engineLock());
    group->scale[0] = value;
}

// Nonzero means go on: the run sets 1 before it starts, and STOP writes 0.
bool stopValueSet(GroupRecord* group) {
    std::lock_guard<std::recursive_mutex> g(engine::engineLock());
    return group->scale[0] != 0;
}

void show(int panel, int control, const std::string& text) {
    if (panel > 0 && control > 0) ui::SetCtrlVal(panel, control, text);
}

int progressControlOf(ScanPlotObject* s) {
    std::lock_guard<std::mutex> g(s->lock);
    return s->progressControl;
}

void endBeeps() {
    beeping.store(true);
    const platform::Worker& w = runWorker();
    // A stop request ends the beeps between beeps, and it also cuts the pause short.
    for (int i = 0; i < kEndBeeps && !w.stopRequested(); ++i) {
        platform::beep();
        w.sleep(common::kBeepPauseMs);
    }
    beeping.store(false);
}

// The scan file: written from its start, replacing what it held, flushed
// after every line so a crash loses at most the line under way.
class ScanFile {
public:
    bool open(const std::string& path) {
        path_ = path;
        // "wb+" truncates any earlier content of the file.
        file_ = std::fopen(path.c_str(), "wb+");
        if (!file_) problem_ = std::strerror(errno);
        return file_ != nullptr;
    }
    // Keeps the header and the first `rows` rows, dropping what follows (a
    // line cut short by a crash); the kept rows in *kept. False when the
    // file holds fewer.
    bool reopen(const std::string& path, int rows, std::vector<std::string>* kept) {
        path_ = path;
        std::ifstream in(path, std::ios::binary);
        std::string line;
        long long keep = 0;
        // Pass i = 0 reads the header, and passes 1..rows read the rows. Each line counts its
        // bytes plus the '\n' that getline drops; its "\r" stays in `line`. A last line that
        // reached end of file had no '\n', so it is a torn row and counts as missing. For example,
        // rows 2 of "H\r\nA\r\nB\r\n" keeps 9 bytes.
        for (int i = 0; i <= rows; ++i) {
            if (!std::getline(in, line) || in.eof()) return false;
            keep += static_cast<long long>(line.size()) + 1;
            if (i > 0) kept->push_back(line);
        }
        in.close();
        // Truncating drops everything after the kept rows, including a partly written line.
        if (::truncate(path.c_str(), keep) != 0) {
            problem_ = std::strerror(errno);
            return false;
        }
        file_ = std::fopen(path.c_str(), "rb+");
        // The file is positioned at the end, so new lines follow the kept ones.
        if (!file_ || std::fseek(file_, 0, SEEK_END) != 0) {
            problem_ = std::strerror(errno);
            return false;
        }
        return true;
    }
    // durable: on the disk before it returns, so the journal written after
    // it never counts a line the file could lose with the computer.
    bool write(const std::string& text, bool durable = false) {
        if (!file_) return false;
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() ||
            std::fflush(file_) != 0 || (durable && ::fsync(::fileno(file_)) != 0)) {
            problem_ = std::strerror(errno);
            return false;
        }
        return true;
    }
    bool rewriteHeader(const std::string& header) {
        // Overwrites the placeholder header written at open, in place. Its %04d fields keep the
        // same length while the counts stay at or below 9999.
        if (!file_ || std::fseek(file_, 0, SEEK_SET) != 0) {
            problem_ = std::strerror(errno);
            return false;
        }
        return write(header, true);
    }
    void close() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }
    const std::string& problem() const { return problem_; }
    ~ScanFile() { close(); }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string problem_;
};

}  // namespace

std::string durationText(double seconds) {
    // A negative time is clamped to 0 and rounded to whole seconds. For example, 3725 gives
    // "1:02:05" and 125 gives "2:05".
    long long s = std::llround(seconds < 0 ? 0 : seconds);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

std::string progressText(int linesDone, int lines, int pointsDone, int points, double elapsed,
                         double left) {
    return "Line " + std::to_string(linesDone) + " of " + std::to_string(lines) +
           " \xc2\xb7 point " + std::to_string(pointsDone) + " of " + std::to_string(points) +
           " \xc2\xb7 " + durationText(elapsed) + " elapsed \xc2\xb7 about " + durationText(left) +
           " left";
}

std::string estimateText(int points, double secondsPerPoint) {
    return std::to_string(points) + " points \xc2\xb7 about " +
           durationText(points * secondsPerPoint);
}

double firstSecondsPerPoint(int measurementItem) {
    // Indexed by the measurement item. An out-of-range item falls back to item 3 (500 ms). Item 1,
    // for example, gives (100 + kFirstMoveMs) / 1000 seconds.
    static const int kMeasurementMs[] = {50, 100, 200, 500, 1000, 2000};
    const int i = measurementItem >= 0 && measurementItem < 6 ? measurementItem : 3;
    return (kMeasurementMs[i] + kFirstMoveMs) / 1000.0;
}

void showEstimate(ScanPlotObject* s, int panel) {
    int progress = 0, kind = 0;
    double perPoint = 0;
    {
        std::lock_guard<std::mutex> g(s->lock);
        progress = s->progressControl;
        kind = s->scanKind;
        perPoint = s->secondsPerPoint;
    }
    // No estimate is shown while a run is going, because the control then shows live progress.
    if (panel <= 0 || progress <= 0 || s->running.load() != 0) return;
    // radiusOnly is false here, so the estimate counts every point of the full grid.
    const Grid grid = gridOf(
        readNamed<unsigned>(panel, "SCN_SIZEX", 0u), readNamed<unsigned>(panel, "SCN_SIZEY", 0u),
        readReal(panel, "SCN_STEPX"), readReal(panel, "SCN_STEPY"), kind, false);
    const int points = grid.lines() * grid.points();
    if (perPoint > 0) {
        show(panel, progress, estimateText(points, perPoint));
    } else {
        show(panel, progress,
             estimateText(points, firstSecondsPerPoint(readNamed<int>(panel, "E_D_INQ_3", 3))) +
                 " (first estimate)");
    }
}

int estimateCallback(int panel, int, int event, void* data, int, int) {
    if (event == ui::EVENT_COMMIT) showEstimate(static_cast<ScanPlotObject*>(data), panel);
    return 0;
}

bool startRun(ScanPlotObject* s, int panel) {
    platform::Worker& w = runWorker();
    // A run that only beeps its end gives way to the next one.
    if (beeping.load()) {
        w.requestStop();
        w.join(kThreadEndWaitMs);
    }
    {
        std::lock_guard<std::mutex> g(runLock);
        runPanel = panel;
    }
    // False when a body other than the beeping one still runs, or when the pool refused.
    return w.start([s](const platform::Worker&) {
        onRunThread = true;
        SCAN_PLOT_ThreadFunc(s);
    });
}

void resetRunState() {
    std::lock_guard<std::mutex> g(runLock);
    runPanel = 0;
}

}  // namespace hlc::scan

using namespace hlc::scan;

int SCAN_PLOT_ThreadFunc(void* data) {
    // A null argument means the global ScanPlot.
    auto* s = static_cast<ScanPlotObject*>(data ? data : &ScanPlot);
    const hlc::platform::Worker& worker = runWorker();
    int panel = 0;
    {
        std::lock_guard<std::mutex> g(runLock);
        // The panel is read under runLock, as startRun left it.
        panel = runPanel;
    }
    PanelWork* record = MainWorking_GetPanelWork(&MainWork, panel);
    GroupRecord* stopGroup = record ? MainWorking_GetInActionP(record, "SCN_SCN") : nullptr;
    const int progress = progressControlOf(s);
    if (!stopGroup) {
        // Without the group the STOP button has nowhere to write: such a
        // scan could not be stopped.
        HLC_WARN("scan: the page has no command group S, no scan started");
        show(panel, progress, "Not started: this page has no command group S for its STOP button");
        ui::MessagePopup(kTitle,
                         "The scan does not start: this page has no command group S, "
                         "so its STOP button could not stop it.");
        // Every early return clears `running` before it returns.
        s->running.store(0);
        return 0;
    }
    // 1.
    std::string path;
    if (!hlc::logging::LogFile_SelectOpenFile(&path, hlc::logging::kSelectOnly, nullptr,
                                              hlc::logging::kScanKind)) {
        PortWork_StopCallBackThread(&PortWork);
        s->running.store(0);
        return 0;
    }
    // A scan of this file cut off earlier with the same set-up may go on.
    Journal journal;
    journal.sizeX = readNamed<unsigned>(panel, "SCN_SIZEX", 0u);
    journal.sizeY = readNamed<unsigned>(panel, "SCN_SIZEY", 0u);
    journal.stepX = readReal(panel, "SCN_STEPX");
    journal.stepY = readReal(panel, "SCN_STEPY");
    {
        std::lock_guard<std::mutex> g(s->lock);
        journal.scanKind = s->scanKind;
    }
    journal.radiusOnly = readNamed<int>(panel, "SCN_MAKERADUS", 0) != 0;
    journal.outsideValue = readNamed<int>(panel, "SCN_SETRADUIS", 0);
    journal.secondValue = readNamed<int>(panel, "SCN_GETUV", 0) != 0;
    journal.debugMode = readNamed<int>(panel, "Z_D_INQ", 0) != 0;
    journal.lines = gridOf(journal.sizeX, journal.sizeY, journal.stepX, journal.stepY,
                           journal.scanKind, journal.radiusOnly)
                        .lines();
    journal.state = "running";
    journal.boot = currentBoot();
    Journal saved;
    bool resume = false;
    // A resume is offered only for a journal still "running" with the same set-up and line count
    // that ended partway, with 0 < linesDone < lines.
    if (readJournal(path, &saved) && saved.state == "running" && sameSetUp(saved, journal) &&
        saved.lines == journal.lines && saved.linesDone > 0 && saved.linesDone < saved.lines) {
        // A journal with no boot, or written when the boot id could not be read, also counts as
        // restarted unless the current id is empty too.
        const bool restarted = saved.boot != journal.boot;
        if (!saved.positionKnown || restarted) {
            // The program ended between a move and its answer, or the
            // computer restarted since (the position written at each move
            // is not synced): where the stage stands is not known, and a
            // guess would shift the map.
            saved.positionKnown = true;
            // The journal is rewritten with position 0,0 marked known, for this boot, so the next
            // start of this file finds it consistent and offers the resume.
            saved.x = saved.y = 0;
            saved.boot = journal.boot;
            writeJournal(path, saved);
            ui::MessagePopup(kTitle, restarted ? kRestartedText : kUncertainText);
            PortWork_StopCallBackThread(&PortWork);
            s->running.store(0);
            return 0;
        }
        // ConfirmPopup returning 1 is taken as yes; any other answer starts a fresh scan.
        resume = ui::ConfirmPopup(kTitle, "Resume at line " + std::to_string(saved.linesDone + 1) +
                                              " of " + std::to_string(saved.lines)) == 1;
    }
    // 2.
    setNamed(panel, "1_R_D_AL1", 0);
    // The stop value is set to 1 so that STOP's write of 0 can end the loop. A short pause follows
    // before the port is set up.
    setStopValue(stopGroup, 1);
    worker.sleep(100);
    // 3.
    {
        std::lock_guard<std::mutex> g(s->replyLock);
        s->replyCapacity = kReplyCapacity;
        delete[] s->replyBuffer;
        // The reply buffer is replaced with a zeroed one under replyLock, and the counters are
        // reset, before the callback thread starts.
        s->replyBuffer = new char[kReplyCapacity]();
        s->awaited = 0;
        s->replied = false;
    }
    EventWorkingCreateEvent(&s->event, kEventName);
    PortWork_InitCallBackThread(&PortWork, 1, &SCAN_PLOT_CallBackFunc);
    // 4.
    const int exitPage = ctrlOf(panel, "EXIT_PAGE");
    // The page's exit is dimmed for the run and undimmed after the port is released.
    if (exitPage > 0) ui::SetCtrlAttribute(panel, exitPage, ui::Attr::Dimmed, 1);
    const unsigned sizeX = readNamed<unsigned>(panel, "SCN_SIZEX", 0u);
    const unsigned sizeY = readNamed<unsigned>(panel, "SCN_SIZEY", 0u);
    const double stepX = readReal(panel, "SCN_STEPX"), stepY = readReal(panel, "SCN_STEPY");
    const int measurement = readNamed<int>(panel, "E_D_INQ_3", 0);
    const int integration = readNamed<int>(panel, "E_D_INQ_1", 1);
    const bool secondValue = readNamed<int>(panel, "SCN_GETUV", 0) != 0;
    const bool debugMode = readNamed<int>(panel, "Z_D_INQ", 0) != 0;
    const bool radiusWanted = readNamed<int>(panel, "SCN_MAKERADUS", 0) != 0;
    int scanKind = 0;
    int infoControl = 0;
    double secondsPerPoint = 0;
    {
        std::lock_guard<std::mutex> g(s->lock);
        scanKind = s->scanKind;
        infoControl = s->infoControl;
        secondsPerPoint = s->secondsPerPoint;
    }
    // The position is tracked in motor steps from the centre. A resume overwrites it with the
    // journal's values.
    s->currentX = s->currentY = 0;
    const double start = hlc::platform::clock::now();
    const double steadyStart = hlc::platform::clock::steady();
    // 5.
    const Grid grid = gridOf(sizeX, sizeY, stepX, stepY, scanKind, radiusWanted);
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->sizeX = sizeX;
        s->sizeY = sizeY;
        s->stepX = grid.x.step;
        s->stepY = grid.y.step;
        s->measurementTime = measurement;
        s->integrationTime = integration;
        s->radiusOnly = grid.radiusOnly ? 1 : 0;
        s->outsideValue = readNamed<int>(panel, "SCN_SETRADUIS", 0);
        s->secondValue = secondValue ? 1 : 0;
    }
    // The next start offers the set-up of this run.
    saveSetUp(s);
    const int total = grid.lines() * grid.points();
    if (secondsPerPoint > 0) show(panel, progress, estimateText(total, secondsPerPoint));
    ScanFile file;
    std::vector<std::string> kept;
    int firstLine = 0;
    if (resume && file.reopen(path, saved.linesDone * grid.points(), &kept)) {
        firstLine = saved.linesDone;
        s->currentX = saved.x;
        s->currentY = saved.y;
        // The journal takes the saved one whole; its boot already equals this boot, or the run
        // would have returned above.
        journal = saved;
    } else {
        file.close();
        kept.clear();
    }
    // A fresh file gets a placeholder header with zero counts, which the complete run rewrites. A
    // resumed file keeps its own header.
    bool fileFailed = firstLine == 0 &&
                      (!file.open(path) || !file.write(headerText(0, 0, grid.x.size, grid.y.size)));
    JournalWriter journalFile(path);
    // When the file could not be opened, the journal is not written, so the earlier journal stays
    // as it was.
    if (!fileFailed) journalFile.write(journal);
    // 6.
    const std::string command = debugMode ? "W:100\n" : "W:\n";

    int lines = firstLine, moveFailures = 0, readFailures = 0, inARow = 0;
    int done = firstLine * grid.points();
    std::string ended;  // why the run ended early, "" when it did not
    if (fileFailed) ended = "Failed: 0 of 1 files written (" + path + ": " + file.problem() + ")";
    std::vector<int> row(static_cast<std::size_t>(grid.points()));
    std::vector<float> liveX, liveY, liveGrid;
    // Row y values in hundredths of mm, without the offset, are the same for every line.
    for (int r = 0; r < grid.points(); ++r)
        liveY.push_back(static_cast<float>(MyRound(grid.rowY(r) * 100)));
    // The kept rows rebuild the live map. The first row of each line supplies that line's x.
    for (std::size_t i = 0; i < kept.size(); ++i) {
        int rx = 0, ry = 0, value = 0;
        std::sscanf(kept[i].c_str(), "%d,%d,%d", &rx, &ry, &value);
        if (i % static_cast<std::size_t>(grid.points()) == 0)
            liveX.push_back(static_cast<float>(rx));
        liveGrid.push_back(static_cast<float>(value));
    }
    // Sets `ended`, so the outer loop also stops once the inner loop breaks.
    auto portGone = [&] {
        if (PortWork_IsOpen(&PortWork)) return false;
        ended = "The port is closed: the scan ended at line " + std::to_string(lines + 1) + " of " +
                std::to_string(grid.lines());
        return true;
    };
    for (int line = firstLine; ended.empty() && line < grid.lines(); ++line) {
        const double x = grid.lineX(line);
        bool stopped = false;
        for (int k = 0; k < grid.points(); ++k) {
            const double y = grid.sweepY(line, k);
            int value = kSkipped;
            const bool skip = grid.skipped(line, k);
            bool failed = false;
            if (!skip) {
                if (portGone()) break;
                // The journal is marked unknown before the move, so a crash during the move leaves
                // a journal that refuses to resume.
                journal.positionKnown = false;
                journalFile.writePosition(journal);
                const bool moved = SCAN_PLOT_MoveToPlace(s, x, y) == 1;
                journal.x = s->currentX;
                journal.y = s->currentY;
                // After the move, the journal records whatever position the stage answered, known
                // only when the move succeeded.
                journal.positionKnown = moved;
                journalFile.writePosition(journal);
                // The wait ended because the port went: the run ends, the
                // point is not a failure of the stage.
                if (!moved && portGone()) break;
                if (!moved) {
                    ++moveFailures;
                    failed = true;
                }
            }
            // The stop is checked after the move, also for skipped points. A stopped line is
            // dropped, never written.
            if (!stopValueSet(stopGroup) || worker.stopRequested()) {
                stopped = true;
                break;
            }
            if (!skip) {
                std::string reply;
                if (!awaitReply(s, 'W', "W,-10", command, &reply)) {
                    if (portGone()) break;
                    ++readFailures;
                    failed = true;
                }
                HelpParseList fields;
                HelpParseBufMore(&fields, reply.c_str(), ',', hlc::common::kParseNumbers);
                // With no fields the value is −10. SCN_GETUV picks the second field instead of the
                // first.
                value = fields.items ? fields.items[secondValue ? 1 : 0] : -10;
                FreeHelpParseBuf(&fields);
                // Counts consecutive measured points that failed on their move or their read. A
                // good point resets the count, and a skipped point leaves it unchanged.
                inARow = failed ? inARow + 1 : 0;
            }
            // Stored at its rising-y row, whatever the sweep direction.
            row[static_cast<std::size_t>(grid.rowOf(line, k))] = value;
            ++done;
            char info[64];
            std::snprintf(info, sizeof info, "%d,%d,%d\r\n", MyRound(x * 100), MyRound(y * 100),
                          value);
            show(panel, infoControl, info);
            const double elapsed = hlc::platform::clock::steady() - steadyStart;
            show(panel, progress,
                 progressText(lines, grid.lines(), done, total, elapsed,
                              elapsed / done * (total - done)));
            if (inARow >= kFailuresInARow) {
                ended = "The stage or the sensor did not answer " + std::to_string(inARow) +
                        " times in a row: the scan ended at line " + std::to_string(lines + 1) +
                        " of " + std::to_string(grid.lines());
                break;
            }
        }
        // A stopped or failed line is never written, so the file and the journal count only whole
        // lines.
        if (stopped || !ended.empty()) break;
        // 2.
        if (grid.radiusOnly) fillOutside(row, readNamed<int>(panel, "SCN_SETRADUIS", 0) == 1);
        // 3.
        std::string rows;
        for (int r = 0; r < grid.points(); ++r)
            rows += rowText(x, grid.rowY(r), row[static_cast<std::size_t>(r)]);
        // A durable write comes before the journal counts the line, so the journal never counts a
        // row the file could lose.
        if (!file.write(rows, true)) {
            fileFailed = true;
            ended = "Failed: 0 of 1 files written (" + path + ": " + file.problem() + ")";
            break;
        }
        // 4.
        ++lines;
        // A whole synced journal write follows each finished line.
        journal.linesDone = lines;
        journalFile.write(journal);
        // The map shows every finished line while the scan goes on.
        liveX.push_back(static_cast<float>(MyRound(x * 100)));
        for (int r = 0; r < grid.points(); ++r)
            liveGrid.push_back(static_cast<float>(row[static_cast<std::size_t>(r)]));
        Graph3D_ShowGrid(&Grpah3DWorking, liveX, liveY, liveGrid);
    }
    // End of the run. 1.
    const double end = hlc::platform::clock::now();
    // Complete needs every line written, no stop request, and a stop value that is still set.
    const bool complete = ended.empty() && stopValueSet(stopGroup) && !worker.stopRequested() &&
                          lines == grid.lines();
    // 2.
    if (complete) {
        show(panel, infoControl, GetCurrentDateTimeFormat(end - start));
        // The real line and point counts go into the header only for a complete run.
        if (!file.rewriteHeader(headerText(lines, grid.points(), grid.x.size, grid.y.size))) {
            fileFailed = true;
            ended = "Failed: 0 of 1 files written (" + path + ": " + file.problem() + ")";
        }
    }
    // 3.
    file.close();
    // Without a port the way back cannot be asked for; the journal keeps
    // the last position the stage answered.
    if (PortWork_IsOpen(&PortWork)) {
        // The move back to the centre is journaled like any other move: unknown before it, then
        // the answered position.
        journal.positionKnown = false;
        // After a file failure the journal is left alone, as at the start.
        if (!fileFailed) journalFile.writePosition(journal);
        journal.positionKnown = SCAN_PLOT_MoveToPlace(s, 0, 0) == 1;
        journal.x = s->currentX;
        journal.y = s->currentY;
    }
    // A run cut off (a lost port, a silent stage) stays "running": it can go
    // on from its journal.
    if (complete && ended.empty())
        journal.state = "complete";
    else if (ended.empty())
        journal.state = "stopped";
    if (!fileFailed) journalFile.write(journal);
    PortWork_StopCallBackThread(&PortWork);
    {
        std::lock_guard<std::mutex> g(s->replyLock);
        // Freed only after the callback thread was stopped, under the same lock its users take.
        delete[] s->replyBuffer;
        s->replyBuffer = nullptr;
        s->replyCapacity = 0;
        s->awaited = 0;
    }
    if (exitPage > 0) ui::SetCtrlAttribute(panel, exitPage, ui::Attr::Dimmed, 0);
    // 4. The R inquiry comes back whatever ended the run: a stopped scan must
    // not leave the sensor reading switched off.
    setNamed(panel, "1_R_D_AL1", 1);
    const double elapsed = hlc::platform::clock::steady() - steadyStart;
    if (complete && ended.empty()) {
        {
            std::lock_guard<std::mutex> g(s->lock);
            // Only a complete run teaches the time per point that later estimates use.
            if (done > 0) s->secondsPerPoint = elapsed / done;
        }
        show(panel, progress,
             "Finished: " + std::to_string(done) + " points in " + durationText(elapsed) +
                 ", saved in " + path);
        if (exitPage > 0) {
            // The flag is shared, so the posted task may still set it after this wait has timed
            // out and the frame is gone.
            auto closed = std::make_shared<std::atomic<bool>>(false);
            ui::postToMainThread([panel, exitPage, closed] {
                ui::CallCtrlCallback(panel, exitPage, ui::EVENT_COMMIT, 0, 0);
                closed->store(true);
            });
            // The map takes the file once the page is gone: whoever sees the
            // map loaded finds the page closed, not closing a moment later.
            worker.sleep(kPageCloseWaitMs, [&closed] { return closed->load(); });
        }
        hlc::logging::LogFile_CreateOneName(&hlc::logging::LogWork, path.c_str());
        Graph3D_SetScanSetUp(&Grpah3DWorking, {sizeX, sizeY, grid.x.step, grid.y.step});
        Graph3D_ReadCSVFileD(&Grpah3DWorking);
    } else if (!ended.empty()) {
        HLC_WARN("scan %s: %s", path.c_str(), ended.c_str());
        show(panel, progress, ended);
    } else {
        show(panel, progress, kStoppedText);
    }
    // 5.
    s->running.store(0);
    // 6.
    if (!ended.empty()) ui::MessagePopup(kTitle, ended);
    if (readFailures > 0 || moveFailures > 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Not W=%d,Move=%d", readFailures, moveFailures);
        // Reports how many reads and moves failed during the run, even a complete one.
        ui::MessagePopup("NotOk", text);
    }
    // 7.
    endBeeps();
    return 0;
}
