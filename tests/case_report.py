"""What every runner shares: its report, one line per case and then the count that CTest's log
and CI read; its arguments; the fault in an exit status; and the environment of a program started
with a standard stream closed."""

import os


def report(results):
    """results: (name, list of faults) per case. Returns the exit status for the runner."""
    failed = 0
    total = 0
    for name, faults in results:
        total += 1
        if faults:
            failed += 1
            print(f"FAIL {name}")
            for fault in faults:
                print("  " + str(fault).replace("\n", "\n  "))
        else:
            print(f"ok   {name}")
    print(f"{total - failed} passed, {failed} failed")
    return 1 if failed else 0


def status_fault(status, expected=0):
    """What is wrong with an exit status (negative: a death by that signal), or None."""
    if status == expected:
        return None
    if expected < 0:
        return f"status {status}, expected death by signal {-expected}"
    return f"exit status {status}, expected {expected}"


def program_command(args):
    """PROGRAM [--windows] [RUNNER ...] -> (the command that runs the program, whether it is the
    Windows build)."""
    windows = "--windows" in args
    args = [a for a in args if a != "--windows"]
    return args[1:] + [args[0]], windows


def without_faketime():
    """The environment for a program started with a standard stream closed. libfaketime (which
    reprotest's time variation preloads into everything the build starts) opens its shared memory
    in each program at the lowest free descriptor: the closed one, which the program would then
    find open. The program reads no clock, so it loses nothing by going without it."""
    environment = dict(os.environ)
    preload = environment.get("LD_PRELOAD", "").replace(":", " ").split()
    kept = [library for library in preload if "faketime" not in os.path.basename(library)]
    if kept:
        environment["LD_PRELOAD"] = " ".join(kept)
    else:
        environment.pop("LD_PRELOAD", None)
    return environment
