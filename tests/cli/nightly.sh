#!/bin/sh
# SPDX-License-Identifier: MIT
# plovard -n STATEFILE, the nightly issue: its number and its messages come
# from the state file that the last run left, nothing is made when no mail
# came, and the state file is never one of the run's other files. Last, the
# README's cron line, run as cron runs it, for three nights, and once with
# a transport that fails.
#   nightly.sh <plovard> <fixture dir> <examples dir> <renfold> <source dir>
here=$PWD
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
renfold=$(cd "$here" && abs "$4")
src=$(cd "$here" && abs "$5")

# The board's messages; a message's bytes are those between its separators.
m_one='Subject: one\r\n\r\nfirst\r\n'
m_two='Subject: two\r\n\r\nsecond\r\n'
m_three='Subject: three\r\n\r\nthird\r\n'
m_four='Subject: four\r\n\r\nfourth\r\n'
m_five='Subject: five\r\n\r\nfifth\r\n'
m_six='Subject: six\r\n\r\nsixth\r\n'
# The FNV-1a hashes (64 bits) of the bytes of three, five and six, which a
# state file records of an issue's last message.
hash_three=7c53a5e7d79686ff
hash_five=4d8c8528b34975e5
hash_six=f071af058ac0977a

# board MESSAGE...: box.f as the board leaves it, each message between two
# separators, indexed by renfold.
board() {
  separator > box.f
  for m in "$@"; do
    bytes_of "$m" >> box.f
    separator >> box.f
  done
  "$renfold" -q box || fail "renfold box"
}

