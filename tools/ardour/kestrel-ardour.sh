#!/bin/sh
# Kestrel plug-ins in Ardour (Linux, Ardour 7).
#
#   kestrel-ardour.sh install PLUGIN.so
#       Copies the plug-in into ~/.lxvst, a folder Ardour scans for Linux
#       VST plug-ins. Start Ardour (or Window > Plugin Manager > Rescan) and
#       add it to a track: instruments on a MIDI track, effects on an audio
#       track.
#
#   kestrel-ardour.sh check PLUGIN.so [WORKDIR]
#       Runs Ardour's own plug-in scanner on it, in a scratch home so your
#       Ardour settings stay untouched, and prints what Ardour sees:
#         name: Kestrel Warm Drive
#         id: KsWd 1265066852
#         instrument: 0
#         inputs: 2
#         outputs: 2
#
#   kestrel-ardour.sh render PLUGIN.so OUT.wav [SECONDS] [WORKDIR]
#       Builds an Ardour session with the plug-in on a track (an instrument
#       plays a short phrase, an effect gets a 440 Hz sine), headless, and
#       exports SECONDS (default 4) at 48 kHz to OUT.wav. The session stays
#       in WORKDIR/session; after `install` your Ardour opens it as it is.
#
# WORKDIR defaults to a new temporary folder. Needs Ardour 7 (Debian's
# ardour package: ardour7-lua, ardour7-export, ardour-vst-scanner).
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
ARDOUR_LIB=${ARDOUR_LIB:-/usr/lib/ardour7}
RATE=48000

fail() { echo "kestrel-ardour: $*" >&2; exit 1; }
usage() { sed -n '2,29p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

[ $# -ge 2 ] || usage
CMD=$1 PLUGIN=$2
[ -f "$PLUGIN" ] || fail "no plug-in $PLUGIN"
case "$PLUGIN" in *.json) fail "$PLUGIN is a design: pack it first (kestrel-pack $PLUGIN -o Product.so)";; esac

# A scratch home with the plug-in alone on the scan path: Ardour keeps
# scan results and a list of plug-ins that crashed a scan under the home.
scratch() {
  WORK=${1:-$(mktemp -d)}
  rm -rf "$WORK" && mkdir -p "$WORK/plugs" "$WORK/home/.config/ardour7/scripts" || fail "cannot make $WORK"
  WORK=$(cd "$WORK" && pwd)
  export HOME="$WORK/home"
  printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<Ardour><Config>' \
    '<Option name="hide-dummy-backend" value="0"/>' '</Config></Ardour>' > "$HOME/.config/ardour7/config"
  cp "$HERE/kestrel_phrase.lua" "$HERE/kestrel_sine.lua" "$HOME/.config/ardour7/scripts/"
  cp "$PLUGIN" "$WORK/plugs/" || fail "cannot copy $PLUGIN"
  # The scan cache is keyed by whole seconds: a file made this second is skipped.
  touch -d '-1 minute' "$WORK/plugs/"*
  export LXVST_PATH="$WORK/plugs"
}

# Ardour's scanner; sets V2I to the description it wrote.
scan() {
  LD_LIBRARY_PATH=$ARDOUR_LIB timeout 120 "$ARDOUR_LIB/ardour-vst-scanner" -f "$WORK/plugs/$(basename "$PLUGIN")" \
    > "$WORK/scan.log" 2>&1
  V2I=$(find "$HOME/.cache/ardour7/vst" -name '*.v2i' 2>/dev/null | head -n 1)
  [ -n "$V2I" ] || fail "Ardour's scanner could not read the plug-in (see $WORK/scan.log)"
}
attr() { sed -n "s/.*<VST2Info[^>]* $1=\"\\([^\"]*\\)\".*/\\1/p" "$V2I"; }
id_text() {
  awk -v n="$1" 'BEGIN { s = ""; for (i = 3; i >= 0; i--) { c = int(n / 256 ^ i) % 256; s = s sprintf("%c", c) } print s }'
}

case "$CMD" in
  install)
    mkdir -p "$HOME/.lxvst" && cp "$PLUGIN" "$HOME/.lxvst/" || fail "cannot copy into $HOME/.lxvst"
    echo "installed: $HOME/.lxvst/$(basename "$PLUGIN"); rescan in Ardour (Window > Plugin Manager) to see it"
    ;;
  check)
    scratch "${3:-}"
    scan
    echo "name: $(attr name)"
    echo "id: $(id_text "$(attr id)") $(attr id)"
    echo "instrument: $(attr is_instrument)"
    echo "inputs: $(attr n_inputs)"
    echo "outputs: $(attr n_outputs)"
    # A scratch folder nobody named goes again.
    [ -n "${3:-}" ] || rm -rf "$WORK"
    ;;
  render)
    [ $# -ge 3 ] || usage
    OUT=$3 SECONDS_LONG=${4:-4}
    case "$OUT" in /*) ;; *) OUT="$(pwd)/$OUT";; esac
    scratch "${5:-}"
    scan
    NAME=$(attr name) SYNTH=$(attr is_instrument)
    KESTREL_PLUGIN="$NAME" KESTREL_SESSION_DIR="$WORK/session" KESTREL_INSTRUMENT="$SYNTH" \
      KESTREL_SECONDS="$SECONDS_LONG" timeout 300 ardour7-lua "$HERE/make_session.lua" > "$WORK/session.log" 2>&1
    grep -q '^saved' "$WORK/session.log" || fail "Ardour made no session (see $WORK/session.log)"
    sed -n 's/^parameters \([0-9]*\).*/parameters: \1/p' "$WORK/session.log"
    # Headless sessions get no session range, and the export renders that
    # range, so it goes into the file (Ardour's time unit is 1/282240000 s).
    END=$((282240000 * SECONDS_LONG))
    sed -i "s|<Locations/>|<Locations><Location id=\"9999\" name=\"session\" start=\"a0\" end=\"a$END\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"1\" cue=\"0\"/></Locations>|" \
      "$WORK/session/render.ardour"
    # The export aborts now and then: once more on failure.
    for attempt in 1 2; do
      rm -f "$OUT"
      timeout 300 ardour7-export -b 24 -o "$OUT" "$WORK/session" render > "$WORK/export.log" 2>&1 && break
    done
    [ -s "$OUT" ] || fail "Ardour exported nothing (see $WORK/export.log)"
    echo "session: $WORK/session/render.ardour"
    echo "rendered: $OUT ($SECONDS_LONG s at $RATE Hz)"
    ;;
  *) usage ;;
esac
