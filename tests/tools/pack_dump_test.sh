#!/bin/sh
# Packing, dumping the packed library and packing the dump again gives the
# same design: the packer and the readable form agree.
#   pack_dump_test.sh KESTREL_PACK KESTREL_DESIGN DESIGN.json WORKDIR
set -eu
PACK=$1 DESIGN_TOOL=$2 DESIGN=$3 WORK=$4
mkdir -p "$WORK"
"$PACK" "$DESIGN" -o "$WORK/first.so" > /dev/null
"$DESIGN_TOOL" dump "$WORK/first.so" > "$WORK/first.json"
"$PACK" "$WORK/first.json" -o "$WORK/second.so" > /dev/null
"$DESIGN_TOOL" dump "$WORK/second.so" > "$WORK/second.json"
cmp "$WORK/first.so" "$WORK/second.so"
cmp "$WORK/first.json" "$WORK/second.json"
# A design with a mistake names the place.
printf '{"format": "1.67", "processors": [{"id": 1, "type": "TNoSuchThing"}]}' > "$WORK/bad.json"
if "$PACK" "$WORK/bad.json" -o "$WORK/bad.so" 2> "$WORK/bad.log"; then exit 1; fi
grep -q 'processors\[0\]' "$WORK/bad.log"