# status VOLUME ISSUE [OUTFILE]: the status lines of a run on box.
status() {
  if [ $# -ge 3 ]; then status_lines DEFAULT "$1" "$2" box "$3"; else status_lines DEFAULT "$1" "$2" box; fi
}
# status_of_nothing VOLUME ISSUE: those of a run that finds no new mail.
status_of_nothing() {
  status_lines DEFAULT "$1" "$2"
  printf 'Taking input from mailbox box\\nno new messages in mailbox file box.f\\n'
}
lost_warning() {
  printf 'warning: the last message of issue %d was not found in mailbox file box.f; ' "$1"
  printf 'the digest holds every message\\n'
}

# --- Night after night: issue 1 of every message, then issue 2 of the two
# that came since, then nothing.
board "$m_one" "$m_two" "$m_three"
issue DEFAULT 1 1 "$m_one" "$m_two" "$m_three" > "$work/want.1"
run "first run: no state, issue 1 of every message" 0 '' "$(status 1 1 out.txt)" \
  -f out.txt "@$work/want.1" -f st "1 1 59 25 $hash_three\\n" -- \
  "$plovard" -v 1 -n st box out.txt
board "$m_one" "$m_two" "$m_three" "$m_four" "$m_five"
issue DEFAULT 1 2 "$m_four" "$m_five" > "$work/want.2"
cp st st.1
run "second run: issue 2 of the two new messages" 0 '' "$(status 1 2 out.txt)" \
  -f out.txt "@$work/want.2" -f st "1 2 117 24 $hash_five\\n" -- \
  "$plovard" -v 1 -n st box out.txt
# Nothing new: no output file is made or replaced, nothing goes to standard
# output, the state stays; exit status 2.
run "nothing new" 2 '' "$(status_of_nothing 1 3)" -k -- "$plovard" -v 1 -n st box new.txt
run "nothing new, standard output" 2 '' "$(status_of_nothing 1 3)" -k -- "$plovard" -v 1 -n st box
run "nothing new, an earlier output file" 2 '' "$(status_of_nothing 1 3)" -k -- \
  "$plovard" -v 1 -n st box out.txt
run "nothing new, -q" 2 '' '' -k -- "$plovard" -q -v 1 -n st box out.txt
# The last -n counts.
run "the last -n counts" 2 '' '' -k -- "$plovard" -q -n st.1 -v 1 -nst box out.txt
# Mail that came after the last renfold is told all the same.
cp box.f box.f.keep
{ bytes_of "$m_six"; separator; } >> box.f
run "nothing new, mail in no record" 2 '' \
  "$(status_lines DEFAULT 1 3)Taking input from mailbox box\\n$(unindexed_warning 1 box.f)no new messages in mailbox file box.f\\n" \
  -k -- "$plovard" -v 1 -n st box out.txt
mv box.f.keep box.f

# --- The number: the issue after the state's in the same volume, 1 in
# another; the messages are those after the last issue's all the same.
board "$m_one" "$m_two" "$m_three" "$m_four" "$m_five" "$m_six"
for volume in 1 2; do
  cp st "st.$volume"
  number=$((volume == 1 ? 3 : 1))
  issue DEFAULT "$volume" "$number" "$m_six" > "$work/want.issue"
  run "-v $volume after issue 2 of volume 1: issue $number" 0 '' "$(status "$volume" "$number" out.txt)" \
    -f out.txt "@$work/want.issue" -f "st.$volume" "$volume $number 145 23 $hash_six\\n" -- \
    "$plovard" -v "$volume" -n "st.$volume" box out.txt
done
# Past issue 32767 the number wraps as an integer argument does.
printf '1 32767 117 24 %s\r\n' "$hash_five" > st.wrap
issue DEFAULT 1 -32768 "$m_six" > "$work/want.issue"
run "issue 32767 is followed by -32768" 0 '' "$(status 1 -32768 out.txt)" \
  -f out.txt "@$work/want.issue" -f st.wrap "1 -32768 145 23 $hash_six\\n" -- \
  "$plovard" -v 1 -n st.wrap box out.txt

# --- The board compacts the mailbox: the last issue's last message moved,
# and is found by its length and hash.
board "$m_three" "$m_four" "$m_five" "$m_six"
cp st st.moved
issue SYSOP 1 3 "$m_six" > "$work/want.issue"
run "the last message moved" 0 '' "$(status_lines SYSOP 1 3 box out.txt)" \
  -f out.txt "@$work/want.issue" -f st.moved "1 3 90 23 $hash_six\\n" -- \
  "$plovard" -t SYSOP -v 1 -n st.moved box out.txt
# It is gone: every message, and a warning.
board "$m_one" "$m_two" "$m_three" "$m_four" "$m_six"
cp st st.gone
issue DEFAULT 1 3 "$m_one" "$m_two" "$m_three" "$m_four" "$m_six" > "$work/want.issue"
run "the last message gone" 0 '' "$(status 1 3 out.txt)$(lost_warning 2)" \
  -f out.txt "@$work/want.issue" -f st.gone "1 3 117 23 $hash_six\\n" -- \
  "$plovard" -v 1 -n st.gone box out.txt

# The state after issue 1 of the first three messages.
issue_1="1 1 59 25 $hash_three\\n"
# Two copies of it, once the board moved it (the first message compacted
# away and the message posted again later): the issue goes on after the
# first copy in the index, which may repeat mail but never skips any.
board "$m_two" "$m_three" "$m_four" "$m_three" "$m_five"
printf '%b' "$issue_1" > st.copies
issue DEFAULT 1 2 "$m_four" "$m_three" "$m_five" > "$work/want.issue"
run "two copies of the last message: the issue goes on after the first" 0 '' \
  "$(status 1 2 out.txt)" -f out.txt "@$work/want.issue" -f st.copies "1 2 119 24 $hash_five\\n" -- \
  "$plovard" -v 1 -n st.copies box out.txt

# --- An issue is never made from a stale index. The board compacted its
# mailbox after renfold (the fourth message deleted), so the issue's records
# no longer match it: the run fails before anything is committed, with the
# counts of the issue's records alone, and writes no warning; the state and
# an output file stay as they were. Once renfold has run, the next run makes
# the issue that follows the last one.
board "$m_one" "$m_two" "$m_three" "$m_four" "$m_five"
{
  separator
  for m in "$m_one" "$m_two" "$m_three" "$m_five"; do bytes_of "$m"; separator; done
} > box.f
stale_error=$(mismatch_warning 2 2 box.f | sed 's/^warning: //')
printf '%b' "$issue_1" > st.stale
"$plovard" -q -v 1 -n st.stale box > /dev/null 2>&1  # makes its lock file
printf '%b' "$issue_1" > st.stale
rm -f out.txt
run "a stale index: no issue, no output file" 1 '' "$(status 1 2 out.txt)$stale_error" -k -- \
  "$plovard" -v 1 -n st.stale box out.txt
printf 'an earlier digest\r\n' > out.txt
run "a stale index: an existing output file stays" 1 '' "$(status 1 2 out.txt)$stale_error" -k -- \
  "$plovard" -v 1 -n st.stale box out.txt
run "a stale index: nothing on standard output" 1 '' "$(status 1 2)$stale_error" -k -- \
  "$plovard" -v 1 -n st.stale box
"$renfold" -q box
issue DEFAULT 1 2 "$m_five" > "$work/want.issue"
run "a stale index: after renfold, the next issue" 0 '' "$(status 1 2 out.txt)" \
  -f out.txt "@$work/want.issue" -f st.stale "1 2 88 24 $hash_five\\n" -- \
  "$plovard" -v 1 -n st.stale box out.txt
# Of standard output, what went out before the check stays (a pipe cannot
# take it back), and what the writer still holds is dropped: a digest of
# more than the writer's buffer stops short of its end. The third message
# compacted away.
{
  separator
  printf 'Subject: long\r\n\r\n'
  long_line 1500000 x
  printf '\r\n'
  separator
  for m in "$m_one" "$m_two" "$m_four"; do bytes_of "$m"; separator; done
} > box.f
"$renfold" -q box
{
  separator
  printf 'Subject: long\r\n\r\n'
  long_line 1500000 x
  printf '\r\n'
  separator
  for m in "$m_one" "$m_two"; do bytes_of "$m"; separator; done
} > box.f
"$plovard" -q -v 1 1 box > "$work/whole.out" 2> /dev/null
rm -f st.cut
"$plovard" -q -v 1 -n st.cut box > "$work/cut.out" 2> "$work/cut.err"
status=$?
[ "$status" = 1 ] || fail "a stale index, a long digest on standard output: exit status $status, want 1"
expect "a stale index, a long digest on standard output: standard error" \
  "$(mismatch_warning 1 4 box.f | sed 's/^warning: //')" "$work/cut.err"
[ -e st.cut ] && fail "a stale index, a long digest on standard output: a state file was made"
mask "$work/whole.out" > "$work/whole.masked"
mask "$work/cut.out" > "$work/cut.masked"
cut_size=$(wc -c < "$work/cut.masked")
[ "$cut_size" -gt 0 ] && [ "$cut_size" -lt "$(wc -c < "$work/whole.masked")" ] &&
  head -c "$cut_size" "$work/whole.masked" | cmp -s - "$work/cut.masked" ||
  fail "a stale index, a long digest on standard output: not a part of the digest that stops short ($cut_size bytes)"

# --- One run at a time on a state file. The first run makes the lock file
# STATE.lock, empty, with the bits 0666 less the umask; a run while another
# process holds its lock is refused, with nothing written and the state as
# it was; once the lock is released, the same run makes the issue. The lock
# file stays the one file it was made.
board "$m_one" "$m_two" "$m_three" "$m_four" "$m_five"
issue DEFAULT 1 2 "$m_four" "$m_five" > "$work/want.issue"
printf '%b' "$issue_1" > st.lk
rm -f st.lk.lock
run "the first run makes the lock file" 0 '' "$(status 1 2 out.txt)" -f out.txt "@$work/want.issue" \
  -f st.lk "1 2 117 24 $hash_five\\n" -f st.lk.lock '' -- "$plovard" -v 1 -n st.lk box out.txt
lock_file=$(ls -i st.lk.lock)
if posix_only "the bits of a new file"; then
  bits=$(printf '%o' $((0666 & ~$(umask))))
  [ "$(stat -c %a st.lk.lock)" = "$bits" ] || fail "lock file bits: $(stat -c %a st.lk.lock), want $bits"
fi
printf '%b' "$issue_1" > st.lk
in_use='state file st.lk is in use by another run\n'
# As another run holds it: flock(1) takes the lock that flock(2) takes,
# which the lock of a Windows program under wine is not.
if posix_only "flock(1), whose lock is not the one of a Windows program"; then
  run "flock(1) holds the lock: refused" 1 '' "$in_use" -k -- \
    flock st.lk.lock "$plovard" -v 1 -n st.lk box out.txt
  run "flock(1) holds the lock: refused, -q, standard output" 1 '' "$in_use" -k -- \
    flock st.lk.lock "$plovard" -q -v 1 -n st.lk box
fi
# Another run indeed: a plovard of a long digest into a FIFO that nobody
# reads yet, which took its lock before it wrote its first byte.
{ separator; printf 'Subject: long\r\n\r\n'; long_line 1048576 x; printf '\r\n'; separator; } > long.f
"$renfold" -q long
# Opened for reading and writing, the FIFO has a reader from the start, so
# that no open waits; every wait has its bound.
mkfifo "$work/held"
exec 3<> "$work/held"
timeout 120 "$plovard" -q -v 1 -n st.lk long > "$work/held" 2> "$work/holder.err" &
holder=$!
timeout 60 dd bs=1 count=1 <&3 > /dev/null 2>&1 || fail "the run that holds the lock wrote nothing"
run "another plovard holds the lock: refused" 1 '' "$in_use" -k -- "$plovard" -v 1 -n st.lk box out.txt
# Drained to its end, which comes once the writers are gone: the holder,
# then this script's side.
timeout 120 cat "$work/held" 3<&- > /dev/null &
drain=$!
wait "$holder" || fail "the run that held the lock: exit status $?"
exec 3<&-
wait "$drain" || fail "the FIFO of the run that held the lock was not drained"
expect "the run that held the lock: standard error" \
  'warning: the last message of issue 1 was not found in mailbox file long.f; the digest holds every message\n' \
  "$work/holder.err"
printf '%b' "$issue_1" > st.lk
run "the lock released: the same run makes the issue" 0 '' "$(status 1 2 out.txt)" \
  -f out.txt "@$work/want.issue" -f st.lk "1 2 117 24 $hash_five\\n" -- \
  "$plovard" -v 1 -n st.lk box out.txt
[ "$(ls -i st.lk.lock)" = "$lock_file" ] || fail "the lock file was made anew: $(ls -i st.lk.lock), was $lock_file"
[ -s st.lk.lock ] && fail "the lock file was written"
rm -f long.f long.i

board "$m_one" "$m_two" "$m_three" "$m_four" "$m_five" "$m_six"
# --- The state file is replaced as an output file is: its permission bits
# kept, a symbolic link named as it kept and what it leads to replaced.
if posix_only "permission bits and symbolic links"; then
  mkdir keep && cp st keep/st && chmod 600 keep/st && ln -s keep/st st.link
  issue DEFAULT 1 3 "$m_six" > "$work/want.issue"
  run "a state file by a symbolic link, with its bits" 0 '' "$(status 1 3 out.txt)" \
    -f out.txt "@$work/want.issue" -f keep/st "1 3 145 23 $hash_six\\n" -- \
    "$plovard" -v 1 -n st.link box out.txt
  [ -L st.link ] || fail "the symbolic link named as the state file is gone"
  [ "$(stat -c %a keep/st)" = 600 ] || fail "state file bits: $(stat -c %a keep/st), want 600"
  [ "$(ls keep)" = st ] || fail "a file left beside the state file: $(ls keep)"
  rm -r keep st.link
fi

# --- To standard output, with -q: the transport headers name the issue.
cp st st.out
{ transport DEFAULT 1 3; issue DEFAULT 1 3 "$m_six"; } > "$work/want.issue"
run "standard output, -q" 0 "@$work/want.issue" '' -f st.out "1 3 145 23 $hash_six\\n" -- \
  "$plovard" -q -v 1 -n st.out box
# An empty index: nothing new, whatever the state.
rm -f st.none
: > box.i
run "an empty index, no state" 2 '' "$(status_lines DEFAULT 1 1)Taking input from mailbox box\\n$(unindexed_warning 6 box.f)no new messages in mailbox file box.f\\n" \
  -c st.none.lock -- "$plovard" -v 1 -n st.none box out.txt
"$renfold" -q box

# --- State files that give no state: refused before the banner, and every
# file is left as it was but the lock file, which comes first.
# refused CASE REPORT STATEFILE [ARG...]: 'plovard -v 1 -n STATEFILE ARG...
# box out.txt' exits 1 with REPORT alone.
refused() {
  case_name=$1 report=$2 state=$3
  shift 3
  run "$case_name" 1 '' "$report" -c "$state.lock" -- "$plovard" -v 1 -n "$state" "$@" box out.txt
}
invalid() { printf 'state file %s is not valid!\\n' "$(literal "$1")"; }
for line in '' '1 2 117 24\n' '1 2 117 24 4D8C8528B34975E5\n' "1 2 117 24 $hash_five" \
  "1 2 117 24 $hash_five\\n\\n" "x 2 117 24 $hash_five\\n"; do
  printf '%b' "$line" > bad.state
  refused "a state file holding '$line'" "$(invalid bad.state)" bad.state
  refused "-q, a state file holding '$line'" "$(invalid bad.state)" bad.state -q
done
mkdir dir.state
refused "a state file that cannot be read" "can't open state file: $directory_open_error\\n" \
  dir.state
input() { printf 'state file %s is an input file!\\n' "$(literal "$1")"; }
printf 'Notes\r\n' > notes.txt
ln box.f box.link
cp st out.txt
for state in box.f box.i notes.txt box.link out.txt; do
  refused "the state file is $state" "$(input "$state")" "$state" -a notes.txt
done
if posix_only "symbolic links"; then
  ln -s box.i index.link
  refused "the state file is the index by a symbolic link" "$(input index.link)" index.link
fi
if posix_only "standard output on a file: wine gives an inherited handle no identity"; then
  run "the state file is standard output" 1 '' "$(input out.txt)" -c out.txt.lock -- \
    appending out.txt "$plovard" -v 1 -n out.txt box
fi
# An output file of the state file's name that this run would make, by any
# name that leads there: refused once both new files are written, and
# neither file is made.
rm -f out.txt
run "the state file becomes the output" 1 '' "$(status 1 1 out.txt)$(input out.txt)" \
  -k -- "$plovard" -v 1 -n out.txt box out.txt
run "the state file becomes the output, by another name" 1 '' \
  "$(status 1 1 out.txt)$(input ./out.txt)" -k -- "$plovard" -v 1 -n ./out.txt box out.txt
if posix_only "symbolic links"; then
  ln -s out.txt dangling.state
  run "the state file is a link to the output, which is not there yet" 1 '' \
    "$(status 1 1 out.txt)$(input dangling.state)" -c dangling.state.lock -- \
    "$plovard" -v 1 -n dangling.state box out.txt
  rm -f dangling.state dangling.state.lock
fi

# --- A state that cannot be written: told before the digest's rename, so
# neither file changes, exit status 1.
run "a state file in a missing directory" 1 '' \
  "$(status 1 1 out.txt)error writing state file: No such file or directory\\n" \
  -k -- "$plovard" -v 1 -n no/such/st box out.txt
printf 'an earlier digest\r\n' > out.txt
if full_fs "$work/full"; then
  cp st "$work/full/st"
  : > "$work/full/st.lock"
  long_line 16384 x > "$work/full/fill" 2> /dev/null
  run "a state file on a full disk" 1 '' \
    "$(status 1 3 out.txt)error writing state file: No space left on device\\n" \
    -k -f out.txt 'an earlier digest\r\n' -f "$work/full/st" "1 2 117 24 $hash_five\\n" -- \
    "$plovard" -v 1 -n "$work/full/st" box out.txt
  [ "$(ls "$work/full")" = "fill${nl}st${nl}st.lock" ] || fail "a state file on a full disk: $(ls "$work/full")"
fi
rm -f out.txt

# --- The README's cron line, run as cron runs it: an environment of PATH
# and SHELL alone, the mailbox and the digest where the README's M and D
# say, but below this directory. A stand-in transport records each mail it
# is handed; since no test can put it at /usr/sbin/rmail, the line's path
# to the transport is changed to the stand-in's. The administrivia file is
# beside the mailbox, where the line's -a names it, and not in the job's
# current directory, where plovard would look for it by default.
readme=$src/README.md
cron=$(sed -n '/^    M=\/bbs\/mail\/sysop$/,/^    30 2 \* \* \*  /p' "$readme")
[ -n "$cron" ] || fail "no cron job with M=/bbs/mail/sysop in $readme"
# shellcheck disable=SC2016  # the line as the README spells it
case $cron in
  *' while plovard -q -n $M.state -l 2048 '*'; do '*' || break; done') ;;
  *) fail "the README's cron job is no loop of plovard -n -l 2048: $cron" ;;
