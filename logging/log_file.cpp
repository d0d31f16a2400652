/*
 * Writes the measurement log: reply lines starting with 'D' become CSV rows of chosen fields,
 * optionally led by clock time and elapsed seconds, appended to a file the user picks. The global
 * LogWork holds the descriptor, column list, counters and status-line control under its mutex.
 * LogFile_INIT_POINTERS resets it and fills its function pointers; installLogging hands them to
 * the engine, whose logColumns hook binds a panel and columns before BeginWork opens a file,
 * AddPoints appends rows and Close ends it. Opening and closing a log each write a provenance
 * sidecar outside the lock. The rest is folder-remembering file dialogs, a text dump of a panel's
 * controls and the picked-files list.
 */
#include "logging/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/config.h"
#include "common/helpers.h"
#include "common/last_folder.h"
#include "common/status_line.h"
#include "engine/handover.h"
#include "engine/naming.h"
#include "platform/clock.h"
#include "platform/datetime.h"
#include "platform/frontend.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/user_files.h"

namespace hlc::logging {

LogFileStrct LogWork;

namespace {

// A save dialog with the given title and filter; callers add the folder and default name.
ui::FileDialogRequest logDialog(const std::string& title, const char* pattern) {
    ui::FileDialogRequest r;
    r.filter = pattern;
    r.typeList = kTypeList;
    r.title = title;
    r.save = true;
    return r;
}

// Header names in the same order logLineFor writes fields: columns {3,-1,5} with time columns give
// "clock time", "elapsed s", then the labels of fields 3 and 5.
std::vector<std::string> logColumnNames(const LogFileStrct& w) {
    std::vector<std::string> names;
    if (w.timeColumns == 1) {
        names.push_back("clock time");
        names.push_back("elapsed s");
    }
    for (int c : w.columns)
        if (c >= 0) names.push_back(fieldLabel(w.panel, c));
    return names;
}

// The status line of the log, made once per panel (a rebinding finds it
// and places it again). Main thread, while the switch is bound. The device
// panels have no room under the switch (the LED columns' labels start
// there); the band left of "On All" / "Off All", under the LED columns'
// buttons and over the sensor strip, is free whatever the channel count. A
// panel whose controls do not reach that far gets the line under the switch.
int ensureStatusLine(int panel, int logSwitch) {
    // 0 means no status line, which showStatus treats as nothing to show.
    if (panel <= 0 || logSwitch <= 0) return 0;
    // Found by constant name, so a rebinding reuses the control instead of adding another.
    int line = ui::ctrlFromName(panel, kStatusName);
    if (line <= 0) {
        line = ui::NewCtrl(panel, ui::CtrlKind::TextMessage, "", 0, 0, ui::DataType::String);
        if (line <= 0) return 0;
        ui::SetCtrlAttribute(panel, line, ui::Attr::ConstantName, kStatusName);
        ui::SetCtrlVal(panel, line, std::string());
    }
    // The extent of the panel's controls: the panel itself may still be in
    // its compact form.
    int panelWidth = 0, panelHeight = 0;
    for (int id : ui::ctrlIds(panel)) {
        // The line itself is left out so its earlier placement does not widen the extent.
        if (id == line) continue;
        int t = 0, l = 0, w = 0, h = 0;
        ui::GetCtrlAttribute(panel, id, ui::Attr::Top, t);
        ui::GetCtrlAttribute(panel, id, ui::Attr::Left, l);
        ui::GetCtrlAttribute(panel, id, ui::Attr::Width, w);
        ui::GetCtrlAttribute(panel, id, ui::Attr::Height, h);
        panelWidth = std::max(panelWidth, l + w);
        panelHeight = std::max(panelHeight, t + h);
    }
    int top = kStatusTop, left = kStatusLeft, width = kStatusWidth;
    if (panelHeight < kStatusTop + kStatusHeight || panelWidth < kStatusLeft + kStatusWidth) {
        int switchTop = 0, switchLeft = 0, switchHeight = 0;
        ui::GetCtrlAttribute(panel, logSwitch, ui::Attr::Top, switchTop);
        ui::GetCtrlAttribute(panel, logSwitch, ui::Attr::Left, switchLeft);
        ui::GetCtrlAttribute(panel, logSwitch, ui::Attr::Height, switchHeight);
        int shownWidth = 0;
        ui::GetPanelAttribute(panel, ui::Attr::Width, shownWidth);
        top = switchTop + switchHeight + 2;
        left = switchLeft;
        // The smaller of kStatusWidth and the room right of the switch, measured against the wider
        // of the shown panel and its controls, and never negative.
        width = std::max(0, std::min(kStatusWidth, std::max(shownWidth, panelWidth) - switchLeft));
    }
    ui::SetCtrlAttribute(panel, line, ui::Attr::Top, top);
    ui::SetCtrlAttribute(panel, line, ui::Attr::Left, left);
    ui::SetCtrlAttribute(panel, line, ui::Attr::Width, width);
    ui::SetCtrlAttribute(panel, line, ui::Attr::Height, kStatusHeight);
    return line;
}

// Caller holds the log's lock.
void showStatus(LogFileStrct& w, bool open) {
    if (w.panel <= 0 || w.statusControl <= 0) return;
    // AddPoints compares against this time to limit how often the line is redrawn.
    w.lastStatus = platform::clock::steady();
    ui::SetCtrlVal(w.panel, w.statusControl, logStatusText(w.path, w.linesWritten, open));
    ui::SetCtrlAttribute(w.panel, w.statusControl, ui::Attr::ToolTip,
                         w.path.empty() ? std::string() : "Data log file: " + w.path);
}

// The clock part of a log line, "%H:%M:%S" in local time.
std::string clockText(double now) {
    platform::LocalDateTime t;
    // A failed conversion still gives a clock field, so the row keeps its column count.
    if (!platform::toLocalDateTime(now, &t)) return "00:00:00";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

// The value as the engine formats it, with room asked for first (a long
// string is read whole).
std::string valueText(int panel, int control) {
    int size = 0;
    // The first call, with a null buffer, only asks for the size; a size of 0 or less still
    // allocates one byte.
    MainWorking_GetAtrrValeAsChar(panel, control, engine::kAttributeValue, nullptr, &size);
    std::string value(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    if (MainWorking_GetAtrrValeAsChar(panel, control, engine::kAttributeValue, value.data(),
                                      &size) != 1)
        return "";
    // Cut at the first NUL, so padding from the requested size is not part of the text.
    value.resize(std::strlen(value.c_str()));
    return value;
}

}  // namespace

// The field numbers come from the configured entry, comma-separated, when it has at least two
// characters, otherwise from the name's '_'-separated parts; the parser's count bounds the copy
// and a null item array gives an empty list.
std::vector<int> columnList(const char* name) {
    const std::string configured = common::readConfig(common::cfg::kLogNum);
    HelpParseList list;
    const int n = configured.size() >= 2
                      ? HelpParseBufMore(&list, configured.c_str(), ',', common::kParseNumbers)
                      : HelpParseBufMore(&list, name ? name : "", '_', common::kParseNumbers);
    std::vector<int> columns(list.items, list.items + (list.items ? n : 0));
    FreeHelpParseBuf(&list);
    return columns;
}

// Anything not starting with 'D' gives an empty string. With columns {2,5}, time columns on,
// startTime 1000.4 and now 1030.6, the row is "<hh:mm:ss>,30,<field 2>,<field 5>\r\n", the elapsed
// difference printed with no decimals.
std::string logLineFor(const std::vector<int>& columns, bool timeColumns, double startTime,
                       double now, const char* line, int length) {
    if (!line || length < 1 || line[0] != 'D') return "";
    // The line end is not part of the last field.
    while (length > 1 && (line[length - 1] == '\r' || line[length - 1] == '\n')) --length;
    std::string out;
    if (timeColumns) {
        char elapsed[48];
        std::snprintf(elapsed, sizeof elapsed, "%.0f", now - startTime);
        out += clockText(now);
        out += ',';
        out += elapsed;
        out += ',';
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] < 0) continue;
        out += hlc::common::statusField(line, length, columns[i]);
        if (i + 1 < columns.size()) out += ',';
    }
    out += "\r\n";
    return out;
}

// Looks for a control whose constant name classifies as a plain 'D' output of that field and
// returns its label trimmed of spaces; a blank label moves on to the next control, and no panel or
// no match gives "field N".
std::string fieldLabel(int panel, int field) {
    const std::string fallback = "field " + std::to_string(field);
    if (panel <= 0) return fallback;
    for (int id : ui::ctrlIds(panel)) {
        std::string name;
        ui::GetCtrlAttribute(panel, id, ui::Attr::ConstantName, name);
        const engine::NameClass nc = engine::classifyName(name);
        if (!nc.has(engine::BindRule::Output) || nc.output.letter != 'D' ||
            nc.output.rule != engine::FieldRule::Plain || nc.output.index != field)
            continue;
        std::string label;
        ui::GetCtrlAttribute(panel, id, ui::Attr::Label, label);
        const auto first = label.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        return label.substr(first, label.find_last_not_of(' ') - first + 1);
    }
    return fallback;
}

// For "/tmp/a.csv": open with 1 line gives "Logging to a.csv: 1 line", closed with 3 gives "Last
// log: a.csv, 3 lines"; an empty path gives "".
std::string logStatusText(const std::string& path, long lines, bool open) {
    if (path.empty()) return "";
    const std::string name = std::filesystem::path(path).filename().string();
    const std::string count = std::to_string(lines) + (lines == 1 ? " line" : " lines");
    return open ? "Logging to " + name + ": " + count : "Last log: " + name + ", " + count;
}

// The configuration is read and parsed before the lock is taken; the panel arguments are not used.
void LogFile_Init(LogFileStrct* object, int, int, const char* name) {
    if (!object) return;
    std::vector<int> columns = columnList(name);
    std::lock_guard<std::mutex> g(object->lock);
    object->columns = std::move(columns);
}

// $HOME/Documents when it is a directory, else ""; the error_code form keeps is_directory from
// throwing.
std::string defaultLogFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return "";
    std::error_code ec;
    const std::filesystem::path documents = std::filesystem::path(home) / "Documents";
    return std::filesystem::is_directory(documents, ec) ? documents.string() : "";
}

