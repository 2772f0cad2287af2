#!/bin/sh
# Checks a Linux VST 2 plug-in in Ardour, headless, through the script users
# run (tools/ardour/kestrel-ardour.sh), and what Ardour saw:
#
#   ardour_render.sh PLUGIN.so WORKDIR NAME UNIQUE_ID INSTRUMENT INPUTS OUTPUTS PARAMETERS
#
# UNIQUE_ID is the four-character code; INSTRUMENT is 1 or 0. An instrument
# gets a MIDI phrase, an effect a sine. The render is 4 s at 48 kHz and must
# not be silent. Exits non-zero, saying why, on any difference.
set -u
PLUGIN=$1 WORK=$2 NAME=$3 ID=$4 SYNTH=$5 INS=$6 OUTS=$7 PARAMS=$8
HERE=$(cd "$(dirname "$0")" && pwd)
ARDOUR="$HERE/../../../tools/ardour/kestrel-ardour.sh"
SECONDS_LONG=4
RATE=48000

fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$WORK" && WORK=$(cd "$WORK" && pwd) || fail "cannot make $WORK"
# 1. Ardour's own scanner.
sh "$ARDOUR" check "$PLUGIN" "$WORK/check" > "$WORK/check.txt" || fail "the scan failed"
field() { sed -n "s/^$1: //p" "$WORK/check.txt"; }
[ "$(field name)" = "$NAME" ] || fail "scanned name '$(field name)', expected '$NAME'"
[ "$(field id | cut -d' ' -f1)" = "$ID" ] || fail "scanned unique ID $(field id), expected $ID"
[ "$(field instrument)" = "$SYNTH" ] || fail "scanned instrument flag $(field instrument), expected $SYNTH"
[ "$(field inputs)" = "$INS" ] || fail "scanned $(field inputs) inputs, expected $INS"
[ "$(field outputs)" = "$OUTS" ] || fail "scanned $(field outputs) outputs, expected $OUTS"
echo "scan: name '$NAME', ID $ID, instrument $SYNTH, $INS in, $OUTS out"

# 2. A session with the plug-in on a track, and its render.
sh "$ARDOUR" render "$PLUGIN" "$WORK/render.wav" "$SECONDS_LONG" "$WORK/render" > "$WORK/render.txt" ||
  fail "the render failed"
GOT_PARAMS=$(sed -n 's/^parameters: //p' "$WORK/render.txt")
[ "$GOT_PARAMS" = "$PARAMS" ] || fail "Ardour sees $GOT_PARAMS parameters, expected $PARAMS"
echo "session: $GOT_PARAMS parameters"

STATS=$(sox "$WORK/render.wav" -n stat 2>&1)
SAMPLES=$(echo "$STATS" | sed -n 's/^Samples read: *\([0-9]*\).*/\1/p')
CHANNELS=$(soxi -c "$WORK/render.wav")
PEAK=$(echo "$STATS" | sed -n 's/^Maximum amplitude: *\([0-9.e-]*\).*/\1/p')
[ "$((SAMPLES / CHANNELS))" = "$((RATE * SECONDS_LONG))" ] ||
  fail "render holds $((SAMPLES / CHANNELS)) frames, expected $((RATE * SECONDS_LONG))"
awk "BEGIN { exit !($PEAK > 0.001) }" || fail "the render is silent (peak $PEAK)"
echo "render: $((SAMPLES / CHANNELS)) frames, peak $PEAK"
