#!/bin/sh
# The conventions every command-line tool of the project keeps:
#   TOOL --help and TOOL -h print the usage on stdout ("Usage: NAME ..." first,
#   then the options one per line, "--help" among them) and exit 0;
#   an unknown option prints the single line
#   "NAME: unknown option --no-such-option (see --help)" on stderr and fails;
#   neither writes a file into the working folder.
# Usage: cli_conventions_check.sh PATH/TO/TOOL NAME SCRATCH-FOLDER
set -u
[ $# -eq 3 ] || { echo "usage: cli_conventions_check.sh PATH/TO/TOOL NAME SCRATCH-FOLDER" >&2; exit 2; }
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
name=$2
scratch=$3
failures=0
fail() { echo "$name: $*" >&2; failures=$((failures + 1)); }

rm -rf "$scratch" && mkdir -p "$scratch/work" || exit 2
cd "$scratch/work" || exit 2

for help in --help -h; do
  if ! "$tool" "$help" >"$scratch/out" 2>"$scratch/err"; then fail "$help does not exit 0"; fi
  case "$(head -n 1 "$scratch/out")" in
    "Usage: $name "*) ;;
    *) fail "$help: the first line is not \"Usage: $name ...\": $(head -n 1 "$scratch/out")" ;;
  esac
  grep -q '^  --help  ' "$scratch/out" || fail "$help: no \"--help\" line among the options"
  [ -s "$scratch/err" ] && fail "$help wrote to stderr: $(cat "$scratch/err")"
done

if "$tool" --no-such-option >"$scratch/out" 2>"$scratch/err"; then fail "an unknown option exits 0"; fi
expected="$name: unknown option --no-such-option (see --help)"
[ "$(cat "$scratch/err")" = "$expected" ] || fail "an unknown option says \"$(cat "$scratch/err")\", not \"$expected\""
[ -s "$scratch/out" ] && fail "an unknown option wrote to stdout"

[ -z "$(ls -A "$scratch/work")" ] || fail "files were written into the working folder: $(ls -A "$scratch/work")"

[ "$failures" -eq 0 ] && echo "$name: command-line conventions hold"
[ "$failures" -eq 0 ]