int LogFile_BeginWork(LogFileStrct* object) {
    if (!object) return -1;
    ui::FileDialogRequest request = logDialog(kLogDialogTitle, kCsvPattern);
    request.directory = common::lastFolder(kLogKind, defaultLogFolder());
    request.defaultName = common::timestampedName("log", ".csv", platform::clock::now());
    std::string path;
    // A cancelled dialog gives -1 and changes nothing.
    if (ui::FileSelectPopup(request, path) == ui::VAL_NO_FILE_SELECTED || path.empty()) return -1;
    common::keepFolderOf(kLogKind, path);
    // A FIFO would hold the reply thread at its first full pipe.
    std::string problem;
    const int fd =
        platform::openRegularFile(path, O_RDWR | O_CREAT | O_APPEND, 0644, &problem, true);
    // Returning here, before LogFile_Close, leaves a log that is already running untouched.
    if (fd < 0) {
        HLC_ERROR("measurement log %s not opened: %s", path.c_str(), problem.c_str());
        ui::MessagePopup(kLogDialogTitle,
                         "The log file could not be opened: " + path + ": " + problem);
        return -1;
    }
    // A log still open is finished first, with its own sidecar.
    LogFile_Close(object);
    Provenance p = currentProvenance();
    p.start = isoTime(platform::GetCurrentDateTime());
    // Stored absolute, so the sidecar and the status tooltip name the full path.
    path = absolutePath(path);
    {
        std::lock_guard<std::mutex> g(object->lock);
        object->fd = fd;
        object->open = 1;
        object->path = path;
        object->writeFailed = false;
        // startTime is not reset here, so elapsed seconds count from the first row since
        // LogFile_INIT_POINTERS, across files.
        object->linesWritten = 0;
        p.dataFile = path;
        p.columns = logColumnNames(*object);
        object->sidecar = p;
        showStatus(*object, true);
    }
    // This sidecar has only the start; LogFile_Close writes it again with the end.
    writeProvenance(path, p);
    return 1;
}

