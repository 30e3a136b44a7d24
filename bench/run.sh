#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times renfold and plovard on two made-up mailboxes, one of each profile of
# bench/make_mailbox (long: messages up to 48 KiB, half the bytes in those
# over 8 KiB; board: board mail, most messages 0.5 to 4 KiB with 8 to 20
# header lines), against two floors measured in the same run: reading the
# file once (dd) and a memchr scan for the separator (memchr_floor). Prints
# the processor and, for each profile, wall time, throughput, peak resident
# memory, the ratios program/floor and the targets; checks that the Release
# build's digest equals the Debug build's, that renfold's index equals the
# generator's, and that the memchr floor is one: within 1.5 times dd (a scan
# slower than that measures a fault of its own, such as a badly aligned
# buffer, and the ratios against it mean nothing).
#
#   bench/run.sh [--long MIB] [--board MIB] [--small MIB] [--repeat N]
#                [--prebuilt DIR] [--compare DIR] [--cp437 PERCENT] [--patho MIB]
#                [SIZE_MIB]
#
# SIZE_MIB      size of each mailbox, default 512
# --long MIB    size of the long-message mailbox, default SIZE_MIB; 0 skips it
# --board MIB   size of the board-mail mailbox, default SIZE_MIB; 0 skips it
# --small MIB   also time mailboxes of this size, of each profile, to show
#               that time per MiB and peak memory do not grow with the
#               mailbox; 0 skips them; default 64
# --repeat N    rounds of runs; each round runs every measurement once, in
#               turn, every other round backwards, so that a drift of the
#               machine's speed touches them alike; the table shows the
#               median; default 5
# --prebuilt D  use the programs of the build tree D for both builds instead
#               of building Release and Debug trees (for the smoke test)
# --compare D   also time the plovard and renfold of the build tree D (a
#               Release build of other code, such as the last release), in
#               the same rounds on the same mailboxes: each is a row under
#               the program it is compared with, whose column "/ compared"
#               is the median of the rounds' ratios of its time to theirs,
#               with a target of at most 1.05
# --cp437 P     board mail in code page 437 (make_mailbox --cp437 P: so many
#               words and paragraphs in a hundred carry its 8-bit bytes), and
#               plovard also timed with -c cp437 on both profiles, beside the
#               run without it: the median of the rounds' ratios of the two,
#               with a target of at most 1.50
#
# --patho MIB   also time the hard cases, each beside its easy twin, with the
#               median of the rounds' ratios and its target: an index whose
#               records are shuffled (board mail of MIB) beside the same
#               index in order (at most 2); plovard -n with nothing new over
#               MIB * 400 messages of 1,500 bytes each (204,800 at 512)
#               beside a renfold of that mailbox (at most 0.2); plovard -c
#               cp437 on board mail dense with code page 437 (MIB / 5 of
#               make_mailbox --cp437 100) beside plovard without -c (at most
#               2); and bodies of 79- and 30-hyphen lines beside the same
#               with letters (MIB / 8, no target); 0 skips them (the default)
#
# plovard -m, the MIME digest, is timed beside plovard on both profiles, into
# /dev/null and into a pipe: the median of the rounds' ratios of the two,
# with a target of at most 1.05.
#
# Needs bash, cmake, a C++ compiler, dd, sed, awk, sha256sum and
# /usr/bin/time (Debian's package "time"). The mailboxes live in a temporary
# directory, removed at the end; the builds go to build-bench-release and
# build-bench-debug beside the sources.
set -euo pipefail

size=512
long=
board=
small=64
repeat=5
prebuilt=
compare=
cp437=
patho=0
while [ $# -gt 0 ]; do
  case $1 in
    --long) long=$2; shift 2 ;;
    --board) board=$2; shift 2 ;;
    --small) small=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --prebuilt) prebuilt=$2; shift 2 ;;
    --compare) compare=$2; shift 2 ;;
    --cp437) cp437=$2; shift 2 ;;
    --patho) patho=$2; shift 2 ;;
    -h|--help) sed -n '3,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *) size=$1; shift ;;
  esac
