#!/bin/sh
# SPDX-License-Identifier: MIT
# Every option of each program, as the program itself tells them (every
# letter of its usage lines and every entry of its full help), stands on
# every page that describes the program: the README, its manual page, the
# README of the Windows zip and the bash completion. A page that lacks one
# fails, naming the page and the option, so that an option added to a
# program reaches every page.
#   pages_test.sh <plovard> <renfold> <source dir>
set -u
LC_ALL=C
export LC_ALL
plovard=$1
renfold=$2
src=$3
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# options: each line of standard input as the options it names, one word
# each, "+" before an option that stands outside brackets (the synopsis's
# form) and "?" before one inside: "-t" and "--help" as words, and each
# letter of a bracketed cluster such as "[-tacvlsqmhH]". Words such as
# "-tSYSOP" or "sysop-list" name no option.
options() {
  awk '
    function name(o) { out = out " " (depth > 0 ? "?" : "+") o }
    {
      out = ""; depth = 0; n = length($0)
      for (i = 1; i <= n; i++) {
        c = substr($0, i, 1)
        if (c == "[") { depth++; continue }
        if (c == "]") { if (depth > 0) depth--; continue }
        if (c != "-" || (i > 1 && substr($0, i - 1, 1) ~ /[A-Za-z0-9_-]/)) continue
        for (j = i; j <= n && substr($0, j, 1) ~ /[A-Za-z0-9?-]/; j++) {}
        word = substr($0, i, j - i)
        if (word ~ /^--[A-Za-z]/ || word ~ /^-[A-Za-z?]$/) name(word)
        else if (word ~ /^-[A-Za-z]+$/ && substr($0, i - 1, 1) == "[" && substr($0, j, 1) == "]")
          for (k = 2; k <= length(word); k++) name("-" substr(word, k, 1))
        i = j - 1
      }
      print substr(out, 2)
    }'
}

# --- What the programs tell: their usage lines (the short usage on standard
# error) and the entries of their full help (--help, on standard output).
for program in plovard renfold; do
  case $program in plovard) command=$plovard ;; *) command=$renfold ;; esac
  "$command" -h 2> "$work/$program.short" > /dev/null
  awk -v program="$program" '
    /^usage: / { sub(/^usage: +/, ""); print; on = 1; next }
    on && /^ +[^ ]/ && $1 == program { sub(/^ +/, ""); print; next }
    { on = 0 }' "$work/$program.short" > "$work/$program.usage"
  [ -s "$work/$program.usage" ] || fail "$program -h: no usage line"
  "$command" --help > "$work/$program.help" 2> /dev/null || fail "$program --help failed"
  # An entry's terms stand before the first gap of two blanks.
  sed -n 's/^ \{1,\}\(-[^ ].*\)$/\1/p' "$work/$program.help" | sed 's/  .*//' > "$work/$program.entries"
  [ -s "$work/$program.entries" ] || fail "$program --help: no option entries"
  cat "$work/$program.usage" "$work/$program.entries" | options | tr ' ' '\n' | sed -n 's/^.//p' |
    sort -u > "$work/$program.all"
done

# --- The parts of the pages, each as lines of text (with the manual pages'
# escapes and macros taken off).

# section FILE HEADING: the lines of a README section, up to the next one.
readme_section() {
  awk -v heading="$2" '$0 == heading { on = 1; next } on && /^## / { exit } on' "$1"
}
# The first code block of the README's option section: the synopsis.
readme_plovard_synopsis() {
  readme_section "$1" '## Options' |
    awk '/^    / { sub(/^    /, ""); print; started = 1; next } started { exit }'
}
# The first cell of each row of the first table there.
readme_plovard_table() {
  readme_section "$1" '## Options' |
    awk -F'|' '/^\|/ { print $2; started = 1; next } started { exit }'
}
# renfold's part of the option section: from its synopsis to the end.
readme_renfold_section() {
  readme_section "$1" '## Options' | sed -n '/^    renfold /,$p'
}
readme_renfold_synopsis() {
  readme_renfold_section "$1" | sed -n 's/^    \(renfold .*\)/\1/p'
}

# man_text FILE SECTION: the lines of a manual page's section as text.
man_text() {
  awk -v section=".SH $2" '$0 == section { on = 1; next } on && /^\.SH/ { exit } on' "$1" |
    sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\&//g' -e 's/"//g'
}
# The synopsis, one line for each form (the forms are parted by .br).
man_synopsis() {
  man_text "$1" SYNOPSIS |
    awk '/^\.br/ { print line; line = ""; next }
         { sub(/^\.[A-Za-z]+ */, ""); line = line " " $0 }
         END { print line }' | sed 's/^ *//'
}
# The tags of the options section's list: the line after each .TP.
man_options() {
  man_text "$1" OPTIONS | awk 'tag { sub(/^\.[A-Za-z]+ */, ""); print } { tag = /^\.TP/ }'
}

