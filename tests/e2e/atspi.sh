# Shared by the tests that read the program through the accessibility bus, as a screen reader
# does: source it after lib.sh. start_accessibility_bus starts a private session bus and, in a
# process group of its own, the accessibility bus on it, and makes Qt publish its windows there.
ATSPI_DIR="$(dirname "${BASH_SOURCE[0]}")"
ATSPI=(/usr/bin/python3 "$ATSPI_DIR/atspi_tree.py")
A11Y_GROUP=""

start_accessibility_bus() {
    local out
    out="$(dbus-daemon --session --fork --address="unix:path=$E2E_DIR/bus" --print-address=1 \
        --print-pid=1)" || fail "no session bus"
    export DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<<"$out")"
    E2E_PIDS+=("$(sed -n 2p <<<"$out")")
    setsid /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    A11Y_GROUP=$!
    wait_until busctl --user status org.a11y.Bus || fail "no accessibility bus"
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

a11y_cleanup() {
    [ -n "$A11Y_GROUP" ] && kill -- "-$A11Y_GROUP" 2>/dev/null
    e2e_cleanup
}
trap a11y_cleanup EXIT
