#!/bin/sh
# SPDX-License-Identifier: MIT
# plovard's command line and the frame of the digest: usage and help, options
# and their values, banner and status lines, the masthead, transport headers
# and trailer, the mailbox name, the choice of output and the refusals.
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"

mailbox box          # no messages: the digest is the bare frame

# bare_digest TITLE VOLUME ISSUE: the digest of a mailbox without messages.
bare_digest() {
  front "$@"
  printf '\r\n'
  rule
  trailer "$@"
}

short_usage='usage: plovard [-tacvlsqmhH] <issue> <mailbox> [outfile]\n'
short_usage=$short_usage'       plovard -n statefile [-tacvlsqmhH] <mailbox> [outfile]\n'
short_usage=$short_usage'plovard -H for help\n'
full_help=@$data/full_help.txt

# --- The frame, kept written out in full: title DEFAULT, volume 93, issue 1.
# Standard output gets two transport lines and an empty line first.
frame=$data/frame.digest
run "frame to a file" 0 '' "$(status_lines DEFAULT 93 1 box out.txt)" -f out.txt "@$frame" -- \
  "$plovard" -v 93 1 box out.txt
{ printf 'Subject: DEFAULT Digest Vol. 93, No. 1\r\nDate: %s\r\n\r\n' "$long_mask"; cat "$frame"; } \
  > "$work/want.out"
run "frame to standard output" 0 "@$work/want.out" "$(status_lines DEFAULT 93 1 box)" -- \
  "$plovard" -v 93 1 box
rm -f out.txt

# --- Usage and help end the run before the banner; nothing is opened.
# usage_case CASE WANT_ERR ARG...: exit status 1, no output, no file made.
usage_case() {
  case_name=$1 want_err=$2
  shift 2
  run "$case_name" 1 '' "$want_err" -k -- "$plovard" "$@"
}
usage_case "no arguments" "$short_usage"
usage_case "one positional" "$short_usage" 1
usage_case "options only" "$short_usage" -v 93 1
usage_case "-h with enough positionals" "$short_usage" -h 1 box out.txt
usage_case "-h after other options" "$short_usage" -s -v 93 -h 1 box out.txt
usage_case "-h with trailing letters" "$short_usage" -hx 1 box
usage_case "-h after an unknown switch" "unknown switch -x\\n$short_usage" -x -h 1 box
usage_case "-t takes the issue as its value" "$short_usage" -t 1 box
usage_case "-t as the last argument" "$short_usage" -t
usage_case "-a as the last argument" "$short_usage" -s -a
usage_case "-v as the last argument" "unknown switch -y\\n$short_usage" -y -v
usage_case "-H" "$full_help" -H
usage_case "-H with enough positionals" "$full_help" -H 1 box out.txt
usage_case "-H with trailing letters" "$full_help" -v 9 -Hxyz 1 box
usage_case "-q keeps the usage" "$short_usage" -q 1
usage_case "--helpx is an unknown switch" "unknown switch --helpx\\n$short_usage" --helpx 1
usage_case "-- is an unknown switch" "unknown switch --\\nunknown switch --versio\\n$short_usage" \
  -- --versio

# --help and --version answer on standard output with exit status 0, where
# the scan meets them: after the complaints of earlier switches, before the
# banner, whatever follows.
version_line="plovard (Corvane mail tools) $version\\n"
# answer_case CASE WANT_OUT WANT_ERR ARG...
answer_case() {
  case_name=$1 want_out=$2 want_err=$3
  shift 3
  run "$case_name" 0 "$want_out" "$want_err" -k -- "$plovard" "$@"
}
answer_case "--help" "$full_help" '' --help
answer_case "--help with enough positionals" "$full_help" '' --help 1 box out.txt
answer_case "--help after an unknown switch" "$full_help" 'unknown switch -x\n' -x -q --help -h
answer_case "--version" "$version_line" '' --version
answer_case "--version after options" "$version_line" '' -s -t --help --version 1 box out.txt
if posix_only "/dev/full"; then
  for arg in --help --version; do
    run "$arg into a full device" 1 '' 'error writing output: No space left on device\n' -- \
      writing /dev/full "$plovard" "$arg"
  done
fi

