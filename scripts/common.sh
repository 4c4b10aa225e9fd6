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

wineserver=wineserver
wine_servers=()

# start_wine [--arm64]: starts the server of Wine, or of the ARM64 Wine, for the rest of this script, and ends it
# with the script. A server that is already running refuses a second one and serves just as well; it belongs to
# whoever started it, such as a program that scripts/wine runs beside this script, and is left running.
start_wine() {
  local WINEPREFIX=$WINEPREFIX WINESERVER wineserver=$wineserver wine=("${wine[@]}")
  [[ ${1-} != --arm64 ]] || use_arm64_wine
  mkdir -p "$WINEPREFIX"
  trap stop_wine EXIT
  if "$wineserver" --persistent >/dev/null 2>&1 </dev/null; then
    wine_servers+=("$WINEPREFIX" "$wineserver")
  fi
  "${wine[@]}" wineboot >/dev/null 2>&1 </dev/null
}

stop_wine() {
  local i
  for ((i = 0; i < ${#wine_servers[@]}; i += 2)); do
    WINEPREFIX=${wine_servers[i]} "${wine_servers[i + 1]}" --kill 2>/dev/null || true
    WINEPREFIX=${wine_servers[i]} "${wine_servers[i + 1]}" --wait
  done
}

# Wine for ARM64 Windows programs: Debian trixie's arm64 Wine under qemu's user emulation, with its own prefix. Its
# apt state, packages and root live in build/, and nothing of the machine's Debian or Wine changes. Bookworm's
# arm64 Wine builds its system DLLs as Unix libraries, and ARM64 code faults at their first variadic call.
arm64_wine=$root/build/wine-arm64
arm64_wine_suite=trixie
# Seen from the emulated Wine, / is its root, so a drive of its own leads to the project.
arm64_wine_drive=s:

# Turns this script's Wine into the ARM64 one, which it installs when it is missing or was installed otherwise.
use_arm64_wine() {
  mkdir -p "$arm64_wine"
  local recipe
  recipe=$(arm64_wine_recipe)
  arm64_wine_installed "$recipe" || (
    exec {lock}>"$arm64_wine/lock"
    flock "$lock"
    arm64_wine_installed "$recipe" || install_arm64_wine "$recipe"
  )
  export WINEPREFIX=$arm64_wine/prefix WINESERVER=$arm64_wine/root/usr/lib/wine/wineserver
  wineserver=$WINESERVER
  wine=("$arm64_wine/root/usr/lib/wine/wine64")
  ! setarch --addr-no-randomize true 2>/dev/null || wine=(setarch --addr-no-randomize "${wine[@]}")
  [[ -L $WINEPREFIX/dosdevices/$arm64_wine_drive ]] || (
    exec {lock}>"$arm64_wine/lock"
    flock "$lock"
    [[ -L $WINEPREFIX/dosdevices/$arm64_wine_drive ]] && exit
    mkdir -p "$WINEPREFIX"
    "${wine[@]}" wineboot >/dev/null 2>&1 </dev/null
    ln -s "$root" "$WINEPREFIX/dosdevices/$arm64_wine_drive"
  )
}

# The archive that the machine's own sources name for a suite of its Debian release (such as -security).
debian_archive() {
  local release
  release=$(. /etc/os-release && echo "$VERSION_CODENAME")
  apt-get indextargets --format '$(REPO_URI)' 'Identifier: Packages' "Release: $release$1" | sed -n 1p
}

# A hash of all that decides what the root of the ARM64 Wine holds: the suite, the lines of its sources, the
# packages and how they are unpacked and started. Which mirror serves the archive does not count.
arm64_wine_recipe() {
  { echo "$arm64_wine_suite" && declare -f install_arm64_wine emulator; } | sha256sum | cut -d' ' -f1
}

# arm64_wine_installed RECIPE: whether the root was installed by that recipe.
arm64_wine_installed() {
  [[ -d $arm64_wine/root && $(cat "$arm64_wine/recipe" 2>/dev/null) == "$1" ]]
}

# install_arm64_wine RECIPE: downloads the closure of Wine through apt, which checks the signed release files
# against Debian's keys and every package against their hashes, and unpacks it into a root of its own. No
# maintainer script runs.
install_arm64_wine() {
  local apt=$arm64_wine/apt unpacked=$arm64_wine/unpacked archive security
  archive=$(debian_archive "")
  security=$(debian_archive -security)
  [[ -n $archive ]] || {
    echo "The machine's apt sources name no Debian archive" >&2
    return 1
  }
  install_packages qemu-user
  echo "Fetching Wine for ARM64 from Debian $arm64_wine_suite" >&2
  rm -rf "$apt" "$unpacked" "$arm64_wine/prefix" "$arm64_wine/root" "$arm64_wine/recipe"
  mkdir -p "$apt"/{lists/partial,archives/partial,sources.list.d,preferences.d} "$unpacked"
  local keys=/usr/share/keyrings/debian-archive-keyring.gpg
  {
    echo "deb [signed-by=$keys] $archive $arm64_wine_suite main"
    echo "deb [signed-by=$keys] $archive $arm64_wine_suite-updates main"
    [[ -z $security ]] || echo "deb [signed-by=$keys] $security $arm64_wine_suite-security main"
  } >"$apt/sources.list"
  # Nothing is installed there, so apt fetches all that Wine depends on.
  : >"$apt/status"
  # As the main file, read after the machine's configuration, so that this wins and the machine's hooks stay out.
  cat >"$apt/apt.conf" <<CONF
Dir::Etc::main "$apt/apt.conf";
Dir::Etc::SourceList "$apt/sources.list";
Dir::Etc::SourceParts "$apt/sources.list.d";
Dir::Etc::Preferences "$apt/preferences";
Dir::Etc::PreferencesParts "$apt/preferences.d";
Dir::State "$apt";
Dir::State::Lists "$apt/lists";
Dir::State::status "$apt/status";
Dir::Cache "$apt";
Dir::Cache::Archives "$apt/archives";
APT::Architecture "arm64";
APT::Architectures { "arm64"; };
APT::Install-Recommends "false";
APT::Get::AllowUnauthenticated "false";
Acquire::AllowInsecureRepositories "false";
Acquire::AllowDowngradeToInsecureRepositories "false";
Acquire::Languages "none";
#clear APT::Update::Pre-Invoke;
#clear APT::Update::Post-Invoke;
#clear APT::Update::Post-Invoke-Success;
#clear DPkg::Pre-Invoke;
#clear DPkg::Post-Invoke;
CONF
  APT_CONFIG=$apt/apt.conf quietly apt-get update
  APT_CONFIG=$apt/apt.conf quietly apt-get install --download-only --yes wine64 wine
  local package folder
  for folder in bin lib sbin; do ln -s "usr/$folder" "$unpacked/$folder"; done
  for package in "$apt"/archives/*.deb; do dpkg-deb --extract "$package" "$unpacked"; done

  # Wine starts its loader again at once and for every child, whatever WINELOADER says, so the loader's own name
  # leads to qemu. qemu's default processor demands branch protection, which Wine's system calls lack.
  local bin=$unpacked/usr/lib/wine
  mv "$bin/wine64" "$bin/wine64-aarch64"
  mv "$bin/wineserver" "$bin/wineserver-debian"
  emulator wine64-aarch64 '-0 "$0"' >"$bin/wine64"
  emulator wineserver64 >"$bin/wineserver"
  chmod +x "$bin/wine64" "$bin/wineserver"
  mv "$unpacked" "$arm64_wine/root"
  echo "$1" >"$arm64_wine/recipe"
}

# emulator PROGRAM [OPTIONS]: a script that runs an aarch64 program of the root's usr/lib/wine under qemu, with the
# root as its /.
emulator() {
  cat <<SCRIPT
#!/bin/sh
root=\$(cd "\$(dirname "\$0")/../../.." && pwd)
exec qemu-aarch64 -cpu neoverse-n1 -L "\$root" ${2-} "\$root/usr/lib/wine/$1" "\$@"
SCRIPT
}