# windows_section FILE TITLE: the lines of a section of the Windows README,
# whose titles are underlined with hyphens.
windows_section() {
  awk -v title="$2" '{ line[NR] = $0 }
    END {
      for (i = 1; i < NR; i++) if (line[i] == title && line[i + 1] ~ /^---/) break
      for (j = i + 2; j <= NR && !(j < NR && line[j + 1] ~ /^---/); j++) print line[j]
    }' "$1"
}
windows_plovard_synopsis() {
  windows_section "$1" 'plovard: options' | sed -n 's/^  \(plovard .*\)/\1/p'
}
# The terms of the option list, before the gap to their meaning.
windows_plovard_list() {
  windows_section "$1" 'plovard: options' | sed -n 's/^  \(-.*\)/\1/p' | sed 's/  .*//'
}
windows_renfold_section() {
  windows_section "$1" 'renfold: options'
}
windows_renfold_synopsis() {
  windows_renfold_section "$1" | sed -n 's/^  \(renfold .*\)/\1/p'
}

# completion FILE PROGRAM: what the completion offers after "PROGRAM -", in
# a directory where no mailbox begins with '-'; the function is the one
# that the script registers for PROGRAM.
completion() {
  mkdir -p "$work/empty"
  # shellcheck disable=SC2016  # expanded by bash
  bash -c '. "$1" > /dev/null || exit 1
    cd "$2" || exit 1
    registered=$(complete -p "$3") || exit 1
    function=${registered##* -F }
    function=${function%% *}
    COMP_WORDS=("$3" -) COMP_CWORD=1 COMP_LINE="$3 -" COMP_POINT=$((${#3} + 2)) COMPREPLY=()
    "$function" "$3" - "$3"
    printf "%s\n" "${COMPREPLY[@]}"' completion "$1" "$work/empty" "$2"
}

# --- The checks.

# check_synopsis PAGE PART PROGRAM: every usage line of PROGRAM has a line of
# the same form in the part (the same options outside brackets, such as
# "-n statefile"), and the part's lines of that form carry every option of
# the usage line.
check_synopsis() {
  options < "$work/part" > "$work/part.options"
  while IFS= read -r usage; do
    words=$(printf '%s\n' "$usage" | options)
    form=$(printf '%s\n' "$words" | tr ' ' '\n' | grep '^+' | sort | tr '\n' ' ')
    found=no
    : > "$work/carried"
    while IFS= read -r line; do
      if [ "$(printf '%s\n' "$line" | tr ' ' '\n' | grep '^+' | sort | tr '\n' ' ')" = "$form" ]; then
        found=yes
        printf '%s\n' "$line" | tr ' ' '\n' | sed -n 's/^.//p' >> "$work/carried"
      fi
    done < "$work/part.options"
    if [ "$found" = no ]; then
      fail "$1, $2: no line for '$usage'${form:+ (lacks $(printf '%s' "$form" | sed 's/+//g; s/ $//'))}"
      continue
    fi
    for option in $(printf '%s\n' "$words" | tr ' ' '\n' | sed -n 's/^.//p'); do
      grep -qxF -- "$option" "$work/carried" ||
        fail "$1, $2, the line for '$usage': lacks $option"
    done
  done < "$work/usage"
}
# check_all PAGE PART PROGRAM: the part names every option of PROGRAM.
check_all() {
  options < "$work/part" | tr ' ' '\n' | sed -n 's/^.//p' | sort -u > "$work/named"
  while IFS= read -r option; do
    grep -qxF -- "$option" "$work/named" || fail "$1, $2: lacks $option"
  done < "$work/all"
}

# program|check|page|part|how the part is read
while IFS='|' read -r program check page part reader; do
  cp "$work/$program.usage" "$work/usage"
  cp "$work/$program.all" "$work/all"
  case $reader in
    completion) completion "$src/$page" "$program" > "$work/part" ;;
    *) "$reader" "$src/$page" > "$work/part" ;;
  esac
  if ! grep -q '[^ ]' "$work/part"; then
    fail "$page, $part: not found"
    continue
  fi
  "check_$check" "$page" "$part" "$program"
done << EOF
plovard|synopsis|README.md|plovard's synopsis|readme_plovard_synopsis
plovard|all|README.md|plovard's option table|readme_plovard_table
plovard|synopsis|docs/plovard.1|SYNOPSIS|man_synopsis
plovard|all|docs/plovard.1|OPTIONS|man_options
plovard|synopsis|docs/README-windows.txt|plovard's synopsis|windows_plovard_synopsis
plovard|all|docs/README-windows.txt|plovard's options|windows_plovard_list
plovard|all|completion/corvane.bash|the options offered after 'plovard -'|completion
renfold|synopsis|README.md|renfold's synopsis|readme_renfold_synopsis
renfold|all|README.md|renfold's section|readme_renfold_section
renfold|synopsis|docs/renfold.1|SYNOPSIS|man_synopsis
renfold|all|docs/renfold.1|OPTIONS|man_options
renfold|synopsis|docs/README-windows.txt|renfold's synopsis|windows_renfold_synopsis
renfold|all|docs/README-windows.txt|renfold's options|windows_renfold_section
renfold|all|completion/corvane.bash|the options offered after 'renfold -'|completion
EOF

if [ "$failures" -ne 0 ]; then
  echo "$failures option(s) or line(s) missing from the pages"
  exit 1
fi
echo "every page tells every option: plovard $(tr '\n' ' ' < "$work/plovard.all")and renfold $(tr '\n' ' ' < "$work/renfold.all")"
