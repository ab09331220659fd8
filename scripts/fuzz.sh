#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for FUZZ_SECONDS (default 30)
# from seeds (a folder per target: sample files of the shared corpus, small
# help files compiled here, index files written by make_index_seeds; a
# target without seeds starts from nothing). A finding stops the run
# with the target's report; the input that caused it is kept in the work
# folder named on the last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-30}
corpus=${KIV_CORPUS:-$root/../shared/corpus}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DKIV_FUZZ=ON -DKIV_TESTS=ON -DKIV_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${KIV_JOBS:-6}" --target fuzz_targets make_index_seeds kivcomp
mapfile -t targets <"$build/fuzz_targets.txt"

work=$(mktemp -d "${TMPDIR:-/tmp}/kiv-fuzz-XXXXXX")
for t in "${targets[@]}"; do mkdir -p "$work/$t"; done

# Seeds. Sample files where the corpus is at hand.
copy_seeds() {  # TARGET FOLDER...
  local target=$1
  shift
  for folder in "$@"; do
    [[ -d $folder ]] && find "$folder" -maxdepth 1 -type f -size -256k -exec cp {} "$work/$target/" \;
  done
  return 0
}
copy_seeds fuzz_picture "$corpus/pcx"
copy_seeds fuzz_wordperfect "$corpus/wp42" "$corpus/wp50"
copy_seeds fuzz_source "$corpus/wordstar" "$root/docs"
copy_seeds fuzz_output_path "$root/tests/session/fuzz_output_seeds"
"$build/bin/make_index_seeds" "$work/fuzz_index_file"
# Two small help files, a full and a restricted one, for the readers.
(
  cd "$work"
  printf '*first\r\nSome \\2bold\\2 text.\r\n!a note\r\n?13 PIC.PCX "A caption"\r\n*second\r\nMore text.\r\n' >seed.src
  printf '*alpha\r\nPlain text, \\2bold\\2 too.\r\n*beta\r\nA second entry.\r\n' >small.src
  KIV_CONSOLE=/dev/null "$build/bin/kivcomp" seed >/dev/null
  KIV_CONSOLE=/dev/null "$build/bin/kivcomp" small /H >/dev/null
  cp seed.KIV small.KIV fuzz_help_file_reader/
)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for t in "${targets[@]}"; do
  echo "== $t: $(find "$work/$t" -type f | wc -l) seeds, ${seconds}s"
  # A fixed seed: a run in CI makes the same mutations as one made here.
  (cd "$work" && "$build/bin/$t" -seed="${FUZZ_SEED:-1}" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/$t-" "$work/$t" 2>"$work/$t.log") || {
    tail -n 60 "$work/$t.log"
    echo "fuzzing: $t found a fault; its input and log are in $work"
    exit 1
  }
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$t.log" || true
  grep -E '^#[0-9]+ +DONE' "$work/$t.log" || true
done
rm -rf "$work"