done
long=${long:-$size}
board=${board:-$size}
case $size$long$board$small$repeat$cp437$patho in
  *[!0-9]*) echo "run.sh: sizes and counts are whole numbers" >&2; exit 2 ;;
esac
if [ $((long + board + patho)) -eq 0 ] || [ "$repeat" -eq 0 ]; then
  echo "run.sh: size and count must be positive" >&2
  exit 2
fi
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
programs=("$release/renfold" "$release/plovard" "$debug/plovard"
          "$release/bench/make_mailbox" "$release/bench/make_patho"
          "$release/bench/memchr_floor" "$release/bench/digest_floor")
if [ -n "$compare" ]; then
  [ -d "$compare" ] || { echo "run.sh: $compare is not a directory" >&2; exit 1; }
  compare=$(cd "$compare" && pwd)
  programs+=("$compare/renfold" "$compare/plovard")
fi
for program in "${programs[@]}"; do
  [ -x "$program" ] || { echo "run.sh: $program is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
cd "$work"  # no admin.txt here: the digests have no administrivia section

# ---- measuring --------------------------------------------------------------

us_now() { local t=${EPOCHREALTIME/[.,]/}; echo "${t#0}"; }

# %M is the "Maximum resident set size" line of /usr/bin/time -v, in KiB.
timed() { /usr/bin/time -f %M -o "$work/rss" "$@"; }

# run_one NAME BASE: one run of NAME on the mailbox BASE, its peak memory in
# $work/rss. The names: dd, memchr, index (the memchr scan writing the index
# to the disk, as renfold does), reads (the file read twice at positions and
# nothing else, digest_floor --reads) and digest (the two passes' reads and
# the digest's writes, digest_floor), the floors; renfold, file (plovard into
# /dev/null), pipe (plovard into cat); NAME_cmp is the program of the
# compared tree, NAME_c plovard with -c cp437, NAME_m plovard -m. The hard
# cases' runs: shuffled (plovard on BASE_shuffled, BASE.f under another name
# with the index shuffled), jumps (its floor: the reads of each record's
# message at its place, one per message and pass, and nothing else), next (plovard -n with nothing new: exit status
# 2), twin (plovard on BASE_twin, the easy twin of BASE).
run_one() {
  local tree=$release
  case $1 in *_cmp) tree=$compare ;; esac
  case $1 in
    dd) timed dd if="$2.f" of=/dev/null bs=1M 2>/dev/null ;;
    memchr) timed "$release/bench/memchr_floor" "$2.f" >/dev/null ;;
    index) timed "$release/bench/memchr_floor" "$2.f" "$2.floor.i" >/dev/null ;;
    digest) timed "$release/bench/digest_floor" "$2.f" /dev/null >/dev/null ;;
    reads) timed "$release/bench/digest_floor" --reads "$2.f" >/dev/null ;;
    renfold*) timed "$tree/renfold" "$2" 2>/dev/null ;;
    file_c) timed "$tree/plovard" -c cp437 1 "$2" /dev/null 2>/dev/null ;;
    pipe_c) timed "$tree/plovard" -c cp437 1 "$2" 2>/dev/null | cat >/dev/null ;;
    file_m) timed "$tree/plovard" -m 1 "$2" /dev/null 2>/dev/null ;;
    pipe_m) timed "$tree/plovard" -m 1 "$2" 2>/dev/null | cat >/dev/null ;;
    shuffled) timed "$tree/plovard" 1 "$2_shuffled" /dev/null 2>/dev/null ;;
    jumps) timed "$release/bench/digest_floor" --jumps "$2.f" "$2_shuffled.i" >/dev/null ;;
    next) timed "$tree/plovard" -q -n "$2.state" "$2" /dev/null 2>/dev/null; [ $? -eq 2 ] ;;
    twin) timed "$tree/plovard" 1 "$2_twin" /dev/null 2>/dev/null ;;
    file*) timed "$tree/plovard" 1 "$2" /dev/null 2>/dev/null ;;
    pipe*) timed "$tree/plovard" 1 "$2" 2>/dev/null | cat >/dev/null ;;
  esac || { echo "run.sh: the run \"$1\" failed on $2.f" >&2; exit 1; }
}

