#!/bin/sh
# SPDX-License-Identifier: MIT
# Fails when a tracked C++ file differs from what clang-format makes of it
# with the tree's .clang-format.
#   check_format.sh SOURCE_DIR
# To format the tree:
#   git ls-files -z '*.cc' '*.h' | xargs -0 clang-format -i
set -u
src=$1
if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format not installed; skipped"
  exit 77
fi
cd "$src" || exit 2
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files '*.cc' '*.h')
else
  files=$(find mailbox digest reindex tests bench -name '*.cc' -o -name '*.h' 2>/dev/null)
fi
if [ -z "$files" ]; then
  echo "no C++ files found in $src" >&2
  exit 1
fi
# --Werror turns every needed change into an error: the file and line are
# shown, so the output says what to change.
echo "$files" | tr '\n' '\0' | xargs -0 clang-format --dry-run --Werror
status=$?
if [ "$status" -ne 0 ]; then
  echo "formatting differs; run: git ls-files -z '*.cc' '*.h' | xargs -0 clang-format -i"
  exit 1
fi
echo "$(echo "$files" | wc -l) files formatted as .clang-format says"
