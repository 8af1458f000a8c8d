#!/usr/bin/env python3
"""How deep and how fast the search goes: the effective branching factor and the time to a depth.

    scripts/depth_profile.py ENGINE [DEPTH]

Searches each bench position (read from src/tools/bench.h) with `go depth DEPTH` (default 16)
from a new game, one thread, and prints per position the time and nodes at DEPTH, then the mean
time to DEPTH and the effective branching factor: the geometric mean over the positions of
(nodes at DEPTH / nodes at DEPTH/2) ^ (1 / (DEPTH - DEPTH/2)). Times are wall-clock: run it on
an idle machine, or compare builds run one after another under the same load.
"""
import math
import pathlib
import re
import subprocess
import sys


def bench_positions():
    header = pathlib.Path(__file__).resolve().parent.parent / "src" / "tools" / "bench.h"
    return re.findall(r'^\s*"([^"]+)",', header.read_text(), re.M)


def profile(engine, fen, depth):
    """Returns {depth: (nodes, ms)} from the first principal line reported at each depth."""
    proc = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    proc.stdin.write(f"uci\nsetoption name Threads value 1\nucinewgame\nposition fen {fen}\ngo depth {depth}\n")
    proc.stdin.flush()
    seen = {}
    for line in proc.stdout:
        words = line.split()
        if words and words[0] == "bestmove":
            break
        if len(words) < 2 or words[0] != "info" or "depth" not in words or "nodes" not in words:
            continue
        if "multipv" in words and words[words.index("multipv") + 1] != "1":
            continue
        d = int(words[words.index("depth") + 1])
        nodes = int(words[words.index("nodes") + 1])
        ms = int(words[words.index("time") + 1]) if "time" in words else 0
        seen.setdefault(d, (nodes, ms))
    proc.stdin.write("quit\n")
    proc.stdin.close()
    proc.wait()
    return seen


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    engine = sys.argv[1]
    depth = int(sys.argv[2]) if len(sys.argv) == 3 else 16
    if depth < 2:
        sys.exit("DEPTH must be 2 or more: the branching factor compares it with DEPTH/2")
    half = depth // 2
    times, logs = [], []
    for fen in bench_positions():
        seen = profile(engine, fen, depth)
        if depth not in seen:
            print(f"{fen}: depth {depth} not reached", flush=True)
            continue
        nodes, ms = seen[depth]
        times.append(ms)
        if half in seen and seen[half][0] > 0:
            logs.append(math.log(nodes / seen[half][0]) / (depth - half))
        print(f"{fen}: depth {depth} at {ms} ms, {nodes} nodes", flush=True)
    if not times:
        sys.exit("no position reached the depth")
    ebf = f"{math.exp(sum(logs) / len(logs)):.3f}" if logs else "unknown (no line at the half depth)"
    print(f"positions {len(times)}  mean time to depth {depth}: {sum(times) / len(times):.0f} ms  "
          f"effective branching factor (depth {half} to {depth}): {ebf}")


if __name__ == "__main__":
    main()
