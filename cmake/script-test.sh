# Shared by the shell-driven tests: source it, then
#   test_begin NAME    a fresh work folder $work below the current directory
#   case=NAME          names the case that later failures belong to
#   fail MESSAGE       reports a failure of the current case
#   test_end           removes the work folder, prints the verdict and exits
set -uo pipefail

test_begin() {
  test_name=$1
  case=$1
  work=$PWD/$1
  failures=0
  rm -rf "$work"
  mkdir -p "$work"
}

fail() {
  echo "FAIL [$case]: $*"
  failures=$((failures + 1))
}

test_end() {
  cd "$work/.." && rm -rf "$work"
  ((failures == 0)) && echo "$test_name: all passed"
  exit $((failures != 0))
}
