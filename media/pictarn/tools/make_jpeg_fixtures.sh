#!/usr/bin/env bash
# Builds the JPEG test fixtures in tests/fixtures/ from synthetic pictures with Debian's
# libjpeg-turbo-progs (cjpeg, jpegtran, wrjpgcom). The results are committed; tests need no tools.
# Files whose defect the tools cannot write (12-bit, lossless, 4 components, a missing restart
# marker, wide frames) are edited from a good file by make_jpeg_fixtures.py.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/../tests/fixtures"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
rm -f "$out"/*.jpg

python3 "$here/make_jpeg_fixtures.py" pictures "$work"

enc() {  # enc NAME SOURCE cjpeg-options...
  local name="$1" src="$2"
  shift 2
  cjpeg "$@" -outfile "$out/$name.jpg" "$work/$src"
}

enc b444_64x48 c64x48.ppm -quality 90 -sample 1x1
enc b422_64x48 c64x48.ppm -quality 90 -sample 2x1
enc b440_64x48 c64x48.ppm -quality 90 -sample 1x2
enc b420_64x48 c64x48.ppm -quality 90 -sample 2x2
enc grey_64x48 g64x48.pgm -quality 90
enc grey_q100_33x17 g33x17.pgm -quality 100
enc rst_rows_420_64x48 c64x48.ppm -quality 85 -restart 1
enc rst_blocks_444_64x48 c64x48.ppm -quality 85 -sample 1x1 -restart 3B
enc opt_420_64x48 c64x48.ppm -quality 80 -optimize
enc prog_420_64x48 c64x48.ppm -quality 90 -progressive
enc prog_444_33x17 c33x17.ppm -quality 95 -sample 1x1 -progressive
enc prog_grey_17x9 g17x9.pgm -quality 90 -progressive
enc prog_rst_422_64x48 c64x48.ppm -quality 90 -sample 2x1 -progressive -restart 2B
enc b420_1x1 c1x1.ppm -quality 90
enc b444_17x9 c17x9.ppm -quality 90 -sample 1x1
enc b420_17x9 c17x9.ppm -quality 90
enc b422_33x17 c33x17.ppm -quality 90 -sample 2x1
enc b420_33x17 c33x17.ppm -quality 75
enc b420_2048x1536 c2048x1536.ppm -quality 75
enc bad_arith_64x48 c64x48.ppm -quality 90 -arithmetic
enc bad_chroma2x1_64x48 c64x48.ppm -quality 90 -sample 2x2,2x1,1x1
enc ext_sof1_64x48 c64x48.ppm -quality 5 -sample 1x1
enc grey_40x25 g40x25.pgm -quality 90
enc greyrgb_444_64x48 gg64x48.ppm -quality 90 -sample 1x1
enc rgb_444_64x48 c64x48.ppm -quality 90 -rgb -sample 1x1
printf "0;\n1;\n2;\n" > "$work/scans.txt"
enc bad_noninterleaved_444_64x48 c64x48.ppm -quality 90 -sample 1x1 -scans "$work/scans.txt"
# An optimised baseline file with comment and EXIF segments.
wrjpgcom -comment "synthetic test picture" "$out/opt_420_64x48.jpg" > "$work/com.jpg"
python3 "$here/make_jpeg_fixtures.py" edit "$work/com.jpg" "$out"
python3 "$here/make_jpeg_fixtures.py" edit-all "$out"
ls -l "$out"
