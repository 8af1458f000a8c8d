#!/usr/bin/env python3
"""Checks the direction of #include lines between the layer folders of src/.

A folder may include its own files and those of the folders below it. It fails on an include
that goes up or sideways, and on any loop between folders or between files.
Run from anywhere: python3 scripts/check_layers.py [SRC_DIR]
"""
import os
import re
import sys

# Each folder and the folders it may include (besides itself).
ALLOWED = {
    "util": set(),
    "board": {"util"},
    "eval": {"util", "board"},
    "search": {"util", "board", "eval"},
    "classic": {"util", "board", "eval"},
    "book": {"util", "board"},
    # The learning loop's offline code: the game record format, its filters and the trainer.
    "learning": {"util", "board", "eval", "search"},
    "engine": {"util", "board", "eval", "search", "classic", "book"},
    "tools": {"util", "board", "eval", "search", "classic", "book", "engine", "learning"},
    "uci": {"util", "board", "eval", "search", "classic", "book", "engine", "tools", "learning"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path):
    return path.split("/", 1)[0]


def find_cycle(graph):
    """Returns one cycle of the graph as a list of nodes, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if state.get(nxt) is None:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if state.get(node) is None:
            found = visit(node)
            if found:
                return found
    return None


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    src = os.path.normpath(src)
    errors = []
    files = {}
    for root, _, names in os.walk(src):
        for name in names:
            if name.endswith((".h", ".cpp")):
                full = os.path.join(root, name)
                files[os.path.relpath(full, src).replace(os.sep, "/")] = full

    folder_graph = {}
    # A header and its .cpp are one unit, so that a loop through a pair of files shows too.
    unit_graph = {}
    for rel, full in sorted(files.items()):
        here = layer_of(rel)
        if here not in ALLOWED:
            errors.append(f"{rel}: folder '{here}' is not a known layer")
            continue
        with open(full, encoding="utf-8") as f:
            text = f.read()
        unit = os.path.splitext(rel)[0]
        for target in INCLUDE.findall(text):
            if target not in files:
                errors.append(f"{rel}: includes '{target}', which is not a path below src/")
                continue
            there = layer_of(target)
            target_unit = os.path.splitext(target)[0]
            if target_unit != unit:
                unit_graph.setdefault(unit, set()).add(target_unit)
            if there == here:
                continue
            folder_graph.setdefault(here, set()).add(there)
            if there not in ALLOWED[here]:
                errors.append(f"{rel}: '{here}' may not include '{target}' ('{there}' is not below it)")

    cycle = find_cycle(folder_graph)
    if cycle:
        errors.append("loop between folders: " + " -> ".join(cycle))
    cycle = find_cycle(unit_graph)
    if cycle:
        errors.append("loop between files: " + " -> ".join(cycle))

    for e in errors:
        print(e)
    if errors:
        print(f"layer check: {len(errors)} problem(s)")
        return 1
    print(f"layer check: {len(files)} files, includes follow the layers, no loops")
    return 0


if __name__ == "__main__":
    sys.exit(main())
