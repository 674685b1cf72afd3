#!/usr/bin/env bash
# Checks what including each of the facade's public headers (cf/*.h) brings into a user's program: none of the
# platform's or the module's LUM headers, no definition of their classes, no muparser or GiNaC, and
# no macro left defined beyond the two export marks.
# Usage: check-public-headers.sh COMPILER INCLUDE_DIR...
set -euo pipefail
compiler="$1"
shift
flags=()
for dir in "$@"; do flags+=("-I$dir"); done
allowedMacros="CF_EXPORT LUM_COMPACT_EXPORT"
status=0
# Every facade header: the cf/ folder of the first include folder.
headers=$(cd "$1" && ls cf/*.h)
for header in $headers; do
  preprocessed=$(printf '#include "%s"\n' "$header" | "$compiler" -std=c++17 -E -dD "${flags[@]}" -x c++ -)
  # The files of ours that it reads, and the macros they define (the line markers say which file).
  ours=$(awk -v dirs="$*" '
    BEGIN { n = split(dirs, dir, " ") }
    /^# [0-9]+ "/ { file = $3; gsub(/"/, "", file); mine = 0
                    for (i = 1; i <= n; i++) if (index(file, dir[i] "/") == 1) mine = 1
                    if (mine) print "file " substr(file, length(file) - index(reverse(file), "/") + 2) }
    /^#define / && mine { name = $2; sub(/\(.*/, "", name); defined[name] = 1 }
    /^#undef / && mine { delete defined[$2] }
    END { for (name in defined) print "macro " name }
    function reverse(s,   r, i) { r = ""; for (i = length(s); i > 0; i--) r = r substr(s, i, 1); return r }
  ' <<<"$preprocessed" | sort -u)
  for file in $(sed -n 's/^file //p' <<<"$ours"); do
    case "$file" in
      LUM*) echo "$header includes $file" >&2; status=1 ;;
    esac
  done
  for macro in $(sed -n 's/^macro //p' <<<"$ours"); do
    [[ " $allowedMacros " == *" $macro "* ]] || { echo "$header defines the macro $macro" >&2; status=1; }
  done
  if grep -qE '^(class|struct) [^;]*\bLUM[A-Za-z]* *(final *)?(:[^:]|\{|$)' <<<"$preprocessed"; then
    echo "$header defines a class of the module or the platform" >&2; status=1
  fi
  if grep -qE 'namespace (mu|GiNaC)\b' <<<"$preprocessed"; then
    echo "$header brings in muparser or GiNaC" >&2; status=1
  fi
done
exit $status
