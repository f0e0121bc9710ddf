"""The harness of the terminal tests: a pseudo-terminal, the shells, the shim, and the checks
that the case modules (terminal_*.py) share; it runs a module's cases, again where one was
inconclusive, and reports them.

A case module holds CASES, a list of (name, case, how the terminal starts), and ends with
    if __name__ == "__main__":
        sys.exit(terminal_harness.main(CASES))
Usage of a module: terminal_THEME.py PROGRAM SHIM [RUNNER ...]   (SHIM: the library that
terminal_shim.cpp builds; RUNNER: qemu-user, with its options)
With TERMINAL_CASE set to a case's name, or a pattern of names (sigrt*), a module runs only
those cases; one that has none of them is skipped. Through CTest:
    TERMINAL_CASE=sigrtmax_at_key_wait ctest --preset default -L terminal

What a case needs beyond POSIX is said here, and a case is skipped, with that reason, where
this system lacks it (a module whose every case is skipped exits with SKIPPED, which CTest
reports as skipped): Linux's /proc, where the cases read a process's parent, state or terminal
group; LD_PRELOAD, for the shim; dash and bash, for the cases at a shell; util-linux's
setsid -w, for the prefix that uses it.

A case is a function of (proc, master, slave, before), the program's process, the terminal's
two ends and its settings at the start, that raises Failure. How the terminal starts, as keys:
    term          TERM for the program (None: unset); "xterm" where not given
    min_0         the terminal's VMIN 0
    nonblocking   O_NONBLOCK on the terminal's description, which all share
    ignored       signals the program starts with ignored, as under nohup
    blocked       signals the program starts with blocked
    shim          what terminal_shim.cpp does (its BUBBLE_SORT_SHIM)
    stdin_bytes   standard input a pipe that holds these bytes, then ends
    stdout_pipe   standard output a pipe: the case gets its read end as output=
    other_input   standard input another terminal, of no session: the case gets its
                  (master, slave) as other=
    other_output  standard output another terminal, of no session: the case gets its
                  (master, slave) as other=
    shell         the program typed at an interactive shell (True: dash; or a key of SHELLS):
                  the case gets the command line to type as command=; proc is the shell
    prefix        with shell: a command that the program's line starts with (setsid -w)
"""

import fcntl
import fnmatch
import os
import resource
import select
import shutil
import signal
import subprocess
import sys
import termios
import time

from case_report import program_command, report, status_fault
from program_texts import (CLEAR_SCREEN, CLOSING, KEY_REQUEST, PROMPT, REPEAT_QUESTION,
                           RESULT, SUBTITLE, TITLE)

TIMEOUT = 10
# Long enough for the program to have done what it would do with what it was last given.
SETTLE = 0.3

SCREEN = CLEAR_SCREEN + TITLE + SUBTITLE + PROMPT
CLOSING_SCREEN = CLEAR_SCREEN + CLOSING + KEY_REQUEST


class Failure(Exception):
    pass


class Inconclusive(Exception):
    """The test itself was too slow to make the moment it wanted; the case is run again."""


class Unavailable(Exception):
    """This system lacks what the case needs: the case is skipped, with the reason."""


# A module's exit status when every case it holds was skipped (CTest's SKIP_RETURN_CODE).
SKIPPED = 77
CASE_VARIABLE = "TERMINAL_CASE"


def on_screen(text):
    """What the terminal shows for text: its line feeds become CR LF."""
    return text.replace(b"\n", b"\r\n")


# The pseudo-terminal and the program on it.

def start(argv, term="xterm", min_0=False, env=None, ignored=(), blocked=(), nonblocking=False,
          stdin=None, stdout=None):
    """Starts argv as the session leader of a new pseudo-terminal, with the signals given as
    ignored or blocked, as a parent may leave them. stdin or stdout, where given, replaces the
    terminal; a non-blocking terminal has O_NONBLOCK set on the description that all share."""
    master, slave = os.openpty()
    if min_0:
        settings = termios.tcgetattr(slave)
        settings[6][termios.VMIN] = 0
        termios.tcsetattr(slave, termios.TCSANOW, settings)
    if nonblocking:
        os.set_blocking(slave, False)

    def become_terminal_owner():
        fcntl.ioctl(2, termios.TIOCSCTTY, 0)
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        for signal_number in ignored:
            signal.signal(signal_number, signal.SIG_IGN)
        signal.pthread_sigmask(signal.SIG_BLOCK, blocked)

    environment = {k: v for k, v in os.environ.items() if k != "TERM"}
    if term is not None:
        environment["TERM"] = term
    environment.update(env or {})
    proc = subprocess.Popen(argv, stdin=slave if stdin is None else stdin,
                            stdout=slave if stdout is None else stdout, stderr=slave,
                            env=environment, start_new_session=True,
                            preexec_fn=become_terminal_owner)
    return proc, master, slave


