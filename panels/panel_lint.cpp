/*
 * Checks panels against the control-naming grammar. classifyName turns one constant name into the
 * traits binding acts on. lintPanel walks a loaded panel's controls in id order, fills command
 * groups and output entries the way binding fills its record, and reports duplicates, overlong
 * names, dropped entries and out-of-range indices. checkPanelsFolder loads every panel file of a
 * folder, lints each panel and writes one line per problem, switching the panels folder to the
 * checked one and restoring it after the last file.
 */
#include "panels/panel_lint.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <set>

#include "platform/panel_file.h"
#include "platform/ui.h"

namespace hlc::panels {
namespace {

// rfind from position 0 can only match at the start, so this is a prefix test.
bool beginsWith(const std::string& s, const char* text) {
    return s.rfind(text, 0) == 0;
}
bool contains(const std::string& s, const char* text) {
    return s.find(text) != std::string::npos;
}
// The grammar's "at position p": the first occurrence starts there.
bool atPosition(const std::string& s, const char* text, std::size_t p) {
    // Uses the first occurrence: "A_INB_IN" has "_IN" at 1, so it is not a command even though
    // "_IN" also appears later.
    return s.find(text) == p;
}

// Decimal digits from `pos` on; 0 when there are none.
int numberAt(const std::string& s, std::size_t pos) {
    // The value is capped at 1000000000 so a long digit run cannot overflow int; "0042" gives 42,
    // and a non-digit at pos gives 0.
    long long v = 0;
    for (std::size_t i = pos; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        v = std::min<long long>(v * 10 + (s[i] - '0'), 1000000000);
    }
    return static_cast<int>(v);
}

// Matches the callback signature the exit handler name needs and returns 0.
int doNothingOnExit(int, int, int, void*, int, int) {
    return 0;
}

}  // namespace

NameTraits classifyName(const std::string& name) {
    NameTraits t;
    // Reserved names that end the control's binding before the grammar sees it.
    if (contains(name, "DEBUG_OPT") || contains(name, "BROWSE_FILE") || contains(name, "LGFIL") ||
        contains(name, "WRITE_CTRL_HD") || beginsWith(name, "SPC_")) {
        t.endsBinding = true;
        return t;
    }
    t.portOutput = beginsWith(name, "COM_POWER");
    t.graph = contains(name, "GRAPH");
    t.graphGoesOn = contains(name, "GRAPH_SPC");
    t.command = atPosition(name, "_IN", 3);
    // Example: "ABC_IN_X12" is 10 characters, so it does not open a group and its index is read
    // from position 8: "12" gives 12.
    if (t.command) {
        t.opensGroup = name.size() < 9;
        t.index = t.opensGroup ? 0 : numberAt(name, 8);
    }
    t.output = contains(name, "_OUT") || contains(name, "_OUO") || contains(name, "_OU1") ||
               (name.size() > 1 && name[1] == '$');
    if (beginsWith(name, "1_") || (beginsWith(name, "2_") && !beginsWith(name, "2_ALL")) ||
        beginsWith(name, "5_")) {
        t.elementCompanion = true;
        // Needs at least 11 characters; "1_ABCDEFGH7" reads index 7 from position 10. A name that
        // is also a command keeps this index instead of the command's.
        t.index = name.size() - 2 >= 9 ? numberAt(name, 10) : 0;
    }
    return t;
}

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
    // A command joins the group already holding its first letter; an opening command always adds
    // an entry, so letters may repeat.
    std::vector<char> groupLetters;  // one entry per registered command group
    int outputs = 0;
    bool graphTaken = false;
    bool stopped = false;
    for (int id : ui::ctrlIds(panel)) {
        std::string name;
        ui::GetCtrlAttribute(panel, id, ui::Attr::ConstantName, name);
        // The duplicate and length checks run for every control, even after binding has stopped
        // and for empty names.
        if (!seen.insert(name).second)
            report(name, "the name is used twice in this panel: only the first control is found");
        if (name.size() > kMaxNameLength)
            report(name, "the name has " + std::to_string(name.size()) +
                             " characters: binding reads only the first " +
                             std::to_string(kMaxNameLength));
        if (stopped || name.empty()) continue;
        // Binding sees the name as its buffer holds it.
        const std::string bound = name.substr(0, kMaxNameLength);
        NameTraits t = classifyName(bound);
        if (t.endsBinding) continue;
        if (t.portOutput) {
            // Port outputs share the 30 output entries; when they are full the entry is reported
            // as dropped, but binding goes on.
            if (outputs >= kMaxOutputEntries)
                report(name, "no room for its output entry (30 are used): it is dropped");
            else
                ++outputs;
        }
        // Only the first GRAPH control is taken; later ones are classified like any other name.
        if (t.graph && !graphTaken) {
            graphTaken = true;
            if (!t.graphGoesOn) continue;
        }
        if (t.command) {
            const char letter = bound[0];
            bool joined = !t.opensGroup && std::find(groupLetters.begin(), groupLetters.end(),
                                                     letter) != groupLetters.end();
            if (!joined) {
                if (static_cast<int>(groupLetters.size()) >= kMaxCommandGroups) {
                    // Setting stopped skips the grammar for every later control.
                    report(name, "needs a 17th command group: binding stops at this control");
                    stopped = true;
                    continue;
                }
                groupLetters.push_back(letter);
            }
            if (t.index > kMaxElementIndex)
                report(name, "element index " + std::to_string(t.index) +
                                 " is above 31: the element is ignored");
        }
        if (t.output) {
            if (outputs >= kMaxOutputEntries) {
                report(name, "needs a 31st output entry: binding stops at this control");
                stopped = true;
                continue;
            }
            ++outputs;
        }
        if (t.elementCompanion && t.index > kMaxElementIndex)
            report(name, "refers to element " + std::to_string(t.index) +
                             ", above 31: the companion is ignored");
    }
    return found;
}

