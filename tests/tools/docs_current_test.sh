#!/bin/sh
# The committed processor catalogue matches what the classes say now.
#   docs_current_test.sh KESTREL_DESIGN COMMITTED.md WORKFILE
set -eu
"$1" docs -o "$3"
if ! cmp -s "$2" "$3"; then
  diff -u "$2" "$3" | head -n 40 >&2 || true
  echo "docs/processors.md is stale: run 'make docs' and commit the result" >&2
  exit 1
fi