median() { sort -n | sed -n "$(( (repeat + 1) / 2 ))p"; }

# time_all TAG BASE NAME...: $repeat rounds of one run of each NAME on the
# mailbox BASE, every other round in the reverse order, so that a drift
# within a round touches the first and the last alike; sets
# wall_us[TAG.NAME] to the median wall time, rss_kib[TAG.NAME] to the
# largest peak resident memory and, for a program that has a compared twin,
# paired[TAG.NAME] to the median of the rounds' ratios program/twin (runs
# side by side share the machine's state, so their ratio swings less than
# their times); for a run with -c cp437, converted[TAG.NAME] to the median
# of the rounds' ratios of its time to the time without it, and for a run
# with -m, mime[TAG.NAME] likewise.
declare -A wall_us rss_kib paired converted mime
# paired_ratio A B: the median of the rounds' ratios of A's time to B's.
paired_ratio() {
  paste "$work/times.$1" "$work/times.$2" | awk '{ printf "%.4f\n", $1 / $2 }' | median
}
time_all() {
  local tag=$1 base=$2 name i k t0 t1 rss
  local -a order
  shift 2
  # The page cache holds a file in pieces of sizes of its own choosing,
  # which set how fast it is copied out: each mailbox is dropped from it
  # and read back once, so that every run finds it held alike.
  dd if="$base.f" iflag=nocache count=0 2>/dev/null
  cat "$base.f" "$base.i" >/dev/null
  [ ! -e "${base}_twin.f" ] || cat "${base}_twin.f" "${base}_twin.i" >/dev/null
  for name; do
    : >"$work/times.$name"
    rss_kib[$tag.$name]=0
  done
  for ((i = 0; i < repeat; i++)); do
    order=("$@")
    if ((i % 2 == 1)); then
      order=()
      for ((k = $#; k > 0; k--)); do order+=("${!k}"); done
    fi
    for name in "${order[@]}"; do
      t0=$(us_now)
      run_one "$name" "$base"
      t1=$(us_now)
      echo $((t1 - t0)) >>"$work/times.$name"
      rss=$(tail -n 1 "$work/rss")
      [ "$rss" -gt "${rss_kib[$tag.$name]}" ] && rss_kib[$tag.$name]=$rss
    done
  done
  for name; do
    wall_us[$tag.$name]=$(median <"$work/times.$name")
    case $name in
      *_cmp) paired[$tag.${name%_cmp}]=$(paired_ratio "${name%_cmp}" "$name") ;;
      *_c) converted[$tag.$name]=$(paired_ratio "$name" "${name%_c}") ;;
      *_m) mime[$tag.$name]=$(paired_ratio "$name" "${name%_m}") ;;
    esac
  done
}

# ---- the mailboxes -------------------------------------------------------------

make_box() {  # make_box BASE PROFILE SIZE_MIB: the mailbox, and renfold's index checked
  local base=$1
  local -a options=(--profile "$2")
  [ "$2" != board ] || [ -z "$cp437" ] || options+=(--cp437 "$cp437")
  "$release/bench/make_mailbox" "${options[@]}" "$base" "$3M" | sed 's/^/generated /'
  check_index "$base"
}

