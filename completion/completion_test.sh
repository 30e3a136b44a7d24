#!/bin/bash
# SPDX-License-Identifier: MIT
# Sources the bash completion and calls its functions as bash does on a Tab:
# COMP_WORDS holds the words of the command line, COMP_CWORD the one being
# completed, and the replies land in COMPREPLY.
#   completion_test.sh <completion script>
set -u
export LC_ALL=C
script=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
# shellcheck source-path=SCRIPTDIR source=corvane.bash
. "$script" || exit 1

# Two mailboxes, files that are no mailbox, a directory with a mailbox, and
# a directory whose name ends in .f, which is no mailbox file.
cd "$work" || exit 1
mkdir mail.d dir.f
touch box.f box.i sysop.f sysop.i notes.txt mail.d/inner.f mail.d/inner.i

# check WANT WORD...: completing the last WORD of the command line WORD...
# gives the replies WANT (blank-separated, in any order).
check() {
  local want=$1 got
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "_$1" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  # shellcheck disable=SC2086  # one word per reply
  want=$(printf '%s\n' $want | sort | tr '\n' ' ')
  if [ "$got" != "$want" ]; then
    echo "FAIL: '$*': got '$got', want '$want'"
    failures=$((failures + 1))
  fi
}

files='box.f box.i dir.f mail.d notes.txt sysop.f sysop.i'
mailboxes='box dir.f mail.d sysop'  # the directories to go into

check '-t -a -c -v -n -l -s -q -m -h -H --help --version' plovard -
check '--help --version' plovard --
check '-h' plovard -s -h
check '-H' plovard -v 9 -H
check '' plovard ''                            # the issue is a number
check "$mailboxes" plovard 1 ''
check 'sysop' plovard -s -t T -q 1 s
check 'box' plovard -t -q 1 b                  # -q is the title here
check 'mail.d/inner' plovard 1 mail.d/
check '' plovard 1 -                           # no options after the issue
check "$files" plovard 1 box ''                # the output file
check '' plovard 1 box out ''
check "$files" plovard -a ''
check 'notes.txt' plovard -q -a n
check '-anotes.txt' plovard -an
check '' plovard -t ''
check '' plovard -v 9 -t ''
check 'cp437 cp850 latin1 cp1252 utf-8' plovard -c ''
check 'cp437 cp850 cp1252' plovard -s -c c
check 'utf-8' plovard -c u
check '' plovard -c x
check '-ccp437 -ccp850 -ccp1252' plovard -cc
check "$mailboxes" plovard -c latin1 1 ''    # -c takes one argument
check 'box' plovard -c -q 1 b                  # -q is the value of -c here
# With -n no issue comes first: the mailbox, then the output file.
check "$files" plovard -n ''
check 'notes.txt' plovard -q -n n
check '-nnotes.txt' plovard -nn
check "$mailboxes" plovard -n box.state ''
check "$mailboxes" plovard -nbox.state -q ''
check 'sysop' plovard -q -n st -t T s
check "$files" plovard -n st box ''
check '' plovard -n st box out ''
check "$mailboxes" plovard -t -n 1 ''          # -n is the title here
# -l takes a number, and then the positionals come as before.
check '' plovard -l ''
check "$mailboxes" plovard -l 2048 1 ''
check 'box' plovard -l -q 1 b                  # -q is the value of -l here
check "$files" plovard -q -n st -l2048 box ''

check "$mailboxes" renfold ''
check 'sysop' renfold s
check '-q --help --version' renfold -
check "$mailboxes" renfold -q ''
check '--help --version' renfold -q -
check '' renfold box ''
check '' renfold -q box ''

for program in plovard renfold; do
  registered=$(complete -p "$program")
  [ "$registered" = "complete -o filenames -F _$program $program" ] || {
    echo "FAIL: $program: $registered"
    failures=$((failures + 1))
  }
done

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "the completion of plovard and renfold gives what each place on the command line takes"
