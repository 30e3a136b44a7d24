#!/bin/sh
# SPDX-License-Identifier: MIT
# `cpack -G ZIP` in the Windows build tree makes one zip with one folder that
# holds both programs, the README for Windows and the licence as text files
# with CR LF line ends, and both manual pages; the programs from the zip run
# (under the emulator) and carry the version resource that Explorer shows.
#   windows_zip_test.sh BUILD_DIR SCRATCH_DIR PACKAGE_NAME SOURCE_DIR VERSION VERSION_INFO EMULATOR
# VERSION_INFO is the Windows program that prints a program's version
# resource (tests/version_info_windows.cc).
set -u
build=$(cd "$1" && pwd) || exit 2
scratch=$2
name=$3
src=$4
version=$5
version_info=$6
emulator=$7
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
pages=
for page in plovard renfold; do
  pages="$pages $(find "$build/windows-docs" -name "$page.*" | sed 's|.*/||')"
done
{
  for f in plovard.exe renfold.exe README.txt LICENSE.txt $pages; do echo "./$name/$f"; done
} | sort > "$scratch/want"
cmp -s "$scratch/want" "$scratch/got" ||
  { echo "want:"; cat "$scratch/want"; echo "got:"; cat "$scratch/got"; fail "files in the zip"; }

# The texts are the sources', every line ended by CR LF; in the README, the
# version and the names of the manual pages stand for their placeholders.
# shellcheck disable=SC2086  # the names, one word each
set -- $pages
if [ $# -eq 2 ]; then manuals="$1 and $2"; else manuals="left out of this build"; fi
sed -e "s/@PROJECT_VERSION@/$version/g" -e "s/@MANUAL_PAGES@/$manuals/g" \
  "$src/docs/README-windows.txt" > "$scratch/README-windows.txt"
cr=$(printf '\r')
while read -r text source; do
  tr -d '\r' < "$name/$text" | cmp -s - "$source" || fail "$text is not $source"
  [ "$(grep -c "$cr\$" "$name/$text")" = "$(wc -l < "$source")" ] ||
    fail "$text: not every line ends in CR LF"
  [ "$(wc -c < "$name/$text")" = $(($(wc -c < "$source") + $(wc -l < "$source"))) ] ||
    fail "$text: CR bytes other than before each LF"
done <<EOF
README.txt $scratch/README-windows.txt
LICENSE.txt $src/LICENSE
EOF
# The README is for someone at a Windows command prompt: it fits a console
# of 80 columns and names no tool of the build or of Linux packages.
tr -d '\r' < "$name/README.txt" |
  awk 'length > 78 { print "line " NR ": " length " characters"; n++ } END { exit n > 0 }' ||
  fail "README.txt has lines longer than 78 characters"
if tr -d '\r' < "$name/README.txt" | grep -n -i -w -E 'cmake|cpack|dpkg|apt|sudo|man|/usr'; then
  fail "README.txt tells of tools that are not for Windows"
fi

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

# The version resource of each program, as Explorer reads it: the product,
# the program's description, the project's version and LICENSE's copyright
# line.
numbers=$(echo "$version.0.0.0" | cut -d. -f1-4)
copyright=$(grep -m 1 '^Copyright ' "$src/LICENSE")
while read -r program description; do
  "$emulator" "$version_info" "$name/$program.exe" > "$scratch/version.out" 2>&1 ||
    { cat "$scratch/version.out"; fail "$program.exe: no version resource"; }
  printf '%s\n' "file version: $numbers" "product version: $numbers" "translation: 040904b0" \
    "ProductName: Corvane mail tools" "ProductVersion: $version" \
    "FileDescription: $description" "FileVersion: $version" "InternalName: $program" \
    "OriginalFilename: $program.exe" "LegalCopyright: $copyright" > "$scratch/version.want"
  tr -d '\r' < "$scratch/version.out" | diff "$scratch/version.want" - ||
    fail "$program.exe: version resource (< wanted, > found)"
done <<EOF
plovard plovard, the Corvane mail digest builder
renfold renfold, the Corvane mailbox index rebuilder
EOF
# A program without one is told apart: the reader itself has none.
"$emulator" "$version_info" "$version_info" > /dev/null 2>&1
[ $? -eq 1 ] || fail "version_info found a version resource in itself"
echo "$name.zip holds $(wc -l < "$scratch/got") files, its programs run and carry their version"