check_index() {  # check_index BASE: renfold's index of BASE.f is the generator's BASE.i
  local base=$1 tree
  mv "$base.i" "$base.expected.i"
  for tree in "$release" ${compare:+"$compare"}; do
    "$tree/renfold" "$base" 2>/dev/null
    if ! cmp -s "$base.i" "$base.expected.i"; then
      echo "run.sh: the index that $tree/renfold makes of $base.f differs from the generator's" >&2
      exit 1
    fi
  done
  rm -f "$base.expected.i"
}

# The optimised build must write the same digest as the Debug build. Time
# stamps differ from run to run; both runs use UTC and the stamps are masked.
mask() {
  LC_ALL=C sed -E 's/(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{2} [A-Z][a-z]{2} [0-9]{4}( [0-9]{2}:[0-9]{2}:[0-9]{2} ([+-][0-9]{4}|UTC))?/<stamp>/g'
}
# digest_sum TREE BASE [OPTION...]
digest_sum() {
  TZ=UTC "$1/plovard" -s "${@:3}" 1 "$2" 2>/dev/null | mask | sha256sum | cut -d' ' -f1
}

declare -A title=([long]="long-message profile" [board]="board-mail profile")
declare -A size_of=([long]=$long [board]=$board) bytes messages
declare -A plovard_limit=([long]=3.50 [board]=4.50)
profiles=()
for profile in long board; do
  [ "${size_of[$profile]}" -eq 0 ] || profiles+=("$profile")
done
# Each program's runs, the compared one's, those with -c cp437 and those
# with -m in a row.
names=(dd memchr index reads digest)
for name in renfold file pipe; do
  names+=("$name")
  [ -z "$compare" ] || names+=("${name}_cmp")
  [ -z "$cp437" ] || [ "$name" = renfold ] || names+=("${name}_c")
  [ "$name" = renfold ] || names+=("${name}_m")
done
compare_digests=same

for profile in "${profiles[@]}"; do
  base=$work/$profile
  make_box "$base" "$profile" "${size_of[$profile]}"
  release_sum=$(digest_sum "$release" "$base")
  if [ "$release_sum" != "$(digest_sum "$debug" "$base")" ] ||
     [ "$(digest_sum "$release" "$base" -m)" != "$(digest_sum "$debug" "$base" -m)" ] ||
     { [ -n "$cp437" ] &&
       [ "$(digest_sum "$release" "$base" -c cp437)" != "$(digest_sum "$debug" "$base" -c cp437)" ]; }; then
    echo "run.sh: the Release digest of $base.f differs from the Debug digest" >&2
    exit 1
  fi
  # Code compared for its speed may well write other bytes; that is told, not refused.
  if [ -n "$compare" ] && [ "$release_sum" != "$(digest_sum "$compare" "$base")" ]; then
    compare_digests=different
  fi
  bytes[$profile]=$(stat -c %s "$base.f")
  messages[$profile]=$(( $(stat -c %s "$base.i") / 36 ))
  time_all "$profile" "$base" "${names[@]}"
  rm -f "$base.f" "$base.i"
done
if [ "$small" -gt 0 ]; then
  for profile in "${profiles[@]}"; do
    base=$work/small_$profile  # no dot: plovard would take it for an extension
    make_box "$base" "$profile" "$small"
    bytes[$profile.small]=$(stat -c %s "$base.f")
    time_all "$profile.small" "$base" dd memchr renfold file pipe
    rm -f "$base.f" "$base.i"
  done
fi

# ---- the hard cases -----------------------------------------------------------

