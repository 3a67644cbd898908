#!/usr/bin/env bash
# Builds, starts a throwaway PostgreSQL, runs the personnel push benchmark and
# writes its figures to bench/RESULTS.md.
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
cd "$ORV_ROOT"

ensure_packages
build_tree "$ORV_ROOT/build" -DORVANTA_BUILD_TESTS=ON

start_throwaway_cluster orvanta-bench
log "benchmark: orvanta-cli personnel push --all"
"$ORV_ROOT/build/bench/bench_personnel" "$ORV_ROOT/bench/RESULTS.md"