int LogFile_StopWork(LogFileStrct* object) {
    // Goes through the Close pointer and returns 1 even when that pointer is unset.
    if (object && object->Close) object->Close(object);
    return 1;
}

int LogFile_Close(LogFileStrct* object) {
    if (!object) return 1;
    std::string path;
    Provenance p;
    {
        // Taken around the close as around each line, so no line is cut.
        std::lock_guard<std::mutex> g(object->lock);
        // A second close, or one with no log open, returns 1 without writing a sidecar.
        if (object->open != 1 || object->fd < 0) return 1;
        object->open = 0;
        ::close(object->fd);
        object->fd = -1;
        // showStatus runs before the path is moved out, so the status line names the file just
        // closed.
        showStatus(*object, false);
        path = std::move(object->path);
        object->path.clear();
        p = object->sidecar;
    }
    p.end = isoTime(platform::GetCurrentDateTime());
    writeProvenance(path, p);
    return 1;
}

void LogFile_AddPoints(LogFileStrct* object, const char* line, int length) {
    if (!object || !line || length < 1 || line[0] != 'D') return;
    // The time is read before the lock, and the row is written under it, so a close cannot cut it.
    const double now = platform::GetCurrentDateTime();
    std::lock_guard<std::mutex> g(object->lock);
    if (object->open != 1 || object->fd < 0) return;
    // The first row of a run sets the start that elapsed seconds count from.
    if (object->startTime == 0) object->startTime = now;
    const std::string text =
        logLineFor(object->columns, object->timeColumns == 1, object->startTime, now, line, length);
    if (!platform::writeAll(object->fd, text)) {
        if (object->writeFailed) return;
        // Once per log: a full disk would otherwise say so twenty times a second.
        object->writeFailed = true;
        HLC_ERROR(
            "measurement log %s: a line was not written (%s); later failures of this log "
            "are not reported again",
            object->path.c_str(), std::strerror(errno));
        return;
    }
    // Only rows that were written are counted in the status line.
    ++object->linesWritten;
    // A few updates a second at most, however fast the replies come.
    if (platform::clock::steady() - object->lastStatus >= kStatusInterval)
        showStatus(*object, true);
}

