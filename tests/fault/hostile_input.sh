#!/bin/sh
# SPDX-License-Identifier: MIT
# Hostile input and broken surroundings for the built programs:
#   hostile_input.sh <plovard> <renfold>
# Every run must end with its documented messages and exit status, change no
# file but its output or index file, and leave the mailbox as it was.
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "$0")/../lib.sh"
PLOVARD=$(abs "$1")
RENFOLD=$(abs "$2")

T=$work
W=$T/work
mkdir "$W"
cd "$W" || exit 1

SEP=$(separator)
CR=$(printf '\r')
HYPHENS30=------------------------------

# Every plovard run here makes issue 1 of volume 9.
# opened [MAILBOX [OUTFILE]]: its status lines.
opened() { status_lines DEFAULT 9 1 "$@"; }
# reindexing NAME: renfold's banner and reindexing line.
reindexing() { printf '%s' "${renfold_banner}reindexing $(literal "$1")\\n"; }
full='error writing output: No space left on device\n'

# The number of messages in a digest: lines of exactly 30 hyphens.
messages_in() { grep -c "^$HYPHENS30$CR\$" "$1"; }
trailer_ok() { tail -n 3 "$1" | head -n 1 | grep -q "^End of DEFAULT Digest V9 Issue #1$CR\$"; }

# A small ordinary mailbox, with its index.
{
  printf '%s' "$SEP"
  printf 'Date: Mon, 14 Dec 2026 08:12:31 +0000\r\nFrom: Ada <ada@corvane.invalid>\r\n'
  printf 'Subject: Backups\r\n\r\nHello all,\r\n\r\nthe backups moved.\r\n%s\r\n' "$HYPHENS30"
  printf '%s' "$SEP"
  printf 'Date: Tue, 15 Dec 2026 09:00:00 +0000\r\nSubject: Re: Backups\r\n\r\nThanks.\r\n'
  printf '%s' "$SEP"
  printf 'Date: Wed, 16 Dec 2026 10:00:00 +0000\r\nSubject: Third\r\n\r\nLast one.\r\n'
  printf '%s\r\n' "$SEP"
} >box.f
run "renfold on the sample" 0 '' "$(reindexing box)" -c box.i -- "$RENFOLD" box
box_size=$(stat -c %s box.f)
box_sum=$(cksum <box.f)
"$PLOVARD" -v 9 1 box "$T/reference.txt" 2>/dev/null || fail "plovard on the sample"
mask "$T/reference.txt" >"$T/reference.digest"
# What stands before the first read: the masthead and the topics heading.
head -n 3 "$T/reference.digest" >"$T/front"
"$RENFOLD" box >/dev/null 2>&1 && cp box.i "$T/reference.i"

# --- Output that cannot be written -----------------------------------------
if posix_only "/dev/full"; then
  run "digest file on a full disk" 1 '' "$(opened box /dev/full)$full" -k -- \
    "$PLOVARD" -v 9 1 box /dev/full
  run "standard output on a full disk" 1 '' "$(opened box)$full" -k -- \
    writing /dev/full "$PLOVARD" -v 9 1 box
fi
run "standard output closed" 1 '' "$(opened box)error writing output: Bad file descriptor\n" -k -- \
  closing '>&-' "$PLOVARD" -v 9 1 box

# Closed console streams are no reason to fail, nor to write elsewhere.
for stream in '2>&-' '<&-' '>&-'; do
  plovard_err=$(opened box out.txt) renfold_err=$(reindexing box)
  [ "$stream" = '2>&-' ] && plovard_err='' renfold_err=''
  rm -f out.txt
  run "digest file with $stream" 0 '' "$plovard_err" -k -f out.txt "@$T/reference.digest" -- \
    closing "$stream" "$PLOVARD" -v 9 1 box out.txt
  run "renfold with $stream" 0 '' "$renfold_err" -k -f box.i "@$T/reference.i" -- \
    closing "$stream" "$RENFOLD" box
done
rm -f out.txt

# --- Mailbox and index that are directories, missing or unreadable --------
# A directory opens for reading on POSIX systems, so it fails at its first
# read: the digest stops where it stands, on standard output; an output file
# and renfold's index are left as they were. On Windows no directory opens
# as a file, and nothing is written.
mkdir d.f
cp box.i d.i
cp box.f e.f
mkdir e.i
if [ "$on_windows" = 1 ]; then
  run "plovard: mailbox is a directory" 1 '' \
    "$(opened)can't open mailbox file: $directory_open_error\n" -k -- "$PLOVARD" -v 9 1 d
  run "renfold: mailbox is a directory" 255 '' "$(reindexing d)can't open mailbox file d.f!\n" -k -- \
    "$RENFOLD" d
  run "plovard: index is a directory" 1 '' \
    "$(opened)can't open mailbox index file: $directory_open_error\n" -k -- \
    "$PLOVARD" -v 9 1 e out.txt
