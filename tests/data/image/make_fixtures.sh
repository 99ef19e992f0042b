#!/bin/sh
# Regenerates the image fixtures from a scripted 7 x 5 picture (needs ImageMagick 6).
set -e
cd "$(dirname "$0")"
IM=convert-im6.q16
python3 - <<'PY'
w, h = 7, 5
rows = []
for y in range(h):
    for x in range(w):
        rows.append("%d %d %d" % ((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y * 29 + 7) % 256))
open("picture.ppm", "w").write("P3\n%d %d\n255\n%s\n" % (w, h, "\n".join(rows)))
PY
$IM picture.ppm -define bmp:format=bmp3 -type truecolor BMP3:im_rgb24_v3.bmp
$IM picture.ppm -alpha set -channel A -evaluate set 50% +channel -define bmp:format=bmp5 BMP:im_rgba32_v5.bmp
$IM picture.ppm -colors 16 -compress RLE BMP3:im_rle8.bmp

# JPEG: a 64 x 64 picture in several samplings, and libjpeg's own decoding of each as reference.
python3 - <<'PY'
w = h = 64
px = bytearray()
for y in range(h):
    for x in range(w):
        px += bytes(((x * 4 + y) % 256, (y * 4 + (x * x) // 16) % 256, ((x ^ y) * 4) % 256))
open("photo.ppm", "wb").write(b"P6\n64 64\n255\n" + bytes(px))
PY
cjpeg -quality 85 -sample 2x2 photo.ppm > j420.jpg
cjpeg -quality 85 -sample 2x1 photo.ppm > j422.jpg
cjpeg -quality 85 -sample 1x1 photo.ppm > j444.jpg
cjpeg -quality 85 -grayscale photo.ppm > jgrey.jpg
cjpeg -quality 85 -progressive -restart 1 photo.ppm > jprog.jpg
for f in j420 j422 j444 jgrey jprog; do djpeg -dct fast -dither none -rgb -ppm $f.jpg > $f.ppm; done
$IM photo.ppm -colorspace CMYK jcmyk.jpg
