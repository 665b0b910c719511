#!/usr/bin/env bash
# Builds the decoder fuzzer into OUT (default /tmp/velmorant-fuzz) and seeds
# its corpus from the generated test images. Run:
#   tests/pipeline/fuzz/build.sh && /tmp/velmorant-fuzz/decode_fuzz -max_total_time=60 /tmp/velmorant-fuzz/corpus
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-/tmp/velmorant-fuzz}
mkdir -p "$out/corpus"
src=$root/packages/render-core/src/codec
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -ffp-contract=off \
  -I"$root/src" -I"$root/packages/render-core/src" \
  "$root/tests/pipeline/fuzz/decode_fuzz.cpp" "$src/decode.cpp" "$src/format.cpp" "$src/image.cpp" \
  "$src/jpeg_error.cpp" "$src/decode_jpeg.cpp" "$src/decode_png.cpp" "$src/decode_tiff.cpp" \
  "$src/decode_webp.cpp" "$src/decode_gif.cpp" \
  $(pkg-config --libs libjpeg libpng libtiff-4 libwebp libwebpdemux) -lgif -o "$out/decode_fuzz"
fixtures=$out/fixtures
python3 "$root/tests/pipeline/make_fixtures.py" "$fixtures" >/dev/null
i=0
for f in photo.jpg progressive.jpg photo.png interlaced.png palette.png lzw.tif photo.webp alpha.webp photo.gif; do
  case $f in *.jpg) k='\x00' ;; *.png) k='\x01' ;; *.tif) k='\x02' ;; *.webp) k='\x03' ;; *.gif) k='\x04' ;; esac
  { printf "$k"; cat "$fixtures/$f"; } > "$out/corpus/seed$i"
  i=$((i + 1))
done
echo "$out/decode_fuzz"