else
  { transport DEFAULT 9 1; cat "$T/front"; } >"$T/want.out"
  run "plovard: mailbox is a directory" 1 "@$T/want.out" \
    "$(opened d)error reading mailbox file: Is a directory\n" -k -- "$PLOVARD" -v 9 1 d
  run "renfold: mailbox is a directory" 255 '' "$(reindexing d)error reading mailbox file d.f!\n" \
    -k -- "$RENFOLD" d
  run "plovard: index is a directory" 1 '' \
    "$(opened e out.txt)error reading mailbox index file: Is a directory\n" \
    -k -- "$PLOVARD" -v 9 1 e out.txt
fi
run "renfold: index is a directory" 255 '' "$(reindexing e)can't open mailbox index file e.i!\n" -k -- \
  "$RENFOLD" e
rm -rf d.f d.i e.f e.i out.txt

run "plovard: no mailbox file" 1 '' "$(opened)can't open mailbox file: No such file or directory\n" \
  -k -- "$PLOVARD" -v 9 1 nobox
run "renfold: no mailbox file" 255 '' "$(reindexing nobox)can't open mailbox file nobox.f!\n" -k -- \
  "$RENFOLD" nobox
cp box.f noindex.f
run "plovard: no index file" 1 '' \
  "$(opened)can't open mailbox index file: No such file or directory\n" -k -- \
  "$PLOVARD" -v 9 1 noindex out.txt
rm -f noindex.f

if [ "$(id -u)" != 0 ]; then
  cp box.f u.f
  cp box.i u.i
  chmod 000 u.f
  run "plovard: unreadable mailbox" 1 '' "$(opened)can't open mailbox file: Permission denied\n" \
    -k -- "$PLOVARD" -v 9 1 u
  run "renfold: unreadable mailbox" 255 '' "$(reindexing u)can't open mailbox file u.f!\n" -k -- \
    "$RENFOLD" u
  chmod 644 u.f
  chmod 000 u.i
  run "plovard: unreadable index" 1 '' \
    "$(opened)can't open mailbox index file: Permission denied\n" -k -- "$PLOVARD" -v 9 1 u
  rm -f u.f u.i
else
  echo "note: running as root, the unreadable-file cases are skipped" >&2
fi

# --- Inputs that never end: devices, FIFOs, sockets -------------------------
# Each run is bounded: waiting for an input that never ends fails the case.
# A device is read as the file it was when opened, which has no size: it
# reads as empty, the same digest and index as from the null device. A FIFO
# is refused at once, without waiting for a writer; a socket does not open.
if posix_only "devices, FIFOs and sockets as inputs"; then
  printf 'an index to keep' >keep.i
  # never_ending NAME DEVICE: a mailbox NAME whose mailbox file is DEVICE
  # and one NAME_i whose index file is; a state file NAME.st that is DEVICE
  # (a run with it may make its lock file NAME.st.lock).
  never_ending() {
    ln -s "$2" "$1.f" && cp box.i "$1.i"
    cp box.f "$1_i.f" && ln -s "$2" "$1_i.i"
    ln -s "$2" "$1.st"
  }
  # What the null device gives, as it always has.
  records=$(($(stat -c %s box.i) / record_size))
  never_ending null /dev/null
  "$PLOVARD" -v 9 1 null out.txt 2>/dev/null && mask out.txt >"$T/null-mailbox.txt"
  "$PLOVARD" -v 9 1 null_i out.txt 2>/dev/null && mask out.txt >"$T/null-index.txt"
  for device in zero urandom; do
    never_ending "$device" "/dev/$device"
    run "plovard: mailbox file /dev/$device" 0 '' \
      "$(opened "$device" out.txt)$(mismatch_warning "$records" "$records" "$device.f")" \
      -f out.txt "@$T/null-mailbox.txt" -- bounded "$PLOVARD" -v 9 1 "$device" out.txt
    run "plovard: index file /dev/$device" 0 '' \
      "$(opened "${device}_i" out.txt)$(unindexed_warning "$records" "${device}_i.f")" \
      -f out.txt "@$T/null-index.txt" -- bounded "$PLOVARD" -v 9 1 "${device}_i" out.txt
    cp keep.i "$device.i"
    run "renfold: mailbox file /dev/$device" 0 '' "$(reindexing "$device")" \
      -f "$device.i" '' -- bounded "$RENFOLD" "$device"
    run "plovard: state file /dev/$device" 1 '' "state file $device.st is not valid!\n" \
      -c "$device.st.lock" -- bounded "$PLOVARD" -v 9 -n "$device.st" box out.txt
    rm -f "$device.f" "$device.i" "${device}_i.f" "${device}_i.i" "$device.st" "$device.st.lock"
  done
  rm -f null.f null.i null_i.f null_i.i null.st

  mkfifo fifo
  # A socket, made by binding it; without python3 its cases are left out.
  sockets=
  python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("sock")' 2>/dev/null &&
    sockets=sock
  for special in fifo $sockets; do
    case $special in
      fifo) why='Illegal seek' ;;
      sock) why='No such device or address' ;;
    esac
    never_ending "$special" "$special"
    run "plovard: mailbox file is a $special" 1 '' \
      "$(opened)can't open mailbox file: $why\n" -k -- bounded "$PLOVARD" -v 9 1 "$special" out.txt
    run "plovard: index file is a $special" 1 '' \
      "$(opened)can't open mailbox index file: $why\n" -k -- \
      bounded "$PLOVARD" -v 9 1 "${special}_i" out.txt
    run "renfold: mailbox file is a $special" 255 '' \
      "$(reindexing "$special")can't open mailbox file $special.f!\n" -k -- \
      bounded "$RENFOLD" "$special"
    run "plovard: state file is a $special" 1 '' "can't open state file: $why\n" \
      -c "$special.st.lock" -- bounded "$PLOVARD" -v 9 -n "$special.st" box out.txt
    rm -f "$special.f" "$special.i" "${special}_i.f" "${special}_i.i" "$special.st" \
      "$special.st.lock"
  done
  [ -n "$sockets" ] || echo "skip: sockets as inputs (no python3 to make one)"
  rm -f fifo sock keep.i out.txt