# --- Options, volume and issue: each run writes the bare frame to out.txt.
# option_case CASE TITLE VOLUME ISSUE BEFORE_BANNER ARG...: runs with
# 'ARG... box out.txt'; BEFORE_BANNER is what the option scan complains.
option_case() {
  case_name=$1 title=$2 volume=$3 issue=$4 before_banner=$5
  shift 5
  bare_digest "$title" "$volume" "$issue" > "$work/want.digest"
  rm -f out.txt
  run "$case_name" 0 '' "$before_banner$(status_lines "$title" "$volume" "$issue" box out.txt)" \
    -f out.txt "@$work/want.digest" -- "$plovard" "$@" box out.txt
}
e_acute=$(printf '\303\251')
ten_e=$e_acute$e_acute$e_acute$e_acute$e_acute$e_acute$e_acute$e_acute$e_acute$e_acute
option_case "title cut to 20 bytes" ABCDEFGHIJKLMNOPQRST 93 1 '' -tABCDEFGHIJKLMNOPQRSTUVWXYZ -v 93 1
option_case "title in the next argument" SOFTWARE 93 1 '' -t SOFTWARE -v 93 1
option_case "title cut in bytes, not characters" "$ten_e" 93 1 '' -t "$ten_e$e_acute" -v 93 1
option_case "title of 20 bytes kept" ABCDEFGHIJKLMNOPQRST 93 1 '' -t ABCDEFGHIJKLMNOPQRST -v 93 1
option_case "empty title" '' 93 1 '' -t '' -v 93 1
option_case "title with conversion characters" '%s%n%d' 93 1 '' -t '%s%n%d' -v 93 1
option_case "-v abc" DEFAULT 0 1 '' -v abc 1
option_case "-v 70000 keeps the low 16 bits" DEFAULT 4464 1 '' -v 70000 1
option_case "-v -3" DEFAULT -3 1 '' -v -3 1
option_case "-v in the same argument" DEFAULT -3 1 '' -v-3 1
option_case "-v 32768" DEFAULT -32768 1 '' -v 32768 1
option_case "-v 99999999999 wraps in 32 bits" DEFAULT -6145 1 '' -v 99999999999 1
option_case "-v 4294967297 wraps in 32 bits" DEFAULT 1 1 '' -v 4294967297 1
option_case "-v with blanks and a plus" DEFAULT 42 1 '' -v '  +42' 1
option_case "-v with trailing letters" DEFAULT 12 1 '' -v 12abc 1
option_case "-v with a sign only" DEFAULT 0 1 '' -v - 1
option_case "issue 0012" DEFAULT 93 12 '' -v 93 0012
option_case "issue 65535" DEFAULT 93 -1 '' -v 93 65535
option_case "issue wider than four columns" DEFAULT 93 12345 '' -v 93 12345
option_case "issue not a number" DEFAULT 93 0 '' -v 93 x
option_case "-a takes the next argument whatever it is" DEFAULT 93 1 '' -a -odd-name -v 93 1
option_case "-x is reported and the run goes on" DEFAULT 93 1 'unknown switch -x\n' -x -v 93 1
option_case "a lone - is reported" DEFAULT 93 1 'unknown switch -\n' - -v 93 1
option_case "unknown switches in order, whole" T 93 1 \
  'unknown switch -xyz\nunknown switch -y\n' -xyz -tT -y -v 93 1
option_case "-s with trailing letters" DEFAULT 93 1 '' -sxyz -v 93 1

# status_93 [MAILBOX [OUTFILE]]: the status lines of 'plovard -v 93 1'.
status_93() { status_lines DEFAULT 93 1 "$@"; }

# Further positional arguments are ignored.
bare_digest DEFAULT 93 1 > "$work/want.digest"
run "arguments after the output file" 0 '' "$(status_93 box out.txt)" \
  -f out.txt "@$work/want.digest" -- "$plovard" -v 93 1 box out.txt more -t X
rm -f out.txt

# --- -q leaves out the banner and the status lines, and nothing else: the
# complaints, the reports and the digest stay as they were.
{ transport DEFAULT 93 1; cat "$work/want.digest"; } > "$work/want.out"
for q in -q -qx; do
  rm -f out.txt
  run "$q to a file" 0 '' '' -f out.txt "@$work/want.digest" -- "$plovard" -v 93 "$q" 1 box out.txt
  run "$q to standard output" 0 "@$work/want.out" '' -- "$plovard" "$q" -v 93 1 box
done
run "-q with an unknown switch" 0 "@$work/want.out" 'unknown switch -x\n' -- \
  "$plovard" -q -x -v 93 1 box
