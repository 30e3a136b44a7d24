#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that manual pages render without a single warning.
#   lint_man.sh mandoc PAGE...   mandoc -T lint, style messages included
#   lint_man.sh groff PAGE...    groff -ww -z -man
# Exit 77 (skipped) when the tool is not installed; a warning is a failure,
# whatever the tool's own exit status says.
set -u
tool=$1
shift
if ! command -v "$tool" >/dev/null 2>&1; then
  echo "$tool not installed; skipped"
  exit 77
fi
status=0
for page in "$@"; do
  case $tool in
    mandoc) messages=$(mandoc -T lint -W style "$page" 2>&1) ;;
    groff) messages=$(groff -ww -z -man "$page" 2>&1) ;;
    *) echo "unknown tool $tool" >&2; exit 2 ;;
  esac
  rc=$?
  if [ -n "$messages" ] || [ "$rc" -ne 0 ]; then
    printf '%s: %s exited %d\n%s\n' "$page" "$tool" "$rc" "$messages"
    status=1
  fi
done
exit $status
