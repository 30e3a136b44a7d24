#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs ended from outside, as cron and a busy board end them: a signal in
# the middle of a run, and a memory limit too tight for the run's buffers.
# Either way the old index and the old digest stay whole, nothing is left
# beside them, and the run tells how it ended.
#   interrupted_runs.sh <plovard> <renfold> [sanitized]
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "$0")/../lib.sh"
plovard=$(abs "$1")
renfold=$(abs "$2")
sanitized=${3:-}
mkdir "$work/run" && cd "$work/run" || exit 1
posix_only "signals and memory limits" || exit 77

# listing: the directory's files and their bytes, one a line; FIFOs are left
# out.
listing() {
  for f in *; do
    [ -f "$f" ] && printf '%s %s\n' "$f" "$(od -An -c "$f" | tr -s ' \n' ' ')"
  done
}

# --- A signal while the run waits for its input. A FIFO stands in for a
# mailbox or an index that the run is still reading when the signal
# strikes: the new file is made by then.
# signal_case CASE SIGNAL NUMBER FIFO COMMAND...: the command, started with
# FIFO open for writing and one separator in it, gets SIGNAL (of that
# NUMBER) once its new file is there; it must end by that signal, with the
# directory as it was.
signal_case() {
  case_name=$1 signal=$2 number=$3 fifo=$4
  shift 4
  rm -f "$fifo" && mkfifo "$fifo"
  listing > "$work/before"
  # A command started in the background of a script ignores SIGINT unless
  # it is given its default back.
  env --default-signal="$signal" "$@" 2> "$work/err" &
  pid=$!
  exec 3> "$fifo"
  printf '\001\001\001\001' >&3
  waited=0
  until new_file_made "$pid"; do
    sleep 0.05
    waited=$((waited + 1))
    [ "$waited" -lt 200 ] || { fail "$case_name: no new file after 10 s"; break; }
  done
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  exec 3>&-
  rm -f "$fifo"
  want=$((128 + number))
  [ "$status" = "$want" ] || fail "$case_name: exit status $status, want $want (killed by $signal)"
  listing > "$work/after"
  cmp -s "$work/before" "$work/after" || {
    fail "$case_name: the directory changed"
    diff "$work/before" "$work/after"
  }
}

printf 'the old index\n' > live.i
signal_case "renfold, SIGTERM" TERM 15 live.f "$renfold" -q live
signal_case "renfold, SIGHUP" HUP 1 live.f "$renfold" -q live
{ separator; printf 'Subject: one\r\n\r\nbody\r\n'; separator; } > box.f
"$renfold" -q box
printf 'the old digest\r\n' > digest.txt
# The index is read first: plovard waits there with its output file made.
signal_case "plovard, SIGINT" INT 2 box.i "$plovard" -q 1 box digest.txt
"$renfold" -q box
signal_case "plovard, SIGTERM" TERM 15 box.i "$plovard" -q 1 box digest.txt
"$renfold" -q box
rm -f digest.txt
signal_case "plovard, no earlier digest, SIGTERM" TERM 15 box.i "$plovard" -q 1 box digest.txt
"$renfold" -q box

# --- A memory limit that lets a program start but not take its buffers.
# The sanitizers reserve far more address space than any limit here allows.
if [ -n "$sanitized" ]; then
  echo "skip: out of memory under a limit (sanitized build)"
  finish
  exit
fi
# The least address space in which plovard starts at all, to 100 KiB.
low=1000 high=200000
while [ $((high - low)) -gt 100 ]; do
  mid=$(((low + high) / 2))
  if (ulimit -v "$mid" && "$plovard" --version) > /dev/null 2>&1; then high=$mid; else low=$mid; fi
done
printf 'the old digest\r\n' > digest.txt
listing > "$work/before"
# limited CASE STATUS COMMAND...: run under the limit, it says "out of
# memory", ends with STATUS and leaves the directory as it was.
limited() {
  case_name=$1 want_status=$2
  shift 2
  (ulimit -v "$high" && exec "$@") > "$work/out" 2> "$work/err"
  status=$?
  [ "$status" = "$want_status" ] || fail "$case_name: exit status $status, want $want_status"
  printf 'out of memory\n' | cmp -s - "$work/err" ||
    { fail "$case_name: standard error is not \"out of memory\""; cat "$work/err"; }
  listing > "$work/after"
  cmp -s "$work/before" "$work/after" || fail "$case_name: the directory changed"
}
limited "plovard under a memory limit of $high KiB" 1 "$plovard" -q 1 box digest.txt
limited "renfold under a memory limit of $high KiB" 255 "$renfold" -q box

finish "every interrupted run left the files whole"
