#!/usr/bin/env bash
# One chunk of self-play data: plays GAMES games from SEED on THREADS threads into a temporary
# record, compresses it into data/ as one file and appends its row to data/README.md.
#
#   scripts/datagen_chunk.sh SEED GAMES [THREADS]
#
# Environment: ENGINE (default build/zemchess), NODES (soft limit, default 5000), HARDNODES
# (default 50000). SIGINT or SIGTERM stops the games early; every finished game is still kept,
# compressed and counted. A seed gives the same games every time, so one already in the
# manifest is refused.
set -euo pipefail

usage() {
    echo "usage: $0 SEED GAMES [THREADS]" >&2
    exit 2
}
positive() { [[ "$1" =~ ^[1-9][0-9]*$ ]]; }

[[ $# -ge 2 && $# -le 3 ]] || usage
seed=$1 games=$2 threads=${3:-1}
nodes=${NODES:-5000} hardnodes=${HARDNODES:-50000}
for value in "$seed" "$games" "$threads" "$nodes" "$hardnodes"; do positive "$value" || usage; done

root=$(cd "$(dirname "$0")/.." && pwd)
engine=${ENGINE:-$root/build/zemchess}
data=$root/data
manifest=$data/README.md
name=selfplay-s$seed.zgr.xz
# A committed file stays below this size.
max_bytes=$((50 * 1000 * 1000))

[[ -x "$engine" ]] || { echo "no engine at $engine: run make first" >&2; exit 1; }
[[ -f "$manifest" ]] || { echo "no manifest at $manifest" >&2; exit 1; }
if [[ -e "$data/$name" ]] || grep -q "| \`$name\` |" "$manifest"; then
    echo "seed $seed is already in $data: its games would repeat" >&2
    exit 1
fi

commit=$(git -C "$root" rev-parse --short=10 HEAD)
if [[ -n "$(git -C "$root" status --porcelain -- src CMakeLists.txt)" ]]; then commit="$commit-modified"; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
record=$work/games.zgr

# The engine runs in the background so that a signal reaches this script at once; it is passed
# on as SIGTERM, on which the engine writes nothing more than its finished games.
"$engine" "datagen games $games threads $threads nodes $nodes hardnodes $hardnodes seed $seed out $record" quit \
    >"$work/engine.out" &
pid=$!
stop() { kill -TERM "$pid" 2>/dev/null || true; }
trap stop INT TERM
# wait returns early when a trapped signal arrives: wait again until the engine has ended.
status=0
wait "$pid" || status=$?
while kill -0 "$pid" 2>/dev/null; do
    status=0
    wait "$pid" || status=$?
done
trap - INT TERM
[[ $status -eq 0 || $status -gt 128 ]] || { echo "the engine failed (exit $status)" >&2; exit 1; }

count=$("$engine" "datagen count $record" quit | grep '^info string datagen' || true)
if [[ ! "$count" =~ ^info\ string\ datagen\ count\ .*\ games\ ([0-9]+)\ positions\ ([0-9]+)$ ]]; then
    echo "cannot count the games: $count" >&2
    exit 1
fi
played=${BASH_REMATCH[1]} kept=${BASH_REMATCH[2]}
if [[ $played -eq 0 ]]; then
    echo "no game finished: nothing kept"
    exit 0
fi

xz -9 -T1 -c "$record" >"$work/$name"
size=$(stat -c %s "$work/$name")
if [[ $size -gt $max_bytes ]]; then
    echo "$name would take $size bytes (more than $max_bytes): play fewer games per chunk" >&2
    exit 1
fi
mv "$work/$name" "$data/$name"
# The backquotes are the manifest's Markdown, not a command.
# shellcheck disable=SC2016
printf '| `%s` | %d | %d | %d | %d/%d | %s | %s |\n' "$name" "$played" "$kept" "$seed" "$nodes" "$hardnodes" \
    "$commit" "$(date -u +%Y-%m-%d)" >>"$manifest"
echo "$name: $played games, $kept positions, $size bytes"
