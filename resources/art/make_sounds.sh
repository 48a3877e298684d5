#!/usr/bin/env bash
# Synthesises the six table sounds with sox and encodes each to Ogg Vorbis and MP3 in
# resources/sounds. Run by hand (not by the build) after changing a sound:
#   apt-get install sox libsox-fmt-all vorbis-tools lame
# Every sound is mono 44.1 kHz, under a second, and fades in and out so it starts and ends
# in silence.
set -euo pipefail
cd "$(dirname "$0")/../sounds"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
r=(-r 44100 -c 1 -b 16)

# beep: a soft two-partial tone, the "your turn" nudge.
sox -n "${r[@]}" "$tmp/beep.wav" synth 0.28 sine 880 sine 1320 remix 1,2 \
  fade q 0.01 0.28 0.12 gain -n -6
# card: a short brushed swish of filtered noise.
sox -n "${r[@]}" "$tmp/card.wav" synth 0.16 pinknoise highpass 1800 lowpass 7000 \
  fade q 0.015 0.16 0.11 gain -n -9
# bet: two chips clicking together.
sox -n "${r[@]}" "$tmp/c1.wav" synth 0.05 sine 3100 sine 4700 remix 1,2 fade q 0.001 0.05 0.045
sox -n "${r[@]}" "$tmp/c2.wav" synth 0.06 sine 2700 sine 5200 remix 1,2 fade q 0.001 0.06 0.055
sox -n "${r[@]}" "$tmp/gap.wav" trim 0 0.035
sox "$tmp/c1.wav" "$tmp/gap.wav" "$tmp/c2.wav" "$tmp/bet.wav" pad 0.005 0.05 gain -n -8
# check: two knuckle taps on the felt.
sox -n "${r[@]}" "$tmp/k.wav" synth 0.07 sine 190 sine 330 remix 1,2 lowpass 1400 fade q 0.002 0.07 0.06
sox -n "${r[@]}" "$tmp/kgap.wav" trim 0 0.09
sox "$tmp/k.wav" "$tmp/kgap.wav" "$tmp/k.wav" "$tmp/check.wav" pad 0.005 0.05 gain -n -4
# login: a rising three-note chime (C6, E6, G6).
for n in 1047 1319 1568; do
  sox -n "${r[@]}" "$tmp/n$n.wav" synth 0.42 sine $n fade q 0.005 0.42 0.38
done
sox -m "$tmp/n1047.wav" "|sox $tmp/n1319.wav -p pad 0.1" "|sox $tmp/n1568.wav -p pad 0.2" \
  "$tmp/login.wav" fade q 0.005 0.62 0.3 gain -n -6
# pot: a run of chips sliding into a stack.
parts=()
for i in 0 1 2 3 4 5 6; do
  f=$((2600 + (i * 370) % 1900))
  sox -n "${r[@]}" "$tmp/p$i.wav" synth 0.04 sine $f sine $((f * 3 / 2)) remix 1,2 \
    fade q 0.001 0.04 0.035 pad $(printf '0.%03d' $((i * 55))) 0
  parts+=("$tmp/p$i.wav")
done
sox -m "${parts[@]}" "$tmp/pot.wav" pad 0.005 0.08 gain -n -8

# A little silence at both ends: encoders shift and smear the first and last samples.
for s in beep bet card check login pot; do
  sox "$tmp/$s.wav" "$tmp/$s-padded.wav" pad 0.01 0.03
  oggenc -Q -q 3 --discard-comments -o "$s.ogg" "$tmp/$s-padded.wav"
  lame --quiet -b 64 --noreplaygain -t "$tmp/$s-padded.wav" "$s.mp3"
done