# Each beside its easy twin in the same rounds: patho_ratio[CASE] is the
# median of the rounds' ratios of the hard case's time to the twin's.
declare -A patho_ratio patho_what
at_least_one() { echo $(($1 > 0 ? $1 : 1)); }
if [ "$patho" -gt 0 ]; then
  base=$work/patho_board
  "$release/bench/make_mailbox" --profile board "$base" "${patho}M" | sed 's/^/generated /'
  check_index "$base"
  ln "$base.f" "${base}_shuffled.f"
  "$release/bench/make_patho" shuffle "$base.i" "${base}_shuffled.i" | sed 's/^/generated /'
  time_all patho.shuffled "$base" file shuffled jumps
  patho_ratio[shuffled]=$(paired_ratio shuffled file)
  patho_ratio[jumps]=$(paired_ratio jumps file)
  patho_what[shuffled]="board mail, $(stat -c %s "$base.f") bytes"
  rm -f "$base".* "${base}_shuffled".*

  base=$work/patho_same
  "$release/bench/make_patho" same "$base" $((patho * 400)) 1500 | sed 's/^/generated /'
  check_index "$base"
  # The issue of them all, whose state the timed runs find nothing after.
  "$release/plovard" -q -n "$base.state" "$base" /dev/null
  time_all patho.next "$base" next renfold
  patho_ratio[next]=$(paired_ratio next renfold)
  patho_what[next]="$((patho * 400)) messages of 1500 bytes"
  rm -f "$base".*

  base=$work/patho_cp437
  "$release/bench/make_mailbox" --profile board --cp437 100 "$base" "$(at_least_one $((patho / 5)))M" |
    sed 's/^/generated /'
  check_index "$base"
  time_all patho.cp437 "$base" file file_c
  patho_ratio[cp437]=$(paired_ratio file_c file)
  patho_what[cp437]="board mail, make_mailbox --cp437 100, $(stat -c %s "$base.f") bytes"
  rm -f "$base".*

  base=$work/patho_hyphens
  "$release/bench/make_patho" hyphens "$base" "$(at_least_one $((patho / 8)))M" | sed 's/^/generated /'
  "$release/bench/make_patho" hyphens "${base}_twin" "$(at_least_one $((patho / 8)))M" plain |
    sed 's/^/generated /'
  check_index "$base"
  check_index "${base}_twin"
  time_all patho.hyphens "$base" file twin
  patho_ratio[hyphens]=$(paired_ratio file twin)
  patho_what[hyphens]="$(stat -c %s "$base.f") bytes"
  rm -f "$base".* "${base}_twin".*
fi

# ---- the tables ---------------------------------------------------------------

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
per_mib() { awk -v us="$1" -v bytes="$2" 'BEGIN { printf "%.0f", us / (bytes / 1048576) }'; }
verdict() {  # verdict VALUE LIMIT
  awk -v v="$1" -v l="$2" 'BEGIN { if (v <= l) print "met"; else printf "missed by %.0f%%\n", (v / l - 1) * 100 }'
}

declare -A label=([dd]="dd bs=1M (floor)" [memchr]="memchr_floor (floor)"
                  [index]="memchr + index (floor)" [reads]="two reads (floor)"
                  [digest]="digest_floor (floor)" [renfold]=renfold
                  [file]="plovard 1 box /dev/null" [pipe]="plovard 1 box | cat"
                  [file_c]="  with -c cp437" [pipe_c]="  with -c cp437"
                  [file_m]="  with -m" [pipe_m]="  with -m")
declare -A short=([renfold]=renfold [file]="plovard /dev/null" [pipe]="plovard | cat")
line() { printf '%-26s %8s %8s %9s %8s %8s %8s %8s %10s\n' "$@" | sed 's/ *$//'; }
# floor_ratio US TAG.FLOOR: US against a floor, blank where the floor was
# not timed (the small mailboxes time only dd and memchr).
floor_ratio() { [ -z "${wall_us[$2]:-}" ] || ratio "$1" "${wall_us[$2]}"; }
row() {  # row TAG NAME
  local us=${wall_us[$1.$2]} text=${label[${2%_cmp}]} against=
  case $2 in *_cmp) text="  compared" ;; esac
  [ -z "${paired[$1.$2]:-}" ] || against=$(ratio "${paired[$1.$2]}" 1)
  line "$text" "$(secs "$us")" "$(rate "$us" "${bytes[$1]}")" "${rss_kib[$1.$2]}" \
    "$(floor_ratio "$us" "$1.dd")" "$(floor_ratio "$us" "$1.memchr")" \
    "$(floor_ratio "$us" "$1.reads")" "$(floor_ratio "$us" "$1.digest")" "$against"
}
table() {  # table TAG NAME...
  local tag=$1 name against=
  shift
  [ -z "${paired[$tag.renfold]:-}" ] || against="/ compared"
  line "" "wall s" "MiB/s" "peak KiB" "/ dd" "/ memchr" "/ reads" "/ digest" "$against"
  for name; do row "$tag" "$name"; done
}
target() {  # target TEXT VALUE LIMIT
  printf '  %-30s %6s  (at most %s: %s)\n' "$1" "$2" "$3" "$(verdict "$2" "$3")"
}

