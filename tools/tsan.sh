#!/usr/bin/env bash
# Builds the threaded tests (those labelled "threaded": the viewer's, the exporters', the query
# engine's) with ThreadSanitizer in build-tsan/ and runs them. Qt is not built with
# ThreadSanitizer: what happens inside its libraries is not checked, and tools/tsan.supp says
# which reports of its inline code are suppressed and why.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-tsan
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYSCOPE_TSAN=ON -DTALLYSCOPE_BENCH=OFF \
    >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" --target threaded_tests
(cd "$build" && TSAN_OPTIONS="suppressions=$PWD/../tools/tsan.supp ignore_noninstrumented_modules=1 halt_on_error=1" \
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -L threaded -j "$(nproc)")
