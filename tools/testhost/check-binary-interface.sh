#!/usr/bin/env bash
# Checks what a built module shows the outside world: exactly the expected
# exported functions and, for Windows binaries, no DLL dependency beyond
# Windows itself (the C and C++ runtimes must be linked in statically).
#
#   check-binary-interface.sh windows OBJDUMP FILE EXPORT...
#   check-binary-interface.sh linux   NM      FILE EXPORT...
set -euo pipefail
kind=$1 tool=$2 file=$3
shift 3
expected=$(printf '%s\n' "$@" | sort)

[ -f "$file" ] || { echo "missing $file (build it first)" >&2; exit 1; }

case "$kind" in
  windows)
    dump=$("$tool" -p "$file")
    # The export name table lists "[   n] Name" rows after its header.
    exports=$(echo "$dump" | awk '/\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^\t\[ *[0-9]+\] /{print $NF; next} on && !/^\t\[/{on=0}' | sort)
    system_dlls='^(kernel32|user32|gdi32|ole32|oleaut32|shell32|advapi32|msvcrt|dwmapi|comdlg32|shlwapi|uuid|winmm|imm32)\.dll$'
    foreign=$(echo "$dump" | awk '/DLL Name:/{print $3}' | tr 'A-Z' 'a-z' | grep -Ev "$system_dlls" || true)
    if [ -n "$foreign" ]; then
      echo "$file depends on non-system DLLs:" $foreign >&2
      exit 1
    fi
    ;;
  linux)
    exports=$("$tool" -D --defined-only "$file" | awk '$2 ~ /^[TW]$/ {print $3}' | sort)
    ;;
  *)
    echo "unknown binary kind $kind" >&2
    exit 2
    ;;
esac

if [ "$exports" != "$expected" ]; then
  echo "$file exports:" >&2
  echo "$exports" >&2
  echo "expected exactly:" >&2
  echo "$expected" >&2
  exit 1
fi
echo "$file: exports and dependencies as expected"
