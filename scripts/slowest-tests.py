#!/usr/bin/env python3
"""Prints the slowest test cases of the last run of one or more test builds, from the GoogleTest
reports that each entry leaves in <build>/test-reports/<entry>/ (run-tests.sh removes those of earlier
runs before it starts).
usage: slowest-tests.py <test build folder>..."""
import glob
import os
import sys
import xml.etree.ElementTree as ElementTree

COUNT = 10


def cases(build):
    for report in glob.glob(os.path.join(build, "test-reports", "*", "*.xml")):
        entry = os.path.basename(os.path.dirname(report))
        try:
            root = ElementTree.parse(report).getroot()
        except (ElementTree.ParseError, OSError):
            print(f"slowest-tests: {report} cannot be read", file=sys.stderr)
            continue
        for case in root.iter("testcase"):
            if case.get("result", "completed") == "skipped" or case.get("status") == "notrun":
                continue
            yield (float(case.get("time", "0")), os.path.basename(build), entry,
                   f'{case.get("classname")}.{case.get("name")}')


def main():
    found = sorted((c for build in sys.argv[1:] for c in cases(build)), reverse=True)
    if not found:
        print("slowest-tests: no GoogleTest reports found")
        return
    print(f"The {min(COUNT, len(found))} slowest test cases of this run:")
    for seconds, build, entry, name in found[:COUNT]:
        print(f"  {seconds:7.1f} s  {build:<7} {entry:<22} {name}")


if __name__ == "__main__":
    main()
