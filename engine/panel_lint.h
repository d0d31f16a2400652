#pragma once
// Panel lint: finds what binding would silently drop or stop at in a panel,
// so a panel file with such a control is caught when it is written instead
// of misbehaving at run time. It reads every name with the engine's own
// classifier and counts against the binding record's own limits, walking the
// rules in binding's order: one grammar, not two.
//
// Reported: a 17th command group or 31st output entry (binding stops there),
// a 17th periodic inquiry or 31st marker text and a port list without room
// (ignored), element indices above 31, names longer than binding reads,
// names used twice, and scripts that run themselves again through a script
// button they commit.
//
// Threading rule: the functions walk the panel model through platform/ui.h
// and may be called from any thread; checkPanelsFolder changes the panels
// folder while it runs, so nothing else should load panels meanwhile.
#include <iosfwd>
#include <string>
#include <vector>

namespace hlc::engine {

// Appends one line per problem of a loaded panel ("panel P, control C: ...")
// and returns how many it found; a negative ui error when the panel does not
// exist.
int lintPanel(int panel, std::vector<std::string>& problems);

// Loads every panel file (*.json but the schema) of `dir`: each of its panels
// with LoadPanel and its menu bar with LoadMenuBar, lints the panels, and
// writes "FILE: problem" lines to `report`. A file that does not load counts
// as one problem. Returns the number of problems.
int checkPanelsFolder(const std::string& dir, std::ostream& report);

}  // namespace hlc::engine
