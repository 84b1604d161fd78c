#!/usr/bin/env bash
# Fails when compiled code moves 256-bit (ymm) values to or from the stack.
# GCC assumes 32-byte stack alignment for such spills, but 64-bit Windows
# only guarantees 16 bytes, so on Windows they can crash at random.
# Usage: check-no-ymm-stack.sh OBJDUMP FILE...
set -euo pipefail
objdump=$1
shift
hits=$("$objdump" -d "$@" | grep -E 'ymm[0-9]+' | grep -E '\(%r[sb]p\)|\(%r[sb]p,' || true)
if [ -n "$hits" ]; then
  echo "256-bit values on the stack (unsafe on 64-bit Windows):" >&2
  echo "$hits" | head -20 >&2
  exit 1
fi
