"""Reads what one `meson test` run left (meson-logs/testlog.json and the GoogleTest XML reports
beside it) and prints a line for every test that was skipped, then a last line
"counts PASSED FAILED SKIPPED RAN" for tools/test.

A test program counts once: passed, failed, or skipped when it exited 77. A test that skips
inside a program that passed (GTEST_SKIP, unittest's skipTest) leaves the program passed but
is listed here, so that a skip is never read as a pass.

Usage: test_summary.py TESTLOG_JSON BUILD_DIR
       test_summary.py --slowest N [LABEL=]TESTLOG_JSON...
The second form prints the N tests that took longest over all the logs, slowest first, each
named with its log's label (the sanitizer stage's tests run again, slower, in a log of their own)."""

import json
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

FAILED = {"FAIL", "ERROR", "TIMEOUT", "UNEXPECTEDPASS", "INTERRUPT"}


def program_name(full_name):
    """'kotoba-flashdeck:unit / unit-db' -> 'unit-db'."""
    return full_name.rsplit(" / ", 1)[-1]


def gtest_skips(report):
    """(test, reason) of every skipped case in a GoogleTest XML report."""
    try:
        root = ElementTree.parse(report).getroot()
    except (OSError, ElementTree.ParseError):
        return []
    skips = []
    for case in root.iter("testcase"):
        skipped = case.find("skipped")
        if case.get("result") == "skipped" or skipped is not None:
            reason = skipped.get("message", "") if skipped is not None else ""
            skips.append(("%s.%s" % (case.get("classname"), case.get("name")), reason.strip()))
    return skips


def unittest_skips(output):
    """(test, reason) of every test that Python's unittest reported as skipped (verbosity 2:
    "test_x (module.Class.test_x) ... skipped 'why'"); the test's own output may come between
    its name and the verdict, so a verdict without a name is listed under the count alone."""
    skips = re.findall(r"^(\S+) \(([^)]*)\)[^\n]*?\.\.\. skipped '(.*)'$", output, re.M)
    found = [(name, reason) for name, _, reason in skips]
    counted = sum(int(n) for n in re.findall(r"^(?:OK|FAILED) \(.*?skipped=(\d+)", output, re.M))
    unnamed = re.findall(r"^skipped '(.*)'$", output, re.M)
    found += [("(unnamed)", reason) for reason in unnamed]
    while len(found) < counted:
        found.append(("(unnamed)", ""))
    return found


def read_records(log):
    with open(log, encoding="utf-8", errors="replace") as f:
        return [json.loads(line) for line in f if line.strip()]


def slowest(count, logs):
    """The `count` longest tests of the logs as printable lines; a log that is missing (a stage
    that was skipped or did not run) adds nothing."""
    timed = []
    for argument in logs:
        label, _, log = argument.rpartition("=")
        try:
            records = read_records(log)
        except OSError:
            continue
        for record in records:
            name = program_name(record["name"])
            timed.append((float(record.get("duration") or 0), (label + " " if label else "") + name))
    timed.sort(key=lambda entry: -entry[0])
    width = max((len(name) for _, name in timed[:count]), default=0)
    return ["slowest: %s %7.1f s" % (name.ljust(width), seconds) for seconds, name in timed[:count]]


def main(log, build):
    passed = failed = skipped = ran = 0
    lines = []
    for record in read_records(log):
        ran += 1
        name = program_name(record["name"])
        result = record["result"]
        if result == "SKIP":
            skipped += 1
            lines.append("skipped: %s (the whole program)" % name)
            continue
        if result in FAILED:
            failed += 1
        else:
            passed += 1
        # tools/test removes the reports before the run: one here is this run's.
        inner = gtest_skips(os.path.join(build, name + ".xml"))
        inner += unittest_skips(record.get("stdout", "") + "\n" + record.get("stderr", ""))
        for test, reason in inner:
            skipped += 1
            lines.append("skipped: %s %s%s" % (name, test, ": " + reason if reason else ""))
    for line in lines:
        print(line)
    print("counts %d %d %d %d" % (passed, failed, skipped, ran))


if __name__ == "__main__":
    if sys.argv[1:2] == ["--slowest"]:
        for line in slowest(int(sys.argv[2]), sys.argv[3:]):
            print(line)
    else:
        main(sys.argv[1], sys.argv[2])
