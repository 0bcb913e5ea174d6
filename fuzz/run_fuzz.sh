#!/bin/sh
# Runs one fuzz target from its seeds: RUNS inputs from a fixed seed, or for
# ZAM_FUZZ_SECONDS seconds when that is set (`make fuzz`). New inputs go to FOUND; an
# input that fails is written beside it, named after the target.
# usage: run_fuzz.sh TARGET RUNS FOUND SEEDS
set -eu
target=$1 runs=$2 found=$3 seeds=$4
mkdir -p "$found"
if [ -n "${ZAM_FUZZ_SECONDS:-}" ]; then
  length="-max_total_time=$ZAM_FUZZ_SECONDS"
else
  # The inputs found before are tried first: however many there are, the run stays short.
  length="-runs=$runs -seed=1 -max_total_time=30"
fi
# shellcheck disable=SC2086  # the length is one flag or three
exec "$target" $length -timeout=60 -artifact_prefix="$(dirname "$found")/$(basename "$target")-" "$found" "$seeds"
