#pragma once
#include <string>
#include <vector>

namespace hlc::platform {

// Starts a program without a shell: the command line is split at spaces
// (double quotes group words), "\" separators of the program path become
// "/". Returns 0 on success, a negative value when it could not be started.
int LaunchExecutable(const std::string& commandLine);
// Same with the arguments given one by one. Returns the child's pid or -1.
int launchProgram(const std::string& program, const std::vector<std::string>& args);

// Children started here are reaped by the run-time (a small waiting thread
// per child), so none is left as a zombie; do not waitpid() for them.
// waitForProgram waits up to `timeoutMs` (negative: without limit) for such
// a child to end and returns true with its exit code (128 + signal number
// when a signal ended it). The result is handed out once.
bool waitForProgram(int pid, int timeoutMs, int* exitCode = nullptr);

// Opens a document or web address in the desktop's default viewer
// (xdg-open). Returns 0 when the viewer was started, negative otherwise.
int openDocument(const std::string& pathOrUrl);

}  // namespace hlc::platform
