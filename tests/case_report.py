"""One line per case, then the count that CTest's log and CI read."""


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
