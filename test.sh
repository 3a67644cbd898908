#!/usr/bin/env bash
# Sets up and runs the whole test suite: installs what is missing, builds with
# warnings as errors, starts a throwaway PostgreSQL 15 cluster on a free
# loopback port, loads the schemas as templates, runs ctest and stops
# everything it started, also after a failure. Then runs each fuzz harness
# for a bounded number of inputs (scripts/fuzz.sh). Exits non-zero when
# anything failed.
#   ./test.sh                 everything
#   ./test.sh -R Settings     only tests whose name matches (ctest arguments; no fuzzing)
#   ./test.sh --sanitize      the suite built with AddressSanitizer and
#                             UndefinedBehaviorSanitizer, into build-asan/
#   ./test.sh --long          the fuzz harnesses for minutes each (scripts/fuzz.sh --long)
#   ./test.sh --sanitize-ci   the same for the tests CI runs under the sanitizers (SANITIZE_CI
#                             below): those of the code that reads bytes from terminals and
#                             files, the settings and the download's threads
#   ./test.sh --all           everything, then the --sanitize-ci pass (CI=true implies it)
set -uo pipefail
source "$(dirname "$0")/scripts/lib.sh"
cd "$ORV_ROOT"

# Test programs CI builds and runs with ASan and UBSan after the full suite;
# the whole suite under the sanitizers is ./test.sh --sanitize.
SANITIZE_CI=(common_tests terminal_tests download_tests zksim_tests data_tests)

sanitize=0
subset=0
fuzz=normal
thenSanitize=0
[ "${CI:-}" = true ] && thenSanitize=1
args=()
for a in "$@"; do
  case $a in
    --sanitize) sanitize=1 ;;
    --sanitize-ci) sanitize=1 subset=1 ;;
    --all) thenSanitize=1 ;;
    --long) fuzz=long ;;
    *) args+=("$a") ;;
  esac
done
[ ${#args[@]} -gt 0 ] && [ "$fuzz" = normal ] && fuzz=none
[ $sanitize -eq 1 ] && [ "$fuzz" = normal ] && fuzz=none
[ $sanitize -eq 1 ] || [ ${#args[@]} -gt 0 ] && thenSanitize=0

ensure_packages
export ORV_NPM_CACHE=${ORV_NPM_CACHE:-$HOME/.cache/orvanta/npm}
ensure_npm_client "$ORV_NPM_CACHE"
build=$ORV_ROOT/build
extra=()
if [ $sanitize -eq 1 ]; then
  build=$ORV_ROOT/build-asan
  extra=(-DORVANTA_SANITIZE=ON)
  # Leaks of the libraries' own caches (fonts, Qt) are not the suite's
  # concern; the fuzz harnesses check for leaks in our code.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi
if [ $subset -eq 1 ]; then
  targets=()
  for t in "${SANITIZE_CI[@]}"; do targets+=(--target "$t"); done
  ORV_BUILD_TARGETS="${targets[*]} --target zksim --target orvanta-cli" \
    build_tree "$build" -DORVANTA_WERROR=ON -DORVANTA_BUILD_TESTS=ON "${extra[@]}"
  args=(-R "^($(IFS='|'; echo "${SANITIZE_CI[*]}"))\\.")
else
  build_tree "$build" -DORVANTA_WERROR=ON -DORVANTA_BUILD_TESTS=ON "${extra[@]}"
fi

log "checking formatting"
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
if [ ${#sources[@]} -gt 0 ]; then
  clang-format --dry-run --Werror "${sources[@]}" || die "formatting differs from .clang-format (run clang-format -i)"
fi

start_throwaway_cluster orvanta-test "-c fsync=off -c synchronous_commit=off -c full_page_writes=off"

log "loading the schemas"
pg_psql "$PG_PORT" "$PG_PASSWORD" postgres -c "CREATE DATABASE orv_attendance_tpl" -c "CREATE DATABASE orv_payroll_tpl"
pg_psql "$PG_PORT" "$PG_PASSWORD" orv_attendance_tpl -f db/attendance.sql || die "db/attendance.sql failed"
pg_psql "$PG_PORT" "$PG_PASSWORD" orv_payroll_tpl -f db/payroll.sql || die "db/payroll.sql failed"

export QT_QPA_PLATFORM=offscreen

log "running the tests"
cd "$build"
ctest --output-on-failure --timeout 600 -j "$(nproc)" "${args[@]}" 2>&1 | tee "$WORK/ctest.log"
status=${PIPESTATUS[0]}
cd "$ORV_ROOT"

fuzzStatus=0
case $fuzz in
  normal) "$ORV_ROOT/scripts/fuzz.sh" 2>&1 | tee "$WORK/fuzz.log"; fuzzStatus=${PIPESTATUS[0]} ;;
  long) "$ORV_ROOT/scripts/fuzz.sh" --long 2>&1 | tee "$WORK/fuzz.log"; fuzzStatus=${PIPESTATUS[0]} ;;
esac

echo
grep -E '^[0-9]+% tests passed|^Total Test time' "$WORK/ctest.log" || true
[ "$fuzz" != none ] && grep -E 'no fault|FAILED' "$WORK/fuzz.log" || true
[ "$status" -ne 0 ] && exit "$status"
[ "$fuzzStatus" -ne 0 ] && exit "$fuzzStatus"
if [ $thenSanitize -eq 1 ]; then
  # The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, on
  # a cluster of its own.
  pg_stop "$WORK/pg"
  "$ORV_ROOT/test.sh" --sanitize-ci
  exit $?
fi
exit 0