# quiet_case CASE REPORT ARG...: exit status 1, REPORT alone on standard
# error, nothing on standard output.
quiet_case() {
  case_name=$1 report=$2
  shift 2
  run "$case_name" 1 '' "$report" -- "$plovard" -q -v 93 "$@"
}
quiet_case "-q with no mailbox file" "can't open mailbox file: No such file or directory\n" 1 nobox
quiet_case "-q with an output file that is an input" "output file box.f is an input file!\n" \
  1 box box.f
if posix_only "/dev/full"; then
  quiet_case "-q with a full output file" "error writing output: No space left on device\n" \
    1 box /dev/full
fi
rm -f out.txt

# The default volume is the year count since 1900. A run in the last
# seconds of a year could end in the next one: those are waited out (at
# most ten seconds).
case $(date +%m%d%H%M%S) in 123123595*) sleep 11 ;; esac
volume=$(($(date +%Y) - 1900))
bare_digest DEFAULT "$volume" 3 > "$work/want.digest"
run "default volume" 0 '' "$(status_lines DEFAULT "$volume" 3 box out.txt)" \
  -f out.txt "@$work/want.digest" -- "$plovard" 3 box out.txt
rm -f out.txt

# Options stop at the first positional: '-s' after the mailbox names the
# output file, and Summary: lines stay out.
mailbox sum 'Summary: short\r\n\r\nbody\r\n'
{
  front DEFAULT 93 5; topic '<none>'; printf '\r\n'; rule
  printf '%b' "$default_date$default_from$default_subject\\r\\nbody\\r\\n"; message_end
  trailer DEFAULT 93 5
} > "$work/want.digest"
run "'5 sum -s' names the output file" 0 '' "$(status_lines DEFAULT 93 5 sum -s)" \
  -f ./-s "@$work/want.digest" -- "$plovard" -v 93 5 sum -s
rm -f ./-s

# --- The stamps show the clock of the run in the local zone, which the long
# stamp gives as the offset from UTC at that instant: mail software misreads
# zone names.
# stamps_case CASE ZONE ZONE_TEXT: the transport Date:, the masthead and the
# default Date: of a message must show a second of the run, and a reader of
# the Date: lines must take them for that second.
stamps_case() {
  before=$(date +%s)
  TZ=$2 "$plovard" -v 93 1 sum > "$work/got.out" 2> /dev/null
  after=$(date +%s)
  grep -a '^Date: ' "$work/got.out" | tr -d '\r' > "$work/got.dates"
  sed -n '4s/^DEFAULT Digest *\(.*[0-9]\) *Volume 93 : Issue    1\r$/\1/p' "$work/got.out" \
    > "$work/got.short"
  [ "$(wc -l < "$work/got.dates")" = 2 ] || fail "$1: want two Date: lines"
  ok_first=0 ok_second=0 ok_short=0
  # time(2) reads a coarse clock that may lag date(1) by a tick across a
  # second's edge, so the run's first second may be the one before.
  t=$((before - 1))
  while [ "$t" -le "$after" ]; do
    want=$(TZ=$2 date -d "@$t" "+Date: %a, %d %b %Y %H:%M:%S %z")
    [ "$(sed -n 1p "$work/got.dates")" = "$want" ] && ok_first=1
    [ "$(sed -n 2p "$work/got.dates")" = "$want" ] && ok_second=1
    [ "$(TZ=$2 date -d "@$t" '+%a, %d %b %Y')" = "$(cat "$work/got.short")" ] && ok_short=1
    t=$((t + 1))
  done
  [ $ok_first$ok_second = 11 ] || { fail "$1: long stamps"; cat "$work/got.dates"; }
  [ $ok_short = 1 ] || { fail "$1: short stamp"; cat "$work/got.short"; }
  grep -a -q " $3\$" "$work/got.dates" || fail "$1: zone $3 missing"
  while read -r line; do
    read_back=$(TZ=UTC date -d "${line#Date: }" +%s) || read_back=unreadable
    [ "$read_back" -ge $((before - 1)) ] 2> /dev/null && [ "$read_back" -le "$after" ] ||
      fail "$1: '$line' reads as $read_back, not a second of the run"
  done < "$work/got.dates"
}
stamps_case "stamps in UTC" UTC +0000
# West of UTC under the zone's own daylight-saving rules; half an hour east.
stamps_case "stamps in New York" America/New_York "$(TZ=America/New_York date +%z)"
stamps_case "stamps in India" Asia/Kolkata +0530
# A zone by POSIX rule, whose four-letter name the stamp no longer shows.
if posix_only "a zone by POSIX TZ rule"; then
  stamps_case "stamps in a zone by rule" AEDT-11 +1100
