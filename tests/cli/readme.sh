#!/bin/sh
# SPDX-License-Identifier: MIT
# The README's first command runs plovard on the sample mailbox, and the
# README shows the head of that digest, and in its section on -m the head
# of the sample's MIME digest: the shown lines must be what the commands
# print, but for what the clock decides (the stamps, and the volume, which
# is the year count since 1900).
#   readme.sh <plovard binary> <source directory>
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "$0")/../lib.sh"
plovard=$(abs "$1")
src=$(abs "$2")
readme=$src/README.md

# shown MARKER: the digest head that the README shows after the line
# MARKER: the indented block after it, up to the '...' that stands for the
# rest.
shown() {
  awk -v marker="$1" '$0 == marker { on = 1; next }
     on && /^    \.\.\.$/ { exit }
     on && (/^    / || /^$/) { print; started = 1; next }
     on && started { exit }' "$readme" | sed -e 's/^    //' -e '1{/^$/d}'
}

# check_shown WHAT ARGS MARKER: the head shown after MARKER is what
# 'plovard ARGS' prints in the source directory.
check_shown() {
  shown "$3" > "$work/shown"
  [ -s "$work/shown" ] || { fail "no $1 shown in $readme"; return; }
  # shellcheck disable=SC2086  # the arguments as the README spells them
  (cd "$src" && TZ=UTC "$plovard" $2) 2> "$work/err" | tr -d '\r' > "$work/printed"
  head -n "$(wc -l < "$work/shown")" "$work/printed" > "$work/head"
  volume='s/Vol\. [0-9]*,/Vol. NNN,/; s/Volume [0-9]* :/Volume NNN :/'
  # The README shows a run in UTC, whose stamps look like the sample's own
  # Date: lines.
  mask "$work/shown" +0000 | sed "$volume" > "$work/want"
  mask "$work/head" +0000 | sed "$volume" > "$work/got"
  same "the $1 shown in README.md (left) and what 'plovard $2' prints (right)" \
    "$work/want" "$work/got"
}

# The first command: the plovard run after the build.
args=$(sed -n 's/^    cmake .* && build\/plovard \(.*\)$/\1/p' "$readme" | head -n 1)
[ -n "$args" ] || { fail "no 'cmake ... && build/plovard ...' command in $readme"; finish; }
check_shown digest "$args" '(every line ends in CR LF):'

# The MIME digest's section: its command, and the head it prints.
mime_args=$(sed -n 's/^    build\/plovard \(-m .*\)$/\1/p' "$readme" | head -n 1)
[ -n "$mime_args" ] || { fail "no 'build/plovard -m ...' command in $readme"; finish; }
check_shown "MIME digest" "$mime_args" \
  'begin with `--=_Corvane_digest_` are the parts'"'"' delimiters):'

finish "README.md shows what 'plovard $args' and 'plovard $mime_args' print"
