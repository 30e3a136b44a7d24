# SPDX-License-Identifier: MIT
# shellcheck shell=sh disable=SC2034  # the variables are for the scripts that source this
# The system the programs under test were built for, as the whole-program
# scripts need to know it; sourced by them. The build sets
# CORVANE_TARGET_SYSTEM to its CMAKE_SYSTEM_NAME. Windows programs run under
# wine: their null device is NUL, and the cases of what only POSIX systems
# have are skipped.
#
# directory_open_error is what the open of a directory as a file says: POSIX systems refuse it only
# for writing.
#
# stamp_tz is the zone the scripts pin for the stamps and stamp_zone how the
# long stamp shows it. +0000 is also the zone of the fixtures' own Date:
# lines; +0545 (Nepal) is nobody's but the stamps'.
case ${CORVANE_TARGET_SYSTEM:-} in
  Windows)
    on_windows=1 null_device=NUL directory_open_error='Permission denied'
    ;;
  *)
    on_windows=0 null_device=/dev/null directory_open_error='Is a directory'
    ;;
esac
stamp_tz=Asia/Kathmandu stamp_zone=+0545

# posix_only WHAT: true on a POSIX system; on Windows it says that the cases
# of WHAT are skipped, and is false.
posix_only() {
  [ "$on_windows" = 0 ] && return 0
  echo "skip on Windows: $*"
  return 1
}