void LogFile_INIT_POINTERS() {
    LogFileStrct& w = LogWork;
    // Any open log is finished first, with its sidecar, before its fields are reset.
    LogFile_Close(&w);
    {
        std::lock_guard<std::mutex> g(w.lock);
        w.fd = -1;
        w.open = 0;
        // Time columns are on by default; only the logColumns hook turns them off.
        w.timeColumns = 1;
        w.startTime = 0;
        w.columns.clear();
        w.path.clear();
        w.writeFailed = false;
        w.sidecar = Provenance{};
        w.panel = 0;
        w.statusControl = 0;
        w.linesWritten = 0;
        w.lastStatus = -1;
    }
    w.picked.clear();
    w.Close = &LogFile_Close;
    w.BeginWork = &LogFile_BeginWork;
    w.StopWork = &LogFile_StopWork;
    w.AddPoints = &LogFile_AddPoints;
    w.Init = &LogFile_Init;
    // The toggle calls through LogWork's pointers, so replacing a pointer changes what the toggle
    // does.
    w.toggle.start = [] { return LogWork.BeginWork ? LogWork.BeginWork(&LogWork) : -1; };
    w.toggle.stop = [] {
        if (LogWork.StopWork) LogWork.StopWork(&LogWork);
    };
}

// ------------------------------------------------------------ files and dialogs

