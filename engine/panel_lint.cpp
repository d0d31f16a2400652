/*
 * Checks panel files against the naming grammar without binding them. lintPanel walks a loaded
 * panel's controls in order and classifies each name with classifyName. It replays the first-pass
 * rules in BindRule order, counting output entries, periodic inquiries, command groups and marker
 * texts against their limits, and reports where binding would drop something or stop. Script
 * controls collected on the way go to lintScriptCycles, which builds their scripts in a scratch
 * PanelWork and searches the slot graph for cycles. checkPanelsFolder points the panels directory
 * at a folder, loads and lints every panel of each file, writes one line per problem and then sets
 * the directory back.
 */
#include "engine/panel_lint.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>

#include "engine/main_work.h"
#include "engine/naming.h"
#include "engine/scripts.h"
#include "platform/panel_file.h"
#include "platform/ui.h"

namespace hlc::engine {
namespace {

// Takes the arguments of the "ExitCallBak" handler and ignores them all; returning 0 lets a panel
// that names that handler load before the program has registered its own.
int doNothingOnExit(int, int, int, void*, int, int) {
    return 0;
}

// The suffix follows the last two digits: 11 to 13 take "th" (11 → "11th", 112 → "112th"),
// otherwise the last digit decides (21 → "21st", 33 → "33rd").
std::string ordinal(int n) {
    const int tens = n % 100;
    const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                         : n % 10 == 1              ? "st"
                         : n % 10 == 2              ? "nd"
                         : n % 10 == 3              ? "rd"
                                                    : "th";
    return std::to_string(n) + suffix;
}

// The script slots a value item of `e` runs again by committing a script
// button of the same record.
std::vector<int> slotsCommitted(const ScriptEntry& e, int panel) {
    // An item counts as a value item when the whole entry is kScriptValue, or when it is
    // kScriptCoded and that side's code is kCodeValue. Each list ends at kScriptListSize or at its
    // first 0 control. Only buttons for this panel's scripts with a slot 0..kMaxScriptSlot are
    // kept, and duplicates stay.
    std::vector<int> out;
    auto scan = [&](const int* controls, int side) {
        for (int i = 0; i < kScriptListSize && controls[i] != 0; ++i) {
            const bool value = e.kind == kScriptValue ||
                               (e.kind == kScriptCoded && e.codes[i][side] == kCodeValue);
            if (!value) continue;
            const NameClass b = classifyName(constantName(panel, controls[i]));
            if (b.has(BindRule::ScriptRun) && !b.scriptButton.mainPanel &&
                b.scriptButton.slot >= 0 && b.scriptButton.slot <= kMaxScriptSlot)
                out.push_back(b.scriptButton.slot);
        }
    };
    // The side number picks the column of e.codes that belongs to each list.
    scan(e.first, 0);
    scan(e.second, 1);
    return out;
}

// Script slots that reach themselves again: each cycle once, named from its
// lowest slot.
void lintScriptCycles(int panel, const std::vector<std::pair<int, int>>& scripts,
                      const std::function<void(const std::string&, const std::string&)>& report) {
    if (scripts.empty()) return;
    // The scripts are built in a throwaway PanelWork, so the cycle check leaves the panel's own
    // work untouched; each collected control is initialised into it with its slot.
    auto scratch = std::make_unique<PanelWork>();
    scratch->panel = panel;
    B_working_INIT_POINTERS(&scratch->script);
    for (const auto& [control, slot] : scripts)
        B_working_InitB_Command(&scratch->script, scratch.get(), control, slot);
    constexpr int kSlots = kMaxScriptSlot + 1;
    // next[s] lists the slots that a value item of slot s commits: the edges of the slot graph.
    std::vector<int> next[kSlots];
    for (int s = 0; s < kSlots; ++s) next[s] = slotsCommitted(scratch->script.slots[s], panel);
    bool reported[kSlots] = {};
    for (int s = 0; s < kSlots; ++s) {
        // Slots reachable from s; a path back to s is a cycle.
        std::vector<int> from(kSlots, -1);
        std::vector<int> todo{s};
        bool cycle = false;
        while (!todo.empty() && !cycle) {
            const int at = todo.back();
            todo.pop_back();
            for (int t : next[at]) {
                // Checked before from[t]: from[s] starts at -1, so without this check s would be
                // pushed like any other slot instead of closing the cycle. For edges 0→2 and 2→0
                // with s=0, slot 2 is reached from 0, then 2 reaches 0 and from[0]=2.
                if (t == s) {
                    from[s] = at;
                    cycle = true;
                    break;
                }
                if (from[t] < 0) {
                    from[t] = at;
                    todo.push_back(t);
                }
            }
        }
        if (!cycle) continue;
        std::vector<int> path{s};
        // Following predecessors back from s gives path {0, 2} for that example. A slot that
        // commits itself gives from[s]=s, so path is just {s}.
        for (int at = from[s]; at != s; at = from[at]) path.push_back(at);
        // A cycle that shares any slot with one already reported is skipped. Since s rises, each
        // cycle is named from its lowest slot, and 2→0→2 is not reported again after 0→2→0.
        bool seen = false;
        for (int p : path) seen = seen || reported[p];
        if (seen) continue;
        // path holds s and its predecessors back along the cycle.
        std::string chain = "B_OUD_" + std::to_string(s);
        // path is in predecessor order, so it is read backward to print forward. Path {0, 3, 1}
        // gives "B_OUD_0 -> B_OUD_1 -> B_OUD_3 -> B_OUD_0".
        for (std::size_t k = path.size(); k-- > 1;) chain += " -> B_OUD_" + std::to_string(path[k]);
        chain += " -> B_OUD_" + std::to_string(s);
        for (int p : path) reported[p] = true;
        report("B_OUD_" + std::to_string(s),
               "a script cycle (" + chain +
                   "): a value item commits a script button that runs the script again; "
                   "it is stopped at run time");
    }
}

}  // namespace

// Appends to problems without clearing it and returns the number appended, or UIE_InvalidPanel
// when the panel does not exist; every message names the panel and the control.
int lintPanel(int panel, std::vector<std::string>& problems) {
    if (!ui::panelExists(panel)) return ui::UIE_InvalidPanel;
    std::string panelName;
    ui::GetPanelAttribute(panel, ui::Attr::ConstantName, panelName);
    int found = 0;
    auto report = [&](const std::string& ctrl, const std::string& what) {
        problems.push_back("panel " + panelName + ", control " + ctrl + ": " + what);
        ++found;
    };

    std::set<std::string> seen;
    // Letters may repeat: a command name without an index opens a new group even when its letter
    // already has one.
    std::vector<char> groupLetters;  // one entry per registered command group
    int outputs = 0;
    int inquiries = 0;
    int markers = 0;
    bool graphTaken = false;
    // Once set, later controls get only the duplicate and length checks.
    bool stopped = false;
    std::vector<std::pair<int, int>> scripts;  // control, slot
    for (int id : ui::ctrlIds(panel)) {
        std::string name;
        ui::GetCtrlAttribute(panel, id, ui::Attr::ConstantName, name);
        if (!seen.insert(name).second)
            report(name, "the name is used twice in this panel: only the first control is found");
        if (name.size() > kMaxNameLength)
            report(name, "the name has " + std::to_string(name.size()) +
                             " characters: binding reads only the first " +
                             std::to_string(kMaxNameLength));
        if (stopped || name.empty()) continue;
        // classifyName cuts the name to kMaxNameLength, so an overlong name is classified the way
        // binding reads it.
        const NameClass nc = classifyName(name);
        // The first pass, rule by rule in binding's order.
        bool ends = false;
        // The loop stops at the first rule that ends the control, since binding tries nothing
        // after it.
        for (unsigned r = 0; r < static_cast<unsigned>(BindRule::Count) && !ends && !stopped; ++r) {
            const auto rule = static_cast<BindRule>(r);
            if (!nc.has(rule)) continue;
            switch (rule) {
                // A power control needs an output entry too; when none is left it is only dropped,
                // and binding goes on.
                case BindRule::ComPower:
                    if (outputs >= kMaxOutputs)
                        report(name, "no room for its output entry (30 are used): it is dropped");
                    else
                        ++outputs;
                    break;
                case BindRule::Graph:
                    // The graph module takes the first one; later ones are passed over.
                    if (graphTaken) break;
                    graphTaken = true;
                    // "GRAPH_SPC" lets the later rules still run for this control; "GRAPHUI" and
                    // plain graphs end it here.
                    if (nc.graph != GraphPlace::SpectrumWindow) ends = true;
                    break;
                case BindRule::Inquiry:
                    if (inquiries >= kMaxInquiries)
                        report(name, "needs a " + ordinal(kMaxInquiries + 1) +
                                         " periodic inquiry: it is ignored");
                    else
                        ++inquiries;
                    break;
                case BindRule::Command: {
                    const CommandControl& c = nc.command;
                    if (!c.indexInRange) {
                        report(name, "element index " + std::to_string(c.index) + " is above " +
                                         std::to_string(kMaxElementIndex) +
                                         ": the element is ignored");
                        break;
                    }
                    // An indexed name whose letter already has a group joins that group and uses
                    // no new one. Two indexed "X" names use one group; a later six-character "X"
                    // name opens a second.
                    const bool joined =
                        c.hasIndex && std::find(groupLetters.begin(), groupLetters.end(),
                                                c.letter) != groupLetters.end();
                    if (joined) break;
                    if (static_cast<int>(groupLetters.size()) >= kMaxGroups) {
                        report(name, "needs a " + ordinal(kMaxGroups + 1) +
                                         " command group: binding stops at this control");
                        stopped = true;
                        break;
                    }
                    groupLetters.push_back(c.letter);
                    break;
                }
                case BindRule::Output:
                    if (outputs >= kMaxOutputs) {
                        report(name, "needs a " + ordinal(kMaxOutputs + 1) +
                                         " output entry: binding stops at this control");
                        stopped = true;
                        break;
                    }
                    ++outputs;
                    if (nc.output.rule != FieldRule::Marked) break;
                    // Each "C" field takes a marker slot. Every text past kMaxMarkers is reported
                    // on its own, and the count keeps rising so each message names its own
                    // position.
                    for (const std::string& text : nc.output.markers) {
                        if (markers >= kMaxMarkers) {
                            report(name, "marker text \"" + text + "\" would be the " +
                                             ordinal(markers + 1) + ": it is ignored");
                            ++markers;
                            continue;
                        }
                        ++markers;
                    }
                    break;
                case BindRule::Script:
                    // Kept with the control id for the cycle check after the walk.
                    scripts.push_back({id, nc.script.slot});
                    break;
                default:
                    break;
            }
            // Ending rules are applied after the case, so a rule's own counting has already
            // happened.
            if (ruleEndsControl(rule)) ends = true;
        }
        // Binding stops at this control, so its companion is never read.
        if (stopped) continue;
        const Companion& c = nc.companion;
        // Only Enable and Scale companions carry an element index that is checked here.
        if ((c.kind == CompanionKind::Enable || c.kind == CompanionKind::Scale) && !c.indexInRange)
            report(name, "refers to element " + std::to_string(c.index) + ", above " +
                             std::to_string(kMaxElementIndex) + ": the companion is ignored");
    }
    // The check runs after the walk because a value item may commit a script button anywhere on
    // the panel; its reports count toward the return value.
    lintScriptCycles(panel, scripts, report);
    return found;
}

// Returns 1 when the folder cannot be read, otherwise the number of problem lines written.
int checkPanelsFolder(const std::string& dir, std::ostream& report) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    // The error_code overloads end the loop on a read error instead of throwing; the schema file
    // is not a panel file.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() == ".json" && p.filename() != "panel.schema.json") files.push_back(p);
    }
    if (ec) {
        report << dir << ": cannot read the folder: " << ec.message() << "\n";
        return 1;
    }
    // Sorted so the report lists the files in the same order on every run.
    std::sort(files.begin(), files.end());

    // Set back after all files, so loading never leaves the caller's panels directory changed.
    const std::string savedDir = ui::panelsDirectory();
    ui::setPanelsDirectory(dir);
    int problems = 0;
    auto line = [&](const std::string& file, const std::string& text) {
        // Loader messages already start with the file's name.
        if (text.starts_with(file + ": "))
            report << text << "\n";
        else
            report << file << ": " << text << "\n";
        ++problems;
    };
    for (const fs::path& path : files) {
        const std::string file = path.filename().string();
        // Panels load by the file's stem with ".uir", so "main.json" loads as "main.uir", and by
        // panel number 1 up to the count the file defines.
        const std::string resource = path.stem().string() + ".uir";
        ui::PanelFileDef def;
        std::string error;
        if (!ui::readPanelFile(path.string(), def, error)) {
            line(file, error);
            continue;
        }
        for (int n = 1; n <= static_cast<int>(def.panels.size()); ++n) {
            int panel = ui::LoadPanel(0, resource, n);
            if (panel < 0 &&
                ui::lastError().find("\"ExitCallBak\" is not known") != std::string::npos) {
                // The port selectors name the program's exit handler; a check run
                // before the program has registered it stands in a handler that
                // does nothing.
                ui::registerCallbackName("ExitCallBak", &doNothingOnExit);
                panel = ui::LoadPanel(0, resource, n);
            }
            if (panel < 0) {
                line(file, ui::lastError());
                continue;
            }
            std::vector<std::string> found;
            // The return value is not needed here, since each message in found becomes one report
            // line.
            lintPanel(panel, found);
            for (const auto& f : found) line(file, f);
            ui::DiscardPanel(panel);
        }
        // The menu bar is loaded only to see whether it loads, then discarded.
        if (def.menuBar) {
            int bar = ui::LoadMenuBar(0, resource, 1);
            if (bar < 0)
                line(file, ui::lastError());
            else
                ui::DiscardMenuBar(bar);
        }
    }
    ui::setPanelsDirectory(savedDir);
    return problems;
}

}  // namespace hlc::engine
