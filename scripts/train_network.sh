#!/usr/bin/env bash
# Rebuilds the built-in network from files in this repository and the shared self-play files:
# the command `make network` runs. It writes src/eval/nnue/default.nnue and its log
# (default.nnue.txt, to which the notes below the log are added by hand).
#
#   scripts/train_network.sh [OUT]
#
# Environment: TRAINER (default build/zemtrain), SHARED (default ../shared/data/selfplay).
# The file list is fixed so that the same command gives the same network when data/ grows;
# the trainer is deterministic for a given seed and thread count.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
trainer=${TRAINER:-build/zemtrain}
shared=${SHARED:-../shared/data/selfplay}
out=${1:-src/eval/nnue/default.nnue}

train=("$shared"/selfplay-s303-w0.txt.xz "$shared"/selfplay-s303-w1.txt.xz
       "$shared"/selfplay-s404-w0.txt.xz "$shared"/selfplay-s404-w1.txt.xz)
for seed in $(seq 1001 1027); do train+=("data/selfplay-s$seed.zgr.xz"); done
# Whole games held out, for choosing the best network and checking the quantised one.
validation=(data/selfplay-s1028.zgr.xz)

for f in "${train[@]}" "${validation[@]}"; do
    [[ -f "$f" ]] || { echo "missing training file: $f" >&2; exit 1; }
done
[[ -x "$trainer" ]] || { echo "no trainer at $trainer: run make first" >&2; exit 1; }

exec "$trainer" "${train[@]}" --validation "${validation[@]}" --positions 300000000 --seed 1 \
    --threads 2 --mirror --hidden 128 --buckets 8 --lr-schedule steps --out "$out"
