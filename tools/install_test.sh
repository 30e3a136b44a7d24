#!/bin/sh
# SPDX-License-Identifier: MIT
# `cmake --install BUILD_DIR --prefix P` puts both programs in P/bin, both
# manual pages in P/share/man/man1, the bash completion under each program's
# name in P/share/bash-completion/completions and the licence and the README
# in P/share/doc/corvane-mail-tools, and the installed programs run.
#   install_test.sh BUILD_DIR SOURCE_DIR SCRATCH_DIR
set -u
build=$1
src=$2
prefix=$3
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" || fail "cmake --install"
for f in bin/plovard bin/renfold; do
  [ -f "$prefix/$f" ] || fail "$f not installed"
done
[ -x "$prefix/bin/plovard" ] && [ -x "$prefix/bin/renfold" ] || fail "programs not executable"
# Installed file, and the source file it is a copy of.
while read -r installed source; do
  cmp "$prefix/$installed" "$src/$source" || fail "$installed is not $source"
done <<EOF
share/man/man1/plovard.1 docs/plovard.1
share/man/man1/renfold.1 docs/renfold.1
share/doc/corvane-mail-tools/LICENSE LICENSE
share/doc/corvane-mail-tools/README.md README.md
share/bash-completion/completions/plovard completion/corvane.bash
share/bash-completion/completions/renfold completion/corvane.bash
EOF
"$prefix/bin/plovard" -h 2>/dev/null
[ $? -eq 1 ] || fail "installed plovard -h did not exit 1"
"$prefix/bin/renfold" 2>/dev/null
[ $? -eq 1 ] || fail "installed renfold without argument did not exit 1"
for program in plovard renfold; do
  version=$("$prefix/bin/$program" --version) || fail "installed $program --version failed"
  case $version in
    "$program (Corvane mail tools) "[0-9]*) ;;
    *) fail "installed $program --version: $version" ;;
  esac
done
rm -rf "$prefix"
echo "installed and ran from $prefix"