esac
# How the README sends by hand the issue that the transport did not take.
by_hand=$(sed -n 's/^    \(\/usr\/sbin\/rmail [^ ]* < \/var\/tmp\/[^ ]*\)$/\1/p' "$readme")
[ -n "$by_hand" ] || fail "the README does not say how to send the digest by hand"
mkdir -p cron/bin cron/bbs cron/tmp cron/mail
cron_dir=$PWD/cron
admin='Send contributions to sysop@bbs.corvane.invalid.\r\n'
printf '%b' "$admin" > cron/bbs/admin.txt
# The programs by name on the PATH; the launcher of the Windows programs
# finds its wine prefix by itself.
for program in plovard renfold; do
  case $program in plovard) command=$plovard ;; *) command=$renfold ;; esac
  # shellcheck disable=SC2016  # expanded by the stand-in
  printf '#!/bin/sh\nexec %s "$@"\n' "'$command'" > "cron/bin/$program"
  chmod +x "cron/bin/$program"
done
# The stand-in transport keeps mail N as mail.N; it refuses the mail whose
# number the file 'refuse' holds, as a transport that fails does.
# shellcheck disable=SC2016  # expanded by the stand-in
printf '#!/bin/sh\nn=$(($(ls %s | wc -l) + 1))\n' "'$cron_dir/mail'" > cron/bin/rmail
# shellcheck disable=SC2016  # expanded by the stand-in
printf 'if [ "$(cat %s 2> /dev/null)" = "$n" ]; then echo "rmail: refused"; exit 75; fi\n' \
  "'$cron_dir/refuse'" >> cron/bin/rmail