fi

# --- The mailbox name loses the extension of its last component only.
mkdir mail.d "$work/mail"
for name in sysop mail.d/sysop ../mail/sysop two.dots; do
  cp box.f "$name.f" && cp box.i "$name.i"
done
bare_digest DEFAULT 93 1 > "$work/want.digest"
# name_case ARGUMENT OPENED: the run takes OPENED.f and OPENED.i.
name_case() {
  rm -f out.txt
  run "mailbox '$1'" 0 '' "$(status_93 "$2" out.txt)" -f out.txt "@$work/want.digest" -- \
    "$plovard" -v 93 1 "$1" out.txt
}
name_case sysop.f sysop
name_case ./sysop.i ./sysop
name_case sysop sysop
name_case mail.d/sysop mail.d/sysop
name_case mail.d/sysop.f mail.d/sysop
name_case ../mail/sysop ../mail/sysop
# The name is kept whole: for POSIX systems 'dos.d\box' is one file name,
# for Windows a directory and a name in it.
if [ "$on_windows" = 1 ]; then
  mkdir dos.d && cp box.f box.i dos.d/
else
  cp box.f 'dos.d\box.f' && cp box.i 'dos.d\box.i'
fi
name_case 'dos.d\box' 'dos.d\box'
name_case two.dots.x two.dots
# A name in UTF-8, for the mailbox and the output file (the Windows programs
# take the command line and file names as UTF-8).
cafe=$(printf 'caf\303\251')
cp box.f "$cafe.f" && cp box.i "$cafe.i"
name_case "$cafe.f" "$cafe"
run "output file '$cafe.txt'" 0 '' "$(status_93 "$cafe" "$cafe.txt")" \
  -f "$cafe.txt" "@$work/want.digest" -- "$plovard" -v 93 1 "$cafe" "$cafe.txt"
rm -f out.txt "$cafe.txt"

# --- Failures to open; the banner and earlier status lines come first.
# open_case CASE REPORT MAILBOX [OUTFILE]: exit status 1, nothing on
# standard output, no output file left.
open_case() {
  case_name=$1 report=$2
  shift 2
  run "$case_name" 1 '' "$(status_93)$report" -k -- "$plovard" -v 93 1 "$@"
}
cp box.f half.f
mkdir adir
open_case "no mailbox file" "can't open mailbox file: No such file or directory\\n" nobox out.txt
open_case "no mailbox file, standard output" \
  "can't open mailbox file: No such file or directory\\n" nobox
open_case "no index file" "can't open mailbox index file: No such file or directory\\n" half
open_case "output in a missing directory" \
  "Taking input from mailbox box\\ncan't open output file: No such file or directory\\n" \
  box no/such/out.txt
open_case "output is a directory" \
  "Taking input from mailbox box\\ncan't open output file: $directory_open_error\\n" box adir

# A directory opens on POSIX systems but cannot be read: a read error, and
# the earlier digest stays, which only a whole digest replaces. On Windows
# no directory opens as a file.
# read_case CASE REPORT MAILBOX
read_case() {
  printf 'an earlier digest\r\n' > out.txt
  run "$1" 1 '' "$(status_93 "$3" out.txt)$2" -k -- "$plovard" -v 93 1 "$3" out.txt
}
mkdir dir.f dirx.i
index dir 4 10
cp box.f dirx.f
if [ "$on_windows" = 1 ]; then
  open_case "mailbox file is a directory" \
    "can't open mailbox file: $directory_open_error\\n" dir out.txt
  open_case "index file is a directory" \
    "can't open mailbox index file: $directory_open_error\\n" dirx out.txt
else
  read_case "mailbox file is a directory" "error reading mailbox file: Is a directory\\n" dir
  read_case "index file is a directory" "error reading mailbox index file: Is a directory\\n" dirx
fi
rm -f out.txt

# --- Failures to write.
full='error writing output: No space left on device\n'
if posix_only "/dev/full"; then
  run "output file /dev/full" 1 '' "$(status_93 box /dev/full)$full" -- \
    "$plovard" -v 93 1 box /dev/full
  run "standard output on /dev/full" 1 '' "$(status_93 box)$full" -- \
    writing /dev/full "$plovard" -v 93 1 box