broken=
echo
echo "processor: $(processor)"
echo "median wall time of $repeat rounds, taken in turns; each mailbox in the page cache," \
     "dropped from it (posix_fadvise DONTNEED) and read back once before the rounds"
if [ -n "$prebuilt" ]; then
  echo "plovard digest check: one build only (--prebuilt $release)"
else
  echo "plovard digest of the Release build equals the Debug build's: yes"
fi
echo "renfold index equals the generator's index: yes"
if [ -n "$compare" ]; then
  echo "compared: the programs of $compare; their index equals the generator's: yes;" \
       "their digest and this build's: $compare_digests"
fi
for profile in "${profiles[@]}"; do
  echo
  echo "${title[$profile]} (make_mailbox --profile $profile):" \
       "$(mib_of "${bytes[$profile]}") MiB, ${messages[$profile]} messages"
  echo
  table "$profile" "${names[@]}"
  echo
  floor_ratio=$(ratio "${wall_us[$profile.memchr]}" "${wall_us[$profile.dd]}")
  renfold_ratio=$(ratio "${wall_us[$profile.renfold]}" "${wall_us[$profile.memchr]}")
  file_ratio=$(ratio "${wall_us[$profile.file]}" "${wall_us[$profile.dd]}")
  index_ratio=$(ratio "${wall_us[$profile.renfold]}" "${wall_us[$profile.index]}")
  digest_ratio=$(ratio "${wall_us[$profile.file]}" "${wall_us[$profile.digest]}")
  rss_max=$(printf '%s\n' "${rss_kib[$profile.renfold]}" "${rss_kib[$profile.file]}" \
              "${rss_kib[$profile.pipe]}" | sort -n | tail -n 1)
  echo "targets, ${title[$profile]}:"
  target "memchr floor / dd" "$floor_ratio" 1.50
  if [ "$(verdict "$floor_ratio" 1.50)" = met ]; then
    target "renfold / memchr floor" "$renfold_ratio" 1.30
  else
    broken+=" $profile:$floor_ratio"
    printf '  %-30s %6s  (no verdict: the floor is broken)\n' "renfold / memchr floor" "$renfold_ratio"
  fi
  target "renfold / index floor" "$index_ratio" 1.10
  target "plovard /dev/null / digest floor" "$digest_ratio" 1.15
  printf '  %-30s %6s  (no target: what the work on the bytes costs)\n' \
    "plovard /dev/null / two reads" "$(ratio "${wall_us[$profile.file]}" "${wall_us[$profile.reads]}")"
  target "plovard /dev/null / dd" "$file_ratio" "${plovard_limit[$profile]}"
  printf '  %-30s %6s  (at most 16384 KiB: %s)\n' "largest peak RSS, KiB" "$rss_max" \
    "$(verdict "$rss_max" 16384)"
  if [ -n "$compare" ]; then
    for name in renfold file pipe; do
      target "${short[$name]} / compared" "$(ratio "${paired[$profile.$name]}" 1)" 1.05
    done
  fi
  if [ -n "$cp437" ]; then
    for name in file pipe; do
      target "-c cp437 / without, ${short[$name]#plovard }" \
        "$(ratio "${converted[$profile.${name}_c]}" 1)" 1.50
    done
  fi
  for name in file pipe; do
    target "-m / without, ${short[$name]#plovard }" "$(ratio "${mime[$profile.${name}_m]}" 1)" 1.05
  done
