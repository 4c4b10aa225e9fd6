# Sourced by the scripts of this folder: where the project is, packages, builds and Wine.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

build_packages=(cmake ninja-build)
windows_packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 libcli11-dev)

export WINEPREFIX=$root/build/wine
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe,winedbg.exe="

# Debian's Wine has no preloader. About once in a thousand starts Linux puts its heap, at random, where Windows'
# shared user data belongs, and the program ends without a word. Some containers forbid a fixed layout.
wine=(setarch --addr-no-randomize wine)
setarch --addr-no-randomize true 2>/dev/null || wine=(wine)

# Installs those of the named Debian packages that are missing.
install_packages() {
  local package missing=() sudo=()
  for package in "$@"; do
    [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  ((EUID == 0)) || sudo=(sudo)
  echo "Installing ${missing[*]}" >&2
  quietly "${sudo[@]}" apt-get update
  quietly "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
}

# Runs a command and shows what it printed only if it fails.
quietly() {
  local output
  output=$("$@" 2>&1) || {
    echo "$output" >&2
    return 1
  }
}

configure() {
  quietly cmake -S "$root" --preset "$1"
}

# build PRESET [TARGET]...: configures the preset and builds the targets, or all of them.
build() {
  local preset=$1
  shift
  configure "$preset"
  quietly cmake --build "$root/build/$preset" ${1:+--target "$@"}
}

# Starts Wine's server for the rest of this script, and ends it with the script.
start_wine() {
  mkdir -p "$WINEPREFIX"
  trap stop_wine EXIT
  # A server that is already running refuses a second one and serves just as well.
  wineserver --persistent >/dev/null 2>&1 </dev/null || true
  "${wine[@]}" wineboot >/dev/null 2>&1 </dev/null
}

stop_wine() {
  wineserver --kill 2>/dev/null || true
  wineserver --wait
}
