#!/usr/bin/env python3
"""Runs clang-tidy over every source under src/ that BUILD compiles, several
at once, and fails on any finding (tools/check_tidy.sh is the entry).

A source found clean is remembered outside the clone, in
${XDG_CACHE_HOME:-~/.cache}/vorami-clang-tidy, under a digest of everything
its result depends on: clang-tidy's and clang's versions, every .clang-tidy
of the repository, the source's compile command and path within the clone,
and the contents of every file it includes (as clang lists them, system
headers too). A source whose digest is remembered is not checked again; any
change to one of those inputs checks it again. Findings are never remembered.
"""

import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

REPO = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
CACHE = os.path.join(os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "vorami-clang-tidy")
# Remembered results unused for this long are dropped.
KEEP_SECONDS = 30 * 24 * 3600
# The build's -Werror is lifted: the compiler's own warnings are the build's
# to judge, with its own compiler.
EXTRA_ARGS = ["-extra-arg=-Wno-error"]
COLOUR = re.compile(r"\x1b\[[0-9;]*m")
WARNINGS_COUNT = re.compile(r"^[0-9]+ warnings? generated\.$")


def version_of(program):
    return subprocess.run([program, "--version"], capture_output=True, text=True, check=True).stdout


def compile_arguments(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def dependency_arguments(arguments, deps_file):
    """The compile command as clang's, listing the includes instead of compiling."""
    result = ["clang++"]
    skip = False
    for argument in arguments[1:]:
        if skip:
            skip = False
        elif argument in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif argument in ("-c", "-MD", "-MMD") or argument.startswith("-o"):
            continue
        else:
            result.append(argument)
    return result + ["-M", "-MF", deps_file]


def read_dependencies(deps_file):
    with open(deps_file) as deps:
        text = deps.read().replace("\\\n", " ")
    _, _, files = text.partition(":")
    # Paths with spaces are written with backslashes before them.
    return [name.replace("\\ ", " ") for name in re.split(r"(?<!\\)\s+", files.strip()) if name]


content_digests = {}


def content_digest(path):
    if path not in content_digests:
        with open(path, "rb") as content:
            content_digests[path] = hashlib.sha256(content.read()).hexdigest()
    return content_digests[path]


def in_clone(text):
    return text.replace(REPO, "<clone>")


def digest_of(entry, arguments, common):
    directory = entry["directory"]
    with tempfile.NamedTemporaryFile(suffix=".d") as deps:
        listed = subprocess.run(dependency_arguments(arguments, deps.name), cwd=directory, capture_output=True)
        if listed.returncode != 0:
            return None
        files = read_dependencies(deps.name)
    digest = hashlib.sha256(common)
    digest.update(in_clone(json.dumps([directory, entry["file"], arguments])).encode())
    for name in files:
        path = os.path.realpath(os.path.join(directory, name))
        digest.update(in_clone(path).encode() + b"\0" + content_digest(path).encode() + b"\n")
    return digest.hexdigest()


def run_tidy(build, entry):
    tidy = subprocess.run(["clang-tidy", "-p", build, "-quiet", *EXTRA_ARGS, entry["file"]],
                          capture_output=True, text=True)
    lines = [COLOUR.sub("", line) for line in (tidy.stdout + tidy.stderr).splitlines()]
    lines = [line for line in lines if not WARNINGS_COUNT.match(line)]
    return tidy.returncode, "\n".join(lines)


def main():
    if len(sys.argv) != 2:
        print("usage: tools/check_tidy.sh BUILD", file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    with open(os.path.join(build, "compile_commands.json")) as commands:
        entries = [entry for entry in json.load(commands)
                   if os.path.realpath(entry["file"]).startswith(os.path.join(REPO, "src") + os.sep)]
    if not entries:
        print(f"clang-tidy: {build}/compile_commands.json lists no source under src/", file=sys.stderr)
        return 2
    configs = subprocess.run(["git", "ls-files", "-z", ".clang-tidy", "*/.clang-tidy"], cwd=REPO,
                             capture_output=True, check=True).stdout.split(b"\0")
    common = (version_of("clang-tidy") + version_of("clang++")).encode()
    for config in sorted(name for name in configs if name):
        with open(os.path.join(REPO, config.decode()), "rb") as content:
            common += config + b"\0" + content.read()

    os.makedirs(CACHE, exist_ok=True)
    now = time.time()
    for name in os.listdir(CACHE):
        path = os.path.join(CACHE, name)
        if now - os.path.getmtime(path) > KEEP_SECONDS:
            os.remove(path)

    def check(entry):
        arguments = compile_arguments(entry)
        digest = digest_of(entry, arguments, common)
        marker = os.path.join(CACHE, digest) if digest else None
        if marker and os.path.exists(marker):
            os.utime(marker)
            return "remembered", 0, ""
        status, output = run_tidy(build, entry)
        if status == 0 and marker:
            with open(marker, "w") as clean:
                clean.write(os.path.relpath(entry["file"], REPO) + "\n")
        return "checked", status, output

    failed = False
    counts = {"remembered": 0, "checked": 0}
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
        for entry, (how, status, output) in zip(entries, pool.map(check, entries)):
            counts[how] += 1
            if output:
                print(output)
            if status != 0:
                failed = True
                print(f"clang-tidy: {os.path.relpath(entry['file'], REPO)} failed (status {status})")
    if failed:
        return 1
    print(f"clang-tidy: no findings under src/ ({counts['checked']} sources checked, "
          f"{counts['remembered']} found clean before with the same inputs)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
