#!/usr/bin/env bash
# tools/setup.sh [test] [windows] [deb] [fuzz] [bench]: installs the Debian packages that a build of
# the project needs, when they are missing. With no word, what building the programs needs;
# each word adds what that job needs:
#   test     the test suite (the README's test command)
#   windows  the Windows programs and their Wine run (tools/build-windows.sh)
#   deb      the Debian package and its lintian check (tools/build-deb.sh)
#   fuzz     the fuzz targets (tools/fuzz.sh)
#   bench    the benchmarks (bench/run.sh, bench/crash.sh)
# Nothing missing: prints nothing and touches nothing. Something missing: as root, one
# `apt-get update` and one `apt-get install` of exactly what is missing; otherwise it prints
# the line to run as root and exits 1, having changed nothing.
set -euo pipefail

# The one list of packages: the job that needs it, the package, and why.
packages() {
  cat <<'EOF'
build   cmake                       the build's generator
build   ninja-build                 the build's tool
build   g++                         the C++20 compiler
build   nlohmann-json3-dev          KVDATA's JSON document (header-only)
build   libssl-dev                  libcrypto: the HMAC-SHA256 of KVDATA's league packets
test    libgtest-dev                GoogleTest, the test framework
test    jq                          the README's KVDATA example, run by its test
test    groff-base                  the manual pages rendered by their test
test    man-db                      systemd-analyze's check of the units looks their pages up with man
test    chromium                    KVDATA html's page rendered by a real browser
test    tidy                        KVDATA html's page checked as HTML5
test    binkd                       the league's test with a real FidoNet mailer on localhost
test    fonts-dejavu-core           the page's screenshots: box-drawing glyphs in a monospace font
windows g++-mingw-w64-x86-64-posix  the MinGW-w64 cross compiler
windows googletest                  GoogleTest's sources, built by the cross compiler
windows wine                        the Windows tests run under Wine
windows wine64                      Wine's 64-bit loader
windows bsdutils                    script(1): the console tests' pseudo-terminal
windows zip                         the programs' zip file
deb     dpkg-dev                    dpkg-shlibdeps and dpkg-buildflags
deb     lintian                     the package's check
deb     groff-base                  the manual pages
deb     man-db                      man -l, rendering the installed pages
deb     gzip                        the compressed manual pages
deb     file                        CPack tells the programs by it
fuzz    clang                       libFuzzer's compiler
fuzz    libclang-rt-dev             libFuzzer and the sanitizers' runtime
bench   time                        GNU time: wall, user, system and peak memory
bench   tmux                        the night in an 80 x 25 terminal
EOF
}

jobs=(build)
for word in "$@"; do
  case $word in
    test | windows | deb | fuzz | bench) jobs+=("$word") ;;
    *)
      echo "usage: tools/setup.sh [test] [windows] [deb] [fuzz] [bench]" >&2
      exit 2
      ;;
  esac
done

wanted=()
while read -r job package _; do
  for j in "${jobs[@]}"; do
    if [ "$j" = "$job" ]; then
      wanted+=("$package")
      break
    fi
  done
done < <(packages)
mapfile -t wanted < <(printf '%s\n' "${wanted[@]}" | sort -u)

# One look at dpkg's database for all of them: "ii" is installed.
installed=$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${wanted[@]}" 2>/dev/null |
  awk '$2 == "ii" { print $1 }' || true)
missing=()
for package in "${wanted[@]}"; do
  grep -qx -- "$package" <<<"$installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "tools/setup.sh: missing Debian packages; as root, run:" \
    "apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
echo "tools/setup.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
