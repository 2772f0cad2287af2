#!/bin/sh
# The packer warns about likely mistakes without failing, fails on them
# with --strict, and gives a design without a plug-in code the same
# derived code at every packing.
#   pack_checks_test.sh KESTREL_PACK KESTREL_DESIGN WORKDIR
set -eu
PACK=$1 DESIGN_TOOL=$2 WORK=$3
mkdir -p "$WORK"
fail() { echo "FAIL: $*" >&2; exit 1; }
cat > "$WORK/lead.json" <<'JSON'
{"info": {"caption": "Mono Lead", "author": "Ana"},
 "processors": [{"id": 1, "type": "TSPSawOscillator"}, {"id": 2, "type": "TOutPutChannelSum"}],
 "connections": [{"from": [1, 0], "to": [2, 0]}]}
JSON
"$PACK" "$WORK/lead.json" -o "$WORK/a.so" > "$WORK/a.out" 2> "$WORK/a.err" || fail "warnings made the packer fail"
grep -q 'warning: .*input 1 "Right In" is not connected' "$WORK/a.err" || fail "no warning: $(cat "$WORK/a.err")"
grep -q 'gives no info.vstId; the plug-in code is "[A-Xa-x]\{4\}" (derived' "$WORK/a.err" || fail "no code note"
grep -q '^Packed' "$WORK/a.out" || fail "warnings went to standard output"
"$PACK" "$WORK/lead.json" -o "$WORK/b.so" > /dev/null 2>&1
"$DESIGN_TOOL" dump "$WORK/a.so" | grep '"vstId"' > "$WORK/a.id"
"$DESIGN_TOOL" dump "$WORK/b.so" | grep '"vstId"' > "$WORK/b.id"
cmp -s "$WORK/a.id" "$WORK/b.id" || fail "re-packing changed the plug-in code"
cmp -s "$WORK/a.so" "$WORK/b.so" || fail "re-packing the same design gave another plug-in"
"$PACK" "$WORK/lead.json" -o "$WORK/c.so" --random-id 2> "$WORK/c.err" > /dev/null
grep -q '(random, as asked' "$WORK/c.err" || fail "--random-id not said"
rm -f "$WORK/strict.so"
if "$PACK" "$WORK/lead.json" -o "$WORK/strict.so" --strict 2> "$WORK/strict.err"; then fail "--strict packed"; fi
[ ! -e "$WORK/strict.so" ] || fail "--strict wrote a plug-in"
grep -q 'nothing packed' "$WORK/strict.err" || fail "--strict said: $(cat "$WORK/strict.err")"
if "$DESIGN_TOOL" check "$WORK/lead.json" --strict 2> /dev/null; then fail "check --strict passed"; fi
"$DESIGN_TOOL" check "$WORK/lead.json" 2> /dev/null || fail "check failed on warnings"
if "$PACK" --stream "$WORK/lead.json" -o "$WORK/s.so" 2> "$WORK/s.err"; then fail "--stream packed a readable design"; fi
grep -q 'takes an encoded design stream, not a readable design' "$WORK/s.err" || fail "--stream said: $(cat "$WORK/s.err")"
echo "packer checks: ok"
