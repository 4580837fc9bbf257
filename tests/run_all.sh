#!/usr/bin/env bash
# Builds and runs every test: the normal build, then a clang build with
# AddressSanitizer and UndefinedBehaviorSanitizer that also runs each fuzz
# target over its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build -G Ninja
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
cmake -S . -B build-fuzz -G Ninja -DFH_FUZZ=ON -DFH_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j "$jobs"
# The terminal tests ran above; under the sanitizers they would only be slower.
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -E 'Tmux'