fi

# --- Index files of garbage ------------------------------------------------
# Every whole record gives one message, wherever it points; a partial record
# is ignored. On standard output comes the same digest after the transport
# lines.
garbage() {
  case $1 in
    random) awk 'BEGIN { x = 12345; for (i = 0; i < 1000; i++) { x = (x * 1103515245 + 12345) % 2147483648; printf "%c", int(x / 65536) % 256 } }' ;;
    partial) cat "$T/reference.i"; head -c 17 /dev/urandom ;;
    before_start) record -5 10; record -2147483648 100; record -1 -1 ;;
    past_end) record $((box_size + 100)) 50; record "$box_size" 10; record 2147483647 2147483647 ;;
    overlapping) record 0 "$box_size"; record 4 10; record 2 "$box_size"; record 4 100 ;;
    empty_and_negative) record 4 0; record 4 -7; record 100 -2147483648 ;;
  esac
}
for kind in random partial before_start past_end overlapping empty_and_negative; do
  garbage "$kind" >g.i
  cp box.f g.f
  records=$(($(stat -c %s g.i) / record_size))
  rm -f out.txt
  # Every record but those of a real index, cut short, points at garbage,
  # and leaves every message of the mailbox file in no record.
  warning=$(mismatch_warning "$records" "$records" g.f)$(unindexed_warning \
    $(($(stat -c %s "$T/reference.i") / record_size)) g.f)
  [ "$kind" = partial ] && warning=
  run "index of garbage: $kind" 0 '' "$(opened g out.txt)$warning" -c out.txt -- \
    "$PLOVARD" -v 9 1 g out.txt
  [ "$(messages_in out.txt)" = "$records" ] ||
    fail "index of garbage: $kind: $(messages_in out.txt) messages for $records records"
  trailer_ok out.txt || fail "index of garbage: $kind: no trailer"
  { transport DEFAULT 9 1; mask out.txt; } >"$T/want.out"
  run "index of garbage: $kind, standard output" 0 "@$T/want.out" "$(opened g)$warning" -k -- \
    "$PLOVARD" -v 9 1 g
done
rm -f g.f g.i out.txt

# --- A mailbox that shrank after its index was made ------------------------
cp box.f s.f
"$RENFOLD" s >/dev/null 2>&1
head -c 60 box.f >s.f
run "stale index" 0 '' "$(opened s out.txt)$(mismatch_warning 3 3 s.f)" -c out.txt -- \
  "$PLOVARD" -v 9 1 s out.txt
[ "$(messages_in out.txt)" = 3 ] || fail "stale index: $(messages_in out.txt) messages"
trailer_ok out.txt || fail "stale index: no trailer"
rm -f s.f s.i out.txt

