#!/bin/sh
# SPDX-License-Identifier: MIT
# plovard -n STATEFILE, the nightly issue: its number and its messages come
# from the state file that the last run left, nothing is made when no mail
# came, and the state file is never one of the run's other files. Last, the
# README's cron line, run as cron runs it, for three nights.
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

# issue TITLE VOLUME ISSUE MESSAGE...: the digest of these messages, each
# with its subject as the topic (every message above has a Subject: line
# and none of Date: or From:).
issue() {
  title=$1 volume=$2 number=$3
  shift 3
  front "$title" "$volume" "$number"
  for m in "$@"; do topic "$(printf '%b' "$m" | head -n 1 | tr -d '\r' | sed 's/^Subject: //')"; done
  printf '\r\n'
  rule
  for m in "$@"; do
    printf '%b' "$default_date$default_from$m"
    message_end
  done
  trailer "$title" "$volume" "$number"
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
  -k -- "$plovard" -v 1 -n st.none box out.txt
"$renfold" -q box

# --- State files that give no state: refused before the banner, and every
# file is left as it was.
# refused CASE REPORT STATEFILE [ARG...]: 'plovard -v 1 -n STATEFILE ARG...
# box out.txt' exits 1 with REPORT alone.
refused() {
  case_name=$1 report=$2 state=$3
  shift 3
  run "$case_name" 1 '' "$report" -k -- "$plovard" -v 1 -n "$state" "$@" box out.txt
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
  run "the state file is standard output" 1 '' "$(input out.txt)" -k -- \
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
    "$(status 1 1 out.txt)$(input dangling.state)" -k -- \
    "$plovard" -v 1 -n dangling.state box out.txt
  rm dangling.state
fi

# --- A state that cannot be written: told before the digest's rename, so
# neither file changes, exit status 1.
run "a state file in a missing directory" 1 '' \
  "$(status 1 1 out.txt)error writing state file: No such file or directory\\n" \
  -k -- "$plovard" -v 1 -n no/such/st box out.txt
printf 'an earlier digest\r\n' > out.txt
if full_fs "$work/full"; then
  cp st "$work/full/st"
  long_line 16384 x > "$work/full/fill" 2> /dev/null
  run "a state file on a full disk" 1 '' \
    "$(status 1 3 out.txt)error writing state file: No space left on device\\n" \
    -k -f out.txt 'an earlier digest\r\n' -f "$work/full/st" "1 2 117 24 $hash_five\\n" -- \
    "$plovard" -v 1 -n "$work/full/st" box out.txt
  [ "$(ls "$work/full")" = "fill${nl}st" ] || fail "a state file on a full disk: $(ls "$work/full")"
fi
rm -f out.txt

# --- The README's cron line, run as cron runs it: an environment of PATH
# and SHELL alone, the mailbox and the digest where the README's M and D
# say, but below this directory. A stand-in transport records each mail it
# is handed; since no test can put it at /usr/sbin/rmail, the line's path
# to the transport is changed to the stand-in's.
readme=$src/README.md
cron=$(sed -n '/^    M=\/bbs\/mail\/sysop$/,/^    30 2 \* \* \*  /p' "$readme")
[ -n "$cron" ] || fail "no cron job with M=/bbs/mail/sysop in $readme"
# shellcheck disable=SC2016  # the line as the README spells it
case $cron in *' plovard -q -n $M.state '*) ;; *) fail "the README's cron job has no -n: $cron" ;; esac
mkdir -p cron/bin cron/bbs cron/tmp cron/mail
cron_dir=$PWD/cron
# The programs by name on the PATH; the launcher of the Windows programs
# finds its wine prefix by itself.
for program in plovard renfold; do
  case $program in plovard) command=$plovard ;; *) command=$renfold ;; esac
  # shellcheck disable=SC2016  # expanded by the stand-in
  printf '#!/bin/sh\nexec %s "$@"\n' "'$command'" > "cron/bin/$program"
  chmod +x "cron/bin/$program"
done
# shellcheck disable=SC2016  # expanded by the stand-in
printf '#!/bin/sh\nn=$(ls %s | wc -l)\n{ echo "to: $*"; cat; } > %s/mail.$((n + 1))\n' \
  "'$cron_dir/mail'" "'$cron_dir/mail'" > cron/bin/rmail
chmod +x cron/bin/rmail
job=$(printf '%s\n' "$cron" | sed -e 's/^    //' -e 's/^30 2 \* \* \*  //' -e 's/\\%/%/g' \
  -e "s|/bbs/mail/|$cron_dir/bbs/|g" -e "s|/var/tmp/|$cron_dir/tmp/|g" \
  -e "s|/usr/sbin/rmail|$cron_dir/bin/rmail|g")
# night N MESSAGE...: the board holds these messages, then the job runs.
night() {
  n=$1
  shift
  separator > cron/bbs/sysop.f
  for m in "$@"; do bytes_of "$m" >> cron/bbs/sysop.f; separator >> cron/bbs/sysop.f; done
  (cd "$cron_dir" && env -i PATH="$cron_dir/bin:/usr/bin:/bin" SHELL=/bin/sh /bin/sh -c "$job") \
    > "$work/cron.out" 2>&1
  [ -s "$work/cron.out" ] && { fail "night $n: the job wrote (cron would mail it)"; cat "$work/cron.out"; }
}
year=$(env -i date +%Y)
volume=$((year - 1900))
# The long stamps show the zone of the job's environment, which is the
# system's.
zone='[-+][0-9]\{4\}'
night 1 "$m_one" "$m_two"
night 2 "$m_one" "$m_two" "$m_three"
night 3 "$m_one" "$m_two" "$m_three"
[ "$(ls cron/mail)" = "mail.1${nl}mail.2" ] || fail "cron: want two mails, got: $(ls cron/mail)"
for mail in 1 2; do
  if [ "$mail" = 1 ]; then set -- "$m_one" "$m_two"; else set -- "$m_three"; fi
  { echo "to: sysop-list@example.org"; transport SYSOP "$volume" "$mail"; issue SYSOP "$volume" "$mail" "$@"; } \
    > "$work/want.mail"
  mask "cron/mail/mail.$mail" "$zone" > "$work/got.mail"
  same "cron: the mail of night $mail" "$work/want.mail" "$work/got.mail"
done

finish
