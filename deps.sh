# Installs the Debian packages named in its arguments that are not installed yet:
# with apt-get as root, through sudo otherwise, and not at all when everything is there. A user
# who cannot use sudo (none installed, or it would need a password and there is no terminal to
# ask on) is told in one line what to run as root, and the caller stops.
install_missing() {
    local missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1 ||
            { ! sudo -n true 2>/dev/null && ! [ -t 0 ]; }; then
            echo "Missing Debian packages: ${missing[*]}; as root, run: apt-get install" \
                "--no-install-recommends ${missing[*]}" >&2
            return 1
        fi
        sudo="sudo"
    fi
    echo "Installing: ${missing[*]}"
    # Another install under way (a second build on the same machine) is waited for, not failed.
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends "${missing[@]}"
}

# libwayland-dev builds the tests' helper that asks sway for an activation token.
BUILD_PACKAGES=(build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools libx11-dev
                libxcb-xkb-dev libgl-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
                qt6-qpa-plugins qt6-wayland fonts-dejavu-core libwayland-dev)
# clang and libclang-rt-14-dev (libFuzzer's runtime) build the fuzz targets over the store;
# clang-format and clang-tidy (with run-clang-tidy) check the habits (tests/habits/check.sh);
# at-spi2-core and python3-pyatspi read the windows as a screen reader does, and qt6ct gives
# the contrast test its dark palette; libxcb-xtest0-dev and libxcb-damage0-dev build
# bench/xprobe.c, which the benchmark scripts use; valgrind counts the instructions of
# bench/counts.sh. The two font packages draw the Chinese, Japanese and Korean characters and the
# emoji of notes in any language (DejaVu has Cyrillic, Arabic and Hebrew), as the Debian package
# recommends them.
TEST_PACKAGES=(xvfb xauth openbox trayer xdotool x11-utils x11-xserver-utils python3 libglib2.0-bin
               locales desktop-file-utils appstream man-db sway grim wtype xwayland dbus
               clang libclang-rt-14-dev clang-format clang-tidy imagemagick syncthing curl
               at-spi2-core
               python3-pyatspi qt6ct libxcb-xtest0-dev libxcb-damage0-dev fonts-droid-fallback
               fonts-noto-color-emoji valgrind)
PACKAGE_PACKAGES=(dpkg-dev debhelper lintian)

configure_and_build() {
    local preset="${1:-dev}"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)"
}