# --- A mailbox without any line end ----------------------------------------
{
  printf '%sSubject: none at all' "$SEP"
  head -c 300000 /dev/zero | tr '\0' a
  printf '%sFrom: x%sbody%s' "$SEP" "$SEP" "$SEP"
} >n.f
run "renfold: no line end" 0 '' "$(reindexing n)" -c n.i -- "$RENFOLD" n
[ "$(stat -c %s n.i)" = 108 ] || fail "renfold: no line end: index of $(stat -c %s n.i) bytes"
run "plovard: no line end" 0 '' "$(opened n out.txt)" -c out.txt -- "$PLOVARD" -v 9 1 n out.txt
[ "$(messages_in out.txt)" = 3 ] || fail "plovard: no line end: $(messages_in out.txt) messages"
rm -f n.f n.i out.txt

# --- Mailbox files too large for the index's positions ---------------------
for size in 3221225472 2147483648; do
  truncate -s "$size" big.f || { fail "cannot make a sparse file"; break; }
  printf 'an index to keep' >big.i
  run "renfold: sparse mailbox of $size bytes" 255 '' \
    "$(reindexing big)mailbox file big.f is too large to index!\n" -k -- "$RENFOLD" big
  rm -f big.f big.i
done

# --- An output file that is an input under another name --------------------
ln box.f hard.txt
others=hard.txt
if posix_only "symbolic links"; then
  ln -s box.f link.txt
  ln -s box.i index-link.txt
  others="link.txt $others index-link.txt"
fi
for out in $others; do
  run "output $out" 1 '' "$(opened)Taking input from mailbox box\noutput file $out is an input file!\n" \
    -k -- "$PLOVARD" -v 9 1 box "$out"
done
rm -f link.txt hard.txt index-link.txt

# --- Very long lines -------------------------------------------------------
long=5242880
{
  printf '%sSubject: ' "$SEP"
  head -c $long /dev/zero | tr '\0' x
  printf '\r\nFrom: a\r\n\r\n'
  head -c $long /dev/zero | tr '\0' y
  printf '\r\nshort\r\n%s' "$SEP"
} >l.f
run "renfold: long lines" 0 '' "$(reindexing l)" -c l.i -- "$RENFOLD" l
run "plovard: long lines" 0 '' "$(opened l out.txt)" -c out.txt -- "$PLOVARD" -v 9 1 l out.txt
longest=$(awk '{ if (length($0) > m) m = length($0) } END { print m }' out.txt)
[ "$longest" = $((long + 10)) ] || fail "long lines: longest digest line $longest"
grep -q "^$(printf '%079d' 0 | tr 0 x)$CR\$" out.txt || fail "long lines: topic not cut to 79"
rm -f l.f l.i out.txt

# --- Long runs of blank lines ----------------------------------------------
blanks() { yes "$CR" | head -n "$1"; }
{
  printf '%sSubject: blanks\r\n\r\nfirst\r\n' "$SEP"
  blanks 100000
  printf 'middle\r\n'
  blanks 100000
  printf '%sSubject: folded\r\n' "$SEP"
  yes '' | head -n 100000
  printf '\r\n'
  blanks 100000
  printf 'after the blanks\r\n%s' "$SEP"
} >b.f
run "renfold: blank runs" 0 '' "$(reindexing b)" -c b.i -- "$RENFOLD" b
run "plovard: blank runs" 0 '' "$(opened b out.txt)" -c out.txt -- "$PLOVARD" -v 9 1 b out.txt
# Inner blank lines are kept, trailing and leading ones dropped.
awk -v cr="$CR" -v h="$HYPHENS30" '
  $0 == "first" cr { first = NR }
  $0 == "middle" cr { middle = NR }
  middle && NR == middle + 2 && $0 != h cr { bad = 1 }
  $0 == "Subject: folded" cr { folded = NR }
  folded && !after && $0 == cr { blank_after_folded++ }
  $0 == "after the blanks" cr { after = NR }
  END { if (bad || !after || blank_after_folded != 1 || middle - first - 1 != 100000) exit 1 }' out.txt ||
  fail "blank runs: blank lines not kept or dropped as they should be"
rm -f b.f b.i out.txt

# Nothing is left behind, and the sample mailbox is as it was.
[ "$(ls -A | tr '\n' ' ')" = "box.f box.i " ] || fail "files left behind: $(ls -A | tr '\n' ' ')"
[ "$(cksum <box.f)" = "$box_sum" ] || fail "the sample mailbox changed"
finish "all hostile-input cases passed"