def hang_up(master):
    """Closes the terminal's master, as a terminal emulator does when its window is closed: the
    terminal is hung up, its session leader gets SIGHUP and SIGCONT, and its reads end. The
    descriptor's number stays open, on /dev/null, for the harness to close."""
    null = os.open(os.devnull, os.O_RDONLY)
    os.dup2(null, master)
    os.close(null)


def read_until(master, wanted, seen, anywhere=False):
    """Reads the screen until it ends with wanted (or, anywhere, holds it); returns all that was
    read."""
    deadline = time.monotonic() + TIMEOUT
    while not (wanted in seen if anywhere else seen.endswith(wanted)):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([master], [], [], left)[0]:
            raise Failure(f"waited for {wanted!r}; the screen ends with {seen[-200:]!r}")
        try:
            seen += os.read(master, 4096)
        except OSError:
            raise Failure(f"the terminal closed; the screen ends with {seen[-200:]!r}")
    return seen


def play(master, steps, seen=b""):
    """Types each step's keys and checks that the screen then shows exactly its text."""
    expected = seen
    for typed, shown in steps:
        os.write(master, typed)
        expected += on_screen(shown)
        seen = read_until(master, on_screen(shown), seen)
        if seen != expected:
            raise Failure(f"screen differs:\n  expected {expected!r}\n  actual   {seen!r}")
    return seen


def play_to_key_wait(proc, master, clear=CLEAR_SCREEN):
    """Plays one repeat and one closing; returns the screen up to the key request."""
    screen = clear + TITLE + SUBTITLE + PROMPT
    steps = [
        (b"", screen),
        (b"Zebra\r", b"Zebra\n" + RESULT + b"aberz" + REPEAT_QUESTION),
        (b"s\r", b"s\n" + screen),
        (b"ab\r", b"ab\n" + RESULT + b"ab" + REPEAT_QUESTION),
        (b"n\r", b"n\n" + clear + CLOSING + KEY_REQUEST),
    ]
    seen = play(master, steps)
    still_running(proc, "instead of waiting for a key")
    return seen


def at_key_wait(proc, master, slave):
    """Plays to the key request and waits until the terminal is in key mode; returns the
    screen."""
    seen = play_to_key_wait(proc, master)
    wait_for_settings(slave, in_key_mode, "one-key mode")
    return seen


# What the program and the terminal must show.

def still_running(proc, why):
    """After SETTLE the program has not ended: it waits, as it should."""
    time.sleep(SETTLE)
    if proc.poll() is not None:
        raise Failure(f"ended with {proc.returncode} {why}")


