#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times renfold and plovard on a made-up mailbox against two floors measured in
# the same run: reading the file once (dd) and a memchr scan for the separator
# (memchr_floor). Prints the processor, wall time, throughput, peak resident
# memory and the ratios program/floor; checks that the Release build's digest
# equals the Debug build's, that renfold's index equals the generator's, and
# that the memchr floor is one: within 1.5 times dd (a scan slower than that
# measures a fault of its own, such as a badly aligned buffer, and the ratios
# against it mean nothing).
#
#   bench/run.sh [--small MIB] [--repeat N] [--prebuilt DIR] [SIZE_MIB]
#
# SIZE_MIB      size of the mailbox, default 512
# --small MIB   also time a mailbox of this size, to show that time per MiB
#               and peak memory do not grow with the mailbox; 0 skips it;
#               default 64
# --repeat N    runs per measurement; the table shows the median; default 5
# --prebuilt D  use the programs of the build tree D for both builds instead
#               of building Release and Debug trees (for the smoke test)
#
# Needs bash, cmake, a C++ compiler, dd, sed, sha256sum and /usr/bin/time
# (Debian's package "time"). The mailbox lives in a temporary directory,
# removed at the end; the builds go to build-bench-release and
# build-bench-debug beside the sources.
set -euo pipefail

size=512
small=64
repeat=5
prebuilt=
while [ $# -gt 0 ]; do
  case $1 in
    --small) small=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --prebuilt) prebuilt=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *) size=$1; shift ;;
  esac
done
case $size$small$repeat in
  *[!0-9]*) echo "run.sh: sizes and counts are whole numbers" >&2; exit 2 ;;
esac
[ "$size" -gt 0 ] && [ "$repeat" -gt 0 ] || { echo "run.sh: size and count must be positive" >&2; exit 2; }
# 77: what ctest counts as skipped, for the smoke test on a machine without it.
[ -x /usr/bin/time ] || { echo "run.sh: needs /usr/bin/time (Debian package \"time\")" >&2; exit 77; }

src=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

build() {  # build DIR TYPE
  local log
  log=$(mktemp)
  if ! { cmake -S "$src" -B "$1" -DCMAKE_BUILD_TYPE="$2" -DBUILD_TESTING=OFF &&
         cmake --build "$1" -j"$jobs"; } >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "run.sh: the $2 build failed" >&2
    exit 1
  fi
  rm -f "$log"
}

if [ -n "$prebuilt" ]; then
  release=$(cd "$prebuilt" && pwd)
  debug=$release
else
  release=$src/build-bench-release
  debug=$src/build-bench-debug
  echo "building Release in $release and Debug in $debug ..."
  build "$release" Release
  build "$debug" Debug
fi
for program in "$release/renfold" "$release/plovard" "$debug/plovard" \
               "$release/bench/make_mailbox" "$release/bench/memchr_floor"; do
  [ -x "$program" ] || { echo "run.sh: $program is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
cd "$work"  # no admin.txt here: the digests have no administrivia section

# ---- measuring --------------------------------------------------------------

us_now() { local t=${EPOCHREALTIME/[.,]/}; echo "${t#0}"; }

# measure NAME COMMAND: runs COMMAND (a shell text; RSS is where /usr/bin/time
# writes the peak memory) $repeat times; sets wall_us[NAME] to the median
# wall time and rss_kib[NAME] to the largest peak resident memory.
declare -A wall_us rss_kib
measure() {
  local name=$1 command=$2 i t0 t1 peak=0 rss
  local -a times=()
  for ((i = 0; i < repeat; i++)); do
    t0=$(us_now)
    eval "$command"
    t1=$(us_now)
    times+=($((t1 - t0)))
    rss=$(tail -n 1 "$work/rss")
    [ "$rss" -gt "$peak" ] && peak=$rss
  done
  wall_us[$name]=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (repeat + 1) / 2 ))p")
  rss_kib[$name]=$peak
}

# %M is the "Maximum resident set size" line of /usr/bin/time -v, in KiB.
timed() { /usr/bin/time -f %M -o "$work/rss" "$@"; }

