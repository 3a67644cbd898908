#!/usr/bin/env bash
# Runs the payroll posting and permanent export benchmark on a throwaway
# PostgreSQL cluster and writes its figures to bench/RESULTS.md:
#   bench/payroll/run.sh [--workers N] [--punches N] [--runs N]
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
cd "$ORV_ROOT"

ensure_packages
build_tree "$ORV_ROOT/build" -DORVANTA_BUILD_TESTS=ON

start_throwaway_cluster orvanta-bench "-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
log "running bench_payroll"
"$ORV_ROOT/build/bench/bench_payroll" "$@"
