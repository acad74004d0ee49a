#!/usr/bin/env bash
# Graphics decoding benchmark: this program's PNG, BMP and TGA decoders beside libpng and stb_image
# (installed here for the benchmark only), natively, on 4096 x 4096 generated images.
set -euo pipefail
source "$VESK_ROOT/scripts/common.sh"
install_packages libpng-dev libstb-dev
# Configured again so that the benchmark finds the two libraries installed just now.
cmake "$VESK_BENCH_NATIVE" >/dev/null
cmake --build "$VESK_BENCH_NATIVE" --target graphics_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$VESK_BENCH_NATIVE/bench/graphics/graphics_bench" "${VESK_GRAPHICS_BENCH_SIDE:-4096}" 3 "$work"
