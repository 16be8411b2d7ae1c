# Sourced by ./test, ./run and bench/run: installs the Debian packages a step
# needs, and only those that are missing.

lanvik_missing_packages() {
  local missing=() package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ "${#missing[@]}" -eq 0 ] || printf '%s\n' "${missing[@]}"
}

lanvik_need_packages() {
  local missing
  mapfile -t missing < <(lanvik_missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "installing: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >&2
}

# What every build needs: the toolchain, the test framework and Qt.
LANVIK_BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config binutils
  libgtest-dev libgmock-dev
  dpkg-dev file python3 desktop-file-utils
  qt6-base-dev
  xvfb openbox xdotool imagemagick fonts-dejavu-core patchelf  # the program in an X window: tests/e2e, ./run
  fonts-liberation2  # the window's font where "MS Sans Serif" is missing, offscreen too
  libcli11-dev nlohmann-json3-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64
)

# What scripts/plan-picture adds: rsvg-convert renders the week plan's SVG
# to PNG for the README.
LANVIK_PICTURE_PACKAGES=(
  librsvg2-bin
)

# What ./test adds: the sanitizer and fuzzing stages' compiler, the package
# checks, and Wine for running the 64-bit DLL (about 670 MB).
LANVIK_TEST_PACKAGES=(
  clang libclang-rt-14-dev
  lintian man-db  # the Debian packages checked, their manual pages rendered
  devscripts      # hardening-check, on the packages' binaries
  systemd         # systemd-analyze verify, on the clock sync's service and timer
  wine64
  locales  # the Russian locale the installer's wizard is shown in under Wine, made with localedef
  nsis g++-mingw-w64-x86-64-posix  # timer.exe's installer; the thread model its Qt needs
  librsvg2-bin icoutils  # timer.exe's icon, drawn from the SVG and packed into an .ico
)
