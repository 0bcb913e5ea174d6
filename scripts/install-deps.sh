#!/usr/bin/env bash
# Installs from Debian's packages what one command of the Makefile needs, and only what
# is missing:
#   install-deps.sh run     building the programs (make, make run, make bench)
#   install-deps.sh test    building and running the tests (make test, make sanitize)
#   install-deps.sh clang   the tests built with clang (make clang)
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
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
# The print server comes without what Debian recommends beside it (avahi, colord): the
# tests start a private one that needs neither.
plain=() bare=()
for p in "${missing[@]}"; do
  if [ "$p" = cups ]; then bare+=("$p"); else plain+=("$p"); fi
done
install=(env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq)
[ ${#plain[@]} -eq 0 ] || "${sudo_cmd[@]}" "${install[@]}" "${plain[@]}"
[ ${#bare[@]} -eq 0 ] || "${sudo_cmd[@]}" "${install[@]}" --no-install-recommends "${bare[@]}"
