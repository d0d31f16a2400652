#pragma once
// Panel lint: finds what the control-naming grammar would silently drop or
// stop at when the engine binds a panel, so a panel file with such a control
// is caught when it is written instead of misbehaving at run time.
//
// The binding record has room for 16 command groups and 30 output entries;
// binding stops at the control that would need one more. Element indices run
// 0 to 31; a larger one is ignored. Names are read into 50-character buffers.
// A duplicated name binds only its first control.
//
// Threading rule: the functions walk the panel model through platform/ui.h
// and may be called from any thread; checkPanelsFolder changes the panels
// folder while it runs, so nothing else should load panels meanwhile.
#include <iosfwd>
#include <string>
#include <vector>

namespace hlc::panels {

inline constexpr int kMaxCommandGroups = 16;
inline constexpr int kMaxOutputEntries = 30;
inline constexpr int kMaxElementIndex = 31;
inline constexpr std::size_t kMaxNameLength = 49;

// What binding makes of one constant name, as far as the lint counts it.
struct NameTraits {
    bool endsBinding = false;       // a reserved rule takes the control before the grammar
    bool command = false;           // "_IN" at position 3: an element of a command group
    bool output = false;            // "_OUT", "_OUO", "_OU1" or "$" at position 1
    bool portOutput = false;        // "COM_POWER": an output entry that is dropped, not stopped at
    bool opensGroup = false;        // a command without an element index: always a new group
    bool elementCompanion = false;  // "1_", "2_" (not "2_ALL") or "5_": addresses an element
    int index = 0;                  // element index of a command or companion
    // True when the name contains "GRAPH": the first such control of a panel is
    // taken by the 2D graph module, which ends its binding unless it is a
    // "GRAPH_SPC" placeholder.
    bool graph = false;
    bool graphGoesOn = false;
};

NameTraits classifyName(const std::string& name);

// Appends one line per problem of a loaded panel ("panel P, control C: ...")
// and returns how many it found; a negative ui error when the panel does not
// exist.
int lintPanel(int panel, std::vector<std::string>& problems);

// Loads every panel file (*.json but the schema) of `dir`: each of its panels
// with LoadPanel and its menu bar with LoadMenuBar, lints the panels, and
// writes "FILE: problem" lines to `report`. A file that does not load counts
// as one problem. Returns the number of problems.
int checkPanelsFolder(const std::string& dir, std::ostream& report);

}  // namespace hlc::panels
