#!/usr/bin/env bash
# Graphics decoding benchmark: this program's PNG, BMP and TGA decoders beside libpng and stb_image
# (installed by bench.sh for the benchmarks only), natively, on 4096 x 4096 generated images.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$VESK_BENCH_NATIVE/bench/graphics/graphics_bench" "${VESK_GRAPHICS_BENCH_SIDE:-4096}" 3 "$work"
