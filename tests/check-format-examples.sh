#!/usr/bin/env bash
# Checks the examples of docs/formats.md with the tool: the two files of the one-corner function
# (hex dumps) convert into each other byte for byte, the listing of `compactfn inspect` is the one
# shown, and a function with no node is a bit file of 66 bytes.
# Usage: check-format-examples.sh COMPACTFN FORMATS_MD WORK_DIR
set -euo pipefail
tool="$1"
page="$2"
work="$3"
mkdir -p "$work"

# The indented block that follows the first line of the page containing $1, its 4 spaces removed.
block() {
  awk -v marker="$1" '
    !found && index($0, marker) { found = 1; next }
    found && /^    / { inside = 1; print substr($0, 5); next }
    found && inside { exit }
  ' "$page"
}
# The bytes of a hex dump block: on each line the two-digit hex words before the first other word.
bytes() {
  awk '{ for (i = 1; i <= NF && $i ~ /^[0-9A-F][0-9A-F]$/; i++) printf "%s", $i }' | xxd -r -p
}

block '(`one-corner.cfb`)' | bytes >"$work/one-corner.cfb"
block '(`one-corner.lmc`' | bytes >"$work/one-corner.lmc"
[ "$(stat -c %s "$work/one-corner.cfb")" = 67 ] && [ "$(stat -c %s "$work/one-corner.lmc")" = 31 ]
"$tool" convert "$work/one-corner.lmc" "$work/converted.cfb" --to bits >/dev/null
"$tool" convert "$work/one-corner.cfb" "$work/converted.lmc" --to compact >/dev/null
cmp "$work/converted.cfb" "$work/one-corner.cfb"
cmp "$work/converted.lmc" "$work/one-corner.lmc"

(cd "$work" && "$tool" inspect one-corner.lmc) >"$work/listing.txt"
block '$ compactfn inspect one-corner.lmc' | diff - "$work/listing.txt"

# The same function without its corner: corner mask 03, no node record.
head -c 10 "$work/one-corner.lmc" >"$work/empty.lmc"
printf '\x03' >>"$work/empty.lmc"
tail -c +12 "$work/one-corner.lmc" | head -c 19 >>"$work/empty.lmc"
"$tool" convert "$work/empty.lmc" "$work/empty.cfb" --to bits >/dev/null
[ "$(stat -c %s "$work/empty.cfb")" = 66 ]
echo "the examples of $(basename "$page") hold"
