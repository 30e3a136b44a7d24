#!/bin/sh
# SPDX-License-Identifier: MIT
# The README's first command runs plovard on the sample mailbox, and the
# README shows the head of that digest: the shown lines must be what the
# command prints, but for what the clock decides (the stamps, and the volume,
# which is the year count since 1900).
#   readme.sh <plovard binary> <source directory>
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "$0")/../lib.sh"
plovard=$(abs "$1")
src=$(abs "$2")
readme=$src/README.md

# The first command: the plovard run after the build.
args=$(sed -n 's/^    cmake .* && build\/plovard \(.*\)$/\1/p' "$readme" | head -n 1)
[ -n "$args" ] || { fail "no 'cmake ... && build/plovard ...' command in $readme"; finish; }

# The shown head: the indented block after the line that introduces it, up
# to the '...' that stands for the rest.
awk '/^\(every line ends in CR LF\):$/ { on = 1; next }
     on && /^    \.\.\.$/ { exit }
     on && (/^    / || /^$/) { print; started = 1; next }
     on && started { exit }' "$readme" | sed -e 's/^    //' -e '1{/^$/d}' > "$work/shown"
[ -s "$work/shown" ] || fail "no digest shown in $readme"

# shellcheck disable=SC2086  # the arguments as the README spells them
(cd "$src" && TZ=UTC "$plovard" $args) 2> "$work/err" | tr -d '\r' > "$work/printed"
head -n "$(wc -l < "$work/shown")" "$work/printed" > "$work/head"
volume='s/Vol\. [0-9]*,/Vol. NNN,/; s/Volume [0-9]* :/Volume NNN :/'
# The README shows a run in UTC, whose stamps look like the sample's own
# Date: lines.
mask "$work/shown" +0000 | sed "$volume" > "$work/want"
mask "$work/head" +0000 | sed "$volume" > "$work/got"
same "the digest shown in README.md (left) and what 'plovard $args' prints (right)" \
  "$work/want" "$work/got"
finish "README.md shows what 'plovard $args' prints"