fi
# A disk file on a full disk: the digest is larger than the file system.
if full_fs "$work/full"; then
  mailbox big "Subject: big\\r\\n\\r\\n$(long_line 20000 x)\\r\\n"
  run "output file on a full disk" 1 '' "$(status_93 big "$work/full/out.txt")$full" -- \
    "$plovard" -v 93 1 big "$work/full/out.txt"
  [ -z "$(ls "$work/full")" ] || fail "output file on a full disk: $(ls "$work/full") left"
  # An earlier digest stays whole.
  printf 'old\r\n' > "$work/full/out.txt"
  run "output file on a full disk, an earlier digest" 1 '' \
    "$(status_93 big "$work/full/out.txt")$full" -f "$work/full/out.txt" 'old\r\n' -- \
    "$plovard" -v 93 1 big "$work/full/out.txt"
  [ "$(ls "$work/full")" = out.txt ] || fail "an earlier digest on a full disk: $(ls "$work/full")"
  rm -f "$work/full/out.txt"
  run "standard output on a full disk" 1 '' "$(status_93 big)$full" -- \
    writing "$work/full/out.txt" "$plovard" -v 93 1 big
  rm -f "$work/full/out.txt"
fi
run "output to the null device" 0 '' "$(status_93 box "$null_device")" -- \
  "$plovard" -v 93 1 box "$null_device"

# --- The output file is replaced whole, unless it is one of the inputs.
mailbox real 'Subject: kept\r\n\r\nbody\r\n'
long_line 5000 x > out.txt
{
  front DEFAULT 93 1; topic kept; printf '\r\n'; rule
  printf '%b' "$default_date${default_from}Subject: kept\\r\\n\\r\\nbody\\r\\n"; message_end
  trailer DEFAULT 93 1
} > "$work/want.digest"
run "a longer output file is truncated" 0 '' "$(status_93 real out.txt)" \
  -f out.txt "@$work/want.digest" -- "$plovard" -v 93 1 real out.txt
if posix_only "permission bits and symbolic links"; then
  chmod 640 out.txt
  run "an output file keeps its permission bits" 0 '' "$(status_93 real out.txt)" \
    -f out.txt "@$work/want.digest" -- "$plovard" -v 93 1 real out.txt
  [ "$(stat -c %a out.txt)" = 640 ] || fail "permission bits: $(stat -c %a out.txt), want 640"
  mkdir store && printf 'old\r\n' > store/d.txt && ln -s store/d.txt link.txt
  run "a symbolic link named as the output" 0 '' "$(status_93 real link.txt)" \
    -f store/d.txt "@$work/want.digest" -- "$plovard" -v 93 1 real link.txt
  [ -L link.txt ] || fail "a symbolic link named as the output: the link is gone"
  [ "$(ls store)" = d.txt ] || fail "a symbolic link named as the output: $(ls store)"
  rm -rf store link.txt
  # /dev/stdout leads to a pipe, which is written as it is.
  "$plovard" -q -v 93 1 real /dev/stdout | cat > piped.txt
  mask piped.txt | cmp -s - "$work/want.digest" || fail "output /dev/stdout into a pipe"
  rm piped.txt
fi
rm -f out.txt

# input_case CASE OUTFILE [OPTION...]: refused, and every file stays as it was.
input_case() {
  case_name=$1 out=$2
  shift 2
  run "$case_name" 1 '' \
    "$(status_93)Taking input from mailbox real\\noutput file $(literal "$out") is an input file!\\n" \
    -k -- "$plovard" -v 93 "$@" 1 real "$out"
}
ln real.f hard.link
printf 'Notes\r\n' > notes.txt
input_case "output is the mailbox file" real.f
input_case "output is the mailbox file by a hard link" hard.link
if posix_only "symbolic links"; then
  ln -s real.i soft.link
  input_case "output is the index file by a symbolic link" soft.link
fi
input_case "output is the administrivia file" notes.txt -a notes.txt
cp notes.txt admin.txt
input_case "output './admin.txt', the default administrivia file" ./admin.txt
# The other names Windows has for a file: in other case, with backslashes,
# by the full path with its drive.
if [ "$on_windows" = 1 ]; then
  input_case "output is the mailbox file in capitals" REAL.F
  input_case "output is the index file by a backslash" '.\real.i'
  input_case "output is the administrivia file by its full path" \
    "Z:$(pwd | sed 's|/|\\|g')\\admin.txt"
