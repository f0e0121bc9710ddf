#!/usr/bin/env python3
"""Checks what a set of binary RPMs of the program promises, from rpm's own queries.

  requires    no package asks for a glibc symbol version newer than 2.28 (RHEL 8's; Leap 15 has
              2.31, RHEL 9 2.34), nor any libstdc++ symbol version newer than GCC 8's
              (GLIBCXX_3.4.25): the package installs on every RPM system in use;
  layout      the shared sort libbubble_sort.so.1 in the main package, its link in -devel,
              which requires the main package of the same machine, version and release, and
              provides cmake(BubbleSort) and pkgconfig(bubble-sort).
Usage: rpm-facts.py requires|layout MAIN.rpm DEVEL.rpm
"""
import re
import subprocess
import sys

NEWEST_GLIBC = (2, 28)
NEWEST_GLIBCXX = (3, 4, 25)


def query(package, what):
    return subprocess.run(["rpm", "-qp", what, package], check=True, capture_output=True,
                          text=True).stdout.splitlines()


def version(text):
    return tuple(int(part) for part in text.split("."))


def requires_faults(package):
    for line in query(package, "--requires"):
        for text in re.findall(r"\(GLIBC_([0-9.]+)\)", line):
            if version(text) > NEWEST_GLIBC:
                yield f"requires {line}, newer than glibc 2.28"
        for text in re.findall(r"\(GLIBCXX_([0-9.]+)\)", line):
            if version(text) > NEWEST_GLIBCXX:
                yield f"requires {line}, newer than GCC 8's libstdc++"


def layout_faults(main, devel):
    files = set(query(main, "--list"))
    devel_files = set(query(devel, "--list"))
    if not any(re.search(r"/libbubble_sort\.so\.1$", f) for f in files):
        yield f"{main}: no libbubble_sort.so.1"
    if not any(re.search(r"/libbubble_sort\.so\.1\.[0-9.]+$", f) for f in files):
        yield f"{main}: no libbubble_sort.so.1.N.N"
    if not any(f.endswith("/libbubble_sort.so") for f in devel_files):
        yield f"{devel}: no libbubble_sort.so link"
    if any(f.endswith(".a") for f in files | devel_files):
        yield "a static library in a package"
    name, version_release, isa = query(main, "--queryformat=%{NAME} %{VERSION}-%{RELEASE} %{ARCH}")[0].split()
    isa = {"x86_64": "x86-64"}.get(isa, isa)
    wanted = f"{name}({isa}) = {version_release}"
    if wanted not in query(devel, "--requires"):
        yield f"{devel}: does not require {wanted}"
    provides = query(devel, "--provides")
    for capability in ("cmake(BubbleSort)", "pkgconfig(bubble-sort)"):
        if not any(p.startswith(capability + " ") or p == capability for p in provides):
            yield f"{devel}: does not provide {capability}"


def main():
    kind, main_package, devel = sys.argv[1:]
    if kind == "requires":
        faults = [f"{p}: {fault}" for p in (main_package, devel) for fault in requires_faults(p)]
    else:
        faults = list(layout_faults(main_package, devel))
    for fault in faults:
        print(fault, file=sys.stderr)
    sys.exit(bool(faults))


main()
