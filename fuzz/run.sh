#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for SECONDS (default 30).
#   fuzz/run.sh [SECONDS] [TARGET...]
# Corpora grow in build-fuzz/corpus/TARGET/ from run to run; a crash or broken invariant stops
# that target, leaves its input in build-fuzz/findings/TARGET/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
build=build-fuzz
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYSCOPE_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++-14 >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)"

failed=0
while read -r name types; do
    [ -n "$name" ] || continue
    if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then
        continue
    fi
    corpus=$build/corpus/$name
    findings=$build/findings/$name
    mkdir -p "$corpus" "$findings"
    seeds=()
    if [ -n "$types" ]; then
        python3 fuzz/make_seeds.py "$build/samples" "$build/seeds/$name" "$types"
        seeds+=("$build/seeds/$name")
    fi
    [ -d "fuzz/seeds/$name" ] && seeds+=("fuzz/seeds/$name")
    options=()
    [ -f "fuzz/$name.dict" ] && options+=("-dict=fuzz/$name.dict")
    echo "== Fuzzing $name for ${seconds}s"
    if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/bin/$name" "${options[@]}" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
        "$corpus" "${seeds[@]}" >"$build/$name.log" 2>&1; then
        tail -n 60 "$build/$name.log"
        echo "!! $name found a fault: see $findings/ and $build/$name.log"
        failed=1
    else
        grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$build/$name.log" \
            | sed "s/^/   /"
    fi
done <"$build/fuzzers.txt"
exit $failed
