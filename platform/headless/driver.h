#pragma once
// The automation driver of the headless front-end: a reader thread takes
// command lines from a source (stdin, a script file, a pipe) and hands them,
// one at a time, to the main thread, which runs each one as a user's action
// and prints the answer. The command language and the output lines are
// described in docs/automation.md.
//
// Threading rule: the reader thread only reads the source and hands lines to
// HeadlessFrontEnd::deliverCommand(); execute() and everything it calls run
// on the main thread (inside the front-end's loop), so callbacks run there.
#include <istream>
#include <memory>
#include <string>
#include <thread>

#include "platform/headless/commands.h"
#include "platform/headless/protocol.h"

namespace hlc::ui {

class HeadlessFrontEnd;

// Where command lines come from. readLine() is called on the reader thread
// only; interrupt() may be called from any thread.
class LineSource {
public:
    virtual ~LineSource() = default;
    // The next line without its "\n". False at the end of the input, on a
    // read error, or once interrupted.
    virtual bool readLine(std::string& line) = 0;
    // Makes a waiting readLine() return false, when the source can be woken
    // (file descriptors can, streams cannot: they must end by themselves).
    virtual void interrupt() {}
};

// A stream that the caller keeps alive.
std::unique_ptr<LineSource> makeStreamSource(std::istream& in);
// A stream that the source owns (a script file).
std::unique_ptr<LineSource> makeOwnedStreamSource(std::unique_ptr<std::istream> in);
// A file descriptor (not closed by the source), read with poll() so that
// interrupt() ends a read that waits for input.
std::unique_ptr<LineSource> makeFdSource(int fd);

class AutomationDriver {
public:
    AutomationDriver(HeadlessFrontEnd& frontEnd, std::unique_ptr<LineSource> source);
    ~AutomationDriver();  // stop()
    AutomationDriver(const AutomationDriver&) = delete;
    AutomationDriver& operator=(const AutomationDriver&) = delete;

    // Starts the reader thread.
    void start();
    // Stops handing lines over, interrupts the source and joins the reader.
    void stop();

    // Runs one command line and prints its answer. Main thread only; a
    // command may open a dialog whose nested loop runs further commands, so
    // this is re-entrant.
    void execute(const std::string& line) { runner_.execute(line); }

private:
    void readerMain();

    HeadlessFrontEnd& fe_;
    std::unique_ptr<LineSource> source_;
    std::thread reader_;
    CommandRunner runner_;  // main thread
};

}  // namespace hlc::ui