# shellcheck disable=SC2016  # expanded by the stand-in
printf '{ echo "to: $*"; cat; } > %s/mail.$n\n' "'$cron_dir/mail'" >> cron/bin/rmail
chmod +x cron/bin/rmail
substitute() {
  sed -e 's/^    //' -e 's/^30 2 \* \* \*  //' -e 's/\\%/%/g' \
    -e "s|/bbs/mail/|$cron_dir/bbs/|g" -e "s|/var/tmp/|$cron_dir/tmp/|g" \
    -e "s|/usr/sbin/rmail|$cron_dir/bin/rmail|g"
}
job=$(printf '%s\n' "$cron" | substitute)
by_hand=$(printf '%s\n' "$by_hand" | substitute)
# as_cron COMMAND: COMMAND run in the job's directory as cron runs it, with
# what it writes (which cron would mail) in $work/cron.out.
as_cron() {
  (cd "$cron_dir" && emptied_env PATH="$cron_dir/bin:/usr/bin:/bin" SHELL=/bin/sh /bin/sh -c "$1") \
    > "$work/cron.out" 2>&1
}
# night N WRITTEN MESSAGE...: the board holds these messages, then the job
# runs, and writes WRITTEN, which cron would mail.
night() {
  n=$1 written=$2
  shift 2
  separator > cron/bbs/sysop.f
  for m in "$@"; do bytes_of "$m" >> cron/bbs/sysop.f; separator >> cron/bbs/sysop.f; done
  as_cron "$job"
  expect "night $n: what the job wrote (cron would mail it)" "$written" "$work/cron.out"
}
# Messages of 614418 bytes: three of them fit in 2048 KiB, four do not. In
# the mailbox file the one of N starts at 4 + (N - 1) * 614422.
big() {
  printf 'Subject: big %s\\r\\n\\r\\n' "$1"
  awk -v c="$1" 'BEGIN { l = sprintf("%078d", 0); gsub(/0/, c, l); for (i = 0; i < 7680; i++) printf "%s\\r\\n", l }'
}
b1=$(big 1) b2=$(big 2) b3=$(big 3) b4=$(big 4) b5=$(big 5) b6=$(big 6) b7=$(big 7) b8=$(big 8) b9=$(big 9)
# The FNV-1a hash of b6, the last message of issue 2.
hash_b6=a39380c5ff933333
# The job's volume is the year of its own clock: the year before the nights
# or, past a New Year's midnight in between, the one after them.
year_before=$(emptied_env date +%Y)
# The long stamps show the zone of the job's environment, which is the
# system's.
zone='[-+][0-9]\{4\}'
# mailed MAIL ISSUE MESSAGE...: mail number MAIL of the stand-in holds the
# issue of these messages, in one of the two years' volumes.
mailed() {
  mail=$1 number=$2
  shift 2
  if [ -f "cron/mail/mail.$mail" ]; then
    mask "cron/mail/mail.$mail" "$zone" > "$work/got.mail"
  else
    fail "cron: no mail $mail" && return
  fi
  for year in "$year_after" "$year_before"; do
    volume=$((year - 1900))
    { echo "to: sysop-list@example.org"; transport SYSOP "$volume" "$number"; issue SYSOP "$volume" "$number" "$@"; } \
      > "$work/want.mail"
    cmp -s "$work/want.mail" "$work/got.mail" && break
  done
  same "cron: mail $mail, issue $number" "$work/want.mail" "$work/got.mail"
}
# Night 1: a backlog of seven messages, three issues; night 2: one issue of
# the two that came; night 3: nothing.
night 1 '' "$b1" "$b2" "$b3" "$b4" "$b5" "$b6" "$b7"
night 2 '' "$b1" "$b2" "$b3" "$b4" "$b5" "$b6" "$b7" "$b8" "$b9"
night 3 '' "$b1" "$b2" "$b3" "$b4" "$b5" "$b6" "$b7" "$b8" "$b9"
year_after=$(emptied_env date +%Y)
[ "$(ls cron/mail | tr '\n' ' ')" = "mail.1 mail.2 mail.3 mail.4 " ] ||
  fail "cron: want four mails, got: $(ls cron/mail)"
