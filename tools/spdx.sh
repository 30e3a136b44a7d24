#!/bin/sh
# SPDX-License-Identifier: MIT
# Every source file names its licence in its first line (its second when the
# first is a #! line), in the comment syntax of its language:
#   // SPDX-License-Identifier: MIT     C++ (*.cc, *.h)
#   # SPDX-License-Identifier: MIT      CMake, shell (*.sh, *.bash and #! scripts)
#   .\" SPDX-License-Identifier: MIT    manual pages (*.1)
#   spdx.sh SOURCE_DIR         lists the files without it; fails if there are any
#   spdx.sh --add SOURCE_DIR   puts it where it is missing (run it again: no change)
# The files are those git knows or would add (tracked, or new and not ignored);
# outside a git checkout, every file outside build trees. Byte fixtures are no
# source, whatever their first bytes.
set -u
add=no
if [ "${1-}" = --add ]; then
  add=yes
  shift
fi
[ $# -eq 1 ] || { echo "usage: spdx.sh [--add] SOURCE_DIR" >&2; exit 2; }
cd "$1" || exit 2
licence=MIT

candidates() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard
  else
    find . -path ./.git -prune -o -path './build*' -prune -o -type f -print | sed 's|^\./||'
  fi
}

# The comment that carries the line in FILE, or nothing when FILE is no source.
comment_of() {
  case $1 in
    examples/* | tests/data/* | tests/fuzz/corpus/*) return ;;
    *.cc | *.h) echo '//' ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | *.bash) echo '#' ;;
    *.1) echo '.\"' ;;
    *)
      # A script without an extension is known by its #! line.
      case ${1##*/} in *.*) return ;; esac
      head -n 1 "$1" | grep -q '^#! *[^ ]*[/ ]\(ba\)\{0,1\}sh\( .*\)\{0,1\}$' && echo '#'
      ;;
  esac
}

list=$(mktemp) || exit 2
trap 'rm -f "$list" "$list.new"' EXIT
candidates | sort -u >"$list"
missing=0
checked=0
while IFS= read -r file; do
  [ -f "$file" ] || continue
  comment=$(comment_of "$file")
  [ -n "$comment" ] || continue
  checked=$((checked + 1))
  line="$comment SPDX-License-Identifier: $licence"
  at=1
  head -n 1 "$file" | grep -q '^#!' && at=2
  [ "$(sed -n "${at}p" "$file")" = "$line" ] && continue
  if [ "$add" = no ]; then
    echo "$file:$at: missing: $line"
    missing=$((missing + 1))
    continue
  fi
  # Moved, not doubled, when it stands on another line.
  # The line goes in through the environment: awk -v would eat its backslash.
  SPDX_LINE=$line awk -v at="$at" '
    BEGIN { line = ENVIRON["SPDX_LINE"] }
    NR == at { print line }
    $0 != line { print }
    END { if (NR < at) print line }
  ' "$file" >"$list.new" && cat "$list.new" >"$file" || exit 2
  rm -f "$list.new"
  echo "added to $file"
done <"$list"
if [ "$missing" -ne 0 ]; then
  echo "$missing of $checked source files lack the licence line; add it with: sh tools/spdx.sh --add ."
  exit 1
fi
[ "$add" = yes ] || echo "$checked source files name their licence"
