#!/usr/bin/env bash
# Builds and runs every test: the normal build and its tests (then again on
# tmpfs, xfs and btrfs where they can be mounted), clang-tidy
# over the product's sources, then a clang build with
# AddressSanitizer and UndefinedBehaviorSanitizer that also runs each fuzz
# target over its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build -G Ninja
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
bash tests/file_systems.sh build
# The product's sources against .clang-tidy: a warning fails the run.
run-clang-tidy -p build -quiet -j "$jobs" "$(pwd)/(frame|console|filelist|browser|fileops|viewers|platform|host|tools|siblings)/.*\.cpp\$" > build/clang-tidy.log 2>&1 ||
    { sed 's/\x1b\[[0-9;]*m//g' build/clang-tidy.log | grep -E -A3 'warning:|error:'; exit 1; }
cmake -S . -B build-fuzz -G Ninja -DFH_FUZZ=ON -DFH_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j "$jobs"
# The terminal tests ran above; under the sanitizers they would only be slower.
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -E 'Tmux'
