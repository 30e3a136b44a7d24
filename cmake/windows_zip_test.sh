#!/bin/sh
# SPDX-License-Identifier: MIT
# `cpack -G ZIP` in the Windows build tree makes one zip with one folder that
# holds both programs, the README and the licence as text files with CR LF
# line ends, and both manual pages; the programs from the zip run (under the
# emulator).
#   windows_zip_test.sh BUILD_DIR SCRATCH_DIR PACKAGE_NAME SOURCE_DIR VERSION EMULATOR
set -u
build=$(cd "$1" && pwd) || exit 2
scratch=$2
name=$3
src=$4
version=$5
emulator=$6
fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch/unpacked" || exit 2
(cd "$build" && cpack -G ZIP -B "$scratch" > "$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; fail "cpack -G ZIP"; }
zip=$scratch/$name.zip
[ -f "$zip" ] || fail "no $name.zip"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip") || fail "cannot unpack $name.zip"
cd "$scratch/unpacked" || exit 2
find . -type f | sort > "$scratch/got"
{
  for f in plovard.exe renfold.exe README.txt LICENSE.txt; do echo "./$name/$f"; done
  for page in plovard renfold; do
    find "$build/windows-docs" -name "$page.*" | sed "s|.*/|./$name/|"
  done
} | sort > "$scratch/want"
cmp -s "$scratch/want" "$scratch/got" ||
  { echo "want:"; cat "$scratch/want"; echo "got:"; cat "$scratch/got"; fail "files in the zip"; }

# The texts are the sources', every line ended by CR LF.
cr=$(printf '\r')
while read -r text source; do
  tr -d '\r' < "$name/$text" | cmp -s - "$src/$source" || fail "$text is not $source"
  [ "$(grep -c "$cr\$" "$name/$text")" = "$(wc -l < "$src/$source")" ] ||
    fail "$text: not every line ends in CR LF"
  [ "$(wc -c < "$name/$text")" = $(($(wc -c < "$src/$source") + $(wc -l < "$src/$source"))) ] ||
    fail "$text: CR bytes other than before each LF"
done <<EOF
README.txt README.md
LICENSE.txt LICENSE
EOF

# From the zip, with the build tree's wine prefix.
WINEPREFIX=$build/wine
export WINEPREFIX
"$emulator" "$name/plovard.exe" -h 2> "$scratch/plovard.err"
[ $? -eq 1 ] || fail "plovard.exe -h from the zip did not exit 1"
grep -q '^usage: plovard' "$scratch/plovard.err" || fail "plovard.exe -h: no usage line"
got=$("$emulator" "$name/plovard.exe" --version 2> /dev/null)
[ $? -eq 0 ] || fail "plovard.exe --version from the zip did not exit 0"
[ "$got" = "plovard (Corvane mail tools) $version" ] || fail "plovard.exe --version: $got"
"$emulator" "$name/renfold.exe" 2> /dev/null
[ $? -eq 1 ] || fail "renfold.exe without argument from the zip did not exit 1"
echo "$name.zip holds $(wc -l < "$scratch/got") files, and its programs run"
