"""Client of the HLC control socket (standard library only).

The program takes the automation commands of docs/automation.md on a Unix
socket while it runs, windows and all. This module finds the socket of the
running program, sends commands, turns the answers into Python values and
raises HlcError when the program answers "error".

    from hlc_client import Client
    with Client() as hlc:                      # the one running program
        hlc.wait_until("COMCombo.uir", "CONNECT_STATUS", "=", "Connected", 5)
        hlc.set("main", "P_F_INW_0", 50)
        print(hlc.get_number("main", "P_F_INW_0"))
"""

import glob
import os
import socket
import time

__all__ = ["Client", "HlcError", "HlcTimeout", "find_socket", "split_words", "quote"]


class HlcError(Exception):
    """The program answered "error <message>"."""


class HlcTimeout(HlcError):
    """A wait ended without its condition (the program's "error timeout ...")."""


def socket_folder():
    """Where the program makes its sockets unless told otherwise."""
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    if runtime:
        return os.path.join(runtime, "hlc")
    return "/tmp/hlc-%d" % os.geteuid()


def _listening(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.connect(path)
        return True
    except OSError:
        return False
    finally:
        s.close()


def find_socket(pid=None):
    """The socket of the running program: $HLC_CONTROL_SOCKET, the one of
    process `pid`, or the only one that is listening. Raises HlcError when
    there is none or more than one."""
    named = os.environ.get("HLC_CONTROL_SOCKET")
    if named:
        return named
    folder = socket_folder()
    if pid is not None:
        return os.path.join(folder, "%d.sock" % pid)
    live = [p for p in sorted(glob.glob(os.path.join(folder, "*.sock"))) if _listening(p)]
    if not live:
        raise HlcError("no running hlc found in %s" % folder)
    if len(live) > 1:
        raise HlcError("several hlc programs run (%s); name one by its process id"
                       % ", ".join(os.path.basename(p) for p in live))
    return live[0]


_ESCAPES = {'"': '"', "\\": "\\", "n": "\n", "t": "\t", "r": "\r"}


def split_words(line):
    """Splits an answer line into words, with the quoting rules of the
    protocol (double quotes, escapes \\" \\\\ \\n \\t \\r)."""
    words, i, n = [], 0, len(line)
    while i < n:
        if line[i] in " \t":
            i += 1
            continue
        if line[i] != '"':
            j = i
            while j < n and line[j] not in " \t":
                j += 1
            words.append(line[i:j])
            i = j
            continue
        i += 1
        word = []
        while True:
            if i >= n:
                raise ValueError("missing closing quote in %r" % line)
            c = line[i]
            if c == '"':
                i += 1
                break
            if c == "\\":
                if i + 1 >= n or line[i + 1] not in _ESCAPES:
                    raise ValueError("bad escape in %r" % line)
                word.append(_ESCAPES[line[i + 1]])
                i += 2
                continue
            word.append(c)
            i += 1
        words.append("".join(word))
    return words


def quote(text):
    """A word as a command takes it: bare when it can be, quoted otherwise."""
    text = str(text)
    if text and not any(c in text for c in ' \t"\\') and all(ord(c) >= 32 for c in text):
        return text
    out = text.replace("\\", "\\\\").replace('"', '\\"')
    out = out.replace("\n", "\\n").replace("\t", "\\t").replace("\r", "\\r")
    return '"' + out + '"'


def _number(text):
    try:
        return int(text)
    except ValueError:
        return float(text)


class Dialog:
    """A dialog a command opened: its id, kind ("message", "confirm",
    "prompt", "file"), title, text and the fields of a file dialog."""

    def __init__(self, line):
        words = split_words(line)
        self.id = int(words[1])
        self.kind = words[2]
        self.title = words[3] if len(words) > 3 else ""
        self.text = words[4] if len(words) > 4 and self.kind != "file" else ""
        self.fields = dict(w.split("=", 1) for w in words[4:] if "=" in w)

    def __repr__(self):
        return "Dialog(%d, %s, %r, %r)" % (self.id, self.kind, self.title, self.text)


def cancel_dialogs(dialog):
    """The default dialog handler: every dialog is cancelled."""
    return "cancel"


class Client:
    """One connection to the program. `path` defaults to find_socket(pid).

    A command that opens a dialog gets it answered by `dialog_handler`: a
    function of a Dialog returning the answer command ("answer yes",
    'answer "name.csv"', "cancel"). Unanswered dialogs are cancelled."""

    def __init__(self, path=None, pid=None, timeout=60.0, dialog_handler=cancel_dialogs):
        self.path = path or find_socket(pid)
        self.timeout = timeout
        self.dialog_handler = dialog_handler
        self.dialogs = []  # every Dialog seen, in order
        self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._sock.settimeout(timeout)
        try:
            self._sock.connect(self.path)
        except OSError as e:
            self._sock.close()
            raise HlcError("cannot connect to %s: %s" % (self.path, e)) from None
        self._buffer = b""

    def close(self):
        self._sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # ---- the wire

    def _read_line(self):
        while b"\n" not in self._buffer:
            try:
                chunk = self._sock.recv(65536)
            except socket.timeout:
                raise HlcError("no answer from the program within %g s" % self.timeout) from None
            if not chunk:
                raise HlcError("the program closed the connection")
            self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\n", 1)
        return line.decode("utf-8", "replace")

    def _send(self, command):
        self._sock.sendall(command.encode("utf-8") + b"\n")

    def command(self, command):
        """Sends one command line; returns its answer lines (the last one
        included). Raises HlcError on "error"."""
        word = command.split(None, 1)[0] if command.strip() else ""
        self._send(command)
        lines = []
        while True:
            line = self._read_line()
            if line.startswith("dialog "):
                words = split_words(line)
                if len(words) == 3 and words[2] == "timeout":
                    continue  # the program gave it its default
                dialog = Dialog(line)
                self.dialogs.append(dialog)
                answer = (self.dialog_handler or cancel_dialogs)(dialog) or "cancel"
                self.command(answer)
                continue
            if line.startswith("event "):
                continue
            lines.append(line)
            if line.startswith("error "):
                message = line[len("error "):]
                if message.startswith("timeout after"):
                    raise HlcTimeout(message)
                raise HlcError(message)
            if self._is_last(word, line):
                return lines

    @staticmethod
    def _is_last(word, line):
        if line == "ok":
            # "ok" also ends the listings (panels, controls, graph, ...).
            return True
        if word == "get":
            return line.startswith("value ") or line.startswith("attr ")
        if word == "items":
            return line.startswith("index ")
        if word == "echo":
            return True
        return False

    # ---- values

    def get(self, panel, control, attribute=None):
        """A control's value (or attribute) as the program prints it, a text."""
        cmd = "get %s %s" % (quote(panel), quote(control))
        if attribute:
            cmd += " " + quote(attribute)
        words = split_words(self.command(cmd)[-1])
        return words[-1]

    def get_number(self, panel, control, attribute=None):
        """A control's value as an int or a float."""
        return _number(self.get(panel, control, attribute))

    def set(self, panel, control, value):
        """Sets a control as the user would (its callback runs)."""
        self.command("set %s %s %s" % (quote(panel), quote(control), quote(value)))

    def press(self, panel, control):
        self.command("press %s %s" % (quote(panel), quote(control)))

    def controls(self, panel):
        """{constant name: value text} of a panel's controls."""
        out = {}
        for line in self.command("controls %s" % quote(panel)):
            if line.startswith("ctrl "):
                words = split_words(line)
                out[words[2]] = words[5]
        return out

    def wait_until(self, panel, control, op, value, timeout_s):
        """Waits in the program until the control's value compares true;
        raises HlcTimeout when it does not within timeout_s."""
        self.command("wait-until %s %s %s %s %d" % (quote(panel), quote(control), op,
                                                    quote(value), int(timeout_s * 1000)))

    def wait_for(self, panel, control, predicate, timeout_s, poll_s=0.05):
        """Waits until predicate(value text) holds, reading the value every
        poll_s; returns the value. Raises HlcTimeout."""
        end = time.monotonic() + timeout_s
        last = None
        while True:
            try:
                last = self.get(panel, control)
                if predicate(last):
                    return last
            except HlcError:
                pass  # the control may not exist yet
            if time.monotonic() >= end:
                raise HlcTimeout("%s %s is still %r after %g s" % (panel, control, last, timeout_s))
            self.command("wait %d" % int(poll_s * 1000))

    def graph(self, panel, control):
        """A graph's plots: [{"name", "points", "last": (x, y) or None}]."""
        plots = []
        for line in self.command("graph %s %s" % (quote(panel), quote(control))):
            if not line.startswith("plot "):
                continue
            words = split_words(line)
            fields = dict(w.split("=", 1) for w in words[3:] if "=" in w)
            last = None
            if fields.get("last", "-") != "-":
                x, y = fields["last"].split(",")
                last = (float(x), float(y))
            plots.append({"name": words[2], "points": int(fields["points"]), "last": last})
        return plots
