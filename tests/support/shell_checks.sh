# Sourced by the shell tests: a work folder removed when the test ends, even
# when it fails; failures counted and named; the closing line.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# finish NAME: the closing line, and the status: 1 when anything failed.
finish() {
  [ "$failures" -eq 0 ] && echo "$1: all checks pass"
  exit $((failures > 0))
}
