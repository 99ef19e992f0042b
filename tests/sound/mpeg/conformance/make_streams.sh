#!/usr/bin/env bash
# Encodes the conformance streams from generated signals: layer III with lame, layer II with
# twolame.  make_streams.sh <launcher> <signal generator> <output folder>
set -euo pipefail
launcher=$1
generator=$2
out=$3
rm -rf "$out"
mkdir -p "$out/wav"

signals=(sine sweep noise clicks silence)
modes=(m s j d)
count=0

# signal <rate> <channels> -> path of a 1.2 s WAV
signal() {
  local kind=${signals[$((count % ${#signals[@]}))]}
  local path="$out/wav/${kind}_$1_$2.wav"
  [ -f "$path" ] || "$launcher" "$generator" "$path" "$1" "$2" 1.2 "$kind"
  echo "$path"
}

# Low-pass at 90% of the decoded band: 31/64 of the rate for MPEG-1, the start of long band 21
# for LSF and MPEG 2.5.
lowpass() {
  case $1 in
    44100|48000|32000) awk -v r="$1" 'BEGIN { printf "%.3f", 0.9 * r * 31 / 64 / 1000 }' ;;
    24000) awk -v r="$1" 'BEGIN { printf "%.3f", 0.9 * r / 2 * 540 / 576 / 1000 }' ;;
    8000) awk -v r="$1" 'BEGIN { printf "%.3f", 0.9 * r / 2 * 574 / 576 / 1000 }' ;;
    *) awk -v r="$1" 'BEGIN { printf "%.3f", 0.9 * r / 2 * 522 / 576 / 1000 }' ;;
  esac
}

# layer3 <rate> <name suffix> <lame options...>
layer3() {
  local rate=$1 suffix=$2
  shift 2
  local mode=${modes[$((count % ${#modes[@]}))]}
  local channels=2
  [ "$mode" = m ] && channels=1
  local wav
  wav=$(signal "$rate" "$channels")
  local khz
  khz=$(awk -v r="$rate" 'BEGIN { printf "%g", r / 1000 }')
  lame -t --quiet --resample "$khz" --lowpass "$(lowpass "$rate")" -m "$mode" "$@" "$wav" \
    "$out/l3_${rate}_${suffix}_${mode}.mp3"
  count=$((count + 1))
}

for rate in 44100 48000 32000; do
  for bitrate in 32 128 320; do layer3 "$rate" "$bitrate" -b "$bitrate"; done
done
for rate in 22050 24000 16000; do
  for bitrate in 8 64 160; do layer3 "$rate" "$bitrate" -b "$bitrate"; done
done
for rate in 11025 12000 8000; do
  for bitrate in 8 32 64; do layer3 "$rate" "$bitrate" -b "$bitrate"; done
done
count=2  # joint stereo for the variants
layer3 44100 vbr -V 2
count=1
layer3 44100 crc -b 128 -p
count=2
layer3 48000 free -b 200 --freeformat
count=1
layer3 44100 nores -b 128 --nores
count=2
layer3 44100 low -b 128 --lowpass 4.3  # below subband 7: for the 2:1 and 4:1 comparisons

# layer2 <rate> <bitrate> <mode>
layer2() {
  local channels=2
  [ "$3" = m ] && channels=1
  local wav
  wav=$(signal "$1" "$channels")
  twolame --quiet -b "$2" -m "$3" "$wav" "$out/l2_$1_$2_$3.mp2"
  count=$((count + 1))
}
layer2 44100 192 s
layer2 48000 256 j
layer2 32000 64 m
layer2 44100 64 s
layer2 22050 96 j
layer2 24000 48 m
layer2 16000 128 d
layer2 48000 384 d

rm -rf "$out/wav"
ls "$out" > "$out/streams.txt"
