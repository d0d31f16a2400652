/*
 * Turns lines of text into actions on the UI. Line sources feed an AutomationDriver, whose reader
 * thread hands each line to the headless front end. CommandRunner::execute splits a line into
 * words, finds it in the kCommands table, checks its argument count and runs it; depending on the
 * command's Outcome it prints "ok", nothing more, or "error <text>". Commands name panels by role,
 * number, file name or constant name and controls by number or name, then read snapshots or call
 * the user* functions that act as an operator would. The driver* functions put a program's dialog
 * into a PendingDialog, hand it to a DialogOpener that blocks until the dialog closes, and read
 * back what answer or cancel wrote into it.
 */
#include "platform/headless/driver.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/frontend.h"
#include "platform/headless/driver_commands.h"
#include "platform/headless/headless_frontend.h"
#include "platform/panel_file.h"
#include "platform/ui.h"
#include "platform/ui_graph3d.h"

namespace hlc::ui {

// ------------------------------------------------------------ line sources

namespace {

// Reads with getline from a stream it does not own; end of file or a stream error ends the input.
class StreamSource : public LineSource {
public:
    explicit StreamSource(std::istream& in) : in_(in) {}
    bool readLine(std::string& line) override { return static_cast<bool>(std::getline(in_, line)); }

private:
    std::istream& in_;
};

class OwnedStreamSource : public LineSource {
public:
    explicit OwnedStreamSource(std::unique_ptr<std::istream> in) : in_(std::move(in)) {}
    bool readLine(std::string& line) override {
        // A null stream reads as empty input.
        return in_ && static_cast<bool>(std::getline(*in_, line));
    }

private:
    std::unique_ptr<std::istream> in_;
};

// Reads lines from a raw descriptor with poll, so that a second pipe can wake a blocked read when
// interrupt() is called.
class FdSource : public LineSource {
public:
    explicit FdSource(int fd) : fd_(fd) {
        // Without the pipe, interrupt() does nothing and poll watches only the descriptor.
        if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    }
    ~FdSource() override {
        if (wake_[0] >= 0) ::close(wake_[0]);
        if (wake_[1] >= 0) ::close(wake_[1]);
    }

    bool readLine(std::string& line) override {
        for (;;) {
            const auto end = buffer_.find('\n');
            if (end != std::string::npos) {
                // The newline is removed. A trailing "\r" stays in the line, and execute removes
                // it.
                line.assign(buffer_, 0, end);
                buffer_.erase(0, end + 1);
                return true;
            }
            if (ended_) {
                if (buffer_.empty()) return false;
                line = std::move(buffer_);  // a last line without "\n"
                buffer_.clear();
                return true;
            }
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            const int n = ::poll(fds, wake_[0] >= 0 ? 2 : 1, -1);
            // A poll failure other than EINTR is treated as the end of input.
            if (n < 0) {
                if (errno == EINTR) continue;
                ended_ = true;
                continue;
            }
            // The wake byte is never drained. After interrupt(), every read that would have to
            // wait returns false, though complete lines already buffered are still returned first.
            if (wake_[0] >= 0 && fds[1].revents != 0) return false;
            // POLLNVAL means the descriptor is not open: no more input.
            if (fds[0].revents & POLLNVAL) {
                ended_ = true;
                continue;
            }
            // poll returned only for the wake pipe's absence of events; go round again.
            if (fds[0].revents == 0) continue;
            char chunk[4096];
            const ssize_t got = ::read(fd_, chunk, sizeof chunk);
            if (got > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                ended_ = true;
            }
        }
    }

