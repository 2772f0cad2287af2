#!/bin/sh
# kestrel-host as a user meets it: each case is a command line, the exit
# status it must give and a fragment its output must hold.
#   host_cli_test.sh KESTREL_PACK KESTREL_HOST EXAMPLES_DIR WORKDIR
set -u
PACK=$1 HOST=$2 EXAMPLES=$3 WORK=$4
mkdir -p "$WORK"
FX="$WORK/drive.so" SYNTH="$WORK/saw.so"
"$PACK" "$EXAMPLES/warm-drive.json" -o "$FX" > /dev/null 2>&1 || { echo "FAIL: cannot pack"; exit 1; }
"$PACK" "$EXAMPLES/poly-saw.json" -o "$SYNTH" > /dev/null 2>&1 || { echo "FAIL: cannot pack"; exit 1; }
sox -q -n -r 44100 -c 2 -b 16 "$WORK/in.wav" synth 0.2 sine 220 || { echo "FAIL: no sox"; exit 1; }
failed=0
# check STATUS FRAGMENT ARGS...
check() {
  want=$1 fragment=$2
  shift 2
  "$HOST" "$@" > "$WORK/out.log" 2>&1
  got=$?
  if [ "$got" -ne "$want" ] || ! grep -qF -- "$fragment" "$WORK/out.log"; then
    echo "FAIL: kestrel-host $* gave $got (want $want) without '$fragment':"
    sed 's/^/    /' "$WORK/out.log"
    failed=1
  fi
}
# Names in any case; values in the control's own range with --units.
check 0 "0  Drive                     0.578947" info "$FX" -p drive=12 --units
check 0 "1  Level                     0.250000" info "$FX" -p LEVEL=0.25
check 1 "Drive takes 1..20" info "$FX" -p Drive=30 --units
check 1 "parameters take 0..1 (with --units" info "$FX" -p Drive=12
check 1 "the plug-in has:
  0  Drive
  1  Level" info "$FX" -p Cutoff=0.5
check 1 "no parameter 7; the plug-in has:" info "$FX" -p 7=0.5
check 1 "is not a number" info "$FX" -p Drive=loud
# info: display text and label, latency, the unset programs on one line.
check 0 "0.052632  5.26%            Drive" info "$FX"
check 0 "Latency:     44 samples (1.00 ms at 44100 Hz)" info "$FX"
check 0 "Latency:     0 samples" info "$SYNTH"
check 0 "3..127  Undefined (125 programs)" info "$FX"
check 1 "--program 128: the plug-in has 128 programs (0..127)" info "$FX" --program 128
# Saying what happened when the plug-in does not fit the command.
check 0 "is an effect; render feeds its 2 inputs silence" render "$FX" -o "$WORK/fx.wav" --seconds 0.1
check 0 "is an instrument; process sends it no MIDI and it has no inputs" process "$SYNTH" -i "$WORK/in.wav" -o "$WORK/s.wav"
check 1 "is a design, not a plug-in: pack it first" info "$EXAMPLES/warm-drive.json"
check 0 "--tail FLOAT=1" render --help
check 0 "written to" render "$SYNTH" -o "$WORK/float.wav" --seconds 0.2 --bits 32
# A float WAV carries the extensible header (format tag 0xFFFE).
tag=$(od -An -tx1 -j20 -N2 "$WORK/float.wav" | tr -d ' ')
[ "$tag" = "feff" ] || { echo "FAIL: float WAV format tag $tag, want feff"; failed=1; }
[ $failed -eq 0 ] && echo "kestrel-host command lines: ok"
exit $failed
