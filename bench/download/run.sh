#!/usr/bin/env bash
# Builds, starts a throwaway PostgreSQL, runs the download benchmark and
# writes its figures to bench/RESULTS.md.
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
cd "$ORV_ROOT"

ensure_packages
build_tree "$ORV_ROOT/build" -DORVANTA_BUILD_TESTS=ON

start_throwaway_cluster orvanta-bench

log "benchmark: attendance download"
"$ORV_ROOT/build/bench/bench_download" "$ORV_ROOT/bench/RESULTS.md"