std::FILE* LogFile_OpenFile(const char* fileName) {
    if (!fileName || !*fileName) return nullptr;
    // Opened without truncation; "r+b" reads and writes from the start.
    const int fd = platform::openRegularFile(fileName, O_RDWR | O_CREAT, 0644, nullptr);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "r+b");
    // The descriptor is closed when fdopen fails, so a null return leaks nothing.
    if (!f) ::close(fd);
    return f;
}

// The default name starts with the kind in lower case. Returns 0 on cancel and 1 once a name is
// chosen; with kSelectOnly or no opened pointer only the name is returned, and *opened stays null
// when opening fails.
int LogFile_SelectOpenFile(std::string* outName, int mode, std::FILE** opened, const char* kind) {
    if (opened) *opened = nullptr;
    ui::FileDialogRequest request = logDialog(kLogDialogTitle, kCsvPattern);
    request.directory = common::lastFolder(kind, "");
    std::string prefix = kind;
    for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    request.defaultName = common::timestampedName(prefix, ".csv", platform::clock::now());
    std::string path;
    if (ui::FileSelectPopup(request, path) == ui::VAL_NO_FILE_SELECTED || path.empty()) return 0;
    common::keepFolderOf(kind, path);
    if (outName) *outName = path;
    if (mode != kSelectOnly && opened) *opened = LogFile_OpenFile(path.c_str());
    return 1;
}

// The file is opened once only to check it and closed at once; the caller writes to the returned
// path later, and "" means cancelled or refused.
std::string chooseLogFile(const std::string& title) {
    ui::FileDialogRequest request = logDialog(title, kCsvPattern);
    request.directory = common::lastFolder(kLogKind, "");
    request.defaultName = common::timestampedName("sent", ".csv", platform::clock::now());
    std::string path;
    if (ui::FileSelectPopup(request, path) == ui::VAL_NO_FILE_SELECTED || path.empty()) return "";
    common::keepFolderOf(kLogKind, path);
    // Checked once here, so a refused choice is said once, not at every line.
    std::string problem;
    const int fd =
        platform::openRegularFile(path, O_WRONLY | O_CREAT | O_APPEND, 0644, &problem, true);
    if (fd < 0) {
        HLC_ERROR("send log %s refused: %s", path.c_str(), problem.c_str());
        ui::MessagePopup(title, "The log file could not be opened: " + path + ": " + problem);
        return "";
    }
    ::close(fd);
    return path;
}

// ------------------------------------------------------------ controls dump

std::string controlsDump(int panel) {
    // Each control gives "label : value", a line of kStarLine stars, and CRLF after each; a
    // missing label falls back to the constant name.
    std::string out;
    for (int id : ui::ctrlIds(panel)) {
        std::string label;
        ui::GetCtrlAttribute(panel, id, ui::Attr::Label, label);
        if (label.empty()) ui::GetCtrlAttribute(panel, id, ui::Attr::ConstantName, label);
        std::string value;
        // A control without a value (a decoration, a graph) dumps an empty one.
        if (engine::dataTypeOf(panel, id) != ui::DataType::None) value = valueText(panel, id);
        out += label;
        out += " : ";
        out += value;
        out += "\r\n";
        out.append(kStarLine, '*');
        out += "\r\n";
    }
    return out;
}

int LogFile_OpenWriteCotrolsTxt(void*, int panel, int mode) {
    ui::FileDialogRequest request = logDialog(kLogDialogTitle, kTxtPattern);
    request.directory = common::lastFolder(kControlsKind, "");
    std::string path;
    if (ui::FileSelectPopup(request, path) == ui::VAL_NO_FILE_SELECTED || path.empty()) return 0;
    common::keepFolderOf(kControlsKind, path);
    // Taken before writing, so the sidecar's times span the dump.
    const double start = platform::GetCurrentDateTime();
    // kReplaceBit in mode truncates the file; without it the dump is appended.
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | ((mode & kReplaceBit) ? O_TRUNC : O_APPEND);
    std::string problem;
    const int fd = platform::openRegularFile(path, flags, 0644, &problem, true);
    if (fd < 0) {
        HLC_ERROR("controls dump %s not written: %s", path.c_str(), problem.c_str());
        ui::MessagePopup(kLogDialogTitle,
                         "The controls could not be written: " + path + ": " + problem);
        return -1;
    }
    const bool written = platform::writeAll(fd, controlsDump(panel));
    if (!written)
        HLC_ERROR("controls dump %s not written whole: %s", path.c_str(), std::strerror(errno));
    ::close(fd);
    Provenance p = currentProvenance();
    p.start = isoTime(start);
    p.end = isoTime(platform::GetCurrentDateTime());
    p.dataFile = absolutePath(path);
    p.columns = {"label", "value"};
    writeProvenance(path, p);
    // Returns 0 on cancel, -1 on an open or write failure, 1 on success; the sidecar is written
    // even after a partial write.
    return written ? 1 : -1;
}