    void interrupt() override {
        if (wake_[1] < 0) return;
        const char c = 1;
        // The pipe stays readable, so a later poll() sees it too.
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], &c, 1);
    }

private:
    int fd_;
    int wake_[2] = {-1, -1};
    std::string buffer_;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<LineSource> makeStreamSource(std::istream& in) {
    return std::make_unique<StreamSource>(in);
}

std::unique_ptr<LineSource> makeOwnedStreamSource(std::unique_ptr<std::istream> in) {
    return std::make_unique<OwnedStreamSource>(std::move(in));
}

std::unique_ptr<LineSource> makeFdSource(int fd) {
    return std::make_unique<FdSource>(fd);
}

// ------------------------------------------------------------ the driver

AutomationDriver::AutomationDriver(HeadlessFrontEnd& frontEnd, std::unique_ptr<LineSource> source)
    : fe_(frontEnd), source_(std::move(source)), runner_(frontEnd) {}

AutomationDriver::~AutomationDriver() {
    stop();
}

void AutomationDriver::start() {
    // Starts at most once, and never without a source.
    if (reader_.joinable() || !source_) return;
    reader_ = std::thread([this] { readerMain(); });
}

void AutomationDriver::stop() {
    if (!reader_.joinable()) return;
    // The source is interrupted so a readLine waiting for input returns; the join then waits for
    // readerMain to end.
    fe_.stopDelivery();
    source_->interrupt();
    reader_.join();
}

void AutomationDriver::readerMain() {
    std::string line;
    while (source_->readLine(line)) {
        // A false return from deliverCommand ends the thread without delivering the end of input.
        if (!fe_.deliverCommand(std::move(line))) return;
        // A moved-from string is valid but unspecified, so it is cleared before it is reused.
        line.clear();
    }
    fe_.deliverEndOfInput();
}

namespace {

using driver::Context;
using driver::Outcome;
using driver::Words;

constexpr const char* kRoles[] = {"main", "page", "popup"};

// Tries a role name, a number, a file name and then a constant name, and the first match wins. A
// word that is a role or parses as a number never falls through to the name searches, so "3" must
// be an existing panel.
bool resolvePanel(Context& cx, const std::string& word, int& panel) {
    for (const char* role : kRoles) {
        if (word == role) {
            panel = panelForRole(role);
            if (panel > 0 && panelExists(panel)) return true;
            cx.error = std::string("no ") + role + " panel";
            return false;
        }
    }
    int number = 0;
    if (parseInt(word, number)) {
        if (number > 0 && panelExists(number)) {
            panel = number;
            return true;
        }
        cx.error = "no panel " + word;
        return false;
    }
    // Every panel's file name is tried before any constant name, so a file name wins over a
    // constant name.
    const std::vector<int> panels = allPanels();
    for (int p : panels) {
        if (panelFileName(p) == word) {
            panel = p;
            return true;
        }
    }
    for (int p : panels) {
        std::string name;
        // Panels whose constant name cannot be read, or is empty, never match.
        if (GetPanelAttribute(p, Attr::ConstantName, name) >= 0 && !name.empty() && name == word) {
            panel = p;
            return true;
        }
    }
    cx.error = "unknown panel " + quoteWord(word);
    return false;
}

// A numeric word must name an existing control above 0; any other word is looked up with
// ctrlFromName, which must return a positive id.
bool resolveCtrl(Context& cx, int panel, const std::string& word, int& control) {
    int number = 0;
    if (parseInt(word, number)) {
        if (number > 0 && ctrlExists(panel, number)) {
            control = number;
            return true;
        }
    } else {
        control = ctrlFromName(panel, word);
        if (control > 0) return true;
    }
    cx.error = "unknown control " + quoteWord(word);
    return false;
}

}  // namespace

bool driver::resolvePanelCtrl(Context& cx, const Words& w, int& panel, int& control) {
    // The table guarantees at least two arguments for every command that calls this, so w[1] and
    // w[2] exist.
    return resolvePanel(cx, w[1], panel) && resolveCtrl(cx, panel, w[2], control);
}

namespace {

using driver::cmdGraph;
using driver::cmdGraph3d;
using driver::cmdTable;
using driver::resolvePanelCtrl;

// "-" for a panel that no role points to.
std::string roleOf(int panel) {
    for (const char* role : kRoles) {
        if (panelForRole(role) == panel) return role;
    }
    return "-";
}

// One line per command; `usage` doubles as help text.
struct Command {
    const char* name;
    std::size_t minArgs, maxArgs;  // words after the command name
    const char* usage;
    Outcome (*run)(Context&, const Words&);
};

// Returns Ok, so the listing is followed by an "ok" line.
Outcome cmdPanels(Context& cx, const Words&) {
    for (int p : allPanels()) {
        PanelSnapshot s;
        if (!snapshotPanel(p, s)) continue;  // discarded meanwhile
        cx.fe.printLine("panel " + std::to_string(p) + " " + quoteWord(s.name) + " " +
                        quoteText(s.title) + " file=" + quoteText(s.file) +
                        " parent=" + std::to_string(s.parent) +
                        " visible=" + (s.visible ? "1" : "0") + " role=" + roleOf(p));
    }
    return Outcome::Ok;
}

Outcome cmdControls(Context& cx, const Words& w) {
    int panel = 0;
    if (!resolvePanel(cx, w[1], panel)) return Outcome::Failed;
    PanelSnapshot s;
    // The panel may be discarded between resolvePanel and the snapshot.
    if (!snapshotPanel(panel, s)) return cx.fail(uiErrorText(UIE_InvalidPanel));
    for (const CtrlSnapshot& c : s.controls) {
        cx.fe.printLine("ctrl " + std::to_string(c.id) + " " + quoteWord(c.name) + " " +
                        kindName(c.kind) + " " + dataTypeName(c.type) + " " +
                        quoteText(valueText(panel, c.id)));
    }
    return Outcome::Ok;
}

// An attribute's value as `get` prints it; the UI status on failure.
int attributeText(int panel, int control, Attr attr, std::string& text) {
    // The attribute table says which form the value takes.
    int r = 0;
    // Double-valued attributes exist only on controls; a panel (control 0) gets
    // UIE_InvalidAttribute.
    switch (attrForm(attr)) {
        case AttrForm::Text:
            r = control == 0 ? GetPanelAttribute(panel, attr, text)
                             : GetCtrlAttribute(panel, control, attr, text);
            break;
        case AttrForm::Int: {
            int i = 0;
            r = control == 0 ? GetPanelAttribute(panel, attr, i)
                             : GetCtrlAttribute(panel, control, attr, i);
            if (r >= 0) text = std::to_string(i);
            break;
        }
        case AttrForm::Double: {
            double d = 0;
            r = control == 0 ? UIE_InvalidAttribute : GetCtrlAttribute(panel, control, attr, d);
            if (r >= 0) text = formatNumber(d);
            break;
        }
    }
    return r;
}

Outcome getAttribute(Context& cx, int panel, int control, const std::string& attrWord) {
    Attr attr{};
    if (!attrFromName(attrWord, attr)) return cx.fail("unknown attribute " + quoteWord(attrWord));
    std::string text;
    const int r = attributeText(panel, control, attr, text);
    if (r < 0) return cx.fail(uiErrorText(r));
    cx.fe.printLine(std::string("attr ") + attrName(attr) + " " + quoteText(text));
    // Printed: the attribute line is the whole answer, with no "ok".
    return Outcome::Printed;
}

Outcome cmdGet(Context& cx, const Words& w) {
    int panel = 0, control = 0;
    if (!resolvePanel(cx, w[1], panel)) return Outcome::Failed;
    // Control 0 is the panel itself, for its attributes.
    if (w.size() == 4 && w[2] == "0") return getAttribute(cx, panel, 0, w[3]);
    if (!resolveCtrl(cx, panel, w[2], control)) return Outcome::Failed;
    if (w.size() == 4) return getAttribute(cx, panel, control, w[3]);
    cx.fe.printLine("value " + quoteText(valueText(panel, control)));
    return Outcome::Printed;
}

Outcome cmdItems(Context& cx, const Words& w) {
    int panel = 0, control = 0;
    if (!resolvePanelCtrl(cx, w, panel, control)) return Outcome::Failed;
    CtrlSnapshot s;
    if (!snapshotCtrl(panel, control, s)) return cx.fail(uiErrorText(UIE_InvalidControl));
    // Only rings, list boxes and radio groups have items.
    if (s.kind != CtrlKind::Ring && s.kind != CtrlKind::ListBox && s.kind != CtrlKind::RadioGroup) {
        return cx.fail("not a list control");
    }
    for (std::size_t i = 0; i < s.items.size(); ++i) {
        cx.fe.printLine("item " + std::to_string(i) + " " + quoteText(s.items[i].label) + " " +
                        quoteText(s.items[i].value));
    }
    // Printed, so the answer ends with the index line and no "ok" follows.
    cx.fe.printLine("index " + std::to_string(s.index));
    return Outcome::Printed;
}

Outcome cmdSet(Context& cx, const Words& w) {
    int panel = 0, control = 0;
    if (!resolvePanelCtrl(cx, w, panel, control)) return Outcome::Failed;
    return cx.check(userSetValue(panel, control, w[3]));
}

Outcome cmdIndex(Context& cx, const Words& w) {
    int panel = 0, control = 0, index = 0;
    if (!resolvePanelCtrl(cx, w, panel, control)) return Outcome::Failed;
    // The index is parsed only after the panel and control resolve, so a bad control is reported
    // first.
    if (!parseInt(w[3], index)) return cx.fail("bad index " + quoteWord(w[3]));
    return cx.check(userSetIndex(panel, control, index));
}

Outcome cmdBrowse(Context& cx, const Words& w) {
    int panel = 0, control = 0, index = 0;
    if (!resolvePanelCtrl(cx, w, panel, control)) return Outcome::Failed;
    if (!parseInt(w[3], index)) return cx.fail("bad index " + quoteWord(w[3]));
    return cx.check(userBrowseIndex(panel, control, index));
}

Outcome cmdPress(Context& cx, const Words& w) {
    int panel = 0, control = 0;
    if (!resolvePanelCtrl(cx, w, panel, control)) return Outcome::Failed;
    return cx.check(userPress(panel, control));
}

Outcome cmdKey(Context& cx, const Words& w) {
    int panel = 0, control = 0, key = 0;
    if (!resolvePanel(cx, w[1], panel)) return Outcome::Failed;
    // Control 0: a key pressed on the panel with no control in focus.
    if (w[2] != "0" && !resolveCtrl(cx, panel, w[2], control)) return Outcome::Failed;
    if (!parseKeyWord(w[3], key)) return cx.fail("unknown key " + quoteWord(w[3]));
    return cx.check(userKey(panel, control, key));
}

Outcome cmdFocusLost(Context& cx, const Words& w) {
    int panel = 0, control = 0;
    if (!resolvePanelCtrl(cx, w, panel, control)) return Outcome::Failed;
    return cx.check(userLostFocus(panel, control));
}

Outcome cmdMenu(Context& cx, const Words& w) {
    int panel = 0;
    if (!resolvePanel(cx, w[1], panel)) return Outcome::Failed;
    const int bar = GetPanelMenuBar(panel);
    MenuBarSnapshot s;
    if (bar <= 0 || !snapshotMenuBar(bar, s)) return cx.fail("the panel has no menu bar");
    // "File/Open" looks only in menu "File" for item "Open"; a word with no slash searches every
    // menu, and the first match in menu order wins.
    std::string menuName, itemName = w[2];
    if (const auto slash = itemName.find('/'); slash != std::string::npos) {
        menuName = itemName.substr(0, slash);
        itemName.erase(0, slash + 1);
    }
    for (const MenuSnapshot& m : s.menus) {
        if (!menuName.empty() && m.name != menuName) continue;
        for (const MenuItemSnapshot& item : m.items) {
            // Unnamed items can never be chosen by name.
            if (item.name == itemName && !item.name.empty()) {
                return cx.check(userChooseMenuItem(bar, item.id));
            }
        }
    }
    return cx.fail("unknown menu item " + quoteWord(w[2]));
}

// The panel's menu bar as a user sees it: each item's check mark and dim state.
Outcome cmdMenus(Context& cx, const Words& w) {
    int panel = 0;
    if (!resolvePanel(cx, w[1], panel)) return Outcome::Failed;
    const int bar = GetPanelMenuBar(panel);
    MenuBarSnapshot s;
    if (bar <= 0 || !snapshotMenuBar(bar, s)) return cx.fail("the panel has no menu bar");
    // Separators are skipped. The result is Ok, so "ok" follows the item lines.
    for (const MenuSnapshot& m : s.menus)
        for (const MenuItemSnapshot& item : m.items) {
            if (item.separator) continue;
            cx.fe.printLine("item " + quoteWord(m.name + "/" + item.name) + " " +
                            quoteText(item.text) + " checked=" + (item.checked ? "1" : "0") +
                            " dimmed=" + (item.dimmed ? "1" : "0"));
        }
    return Outcome::Ok;
}

Outcome cmdClose(Context& cx, const Words& w) {
    int panel = 0;
    if (!resolvePanel(cx, w[1], panel)) return Outcome::Failed;
    return cx.check(userClosePanel(panel));
}

// A path as the dialog would give it back: absolute, relative names taken
// from the dialog's folder.
std::string dialogPath(const FileDialogRequest& request, const std::string& word) {
    namespace fs = std::filesystem;
    // Example: directory "/data" and word "a/../b.txt" give "/data/b.txt". An absolute word
    // ignores the dialog's folder.
    fs::path p(word);
    if (p.is_relative() && !request.directory.empty()) p = fs::path(request.directory) / p;
    std::error_code ec;
    fs::path absolute = fs::absolute(p, ec);
    // If the absolute form cannot be made, the joined path is normalised as it is.
    if (ec) absolute = p;
    return absolute.lexically_normal().string();
}

Outcome answerFile(Context& cx, PendingDialog& d, const Words& args) {
    namespace fs = std::filesystem;
    std::vector<std::string> names(args.begin(), args.end());
    // No argument accepts the dialog's default name, or fails when it has none.
    if (names.empty()) {
        if (d.request.defaultName.empty()) return cx.fail("a file dialog needs a path");
        names.push_back(d.request.defaultName);  // OK on the name offered
    }
    if (names.size() > 1 && !d.request.multiple) {
        return cx.fail("this file dialog takes one path");
    }
    std::vector<std::string> paths;
    bool allExist = true;
    for (const std::string& name : names) {
        if (name.empty()) return cx.fail("empty path");
        const std::string path = dialogPath(d.request, name);
        std::error_code ec;
        const bool exists = fs::exists(path, ec);
        // An open dialog needs existing files; a save dialog also accepts new paths.
        if (!exists && !d.request.save) return cx.fail("no such file " + quoteWord(path));
        allExist = allExist && exists;
        paths.push_back(path);
    }
    d.paths = std::move(paths);
    // One missing path among several makes the whole answer a new-file selection.
    d.result = allExist ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
    // Set here because this branch returns before cmdAnswer's own assignment.
    d.answered = true;
    return Outcome::Ok;
}

Outcome cmdAnswer(Context& cx, const Words& w) {
    // Acts on the innermost open dialog of this host, the one the current command can answer.
    PendingDialog* d = cx.fe.topDialog();
    if (!d) return cx.fail("no dialog is open");
    const Words args(w.begin() + 1, w.end());
    switch (d->kind) {
        case PendingDialog::Kind::Message:
            if (!args.empty()) return cx.fail("a message takes a plain answer");
            d->result = 1;
            break;
        case PendingDialog::Kind::Confirm:
            if (args.size() > 1 || (args.size() == 1 && args[0] != "yes" && args[0] != "no")) {
                return cx.fail("answer a confirmation with nothing, yes or no");
            }
            // No argument or "yes" gives 1; "no" gives 0.
            d->result = (args.empty() || args[0] == "yes") ? 1 : 0;
            break;
        case PendingDialog::Kind::Prompt:
            if (args.size() > 1) return cx.fail("a prompt takes one text (quote it)");
            d->response = args.empty() ? std::string() : args[0];
            // The text field takes no more than that.
            if (d->maxLength > 0 && static_cast<int>(d->response.size()) > d->maxLength) {
                // Counted in bytes. For example, maxLength 3 turns "abcdef" into "abc"; maxLength
                // 0 or less sets no limit.
                d->response.resize(static_cast<std::size_t>(d->maxLength));
            }
            d->result = 1;
            break;
        case PendingDialog::Kind::File:
            return answerFile(cx, *d, args);
    }
    d->answered = true;
    return Outcome::Ok;
}

Outcome cmdCancel(Context& cx, const Words&) {
    PendingDialog* d = cx.fe.topDialog();
    if (!d) return cx.fail("no dialog is open");
    // A file dialog cancels with VAL_NO_FILE_SELECTED and any other kind with 0; answered ends the
    // dialog's wait.
    d->result = d->kind == PendingDialog::Kind::File ? VAL_NO_FILE_SELECTED : 0;
    d->response.clear();
    d->paths.clear();
    d->answered = true;
    return Outcome::Ok;
}

Outcome cmdWait(Context& cx, const Words& w) {
    int ms = 0;
    if (!parseInt(w[1], ms) || ms < 0) return cx.fail("bad time " + quoteWord(w[1]));
    // An empty condition, so only the time or the end of the host's loop stops the wait. Its
    // result is not checked, and the command always answers ok.
    cx.fe.runFor(ms, {});
    return Outcome::Ok;
}

// wait-until <panel> <control> [<attribute>] <op> <value> <timeout-ms>: with
// an attribute (control 0 for the panel's), its value as `get` prints it.
Outcome cmdWaitUntil(Context& cx, const Words& w) {
    int panel = 0, control = 0, timeout = 0;
    // Seven words (the name plus six arguments) mean the attribute form, for example "wait-until
    // main 0 Title = x 500".
    const bool byAttribute = w.size() == 7;
    Attr attr{};
    if (!resolvePanel(cx, w[1], panel)) return Outcome::Failed;
    // Control 0 is accepted only in the attribute form.
    if (!(byAttribute && w[2] == "0") && !resolveCtrl(cx, panel, w[2], control))
        return Outcome::Failed;
    if (byAttribute && !attrFromName(w[3], attr))
        return cx.fail("unknown attribute " + quoteWord(w[3]));
    // Index of the comparison: the attribute form shifts op, value and time-out one word right.
    const std::size_t at = byAttribute ? 4 : 3;
    const std::string& op = w[at];
    const std::string& expected = w[at + 1];
    if (!parseInt(w[at + 2], timeout) || timeout < 0)
        return cx.fail("bad time " + quoteWord(w[at + 2]));
    const bool numeric = op == "<" || op == ">" || op == "<=" || op == ">=";
    double limit = 0;
    if (!numeric && op != "=" && op != "!=" && op != "~")
        return cx.fail("unknown comparison " + quoteWord(op));
    if (numeric && !parseDouble(expected, limit)) {
        return cx.fail("not a number " + quoteWord(expected));
    }
    std::string current;
    if (byAttribute) {
        // An attribute this control does not have would never compare true.
        const int r = attributeText(panel, control, attr, current);
        // Only an attribute this control lacks fails at once; other read errors make each test
        // false until the time-out.
        if (r == UIE_InvalidAttribute) return cx.fail(uiErrorText(r));
    }
    const std::function<bool()> holds = [&] {
        if (byAttribute) {
            std::string text;
            if (attributeText(panel, control, attr, text) < 0) return false;
            current = std::move(text);
        } else {
            // A control that disappears during the wait compares false rather than failing the
            // command.
            if (!ctrlExists(panel, control)) return false;
            current = valueText(panel, control);
        }
        if (op == "=") return current == expected;
        if (op == "!=") return current != expected;
        // "~" is a substring test: "abc" ~ "b" holds.
        if (op == "~") return current.find(expected) != std::string::npos;
        double v = 0;
        // A value that is not a number never satisfies a numeric comparison.
        if (!parseDouble(current, v)) return false;
        if (op == "<") return v < limit;
        if (op == ">") return v > limit;
        if (op == "<=") return v <= limit;
        return v >= limit;
    };
    if (cx.fe.runFor(timeout, holds)) return Outcome::Ok;
    // current holds the last value read, so the error shows what was seen at the time-out.
    return cx.fail("timeout after " + std::to_string(timeout) + " ms, value " + quoteText(current));
}

Outcome cmdWaitDialog(Context& cx, const Words& w) {
    int timeout = 0;
    if (!parseInt(w[1], timeout) || timeout < 0) return cx.fail("bad time " + quoteWord(w[1]));
    // A dialog that opened since the previous command began counts: it may
    // have opened before this command was taken (it then runs this command
    // inside its own loop). A dialog opening during the wait runs its own
    // loop, which takes the next commands; this one ends once it closed.
    const int before = cx.dialogMark;
    // True once the host's dialog count has grown past the mark.
    const std::function<bool()> opened = [&] { return cx.fe.dialogsOpened() > before; };
    if (!cx.fe.runFor(timeout, opened)) {
        return cx.fail("timeout after " + std::to_string(timeout) + " ms, no dialog");
    }
    cx.dialogMark = cx.fe.dialogsOpened();  // a second wait-dialog waits for another one
    return Outcome::Ok;
}

// Newlines and carriage returns become "\n" and "\r" so the text stays on one answer line;
// backslashes are left as they are.
std::string oneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

Outcome cmdEcho(Context& cx, const Words& w) {
    std::string text;
    // The words are rejoined with single spaces.
    for (std::size_t i = 1; i < w.size(); ++i) {
        if (i > 1) text += ' ';
        text += w[i];
    }
    cx.fe.printLine(oneLine(text));
    return Outcome::Printed;
}

Outcome cmdQuit(Context& cx, const Words& w) {
    int code = 0;
    // Without an argument the exit code is 0.
    if (w.size() > 1 && !parseInt(w[1], code)) return cx.fail("bad exit code " + quoteWord(w[1]));
    // "ok" is printed after quit() returns.
    cx.fe.quit(code);
    return Outcome::Ok;
}

// Declared ahead so the table below can name it while cmdHelp lists that table.
Outcome cmdHelp(Context& cx, const Words&);

// An argument count that no line reaches, used as "no upper limit".
constexpr std::size_t kMany = 1000000;

// minArgs and maxArgs exclude the command name; for example, wait-until takes 5 or 6 arguments,
// and 6 selects the attribute form.
const Command kCommands[] = {
    {"panels", 0, 0, "panels", cmdPanels},
    {"controls", 1, 1, "controls <panel>", cmdControls},
    {"get", 2, 3, "get <panel> <control> [<attribute>]", cmdGet},
    {"items", 2, 2, "items <panel> <control>", cmdItems},
    {"graph", 2, 2, "graph <panel> <control>", cmdGraph},
    {"graph3d", 2, 2, "graph3d <panel> <control>", cmdGraph3d},
    {"table", 2, 2, "table <panel> <control>", cmdTable},
    {"set", 3, 3, "set <panel> <control> <value>", cmdSet},
    {"index", 3, 3, "index <panel> <control> <n>", cmdIndex},
    {"browse", 3, 3, "browse <panel> <control> <n>", cmdBrowse},
    {"press", 2, 2, "press <panel> <control>", cmdPress},
    {"key", 3, 3, "key <panel> <control> <key>", cmdKey},
    {"focus-lost", 2, 2, "focus-lost <panel> <control>", cmdFocusLost},
    {"menu", 2, 2, "menu <panel> [<MENU>/]<ITEM>", cmdMenu},
    {"menus", 1, 1, "menus <panel>", cmdMenus},
    {"close", 1, 1, "close <panel>", cmdClose},
    {"answer", 0, kMany, "answer [yes|no|<text>|<path>...]", cmdAnswer},
    {"cancel", 0, 0, "cancel", cmdCancel},
    {"wait", 1, 1, "wait <ms>", cmdWait},
    {"wait-until", 5, 6, "wait-until <panel> <control> [<attribute>] <op> <value> <timeout-ms>",
     cmdWaitUntil},
    {"wait-dialog", 1, 1, "wait-dialog <timeout-ms>", cmdWaitDialog},
    {"echo", 0, kMany, "echo <text>", cmdEcho},
    {"quit", 0, 1, "quit [<code>]", cmdQuit},
    {"help", 0, 0, "help", cmdHelp},
};

Outcome cmdHelp(Context& cx, const Words&) {
    for (const Command& c : kCommands) cx.fe.printLine(std::string("usage ") + c.usage);
    return Outcome::Ok;
}

}  // namespace

void CommandRunner::execute(const std::string& rawLine) {
    std::string line = rawLine;
    // Only one trailing carriage return is removed.
    if (!line.empty() && line.back() == '\r') line.pop_back();  // scripts written with CRLF
    const auto first = line.find_first_not_of(" \t");
    // Blank lines and lines starting with '#' print nothing at all, not even "ok".
    if (first == std::string::npos || line[first] == '#') return;

    // cx refers to dialogMark_ itself, so wait-dialog's update of the mark outlasts this command.
    Context cx{host_, dialogMark_, {}};
    Words words;
    std::string error;
    if (!splitWords(line, words, error)) {
        host_.printLine("error " + error);
        return;
    }
    const Command* command = nullptr;
    // A linear scan without a break; the last entry with the name would win.
    for (const Command& c : kCommands) {
        if (words[0] == c.name) command = &c;
    }
    if (!command) {
        host_.printLine("error unknown command " + quoteWord(words[0]));
        return;
    }
    // Every command except wait-dialog moves the mark, even one about to fail its usage check, so
    // wait-dialog counts dialogs opened since the previous command began.
    if (command->run != cmdWaitDialog) dialogMark_ = host_.dialogsOpened();
    const std::size_t args = words.size() - 1;
    if (args < command->minArgs || args > command->maxArgs) {
        host_.printLine(std::string("error usage: ") + command->usage);
        return;
    }
    // Ok adds "ok", Printed adds nothing, and Failed prints the text the command left in cx.error.
    switch (command->run(cx, words)) {
        case Outcome::Ok:
            host_.printLine("ok");
            break;
        case Outcome::Printed:
            break;
        case Outcome::Failed:
            host_.printLine("error " + cx.error);
            break;
    }
}

// ------------------------------------------------------------ dialogs

void driverMessage(DialogOpener& side, const std::string& title, const std::string& text,
                   const std::string* detail) {
    // The PendingDialog lives on this stack frame while openDialog blocks; a message's result is
    // never read.
    PendingDialog d;
    d.kind = PendingDialog::Kind::Message;
    d.title = title;
    d.text = text;
    side.openDialog(d, "message " + quoteText(title) + " " + quoteText(text) +
                           (detail ? " detail=" + quoteText(*detail) : std::string()));
}

int driverConfirm(DialogOpener& side, const std::string& title, const std::string& text) {
    PendingDialog d;
    d.kind = PendingDialog::Kind::Confirm;
    d.title = title;
    d.text = text;
    side.openDialog(d, "confirm " + quoteText(title) + " " + quoteText(text));
    // An unanswered confirmation counts as 0.
    return d.answered ? d.result : 0;
}

int driverPrompt(DialogOpener& side, const std::string& title, const std::string& text,
                 int maxLength, std::string& response) {
    PendingDialog d;
    d.kind = PendingDialog::Kind::Prompt;
    d.title = title;
    d.text = text;
    d.maxLength = maxLength;
    side.openDialog(d, "prompt " + quoteText(title) + " " + quoteText(text));
    // When the prompt is unanswered or cancelled, response is left untouched and 0 is returned.
    if (!d.answered || d.result != 1) return 0;
    response = d.response;
    return 1;
}

int driverFileSelect(DialogOpener& side, const FileDialogRequest& request,
                     std::vector<std::string>& paths) {
    PendingDialog d;
    d.kind = PendingDialog::Kind::File;
    d.title = request.title;
    d.request = request;
    side.openDialog(
        d, "file " + quoteText(request.title) + " dir=" + quoteText(request.directory) +
               " name=" + quoteText(request.defaultName) + " filter=" + quoteText(request.filter) +
               " save=" + (request.save ? "1" : "0") +
               " multiple=" + (request.multiple ? "1" : "0") +
               (request.typeList.empty() ? "" : " types=" + quoteText(request.typeList)));
    // paths is cleared first, so an unanswered or cancelled dialog leaves it empty.
    paths.clear();
    if (!d.answered || d.result == VAL_NO_FILE_SELECTED) return VAL_NO_FILE_SELECTED;
    paths = d.paths;
    return d.result;
}

}  // namespace hlc::ui
