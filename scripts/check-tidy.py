#!/usr/bin/env python3
"""Runs clang-tidy (checks in .clang-tidy, every finding an error) over our own sources.

Most of clang-tidy's time goes into matching its checks against the Qt, gtest and standard
headers every file includes, not against the file itself. So a run over many files checks them
in batches: one translation unit per batch that includes several source files built with the
same flags, which pays for the headers once. A batch that shows anything at all (a finding, or
a clash between two files' own names) is split in two and each part checked again, down to
single files, and only single files' findings are reported: a batch can spare work, never add
a finding. A run over given files (--files) checks each alone, which also shows a missing
include that an earlier file of a batch would hide.

Prints the findings, each once, and exits 1 when there are any.
  scripts/check-tidy.py BUILD                  every file of ours, in batches
  scripts/check-tidy.py BUILD PATH             the files below PATH, e.g. src/lists/
  scripts/check-tidy.py BUILD --files FILE...  these files, each alone
"""
import argparse
import collections
import concurrent.futures
import itertools
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

BATCH_SIZE = 12
FINDING = re.compile(r"^/.*:\d+:\d+: (error|warning): ")
# clang cannot read GCC's precompiled headers: each file is checked without them, so it is also
# checked to include what it uses.
PCH_FLAGS = re.compile(r" -Winvalid-pch| -include \S*cmake_pch\.hxx")


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="a build folder with compile_commands.json")
    parser.add_argument("path", nargs="?", default="",
                        help="only the files below this path of the source folder")
    parser.add_argument("--files", nargs="+", metavar="FILE",
                        help="these files, each alone; a header stands for its source file")
    parser.add_argument("--jobs", type=int, default=2)
    return parser.parse_args()


def sources_for(files, root):
    sources = []
    for name in files:
        path = os.path.join(root, name)
        if path.endswith(".h") and os.path.isfile(path[:-2] + ".cpp"):
            sources.append(path[:-2] + ".cpp")
        elif path.endswith(".cpp"):
            sources.append(path)
    return set(sources)


def batch_key(entry):
    """The flags of a compile command that matter to a batch: those of the target, without
    the file, the output and what belongs to one test program (its moc folder, its paths)."""
    words = shlex.split(entry["command"])
    key = []
    skip = False
    for word in words:
        if skip:
            skip = False
        elif word in ("-o", "-c"):
            skip = True
        elif word == entry["file"] or "_autogen/include" in word or \
                word.startswith("-DQT_TESTCASE_"):
            continue
        else:
            key.append(word)
    return tuple(key)


def write_batch(members, folder, number):
    """A compile command for a translation unit that includes MEMBERS, which share their
    batch_key; a single member is its own command."""
    if len(members) == 1:
        return members[0]
    path = os.path.join(folder, "batch%03d.cpp" % number)
    with open(path, "w") as source:
        for member in members:
            source.write('#include "%s" // NOLINT(bugprone-suspicious-include)\n' % member["file"])
    key = batch_key(members[0])
    moc_folders = []
    for member in members:
        moc_folders += [w for w in shlex.split(member["command"])
                        if "_autogen/include" in w and w not in moc_folders]
    words = [key[0]] + moc_folders + list(key[1:]) + ["-c", path, "-o", os.devnull]
    return {"directory": members[0]["directory"], "file": path, "command": shlex.join(words)}


def first_batches(entries):
    groups = collections.defaultdict(list)
    for entry in entries:
        groups[batch_key(entry)].append(entry)
    batches = []
    for members in groups.values():
        members.sort(key=lambda e: e["file"])
        batches += [members[i:i + BATCH_SIZE] for i in range(0, len(members), BATCH_SIZE)]
    return batches


def split(members, findings):
    """Two smaller batches: the first file that shows something starts the second, so that a
    name two files both define (the first error is in the later one) is no longer shared."""
    files = [m["file"] for m in members]
    shown = [files.index(f[0].split(":")[0]) for f in findings if f[0].split(":")[0] in files]
    cut = min(shown, default=len(members) // 2) or 1
    return members[:cut], members[cut:]


def run_tidy(folder, header_filter, path):
    result = subprocess.run(["clang-tidy", "--quiet", "-p", folder,
                             "-header-filter=" + header_filter, path],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    findings = []
    for line in result.stdout.splitlines():
        if FINDING.match(line):
            findings.append([line])
        elif findings:
            findings[-1].append(line)
    clean = result.returncode == 0 and not findings
    return clean, findings


def main():
    args = parse_arguments()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ours = "^%s/(src|sim|tests|bench|fuzz)/" % re.escape(root)
    with open(os.path.join(args.build, "compile_commands.json")) as database:
        entries = json.load(database)
    for entry in entries:
        entry["command"] = PCH_FLAGS.sub("", entry["command"])
    # Generated files (moc, rcc) are not ours.
    entries = [e for e in entries if re.match(ours, e["file"]) and "_autogen" not in e["file"]]
    if args.files:
        wanted = sources_for(args.files, root)
        entries = [e for e in entries if e["file"] in wanted]
    elif args.path:
        entries = [e for e in entries if e["file"].startswith(os.path.join(root, args.path))]
    if not entries:
        return 0

    # Inside the source tree, so that clang-tidy finds .clang-tidy for the batch files too.
    folder = os.path.abspath(os.path.join(args.build, "tidy"))
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    # Each batch's command joins the database clang-tidy reads before the batch is checked.
    database = {e["file"]: e for e in entries}
    numbers = itertools.count()

    def check(pool, members):
        command = write_batch(members, folder, next(numbers))
        database[command["file"]] = command
        # Replaced whole, as clang-tidy runs may be reading it.
        with open(os.path.join(folder, "compile_commands.new"), "w") as out:
            json.dump(list(database.values()), out)
        os.replace(os.path.join(folder, "compile_commands.new"),
                   os.path.join(folder, "compile_commands.json"))
        return pool.submit(run_tidy, folder, ours, command["file"])

    batches = [[entry] for entry in entries] if args.files else first_batches(entries)
    reported = {}
    # One thread writes the database; clang-tidy runs in the pool's threads.
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        runs = {check(pool, members): members for members in batches}
        while runs:
            done, _ = concurrent.futures.wait(runs, return_when=concurrent.futures.FIRST_COMPLETED)
            for run in done:
                members = runs.pop(run)
                clean, findings = run.result()
                if clean:
                    continue
                if len(members) > 1:
                    for part in split(members, findings):
                        runs[check(pool, part)] = part
                    continue
                for finding in findings:
                    reported.setdefault(finding[0], finding)
                if not findings:
                    reported.setdefault(members[0]["file"],
                                        [members[0]["file"] + ": clang-tidy failed"])
    for finding in sorted(reported.values()):
        print("\n".join(finding))
    return 1 if reported else 0


if __name__ == "__main__":
    sys.exit(main())
