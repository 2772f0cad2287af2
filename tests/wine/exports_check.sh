#!/bin/sh
# Every Windows deliverable is a 32-bit DLL that exports exactly "main" and
# needs nothing beside the system's own DLLs.
#   exports_check.sh OBJDUMP DLL...
set -u
OBJDUMP=$1
shift
status=0
for dll in "$@"; do
  info=$("$OBJDUMP" -p "$dll") || { echo "FAIL: cannot read $dll"; status=1; continue; }
  echo "$info" | grep -q 'file format pei-i386' || { echo "FAIL: $dll is not a 32-bit x86 DLL"; status=1; }
  # The rows of the name table look like "[   0] main".
  names=$(echo "$info" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] *//p' | tr '\n' ' ')
  [ "$names" = "main " ] || { echo "FAIL: $dll exports '$names', expected exactly 'main'"; status=1; }
  for lib in $(echo "$info" | sed -n 's/.*DLL Name: *//p'); do
    case $(echo "$lib" | tr 'A-Z' 'a-z') in
      kernel32.dll|user32.dll|msvcrt.dll|winmm.dll|gdi32.dll|advapi32.dll) ;;
      *) echo "FAIL: $dll needs $lib"; status=1 ;;
    esac
  done
  [ $status = 0 ] && echo "ok: $dll"
done
exit $status
