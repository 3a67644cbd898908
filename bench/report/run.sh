#!/usr/bin/env bash
# Runs the report benchmark on a throwaway PostgreSQL cluster and writes its
# figures to bench/RESULTS.md:  bench/report/run.sh [--employees N] [--runs N]
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
cd "$ORV_ROOT"

ensure_packages
build_tree "$ORV_ROOT/build" -DORVANTA_BUILD_TESTS=ON

start_throwaway_cluster orvanta-bench
unset QT_QPA_PLATFORM

log "running bench_report"
"$ORV_ROOT/build/bench/bench_report" "$@"