# time_all TAG BASE: the floors and the programs on the mailbox BASE.f.
time_all() {
  local tag=$1 base=$2
  cat "$base.f" "$base.i" >/dev/null  # into the page cache
  measure "dd$tag" 'timed dd if="$base.f" of=/dev/null bs=1M 2>/dev/null'
  measure "memchr$tag" 'timed "$release/bench/memchr_floor" "$base.f" >/dev/null'
  measure "renfold$tag" 'timed "$release/renfold" "$base" 2>/dev/null'
  measure "file$tag" 'timed "$release/plovard" 1 "$base" /dev/null 2>/dev/null'
  measure "pipe$tag" 'timed "$release/plovard" 1 "$base" 2>/dev/null | cat >/dev/null'
}

# ---- the mailboxes -------------------------------------------------------------

mib=$((1024 * 1024))
make_box() {  # make_box BASE SIZE_MIB: the mailbox, and renfold's index checked
  local base=$1
  "$release/bench/make_mailbox" "$base" "$2M" | sed 's/^/generated /'
  mv "$base.i" "$base.expected.i"
  "$release/renfold" "$base" 2>/dev/null
  if ! cmp -s "$base.i" "$base.expected.i"; then
    echo "run.sh: renfold's index of $base.f differs from the generator's" >&2
    exit 1
  fi
  rm -f "$base.expected.i"
}

big=$work/big
make_box "$big" "$size"
big_bytes=$(stat -c %s "$big.f")
messages=$(( $(stat -c %s "$big.i") / 36 ))

# The optimised build must write the same digest as the Debug build. Time
# stamps differ from run to run; both runs use UTC and the stamps are masked.
mask() {
  LC_ALL=C sed -E 's/(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{2} [A-Z][a-z]{2} [0-9]{4}( [0-9]{2}:[0-9]{2}:[0-9]{2} UTC)?/<stamp>/g'
}
digest_sum() { TZ=UTC "$1/plovard" -s 1 "$big" 2>/dev/null | mask | sha256sum | cut -d' ' -f1; }
release_sum=$(digest_sum "$release")
debug_sum=$(digest_sum "$debug")
if [ "$release_sum" != "$debug_sum" ]; then
  echo "run.sh: the Release digest differs from the Debug digest" >&2
  exit 1
fi

time_all "" "$big"
if [ "$small" -gt 0 ]; then
  rm -f "$big.f" "$big.i"
  make_box "$work/small" "$small"
  small_bytes=$(stat -c %s "$work/small.f")
  time_all "_small" "$work/small"
fi

# ---- the table ----------------------------------------------------------------