mailed 1 1 "$b1" "$b2" "$b3"
mailed 2 2 "$b4" "$b5" "$b6"
mailed 3 3 "$b7"
mailed 4 4 "$b8" "$b9"
# Each issue's records add up to at most the limit; the digest is larger.
[ "$(wc -c < cron/mail/mail.1)" -gt $((3 * 614418)) ] || fail "cron: mail 1 is no larger than its messages"

# A transport that fails on the second issue of a backlog: the loop stops
# at once, no third issue is made, D still holds the second and the state
# is the one of it. Sent by hand as the README says, and the next night
# goes on with the third.
rm -f cron/mail/* cron/bbs/sysop.state
echo 2 > cron/refuse
year_before=$(emptied_env date +%Y)
night 1 'rmail: refused\n' "$b1" "$b2" "$b3" "$b4" "$b5" "$b6" "$b7"
year_after=$(emptied_env date +%Y)
[ "$(ls cron/mail)" = mail.1 ] || fail "a failing transport: want one mail, got: $(ls cron/mail)"
mask cron/tmp/sysop-digest.txt "$zone" > "$work/got.digest"
for year in "$year_after" "$year_before"; do
  volume=$((year - 1900))
  { transport SYSOP "$volume" 2; issue SYSOP "$volume" 2 "$b4" "$b5" "$b6"; } > "$work/want.digest"
  want_state="$volume 2 3072114 614418 $hash_b6"
  cmp -s "$work/want.digest" "$work/got.digest" && break
done
same "a failing transport: D holds issue 2" "$work/want.digest" "$work/got.digest"
expect "a failing transport: the state of issue 2" "$want_state\\n" cron/bbs/sysop.state
rm cron/refuse
as_cron "$by_hand"
expect "sent by hand: what it wrote" '' "$work/cron.out"
night 2 '' "$b1" "$b2" "$b3" "$b4" "$b5" "$b6" "$b7"
[ "$(ls cron/mail | tr '\n' ' ')" = "mail.1 mail.2 mail.3 " ] ||
  fail "a failing transport, then by hand: want three mails, got: $(ls cron/mail)"
mailed 1 1 "$b1" "$b2" "$b3"
mailed 2 2 "$b4" "$b5" "$b6"
mailed 3 3 "$b7"

finish
