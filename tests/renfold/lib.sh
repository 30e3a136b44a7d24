# Shared by the renfold scripts: failure counting and byte comparison.
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# same WHAT WANT_FILE GOT_FILE
same() {
  cmp -s "$2" "$3" && return 0
  fail "$1 differs"
  echo "--- want"; od -A d -t x1z "$2"
  echo "--- got";  od -A d -t x1z "$3"
}