int checkPanelsFolder(const std::string& dir, std::ostream& report) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    // The error_code overloads keep an unreadable folder from throwing; the first error ends the
    // walk and the whole check returns 1.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() == ".json" && p.filename() != "panel.schema.json") files.push_back(p);
    }
    if (ec) {
        report << dir << ": cannot read the folder: " << ec.message() << "\n";
        return 1;
    }
    // Sorted so the report lists files in a stable order.
    std::sort(files.begin(), files.end());

    const std::string savedDir = ui::panelsDirectory();
    ui::setPanelsDirectory(dir);
    int problems = 0;
    auto line = [&](const std::string& file, const std::string& text) {
        // Loader messages already start with the file's name.
        if (text.rfind(file + ": ", 0) == 0)
            report << text << "\n";
        else
            report << file << ": " << text << "\n";
        ++problems;
    };
    for (const fs::path& path : files) {
        const std::string file = path.filename().string();
        // Panels are loaded by a resource name built from the file's stem, found in the panels
        // folder set above.
        const std::string resource = path.stem().string() + ".uir";
        ui::PanelFileDef def;
        std::string error;
        if (!ui::readPanelFile(path.string(), def, error)) {
            line(file, error);
            continue;
        }
        // Panel numbers start at 1, one per panel the file defines.
        for (int n = 1; n <= static_cast<int>(def.panels.size()); ++n) {
            int panel = ui::LoadPanel(0, resource, n);
            if (panel < 0 &&
                ui::lastError().find("\"ExitCallBak\" is not known") != std::string::npos) {
                // The port selectors name the program's exit handler; a check run
                // before the program has registered it stands in a handler that
                // does nothing.
                ui::registerCallbackName("ExitCallBak", &doNothingOnExit);
                // Retried once, after the name is registered; any other failure is reported below.
                panel = ui::LoadPanel(0, resource, n);
            }
            if (panel < 0) {
                line(file, ui::lastError());
                continue;
            }
            std::vector<std::string> found;
            lintPanel(panel, found);
            for (const auto& f : found) line(file, f);
            // Each panel is discarded after its lint, so the check leaves none loaded.
            ui::DiscardPanel(panel);
        }
        if (def.menuBar) {
            // The menu bar is loaded only to show that it loads, then discarded.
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

}  // namespace hlc::panels
