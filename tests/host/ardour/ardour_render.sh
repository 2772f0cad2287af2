#!/bin/sh
# Renders a Linux VST 2 plug-in through Ardour, headless, and checks what
# Ardour saw:
#
#   ardour_render.sh PLUGIN.so WORKDIR NAME UNIQUE_ID INSTRUMENT INPUTS OUTPUTS PARAMETERS
#
# UNIQUE_ID is the four-character code; INSTRUMENT is 1 or 0. An instrument
# gets a MIDI phrase, an effect a sine. The render is 4 s at 48 kHz and must
# not be silent. Exits non-zero, saying why, on any difference.
set -u
PLUGIN=$1 WORK=$2 NAME=$3 ID=$4 SYNTH=$5 INS=$6 OUTS=$7 PARAMS=$8
HERE=$(cd "$(dirname "$0")" && pwd)
SECONDS_LONG=4
RATE=48000

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$WORK" && mkdir -p "$WORK/plugs" "$WORK/home/.config/ardour7/scripts" || fail "cannot make $WORK"
WORK=$(cd "$WORK" && pwd)
# A fresh home: Ardour blacklists plug-ins that once crashed a scan.
export HOME="$WORK/home"
cat > "$HOME/.config/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
XML
cp "$HERE/kestrel_phrase.lua" "$HERE/kestrel_sine.lua" "$HOME/.config/ardour7/scripts/"
cp "$PLUGIN" "$WORK/plugs/" || fail "no plug-in $PLUGIN"
# The scan cache is keyed by whole seconds: a file made this second is skipped.
touch -d '-1 minute' "$WORK/plugs/"*
export LXVST_PATH="$WORK/plugs"

# 1. Ardour's own scanner.
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst-scanner -f "$WORK/plugs/$(basename "$PLUGIN")" \
  > "$WORK/scan.log" 2>&1
V2I=$(find "$HOME/.cache/ardour7/vst" -name '*.v2i' 2>/dev/null | head -n 1)
[ -n "$V2I" ] || fail "the scanner wrote no description (see $WORK/scan.log)"
attr() { sed -n "s/.*<VST2Info[^>]* $1=\"\\([^\"]*\\)\".*/\\1/p" "$V2I"; }
ID_NUM=$(printf '%s' "$ID" | od -An -tu1 | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }')
[ "$(attr name)" = "$NAME" ] || fail "scanned name '$(attr name)', expected '$NAME'"
[ "$(attr id)" = "$ID_NUM" ] || fail "scanned unique ID $(attr id), expected $ID_NUM ($ID)"
[ "$(attr is_instrument)" = "$SYNTH" ] || fail "scanned instrument flag $(attr is_instrument), expected $SYNTH"
[ "$(attr n_inputs)" = "$INS" ] || fail "scanned $(attr n_inputs) inputs, expected $INS"
[ "$(attr n_outputs)" = "$OUTS" ] || fail "scanned $(attr n_outputs) outputs, expected $OUTS"
echo "scan: name '$NAME', ID $ID, instrument $SYNTH, $INS in, $OUTS out"

# 2. A session with the plug-in on a track.
KESTREL_PLUGIN="$NAME" KESTREL_SESSION_DIR="$WORK/session" KESTREL_INSTRUMENT="$SYNTH" \
  timeout 300 ardour7-lua "$HERE/make_session.lua" > "$WORK/session.log" 2>&1
grep -q '^saved' "$WORK/session.log" || fail "no session (see $WORK/session.log)"
GOT_PARAMS=$(sed -n 's/^parameters \([0-9]*\).*/\1/p' "$WORK/session.log")
[ "$GOT_PARAMS" = "$PARAMS" ] || fail "Ardour sees $GOT_PARAMS parameters, expected $PARAMS"
echo "session: $GOT_PARAMS parameters"

# The Lua interface sets no session range headless; the export renders that
# range, so it is written into the session file (Ardour's audio time unit
# is 1/282240000 s).
END=$((282240000 * SECONDS_LONG))
sed -i "s|<Locations/>|<Locations><Location id=\"9999\" name=\"session\" start=\"a0\" end=\"a$END\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"1\" cue=\"0\"/></Locations>|" \
  "$WORK/session/render.ardour"

# 3. The render; the export aborts now and then, so once more on failure.
for attempt in 1 2; do
  rm -f "$WORK/render.wav"
  timeout 300 ardour7-export -b 24 -o "$WORK/render.wav" "$WORK/session" render > "$WORK/export.log" 2>&1 && break
done
[ -s "$WORK/render.wav" ] || fail "no render (see $WORK/export.log)"
STATS=$(sox "$WORK/render.wav" -n stat 2>&1)
SAMPLES=$(echo "$STATS" | sed -n 's/^Samples read: *\([0-9]*\).*/\1/p')
CHANNELS=$(soxi -c "$WORK/render.wav")
PEAK=$(echo "$STATS" | sed -n 's/^Maximum amplitude: *\([0-9.e-]*\).*/\1/p')
[ "$((SAMPLES / CHANNELS))" = "$((RATE * SECONDS_LONG))" ] ||
  fail "render holds $((SAMPLES / CHANNELS)) frames, expected $((RATE * SECONDS_LONG))"
awk "BEGIN { exit !($PEAK > 0.001) }" || fail "the render is silent (peak $PEAK)"
echo "render: $((SAMPLES / CHANNELS)) frames, peak $PEAK"
