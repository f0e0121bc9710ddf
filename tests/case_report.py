"""What every runner shares: its report, one line per case and then the count that CTest's log
and CI read; its arguments; and the fault in an exit status."""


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