int LogFile_SaveCtrlsHd(int panel, int, int event, void*, int, int) {
    // Only a commit triggers the dump, with mode 0, which appends.
    if (event == ui::EVENT_COMMIT) LogFile_OpenWriteCotrolsTxt(nullptr, panel, 0);
    return 0;
}

// ------------------------------------------------------------ picked list

int LogFile_OpenMUltipleFiles(LogFileStrct* object, const char* kind) {
    if (!object) return 0;
    // The list is freed first, so a cancelled dialog leaves it empty.
    LogFile_FreeList(object);
    ui::FileDialogRequest request;
    std::error_code ec;
    request.directory = common::lastFolder(kind, std::filesystem::current_path(ec).string());
    request.filter = kCsvPattern;
    request.typeList = kTypeList;
    request.title = kMultiFileTitle;
    request.multiple = true;
    std::vector<std::string> paths;
    const int result = ui::MultiFileSelectPopup(request, paths);
    if (result > 0 && !paths.empty()) common::keepFolderOf(kind, paths.front());
    // Only a positive result replaces the list.
    if (result > 0) object->picked.set(std::move(paths));
    return result;
}

int LogFile_CreateOneName(LogFileStrct* object, const char* name) {
    if (!object) return 0;
    object->picked.set({name ? name : ""});
    return 1;
}

int LogFile_ReplaceName(LogFileStrct* object, int index, const char* name) {
    // A negative index is refused before it would wrap around in the size_t conversion.
    if (!object || index < 0) return 0;
    return object->picked.replace(static_cast<std::size_t>(index), name ? name : "") ? 1 : 0;
}

void LogFile_FreeList(LogFileStrct* object) {
    if (object) object->picked.clear();
}

// ------------------------------------------------------------ the engine's places

void installLogging() {
    engine::installModuleHandOver([](engine::ModuleHandOver& h) {
        h.logColumns = [](int panel, int control, const std::string& name, bool withoutTime) {
            // The status line is placed before the lock is taken, keeping UI calls outside it.
            const int status = ensureStatusLine(panel, control);
            {
                std::lock_guard<std::mutex> g(LogWork.lock);
                // This only ever turns the time columns off; LogFile_INIT_POINTERS turns them back
                // on.
                if (withoutTime) LogWork.timeColumns = 0;
                LogWork.panel = panel;
                LogWork.statusControl = status;
            }
            // Called after the lock is released because Init takes the same non-recursive mutex.
            if (LogWork.Init) LogWork.Init(&LogWork, panel, 0, name.c_str());
        };
        h.logWork = &LogWork.toggle;
        h.writeCtrlHd = &LogFile_SaveCtrlsHd;
        h.chooseLogFile = &chooseLogFile;
        h.logLine = [](const char* line) {
            if (line && LogWork.AddPoints)
                LogWork.AddPoints(&LogWork, line, static_cast<int>(std::strlen(line)));
        };
        // The spectrometer side may have its own closing; the list is freed after it.
        auto previous = h.closeSpectrumSide;
        h.closeSpectrumSide = [previous] {
            if (previous) previous();
            // The picked-files list is freed after any closing installed earlier has run.
            LogFile_FreeList(&LogWork);
        };
    });
}

}  // namespace hlc::logging
