#!/usr/bin/env bash
# Runs the month-generation benchmark against a throwaway PostgreSQL cluster
# (the same settings as ./test.sh) and writes its figures into bench/RESULTS.md.
#   bench/generate/run.sh        build (if needed), run, write the figures
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
cd "$ORV_ROOT"

ensure_packages
build_tree "$ORV_ROOT/build" -DORVANTA_BUILD_TESTS=ON

start_throwaway_cluster orvanta-bench "-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
log "running bench_generate"
"$ORV_ROOT/build/bench/bench_generate" "$ORV_ROOT/bench/RESULTS.md"
