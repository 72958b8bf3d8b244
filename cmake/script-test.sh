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

# The architecture of the build under test, from CTest (ZORVA_ARCH, set in
# cmake/testing.cmake): "x86-64" or "x86". A pointer in a trace log has as
# many digits as the platform runtime's %p prints: sixteen or eight.
arch=${ZORVA_ARCH:-}
case $arch in
  x86-64) pointer_digits=16 ;;
  x86) pointer_digits=8 ;;
  *) pointer_digits=0 ;;
esac
null_pointer=$(printf '%0*d' "$pointer_digits" 0)