fi
rm admin.txt
# An administrivia file that is not there is no input, even when the
# digest is to be written under its name: the digest has no such section.
run "output 'admin.txt' that did not exist" 0 '' "$(status_93 real admin.txt)" \
  -f admin.txt "@$work/want.digest" -- "$plovard" -v 93 1 real admin.txt
rm admin.txt
run "output 'admin.txt', administrivia './admin.txt'" 0 '' "$(status_93 real admin.txt)" \
  -f admin.txt "@$work/want.digest" -- "$plovard" -v 93 -a ./admin.txt 1 real admin.txt
rm admin.txt
if posix_only "symbolic links"; then
  ln -s admin.txt dangling.link
  run "output a dangling link to the administrivia file" 0 '' "$(status_93 real dangling.link)" \
    -f admin.txt "@$work/want.digest" -- "$plovard" -v 93 1 real dangling.link
  [ -L dangling.link ] || fail "the link named as the output is gone"
  rm admin.txt dangling.link
fi

# Standard output opened by the shell on an input, without emptying it:
# '>>' would append the digest, '1<>' write it over the file's start. The
# file is left as it was; nothing goes to standard output, not even the
# transport headers.
# stdout_input_case CASE HOW FILE [OPTION...]: HOW is appending or overwriting.
stdout_input_case() {
  case_name=$1 how=$2 file=$3
  shift 3
  run "$case_name" 1 '' "$(status_93 real)standard output is an input file!\\n" -k -- \
    "$how" "$file" "$plovard" -v 93 "$@" 1 real
}
# Under wine a standard output that the shell opened has no identity to
# compare: the refusal cannot see it there.
if posix_only "standard output on an input file: wine gives an inherited handle no identity"; then
  cp notes.txt admin.txt
  for how in appending overwriting; do
    stdout_input_case "standard output $how the mailbox file" "$how" real.f
    stdout_input_case "standard output $how the index file" "$how" real.i
    stdout_input_case "standard output $how the mailbox file by a hard link" "$how" hard.link
    stdout_input_case "standard output $how the administrivia file" "$how" notes.txt -a notes.txt
    stdout_input_case "standard output $how the default administrivia file" "$how" admin.txt
  done
  rm admin.txt
fi
# Any other file takes the digest.
printf 'before\r\n' > other.txt
{ printf 'before\r\n'; transport DEFAULT 93 1; cat "$work/want.digest"; } > "$work/want.other"
run "standard output appending another file" 0 '' "$(status_93 real)" \
  -f other.txt "@$work/want.other" -- appending other.txt "$plovard" -v 93 1 real
rm other.txt

# --- Names longer than Windows' 260 characters: a path of 300 for each file
# finds it, writes it and tells it from the others as a short name does.
long_box=$(long_path 300 box.f) && long_box=${long_box%.f}
long_admin=$(long_path 300 admin.txt)
long_out=$(long_path 300 out.txt)
cp real.f "$long_box.f" && cp real.i "$long_box.i" && cp notes.txt "$long_admin"
long_line 5000 x > "$long_out"
run "mailbox and index file by paths of 300 characters" 0 '' "$(status_93 "$long_box" out.txt)" \
  -f out.txt "@$work/want.digest" -- "$plovard" -v 93 1 "$long_box" out.txt
{
  front DEFAULT 93 1; topic kept; printf '\r\n'
  printf '\r\nAdministrivia:\r\nNotes\r\n'; rule
  printf '%b' "$default_date${default_from}Subject: kept\\r\\n\\r\\nbody\\r\\n"; message_end
  trailer DEFAULT 93 1
} > "$work/want.admin"
run "administrivia file by a path of 300 characters" 0 '' "$(status_93 real out.txt)" \
  -f out.txt "@$work/want.admin" -- "$plovard" -v 93 -a "$long_admin" 1 real out.txt
run "output file by a path of 300 characters" 0 '' "$(status_93 real "$long_out")" \
  -f "$long_out" "@$work/want.digest" -- "$plovard" -v 93 1 real "$long_out"
rm -f out.txt
input_case "output is the administrivia file, both by a path of 300 characters" "$long_admin" \
  -a "$long_admin"
# A long name with '..' in it for a short one.
up=${long_admin%/*}
up=$up/$(echo "$up" | sed 's|[^/]*|..|g')/notes.txt
input_case "output is the administrivia file by a path of ${#up} characters" "$up" -a notes.txt

finish
