#!/usr/bin/env python3
"""Prints the MSI's product code or package code, upper case as Windows Installer writes GUIDs.

The product code is made from the version and the machine: each release has its own, and
replaces the one before it; the 32-bit package (x86) is a product of its own. The package code is made from what the package holds, so that the same package gets
the same code and any change a new one: the version, every installed file by name and content,
the icon, and the .wxs that lays them out.
Usage: msi-codes.py product VERSION [x86]
       msi-codes.py package VERSION WXS ICON DIRECTORY   (DIRECTORY: the installed files, in
                                                          folders of any depth)
"""
import hashlib
import os
import sys
import uuid


def digest(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def content(wxs, icon, directory):
    files = sorted((name, os.path.join(root, name))
                   for root, _, names in os.walk(directory) for name in names)
    lines = [f"{digest(path)}  {name}" for name, path in files]
    lines += [f"{digest(icon)}  icon", f"{digest(wxs)}  wxs"]
    return hashlib.sha256("\n".join(lines).encode()).hexdigest()


def main():
    kind, version, *rest = sys.argv[1:]
    name = f"bubble-sort:{kind}:{version}"
    if kind == "package":
        name += ":" + content(*rest)
    elif rest == ["x86"]:
        name += ":x86"
    print(str(uuid.uuid5(uuid.NAMESPACE_URL, name)).upper())


main()
