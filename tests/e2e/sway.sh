# Shared by the Wayland end-to-end tests: a headless sway with swaybar as the StatusNotifier
# host, on a private session bus, the real program in it, and the tray driven over D-Bus (the
# item's Activate and ContextMenu, the menu's AboutToShow, GetLayout and Event). Builds on
# lib.sh (temporary XDG folders, the prepared profile, the checks on the files).
# Source it with the program's path as $1:  source sway.sh "$1"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$1"

# sway will not run as root: there the bus, sway, the program and every client of the session
# run as nobody, in folders of nobody's inside the test's folder.
SESSION_USER=()
if [ "$(id -u)" -eq 0 ]; then
    SESSION_USER=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
as_user() { "${SESSION_USER[@]}" "$@"; }
# Gives the test's folder, and what the test wrote into it, to the session's user.
hand_over() {
    [ ${#SESSION_USER[@]} -eq 0 ] || chown -R 65534:65534 "$E2E_DIR"
}

export HOME="$E2E_DIR/home"
mkdir -p "$HOME"
unset DISPLAY SWAYSOCK XDG_SESSION_TYPE XDG_CURRENT_DESKTOP
WATCHER=org.kde.StatusNotifierWatcher

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${SWAYSOCK:-}" ] && as_user grim "$E2E_DIR/failure.png" 2>/dev/null; then
        echo "screenshot: $E2E_DIR/failure.png" >&2
        KEEP_E2E_DIR=1
    fi
    [ -s "$E2E_DIR/quillet.log" ] && sed 's/^/quillet: /' "$E2E_DIR/quillet.log" | tail -20 >&2
    exit 1
}

# With E2E_SHOTS=folder, keeps a screenshot of the whole output there as NAME.png.
shot() {
    [ -n "${E2E_SHOTS:-}" ] || return 0
    mkdir -p "$E2E_SHOTS"
    as_user grim - >"$E2E_SHOTS/$1.png"
}

# Starts the private bus and sway with a bar that holds the tray, with XWayland when XWAYLAND=1.
# Exports what the clients need.
start_session() {
    as_user test -x "$QUILLET" ||
        fail "the session's user $(as_user id -un) cannot run $QUILLET (is a folder above it private?)"
    hand_over
    local bus_config="$E2E_DIR/bus.conf" config="$E2E_DIR/sway.conf"
    # No service folders: nothing is started on the bus behind the test's back.
    cat >"$bus_config" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$XDG_RUNTIME_DIR/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    # Not forked off: it stays in the test's process group, which a timeout ends whole.
    "${SESSION_USER[@]}" dbus-daemon --config-file="$bus_config" --nofork --print-address=3 \
        3>"$E2E_DIR/bus-address" &
    BUS_PID=$!
    wait_until test -s "$E2E_DIR/bus-address" || fail "the session bus did not start"
    DBUS_SESSION_BUS_ADDRESS="$(head -1 "$E2E_DIR/bus-address")"
    export DBUS_SESSION_BUS_ADDRESS

    {
        echo "output HEADLESS-1 resolution 1280x800 position 0,0"
        echo "xwayland $([ "${XWAYLAND:-0}" = 1 ] && echo enable || echo disable)"
        # Floating, so that the program's own size counts; with or without a desktop file name.
        echo 'for_window [app_id="^(quillet|example\.velmarsh\.Quillet)$"] floating enable'
        echo 'for_window [class="^(quillet|Quillet)$"] floating enable'
        printf 'bar {\n    position top\n    tray_output *\n}\n'
    } >"$config"
    hand_over
    # Started without the shell function, so that $! is sway itself.
    "${SESSION_USER[@]}" env -u WAYLAND_DISPLAY WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 sway -c "$config" >"$E2E_DIR/sway.log" 2>&1 &
    SWAY_PID=$!
    wait_until sway_socket || fail "sway did not open its IPC socket"
    SWAYSOCK="$(sway_socket)"
    export SWAYSOCK
    wait_until as_user swaymsg -t get_version || fail "sway does not answer"
    WAYLAND_DISPLAY="$(cd "$XDG_RUNTIME_DIR" && ls wayland-[0-9]* | grep -v lock | head -1)"
    export WAYLAND_DISPLAY
    wait_until host_registered || fail "swaybar did not register as a StatusNotifier host"
    if [ "${XWAYLAND:-0}" = 1 ]; then
        # sway gives the programs it starts its X display.
        as_user swaymsg exec "echo \$DISPLAY >'$E2E_DIR/x-display'" >/dev/null
        wait_until test -s "$E2E_DIR/x-display" || fail "no X display from sway"
        X_DISPLAY="$(cat "$E2E_DIR/x-display")"
    fi
}

sway_socket() { ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -1 | grep .; }

# Ends the program, sway (and with it swaybar and XWayland, whose socket and lock under /tmp go
# with it) and then the bus, which swaybar must not outlive.
stop_session() {
    [ -n "$QPID" ] && kill "$QPID" 2>/dev/null && wait "$QPID" 2>/dev/null
    QPID=""
    [ -n "$SWAY_PID" ] && kill "$SWAY_PID" 2>/dev/null && wait "$SWAY_PID" 2>/dev/null
    SWAY_PID=""
    [ -n "$BUS_PID" ] && kill "$BUS_PID" 2>/dev/null && wait "$BUS_PID" 2>/dev/null
    BUS_PID=""
    unset SWAYSOCK WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
    return 0
}
session_cleanup() {
    stop_session
    e2e_cleanup
}
SWAY_PID=""
BUS_PID=""
trap session_cleanup EXIT
# A signal (a timeout, Ctrl+C) ends the test through its cleanup too.
trap 'exit 143' TERM INT HUP

bus() { as_user gdbus call --session "$@"; }
host_registered() {
    bus -d "$WATCHER" -o /StatusNotifierWatcher -m org.freedesktop.DBus.Properties.Get \
        "$WATCHER" IsStatusNotifierHostRegistered | grep -q true
}

# Starts the program in the session (QT_QPA_PLATFORM=xcb runs it through XWayland) and waits for
# its main window.
start_quillet() {
    hand_over
    if [ "${QT_QPA_PLATFORM:-}" = xcb ]; then
        "${SESSION_USER[@]}" env DISPLAY="$X_DISPLAY" "$QUILLET" >"$E2E_DIR/quillet.log" 2>&1 &
    else
        "${SESSION_USER[@]}" "$QUILLET" >"$E2E_DIR/quillet.log" 2>&1 &
    fi
    QPID=$!
    wait_until main_window || fail "the main window did not appear"
}

# The program's windows in sway's tree, one a line: "id|shell|app_id or class|title|x|y|w|h|focused"
# (x and y the window's place on the output, w and h its own size without sway's border).
windows() {
    as_user swaymsg -t get_tree | python3 -c '
import json, sys
pid = int(sys.argv[1])
def walk(node):
    if node.get("pid") == pid and node.get("type") in ("con", "floating_con"):
        r, w = node["rect"], node["window_rect"]
        ident = node.get("app_id") or (node.get("window_properties") or {}).get("class")
        print("|".join(str(v) for v in (node["id"], node.get("shell"), ident, node.get("name"),
              r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"], node.get("focused"))))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))' "$QPID"
}
main_window() { windows | grep '|Quillet 1\.0' | head -1 | grep .; }
main_hidden() { ! main_window; }
# Field N (as in windows) of the main window.
main_field() { main_window | cut -d'|' -f"$1"; }
main_size_is() { [ "$(main_field 7)x$(main_field 8)" = "$1" ]; }
main_focused() { [ "$(main_field 9)" = True ]; }
focused_title() { windows | awk -F'|' '$9 == "True" { print $4 }'; }
# A window of the program other than the main one, e.g. a dialog, by its title.
other_window() { windows | awk -F'|' -v t="$1" '$4 == t' | grep .; }

# Types with wtype; its first key after connecting can be lost without the short pause.
type_keys() { as_user wtype -s 50 "$@"; }

# The program's StatusNotifier item as its bus name, found through the watcher and the owner's
# process.
sni_service() {
    local item name
    for item in $(bus -d "$WATCHER" -o /StatusNotifierWatcher -m org.freedesktop.DBus.Properties.Get \
        "$WATCHER" RegisteredStatusNotifierItems | grep -o "'[^']*'" | tr -d "'"); do
        name="${item%%/*}"
        [ "$(bus -d org.freedesktop.DBus -o /org/freedesktop/DBus \
            -m org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null |
            grep -o '[0-9]*' | tail -1)" = "$QPID" ] && echo "$name" && return 0
    done
    return 1
}
item_call() { bus -d "$SNI" -o /StatusNotifierItem -m "org.kde.StatusNotifierItem.$1" "${@:2}"; }
item_property() {
    bus -d "$SNI" -o /StatusNotifierItem -m org.freedesktop.DBus.Properties.Get \
        org.kde.StatusNotifierItem "$1"
}
menu_path() { item_property Menu | grep -o "'/[^']*'" | tr -d "'"; }

# The tray menu as the host reads it, one item a line: "id|label|enabled" ("-" for a
# separator). OPEN=0 leaves out AboutToShow, as a host that does not open the menu.
menu_layout() {
    [ "${OPEN:-1}" = 1 ] && bus -d "$SNI" -o "$MENU" -m com.canonical.dbusmenu.AboutToShow 0 >/dev/null
    bus -d "$SNI" -o "$MENU" -m com.canonical.dbusmenu.GetLayout 0 -- -1 '[]' | python3 -c '
import re, sys
text = sys.stdin.read()
for m in re.finditer(r"<\((\d+), \{([^}]*)\}", text):
    props = m.group(2)
    label = re.search(r"\x27label\x27: <\x27([^\x27]*)\x27>", props)
    enabled = re.search(r"\x27enabled\x27: <(true|false)>", props)
    sep = "separator" in props
    print("|".join((m.group(1), "-" if sep else (label.group(1) if label else ""),
                    "" if sep else (enabled.group(1) if enabled else "true"))))'
}
# Clicks the menu item with the label, as a host does when the user picks it.
menu_click() {
    local id
    id="$(menu_layout | awk -F'|' -v l="$1" '$2 == l { print $1 }')"
    [ -n "$id" ] || fail "no menu item \"$1\""
    bus -d "$SNI" -o "$MENU" -m com.canonical.dbusmenu.Event "$id" clicked '<0>' 0 >/dev/null
}
item_gone() { ! sni_service; }

# Waits for the program's item and sets SNI and MENU.
find_item() {
    wait_until sni_service || fail "the program's StatusNotifier item is not on the watcher"
    SNI="$(sni_service)"
    MENU="$(menu_path)"
    [ -n "$MENU" ] || fail "the item names no menu"
}
