#!/usr/bin/env bash
# Five years of data: builds, starts a throwaway PostgreSQL cluster (settings
# of a small office server: 512 MB of shared buffers), makes the databases
# orv_scale and orv_scale_payroll (the payroll database; both filled by the
# benchmark) and orv_empty, and runs bench_scale, which writes its section of
# bench/RESULTS.md.
#   bench/scale/run.sh
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
cd "$ORV_ROOT"

ensure_packages
build_tree "$ORV_ROOT/build" -DORVANTA_BUILD_TESTS=ON

start_throwaway_cluster orvanta-scale \
  "-c shared_buffers=512MB -c max_wal_size=8GB -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
for db in orv_scale orv_empty; do
  pg_psql "$PG_PORT" "$PG_PASSWORD" postgres -c "CREATE DATABASE $db" >/dev/null
  pg_psql "$PG_PORT" "$PG_PASSWORD" "$db" -f db/attendance.sql >/dev/null || die "db/attendance.sql failed"
done
pg_psql "$PG_PORT" "$PG_PASSWORD" postgres -c "CREATE DATABASE orv_scale_payroll" >/dev/null
pg_psql "$PG_PORT" "$PG_PASSWORD" orv_scale_payroll -f db/payroll.sql >/dev/null || die "db/payroll.sql failed"
log "running bench_scale"
"$ORV_ROOT/build/bench/bench_scale" "$ORV_ROOT/bench/RESULTS.md"
