#!/usr/bin/env bash
# Installs from Debian's packages what one command of the Makefile needs, and only what
# is missing:
#   install-deps.sh run     building the programs (make, make run, make bench)
#   install-deps.sh test    building and running the tests (make test, make sanitize)
#   install-deps.sh clang   the tests built with clang and the fuzz targets (make clang, make fuzz)
#   install-deps.sh package the Debian package (make package)
set -euo pipefail
build=(g++ cmake make pkg-config libncurses-dev libcups2-dev)
# cups: the print server and its socket backend, for the test that prints through a
# private one.
tests=("${build[@]}" libgtest-dev libvterm-dev tzdata cups)
# dpkg-dev (dpkg-shlibdeps) and file: CPack finds the package's dependencies with them;
# the tests build the package too.
packaging=(dpkg-dev file)
tests+=("${packaging[@]}")
# groff-base: the test of the manual pages formats each one with groff.
tests+=(groff-base)
case "${1:-}" in
  run) packages=("${build[@]}") ;;
  test) packages=("${tests[@]}") ;;
  clang) packages=("${tests[@]}" clang) ;;
  package) packages=("${build[@]}" "${packaging[@]}") ;;
  *)
    echo "usage: $0 run|test|clang|package" >&2
    exit 2
    ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
updated=false
install_packages() {
  echo "Installing: $*"
  $updated || "${sudo_cmd[@]}" apt-get update -qq
  updated=true
  # The print server comes without what Debian recommends beside it (avahi, colord): the
  # tests start a private one that needs neither.
  local plain=() bare=() p
  for p in "$@"; do
    if [ "$p" = cups ]; then bare+=("$p"); else plain+=("$p"); fi
  done
  local install=(env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq)
  [ ${#plain[@]} -eq 0 ] || "${sudo_cmd[@]}" "${install[@]}" "${plain[@]}"
  [ ${#bare[@]} -eq 0 ] || "${sudo_cmd[@]}" "${install[@]}" --no-install-recommends "${bare[@]}"
}
[ ${#missing[@]} -eq 0 ] || install_packages "${missing[@]}"
# libFuzzer, for the fuzz targets of the clang build, is in clang's runtime package,
# which Debian only recommends beside clang: asked for, once clang is there, when a
# trivial target does not link.
fuzzer_links() {
  echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer -o /dev/null - 2>/dev/null
}
if [ "${1:-}" = clang ] && ! fuzzer_links; then
  install_packages "libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev"
fi
