#!/usr/bin/env bash
# Prints the sound library's figures: mixing variants beside memcpy, resamplers beside
# libsamplerate and speexdsp. Runs the native build.
set -euo pipefail
"$VESK_BENCH_NATIVE/bench/sound/sound_bench"