done

if [ "$small" -gt 0 ]; then
  for profile in "${profiles[@]}"; do
    echo
    echo "${title[$profile]}: $(mib_of "${bytes[$profile.small]}") MiB"
    echo
    table "$profile.small" dd memchr renfold file pipe
  done
  echo
  echo "time per MiB and peak RSS of the small mailbox and of the big one:"
  printf '  %-34s %8s %8s %6s %9s %9s\n' "" "us/MiB" "us/MiB" "ratio" "peak KiB" "peak KiB"
  for profile in "${profiles[@]}"; do
    for name in renfold file pipe; do
      small_per=$(per_mib "${wall_us[$profile.small.$name]}" "${bytes[$profile.small]}")
      big_per=$(per_mib "${wall_us[$profile.$name]}" "${bytes[$profile]}")
      per_ratio=$(ratio "$big_per" "$small_per")
      printf '  %-34s %8s %8s %6s %9s %9s   (ratio at most 1.25: %s)\n' \
        "$profile: ${label[$name]}" "$small_per" "$big_per" "$per_ratio" \
        "${rss_kib[$profile.small.$name]}" "${rss_kib[$profile.$name]}" "$(verdict "$per_ratio" 1.25)"
    done
  done
fi

if [ "$patho" -gt 0 ]; then
  echo
  echo "hard cases, each beside its easy twin (the median of the rounds' ratios):"
  echo
  printf '  %-44s %8s %9s\n' "" "wall s" "peak KiB"
  patho_row() {  # patho_row TEXT TAG NAME
    printf '  %-44s %8s %9s\n' "$1" "$(secs "${wall_us[$2.$3]}")" "${rss_kib[$2.$3]}"
  }
  patho_row "plovard, index in order" patho.shuffled file
  patho_row "plovard, the same index shuffled" patho.shuffled shuffled
  patho_row "its reads alone (digest_floor --jumps)" patho.shuffled jumps
  patho_row "renfold" patho.next renfold
  patho_row "plovard -n, nothing new" patho.next next
  patho_row "plovard" patho.cp437 file
  patho_row "plovard -c cp437" patho.cp437 file_c
  patho_row "plovard, bodies of plain lines" patho.hyphens twin
  patho_row "plovard, bodies of 79- and 30-hyphen lines" patho.hyphens file
  echo
  echo "targets, hard cases:"
  echo "  (${patho_what[shuffled]}; ${patho_what[next]};"
  echo "   ${patho_what[cp437]}; hyphens ${patho_what[hyphens]})"
  target "shuffled / in order" "$(ratio "${patho_ratio[shuffled]}" 1)" 2.00
  printf '  %-30s %6s  (no target: what the reads alone cost)\n' "shuffled reads / in order" \
    "$(ratio "${patho_ratio[jumps]}" 1)"
  target "-n nothing new / renfold" "$(ratio "${patho_ratio[next]}" 1)" 0.20
  target "dense cp437, -c / without" "$(ratio "${patho_ratio[cp437]}" 1)" 2.00
  printf '  %-30s %6s  (no target)\n' "hyphens / plain lines" "$(ratio "${patho_ratio[hyphens]}" 1)"
fi

if [ -n "$broken" ]; then
  {
    echo
    echo "run.sh: WARNING: THE MEMCHR FLOOR IS BROKEN: it runs at (profile:ratio)$broken times dd (at most 1.50)."
    echo "run.sh: A scan that slow measures a fault of its own (a misaligned buffer, say),"
    echo "run.sh: not the speed of the machine; whatever is measured against it only looks fast."
  } >&2
fi
