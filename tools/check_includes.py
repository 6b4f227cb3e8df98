#!/usr/bin/env python3
"""Checks the #include lines under src/: no cycle between units or between folders, and no include against the layer order.

A unit is a header with the source of its name (a.h and a.cpp). Layers, from the top:
shells, run, script host, topics, the renderer, then the ground and the sound kit side
by side. A file may include its own layer and any layer below it; the sound kit and the
ground include only themselves, and the sound kit no Lua, GL or image library header.
Folders include one way too: a folder (run/ and run/live/ are two) that includes
another is never included by it, directly or through others.

Usage: check_includes.py [--graph] [SRC_DIR]   (default: the src/ folder next to this
script's folder); --graph also prints which folders each folder includes.
"""
import os
import re
import sys

RANKS = {"kit": 0, "ground": 0, "renderer": 1, "topic": 2, "script host": 3, "run": 4, "shell": 5}
KIT_FORBIDDEN = re.compile(r"^(GL/|SOIL/|lua|lauxlib\.h|lualib\.h|luajit|SDL_opengl)")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".mm")


def layer_of(path):
    """The layer of a file, by its path relative to src/."""
    top = path.split("/")[0]
    return {"sound_kit": "kit", "ground": "ground", "render": "renderer", "script": "script host", "run": "run",
            "shells": "shell"}.get(top, "topic")


def unit_of(path):
    return os.path.splitext(path)[0]


def read_includes(src, path):
    with open(os.path.join(src, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1) == '"', match.group(2)


def resolve(src, files, path, name):
    """The file under src/ that a quoted include names, or None."""
    for candidate in (os.path.join(os.path.dirname(path), name), name):
        candidate = os.path.normpath(candidate)
        if candidate in files:
            return candidate
    # An include root inside src/ (a library's own folder): match by suffix.
    matches = [f for f in files if f.endswith("/" + name)]
    return matches[0] if len(matches) == 1 else None


def find_cycle(edges):
    """One cycle of units as a list, or None."""
    state = {}
    stack = []

    def visit(unit):
        state[unit] = "open"
        stack.append(unit)
        for target in sorted(edges.get(unit, ())):
            if state.get(target) == "open":
                return stack[stack.index(target):] + [target]
            if target not in state:
                cycle = visit(target)
                if cycle:
                    return cycle
        stack.pop()
        state[unit] = "done"
        return None

    for unit in sorted(edges):
        if unit not in state:
            cycle = visit(unit)
            if cycle:
                return cycle
    return None


def check(src, graph=None):
    files = set()
    for folder, _, names in os.walk(src):
        for name in names:
            if name.endswith(SOURCE_SUFFIXES):
                files.add(os.path.relpath(os.path.join(folder, name), src))
    problems = []
    edges = {}
    folders = {}
    for path in sorted(files):
        layer = layer_of(path)
        for number, quoted, name in read_includes(src, path):
            where = f"{path}:{number}"
            if not quoted:
                if layer == "kit" and KIT_FORBIDDEN.match(name):
                    problems.append(f"{where}: the sound kit includes <{name}>")
                continue
            target = resolve(src, files, path, name)
            if target is None:
                problems.append(f'{where}: "{name}" names no file under src/')
                continue
            target_layer = layer_of(target)
            same = target_layer == layer
            if not same and (RANKS[target_layer] >= RANKS[layer] or layer in ("kit", "ground")):
                problems.append(f'{where}: the {layer} includes "{name}" of the {target_layer}')
            if unit_of(target) != unit_of(path):
                edges.setdefault(unit_of(path), set()).add(unit_of(target))
            if os.path.dirname(target) != os.path.dirname(path):
                folders.setdefault(os.path.dirname(path), set()).add(os.path.dirname(target))
    cycle = find_cycle(edges)
    if cycle:
        problems.append("include cycle: " + " -> ".join(cycle))
    cycle = find_cycle(folders)
    if cycle:
        problems.append("folder cycle: " + " -> ".join(cycle))
    if graph is not None:
        graph.update(folders)
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    arguments = sys.argv[1:]
    show_graph = "--graph" in arguments
    arguments = [a for a in arguments if a != "--graph"]
    src = arguments[0] if arguments else os.path.join(here, "..", "src")
    graph = {}
    problems = check(os.path.normpath(src), graph)
    if show_graph:
        for folder in sorted(graph):
            print(f"{folder}/ -> " + " ".join(f"{target}/" for target in sorted(graph[folder])))
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("includes follow the layers, no cycles between units or folders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
