#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer into build-fuzz/, and runs each on its seed
# corpus (tests/fuzz/corpus/NAME, read only; new inputs go to a temporary
# folder). A harness that crashes, leaks or trips a sanitizer fails the run;
# its input is kept under build-fuzz/artifacts/ for the fix and for the corpus.
#   scripts/fuzz.sh            a bounded number of inputs per harness (seconds)
#   scripts/fuzz.sh --long     five minutes per harness (FUZZ_SECONDS to change)
#   scripts/fuzz.sh NAME...    only those harnesses
set -uo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ORV_ROOT"

long=0
names=()
for a in "$@"; do
  case $a in
    --long) long=1 ;;
    *) names+=("$a") ;;
  esac
done
# Inputs per harness in a bounded run: a few seconds each on a 2-core machine.
declare -A RUNS=([fuzz_packet]=60000 [fuzz_records]=15000 [fuzz_settings]=1500 [fuzz_cipher]=30000 [fuzz_zksim]=1000)
[ ${#names[@]} -eq 0 ] && names=(fuzz_packet fuzz_records fuzz_settings fuzz_cipher fuzz_zksim)

ensure_packages clang-14 libclang-rt-14-dev llvm-14
dir=$ORV_ROOT/build-fuzz
log "building the fuzz harnesses in $dir"
cmake -S "$ORV_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DORVANTA_FUZZ=ON -DORVANTA_BUILD_TESTS=OFF >/dev/null || die "cmake configure of the fuzz build failed"
cmake --build "$dir" --target fuzzers || die "the fuzz build failed"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer-14 || true)}
export QT_QPA_PLATFORM=offscreen
mkdir -p "$dir/artifacts"
scratch=$(mktemp -d /tmp/orv-fuzz.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failed=()
for name in "${names[@]}"; do
  seeds=$ORV_ROOT/tests/fuzz/corpus/$name
  [ -d "$seeds" ] || die "no seed corpus $seeds"
  mkdir -p "$scratch/$name"
  if [ $long -eq 1 ]; then
    limits=(-max_total_time="${FUZZ_SECONDS:-300}")
  else
    limits=(-runs="${RUNS[$name]}" -max_total_time=60)
  fi
  log "fuzzing $name (${limits[*]})"
  start=$(date +%s%N)
  if "$dir/fuzz/$name" "${limits[@]}" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/$name-" "$scratch/$name" "$seeds" >"$scratch/$name.log" 2>&1; then
    printf '%s: %s inputs in %d ms, no fault\n' "$name" \
      "$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$scratch/$name.log" | grep -oE '[0-9]+$')" \
      $((($(date +%s%N) - start) / 1000000))
  else
    tail -40 "$scratch/$name.log"
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  printf '\nfuzz: FAILED: %s (inputs in %s)\n' "${failed[*]}" "$dir/artifacts" >&2
  exit 1
fi
printf '\nfuzz: %d harnesses, no fault\n' "${#names[@]}"
