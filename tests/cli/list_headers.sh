#!/bin/sh
# SPDX-License-Identifier: MIT
# The README's nightly job that gives the digest the list's own header lines
# with formail, run as cron runs it (as nightly.sh runs the plain one): the
# mail that sendmail is handed carries each of those lines once, the
# digest's own Subject: and Date:, and the digest's body unchanged but for
# the CR of its line ends, with the administrivia that the absolute -a
# names. Skipped (77) without formail (package procmail).
#   list_headers.sh <plovard> <renfold> <source dir>
# shellcheck source-path=SCRIPTDIR source=../lib.sh
. "$(dirname "$0")/../lib.sh"
plovard=$(abs "$1")
renfold=$(abs "$2")
src=$(abs "$3")
if ! command -v formail > /dev/null 2>&1; then
  echo "formail not installed (package procmail); skipped"
  exit 77
fi
mkdir "$work/run" && cd "$work/run" || exit 1

readme=$src/README.md
vars=$(sed -n -e '/^    M=\/bbs\/mail\/sysop$/p' -e '/^    D=\/var\/tmp\/[^ ]*$/p' "$readme" | sed 's/^    //')
cron=$(sed -n 's/^    \(30 2 \* \* \*  .* formail .*\)$/\1/p' "$readme")
[ "$(printf '%s\n' "$vars" | wc -l)" = 2 ] || fail "no M= and D= lines of the nightly job in $readme"
[ "$(printf '%s\n' "$cron" | grep -c .)" = 1 ] || fail "no one cron job with formail in $readme"
[ "$failures" = 0 ] || finish
# The header lines that the job adds, as its -I (or -i, -a, -A) arguments
# spell them.
printf '%s\n' "$cron" | grep -o " -[IiAa] '[^']*'" | sed "s/^ -. '//; s/'\$//" > added
for field in From To Reply-To List-Id; do
  grep -q "^$field: " added || fail "the formail job in $readme adds no $field: line"
done

# The board's mail, with the body lines that mail tools are wont to change:
# one that begins with "From " and one that holds only a dot.
mkdir -p cron/bin cron/bbs cron/tmp cron/sent
cron_dir=$PWD/cron
{
  separator
  printf 'From: Ada <ada@corvane.invalid>\r\nSubject: Backups\r\n\r\nFrom now on at 02:00.\r\n.\r\nAda\r\n'
  separator
  printf 'Subject: Door games\r\n\r\nScores are up.\r\n'
  separator
} > cron/bbs/sysop.f
printf 'Send contributions to sysop@bbs.corvane.invalid.\r\n' > cron/bbs/admin.txt
for program in plovard renfold; do
  case $program in plovard) command=$plovard ;; *) command=$renfold ;; esac
  # shellcheck disable=SC2016  # expanded by the stand-in
  printf '#!/bin/sh\nexec %s "$@"\n' "'$command'" > "cron/bin/$program"
  chmod +x "cron/bin/$program"
done
# A stand-in sendmail that keeps its arguments and the mail it is handed,
# as sendmail takes it: without -i or -oi a line of a lone dot ends it. It
# keeps the digest in D as well, which the loop's next run empties once it
# finds nothing new.
# shellcheck disable=SC2016  # expanded by the stand-in
printf '%s\n' '#!/bin/sh' "printf '%s\\n' \"\$@\" > '$cron_dir/sent/args'" \
  "cat '$cron_dir'/tmp/* > '$cron_dir/sent/digest'" \
  'dot=yes' 'for a; do case $a in -i | -oi) dot=no ;; esac; done' \
  "if [ \$dot = yes ]; then sed '/^\\.\$/,\$d'; else cat; fi > '$cron_dir/sent/mail'" > cron/bin/sendmail
chmod +x cron/bin/sendmail
job=$(printf '%s\n%s\n' "$vars" "$cron" | sed -e 's/^30 2 \* \* \*  //' -e 's/\\%/%/g' \
  -e "s|/bbs/mail/|$cron_dir/bbs/|g" -e "s|/var/tmp/|$cron_dir/tmp/|g" \
  -e "s|/usr/sbin/sendmail|$cron_dir/bin/sendmail|g")
(cd "$cron_dir" && env -i PATH="$cron_dir/bin:/usr/bin:/bin" SHELL=/bin/sh /bin/sh -c "$job") \
  > cron.out 2>&1
[ -s cron.out ] && { fail "the job wrote (cron would mail it)"; cat cron.out; }
[ -n "$(ls cron/tmp)" ] || fail "the job made no digest in D"
[ -f cron/sent/mail ] || fail "sendmail was handed no mail"
[ "$failures" = 0 ] || finish
digest=cron/sent/digest

grep -qx -- -t cron/sent/args || fail "sendmail without -t: it would not send to the To: line"
grep -qx -e -i -e -oi cron/sent/args ||
  fail "sendmail without -i or -oi: a body line of a lone dot would end the digest"

# The header: up to the first empty line. The lines added are in it once
# each, and no other line of their fields; the digest's Subject: and Date:
# stay, once each; no mailbox From_ line comes first.
sed '/^$/q' cron/sent/mail | sed '$d' > header
sed '/^\r$/q' "$digest" | sed -e '$d' -e 's/\r$//' > digest.header
while IFS= read -r line; do
  [ "$(grep -c -i "^${line%%:*}:" header)" = 1 ] ||
    fail "the mail's $(printf '%s' "${line%%:*}") lines: $(grep -i "^${line%%:*}:" header | tr '\n' '|'), want one"
  grep -qxF -- "$line" header || fail "the mail's header lacks '$line'"
done < added
while IFS= read -r line; do
  [ "$(grep -cxF -- "$line" header)" = 1 ] || fail "the digest's '$line' is not in the mail's header once"
done < digest.header
head -n 1 header | grep -q '^From ' && fail "the mail begins with a mailbox From_ line: $(head -n 1 header)"
[ "$(wc -l < header)" = $(($(wc -l < added) + $(wc -l < digest.header))) ] ||
  { fail "the mail's header holds other lines"; cat header; }

# The body: the digest's, line for line, with the administrivia of -a.
sed '1,/^$/d' cron/sent/mail > body
sed -e '1,/^\r$/d' -e 's/\r$//' "$digest" > digest.body
same "the mail's body (right) and the digest's (left)" digest.body body
grep -qxF 'Send contributions to sysop@bbs.corvane.invalid.' body ||
  fail "the digest has no administrivia: -a does not name cron/bbs/admin.txt"
grep -qxF 'From now on at 02:00.' body || fail "the body's 'From now on' line is changed"
finish "the README's formail job mails the digest with the list's header lines"
