# Installs the Debian packages named in its arguments that are not installed yet:
# with apt-get as root, through sudo otherwise, and not at all when everything is there.
install_missing() {
    local missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

BUILD_PACKAGES=(build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools libx11-dev
                libgl-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
                qt6-qpa-plugins fonts-dejavu-core)
# clang and libclang-rt-14-dev (libFuzzer's runtime) build the fuzz targets over the store.
TEST_PACKAGES=(xvfb xauth openbox trayer xdotool x11-utils x11-xserver-utils python3 libglib2.0-bin
               locales clang libclang-rt-14-dev)

configure_and_build() {
    local preset="${1:-dev}"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)"
}