def wait_for_end(proc):
    try:
        return proc.wait(TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure("did not end")


def ends_with_status(proc, expected=0):
    fault = status_fault(wait_for_end(proc), expected)
    if fault:
        raise Failure(fault)


def in_key_mode(settings):
    return not settings[3] & (termios.ICANON | termios.ECHO)


def check_key_mode(slave):
    if not in_key_mode(termios.tcgetattr(slave)):
        raise Failure("the terminal is not in one-key, no-echo mode during the wait")


def check_settings_back(slave, before):
    after = termios.tcgetattr(slave)
    if after != before:
        raise Failure(f"terminal settings changed:\n  before {before}\n  after  {after}")


def wait_for_settings(slave, wanted, what):
    deadline = time.monotonic() + TIMEOUT
    while not wanted(termios.tcgetattr(slave)):
        if time.monotonic() > deadline:
            raise Failure(f"the terminal never got {what}: {termios.tcgetattr(slave)}")
        time.sleep(0.02)


def changed_during_the_wait(slave):
    """Changes a setting that the program has no business with; returns the new settings."""
    settings = termios.tcgetattr(slave)
    settings[6][termios.VERASE] = b"\x08"
    termios.tcsetattr(slave, termios.TCSANOW, settings)
    return termios.tcgetattr(slave)


def key_ends_the_wait(proc, master, slave, before, seen):
    """The program waits at the closing screen until a key ends it with status 0."""
    still_running(proc, "instead of waiting for a key")
    check_key_mode(slave)
    os.write(master, b"k")
    ends_with_status(proc, 0)
    read_until(master, on_screen(KEY_REQUEST + b"\n"), seen)
    check_settings_back(slave, before)


def key_ends_the_program(proc, master, slave, before, clear=CLEAR_SCREEN):
    """A whole session to its key, which ends it unechoed, with the settings as they were."""
    seen = play_to_key_wait(proc, master, clear)
    check_key_mode(slave)
    os.write(master, b"k")
    ends_with_status(proc, 0)
    seen = read_until(master, on_screen(KEY_REQUEST + b"\n"), seen)
    if b"k" in seen[-3:]:
        raise Failure("the key was echoed")
    check_settings_back(slave, before)


# Processes, as Linux's /proc says them.

def need_proc():
    if not os.path.exists("/proc/self/stat"):
        raise Unavailable("needs Linux's /proc, to read a process's state")


def process_stat(pid):
    """The fields of /proc/PID/stat after the command's name: its state, parent, process
    group, session, terminal and the terminal's foreground group first; None if it has gone."""
    need_proc()
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return None


def processes():
    """Each process's parent and state, as /proc says them (S: asleep, T: stopped)."""
    need_proc()
    found = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        fields = process_stat(entry)
        if fields:
            found[int(entry)] = (int(fields[1]), fields[0])
    return found


def wait_until_state(pid, state, why):
    deadline = time.monotonic() + TIMEOUT
    while processes().get(pid, (0, ""))[1] != state:
        if time.monotonic() > deadline:
            raise Failure(f"{why}, the program never reached the state {state}")
        time.sleep(0.02)


# Interactive shells, with no start-up files of their own. dash keeps no terminal settings of
# its own for a stopped job, unlike bash, so what the terminal holds while the program is
# stopped is what the program left there; bash's line editor holds the terminal at its prompt.
SHELLS = {
    "dash": ["dash", "-i"],
    "bash": ["bash", "--norc", "--noprofile", "-i"],
    "bash_noediting": ["bash", "--norc", "--noprofile", "--noediting", "-i"],
}
SHELL_PROMPT = b"READY> "
# The shells speak the one language that every system has, whatever the caller's: the cases
# read their job lines (bash's jobs says "Fermato" in Italian). The program, which never sets a
# locale of its own, is the same in any.
SHELL_LOCALE = "C"


def until_prompt(master):
    # Anywhere: dash may say that it turns a non-blocking terminal back after its prompt.
    read_until(master, SHELL_PROMPT, b"", anywhere=True)


def shell_settings_at_prompt(master, slave):
    """Waits for the shell's first prompt; gives the terminal's settings there."""
    until_prompt(master)
    return termios.tcgetattr(slave)


def key_back_to_the_shell(master, slave, shell_settings):
    """The key ends the program, and the shell's prompt finds its settings as they were."""
    os.write(master, b"k")
    until_prompt(master)
    check_settings_back(slave, shell_settings)


def to_repeat_question_from_the_shell(master, command):
    os.write(master, command.encode() + b"\r")
    read_until(master, on_screen(PROMPT), b"")
    os.write(master, b"Zebra\r")
    read_until(master, on_screen(REPEAT_QUESTION), b"")


def to_key_wait_from_the_shell(master, slave, command):
    to_repeat_question_from_the_shell(master, command)
    os.write(master, b"n\r")
    read_until(master, on_screen(KEY_REQUEST), b"")
    wait_for_settings(slave, in_key_mode, "one-key mode")


# Running the cases.

def shim_environment(shim, mode, emulated):
    if emulated:
        # For the emulated program only: qemu-user itself is a program of this machine.
        return {"QEMU_SET_ENV": f"LD_PRELOAD={shim},BUBBLE_SORT_SHIM={mode}"}
    # A sanitizer's runtime would insist on coming before the preloaded shim.
    asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    return {"LD_PRELOAD": shim, "BUBBLE_SORT_SHIM": mode, "ASAN_OPTIONS": asan}


def run_case(command, shim, case, options, attempts_left=2):
    failures = try_case(command, shim, case, options, attempts_left)
    if failures is None:
        return run_case(command, shim, case, options, attempts_left - 1)
    return failures


def setsid_waits():
    """Whether setsid is util-linux's, which -w makes wait for the program."""
    try:
        return subprocess.run(["setsid", "-w", "true"], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    except OSError:
        return False


def check_needs(options):
    """Raises Unavailable where this system lacks what the options need."""
    if "shim" in options and not sys.platform.startswith("linux"):
        raise Unavailable("needs LD_PRELOAD as Linux's dynamic loader takes it, for the shim")
    shell = options.get("shell")
    if shell:
        program = SHELLS["dash" if shell is True else shell][0]
        if not shutil.which(program):
            raise Unavailable(f"needs {program}")
    if (options.get("prefix") or "").startswith("setsid -w") and not setsid_waits():
        raise Unavailable("needs util-linux's setsid -w")


def try_case(command, shim, case, options, attempts_left):
    """The case's failures, or None where it was inconclusive and may be run again."""
    check_needs(options)
    options = dict(options)
    argv = list(command)
    extra = {}
    opened = []
    environment = {}
    if "shim" in options:
        environment = shim_environment(os.path.abspath(shim), options.pop("shim"),
                                       emulated=len(command) > 1)
    shell = options.pop("shell", None)
    prefix = options.pop("prefix", None)
    if shell:
        line = " ".join([f"{name}='{value}'" for name, value in environment.items()]
                        + ([prefix] if prefix else []) + argv)
        argv = SHELLS["dash" if shell is True else shell]
        environment = {"PS1": SHELL_PROMPT.decode(), "ENV": "", "HISTFILE": "/dev/null",
                       "LC_ALL": SHELL_LOCALE}
        extra["command"] = line
    options["env"] = environment
    if "stdin_bytes" in options:
        read_end, write_end = os.pipe()
        os.write(write_end, options.pop("stdin_bytes"))
        os.close(write_end)
        options["stdin"] = read_end
        opened.append(read_end)
    for option, stream in (("other_input", "stdin"), ("other_output", "stdout")):
        if options.pop(option, False):
            other_master, other_slave = os.openpty()
            options[stream] = other_slave
            extra["other"] = (other_master, other_slave)
            opened += [other_master, other_slave]
    if options.pop("stdout_pipe", False):
        read_end, write_end = os.pipe()
        options["stdout"] = write_end
        extra["output"] = read_end
        opened.append(read_end)
    proc, master, slave = start(argv, **options)
    if "output" in extra:
        os.close(options["stdout"])
    before = termios.tcgetattr(slave)
    try:
        case(proc, master, slave, before, **extra)
        return []
    except Failure as failure:
        return [failure]
    except Inconclusive as inconclusive:
        if attempts_left == 0:
            return [Failure(f"inconclusive every time: {inconclusive}")]
        return None
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        for fd in [master, slave] + opened:
            try:
                os.close(fd)
            except OSError:
                pass


def main(cases, not_under_an_emulator=None):
    """Runs the cases on the program that the command line names, or those that TERMINAL_CASE
    names; not_under_an_emulator: the names of the cases that an emulator cannot run, each
    with the reason."""
    program, shim = os.path.abspath(sys.argv[1]), sys.argv[2]
    command, _ = program_command([program] + sys.argv[3:])
    wanted = os.environ.get(CASE_VARIABLE)
    if wanted:
        cases = [case for case in cases if fnmatch.fnmatchcase(case[0], wanted)]
        if not cases:
            print(f"skip: no case here is named {wanted}")
            return SKIPPED
    skipped = []

    def results():
        for name, case, options in cases:
            reason = (not_under_an_emulator or {}).get(name) if len(command) > 1 else None
            if reason is None:
                try:
                    failures = run_case(command, shim, case, options)
                except Unavailable as unavailable:
                    reason = str(unavailable)
            if reason is None:
                yield name, failures
            else:
                print(f"skip {name}: {reason}")
                skipped.append(name)

    status = report(results())
    return SKIPPED if len(skipped) == len(cases) else status
