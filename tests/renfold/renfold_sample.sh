#!/bin/sh
# The index renfold writes for the sample mailbox must be the one shipped with
# it, and plovard must make the same digest from either.
#
# usage: renfold_sample.sh <renfold binary> <plovard binary> <examples directory>
set -u
renfold=$1
plovard=$2
examples=$3
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/lib.sh"

# The date stamps of the masthead and headers change with the clock.
mask() {
  sed -E 's/(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{2} [A-Z][a-z]{2} [0-9]{4}( [0-9]{2}:[0-9]{2}:[0-9]{2} [A-Za-z]+)?/<stamp>/g' "$1"
}

cp "$examples/sysop.f" "$work/sysop.f" || exit 1
"$renfold" "$work/sysop" > /dev/null 2> "$work/renfold.err"
status=$?
[ "$status" = 0 ] || { fail "renfold: exit status $status"; cat "$work/renfold.err"; }
same "index of the sample mailbox" "$examples/sysop.i" "$work/sysop.i"

for source in shipped rebuilt; do
  if [ "$source" = shipped ]; then mailbox=$examples/sysop; else mailbox=$work/sysop; fi
  TZ=UTC "$plovard" -a "$examples/admin.txt" -v 7 3 "$mailbox" "$work/$source.txt" 2> "$work/plovard.err"
  status=$?
  [ "$status" = 0 ] || { fail "plovard on the $source index: exit status $status"; cat "$work/plovard.err"; }
  mask "$work/$source.txt" > "$work/$source.masked"
done
same "digest from the rebuilt index" "$work/shipped.masked" "$work/rebuilt.masked"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "the rebuilt index serves plovard as the shipped one does"