# The processor, as /proc/cpuinfo names it; family and model tell apart the
# generations that a bare "AMD EPYC" does not.
processor() {
  local name family model
  name=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
  family=$(sed -n 's/^cpu family[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
  model=$(sed -n 's/^model[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
  printf '%s' "${name:-unknown}"
  [ -n "$family" ] && printf ' (family %s, model %s)' "$family" "$model"
  printf ', %s processors\n' "$jobs"
}

# ratio A B: A/B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
secs() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1e6 }'; }
rate() { awk -v us="$1" -v bytes="$2" 'BEGIN { printf "%.0f", (us > 0 ? bytes / 1048576 / (us / 1e6) : 0) }'; }
mib_of() { awk -v bytes="$1" 'BEGIN { printf "%.1f", bytes / 1048576 }'; }
verdict() {  # verdict VALUE LIMIT
  awk -v v="$1" -v l="$2" 'BEGIN { if (v <= l) print "met"; else printf "missed by %.0f%%\n", (v / l - 1) * 100 }'
}

row() {  # row LABEL NAME TAG BYTES
  local us=${wall_us[$2$3]}
  printf '%-26s %8s %8s %9s %8s %8s\n' "$1" "$(secs "$us")" "$(rate "$us" "$4")" \
    "${rss_kib[$2$3]}" "$(ratio "$us" "${wall_us[dd$3]}")" "$(ratio "$us" "${wall_us[memchr$3]}")"
}
table() {  # table TAG BYTES
  printf '%-26s %8s %8s %9s %8s %8s\n' "" "wall s" "MiB/s" "peak KiB" "/ dd" "/ memchr"
  row "dd bs=1M (floor)" dd "$1" "$2"
  row "memchr_floor (floor)" memchr "$1" "$2"
  row "renfold" renfold "$1" "$2"
  row "plovard 1 box /dev/null" file "$1" "$2"
  row "plovard 1 box | cat" pipe "$1" "$2"
}

echo
echo "processor: $(processor)"
echo "mailbox: $(mib_of "$big_bytes") MiB, $messages messages, in the page cache;" \
     "median wall time of $repeat runs"
if [ -n "$prebuilt" ]; then
  echo "plovard digest check: one build only (--prebuilt $release)"
else
  echo "plovard digest of the Release build equals the Debug build's: yes"
fi
echo "renfold index equals the generator's index: yes"
echo
table "" "$big_bytes"
echo
renfold_ratio=$(ratio "${wall_us[renfold]}" "${wall_us[memchr]}")
file_ratio=$(ratio "${wall_us[file]}" "${wall_us[dd]}")
floor_ratio=$(ratio "${wall_us[memchr]}" "${wall_us[dd]}")
floor_verdict=$(verdict "$floor_ratio" 1.50)
rss_max=$(printf '%s\n' "${rss_kib[renfold]}" "${rss_kib[file]}" "${rss_kib[pipe]}" | sort -n | tail -n 1)
echo "targets:"
echo "  memchr floor / dd        $floor_ratio  (at most 1.50: $floor_verdict)"
if [ "$floor_verdict" = met ]; then
  echo "  renfold / memchr floor   $renfold_ratio  (at most 1.30: $(verdict "$renfold_ratio" 1.30))"
else
  echo "  renfold / memchr floor   $renfold_ratio  (no verdict: the floor is broken)"
fi
echo "  plovard /dev/null / dd    $file_ratio  (at most 3.00: $(verdict "$file_ratio" 3.00))"
echo "  largest peak RSS         $rss_max KiB  (at most 16384: $(verdict "$rss_max" 16384))"

if [ "$small" -gt 0 ]; then
  echo
  echo "mailbox: $(mib_of "$small_bytes") MiB"
  echo
  table "_small" "$small_bytes"
  echo
  echo "time per MiB and peak RSS at $(mib_of "$small_bytes") MiB and at $(mib_of "$big_bytes") MiB:"
  printf '  %-24s %10s %10s %7s %10s %10s\n' "" "us/MiB" "us/MiB" "ratio" "peak KiB" "peak KiB"
  for name in renfold file pipe; do
    small_per=$(awk -v us="${wall_us[${name}_small]}" -v b="$small_bytes" 'BEGIN { printf "%.0f", us / (b / 1048576) }')
    big_per=$(awk -v us="${wall_us[$name]}" -v b="$big_bytes" 'BEGIN { printf "%.0f", us / (b / 1048576) }')
    per_ratio=$(ratio "$big_per" "$small_per")
    case $name in
      renfold) label=renfold ;;
      file) label="plovard 1 box /dev/null" ;;
      pipe) label="plovard | cat" ;;
    esac
    printf '  %-24s %10s %10s %7s %10s %10s   (ratio at most 1.25: %s)\n' "$label" "$small_per" \
      "$big_per" "$per_ratio" "${rss_kib[${name}_small]}" "${rss_kib[$name]}" \
      "$(verdict "$per_ratio" 1.25)"
  done
fi

if [ "$floor_verdict" != met ]; then
  {
    echo
    echo "run.sh: WARNING: THE MEMCHR FLOOR IS BROKEN: it runs at $floor_ratio times dd (at most 1.50)."
    echo "run.sh: A scan that slow measures a fault of its own (a misaligned buffer, say),"
    echo "run.sh: not the speed of the machine; whatever is measured against it only looks fast."
  } >&2
fi
