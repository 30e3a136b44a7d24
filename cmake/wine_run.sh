#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a Windows program under wine as a test runs a native one: quiet, with
# the command line decoded as UTF-8, in a wine prefix of its own.
#   wine_run.sh PROGRAM.exe [ARG...]
#   wine_run.sh --prefix-for PROGRAM.exe    creates the prefix, if need be
# The prefix is $WINEPREFIX, or the directory "wine" beside the program (the
# build tree). Creating one takes seconds and talks on standard error, so it
# is made once, under a lock, with its messages in a log file inside it.
set -u
create_only=0
if [ "${1:-}" = --prefix-for ]; then
  create_only=1
  shift
fi
[ $# -ge 1 ] || { echo "usage: wine_run.sh [--prefix-for] PROGRAM.exe [ARG...]" >&2; exit 2; }

if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX=$(cd "$(dirname "$1")" && pwd)/wine
fi
# No debug channels; wine decodes the command line and file names by the
# Unix locale; no downloads of Mono or Gecko, which console programs do not use.
WINEDEBUG=-all
LC_ALL=C.UTF-8
WINEDLLOVERRIDES='mscoree,mshtml='
export WINEPREFIX WINEDEBUG LC_ALL WINEDLLOVERRIDES

if [ ! -f "$WINEPREFIX/.created" ]; then
  mkdir -p "$WINEPREFIX" || exit 1
  (
    flock 9 || exit 1
    if [ ! -f "$WINEPREFIX/.created" ]; then
      wineboot --init > "$WINEPREFIX/wineboot.log" 2>&1 && : > "$WINEPREFIX/.created"
    fi
  ) 9> "$WINEPREFIX/.lock" || {
    echo "wine_run.sh: cannot create the wine prefix $WINEPREFIX; see $WINEPREFIX/wineboot.log" >&2
    exit 1
  }
fi
[ "$create_only" = 1 ] && exit 0

# A program starts in half a second when wine must start its own services
# first, in hundredths when another wine process is running. Programs that
# start while the services shut down can fail without a word, so one waiting
# process keeps them up for as long as programs are started here, and ends
# half a minute after the last.
keeper=$WINEPREFIX/keeper.pid
last_use=$WINEPREFIX/last-use
: > "$last_use"
(
  flock 9 || exit 0
  [ -f "$keeper" ] && kill -0 "$(cat "$keeper")" 2> /dev/null && exit 0
  # shellcheck disable=SC2016  # expanded by the inner shell
  setsid sh -c 'echo $$ > "$1"
    while [ -n "$(find "$2" -mmin -0.5)" ]; do sleep 1; done | wine cmd.exe' \
    sh "$keeper" "$last_use" < /dev/null > /dev/null 2>&1 9>&- &
  # The wine server and services that a program starts outlive it, holding
  # on to its standard output and error, and a test runner waits for those
  # to close: they are started here, by a program with none of them.
  wine cmd.exe /c exit < /dev/null > /dev/null 2>&1 9>&-
) 9> "$WINEPREFIX/.keeper.lock"
# Now and then the address space's random layout leaves no room for the
# block that wine maps at a fixed address, and the program never starts
# ("failed to map the shared user data"): a fixed layout, where the system
# allows one.
if setarch -R true 2> /dev/null; then
  exec setarch -R wine "$@"
fi
exec wine "$@"
