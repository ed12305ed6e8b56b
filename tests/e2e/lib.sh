# Shared by the end-to-end tests: a private X display with a window manager (openbox) and a tray
# host (trayer), temporary XDG folders, a prepared profile, the real program, and checks on the
# files it leaves. Source it with the program's path as $1:  source lib.sh "$1"
set -euo pipefail

QUILLET="$(readlink -f "${1:?usage: test_x.sh path/to/quillet}")"
E2E_DIR="$(mktemp -d /tmp/quillet-e2e.XXXXXX)"
export XDG_CONFIG_HOME="$E2E_DIR/config"
export XDG_RUNTIME_DIR="$E2E_DIR/run"
export XDG_DATA_HOME="$E2E_DIR/data"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# No session bus either: a StatusNotifier host on the desktop running the tests would take the
# tray away from the XEmbed host here.
unset WAYLAND_DISPLAY SESSION_MANAGER QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
export QT_FONT_DPI=96 LC_ALL=C.UTF-8
HIVE="$XDG_CONFIG_HOME/Quillet/registry.reg"
AUTOSTART="$XDG_CONFIG_HOME/autostart/Quillet.desktop"
E2E_PIDS=()
QPID=""

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${DISPLAY:-}" ]; then
        import -display "$DISPLAY" -window root "$E2E_DIR/failure.png" 2>/dev/null &&
            echo "screenshot: $E2E_DIR/failure.png" >&2 && KEEP_E2E_DIR=1
    fi
    exit 1
}

e2e_cleanup() {
    [ -n "$QPID" ] && kill "$QPID" 2>/dev/null || true
    for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ -z "${KEEP_E2E_DIR:-}" ] && rm -rf "$E2E_DIR"
    return 0
}
trap e2e_cleanup EXIT

# Runs "$@" every 0.1 s until it succeeds or $E2E_TIMEOUT seconds (default 20) have passed.
wait_until() {
    local deadline=$((SECONDS + ${E2E_TIMEOUT:-20}))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.1
    done
}

start_desktop() {
    # Xvfb picks a free display itself and tells which: no race with another server starting.
    local fifo="$E2E_DIR/display"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-1280x1024}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    local n
    read -r -t 20 n <"$fifo" || fail "no X display could be started"
    export DISPLAY=":$n"
    wait_until xdpyinfo || fail "the X display :$n does not answer"
    openbox --sm-disable >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    # E2E_STRUT=1: the panel reserves its strip of the screen, as a desktop's panel does.
    trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 26 \
        --SetDockType true --SetPartialStrut "$([ -n "${E2E_STRUT:-}" ] && echo true || echo false)" \
        --transparent false >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    wait_until xdotool search --class trayer || fail "no tray host"
    sleep 0.3
}

# A hive with the settings key, a profile NAME whose notes file is FILE, and single-user mode
# set to it, so that the program starts straight into that profile.
prepare_profile() {
    local name="$1" file="$2"
    mkdir -p "$(dirname "$HIVE")"
    cat >"$HIVE" <<EOF
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Velmarsh]

[HKEY_CURRENT_USER\\Software\\Velmarsh\\Quillet]
"Version"=hex:00,00,00,00,00,00,f0,3f
"LoadAtStartup"=dword:00000000
"SingleUser"="$name"
"Users"="$name;"

[HKEY_CURRENT_USER\\Software\\Velmarsh\\Quillet\\$name]
"Path2Ini"="$file"
EOF
    chmod 600 "$HIVE"
}

# Adds a stored window to the profile that prepare_profile made: LEFT TOP WIDTH HEIGHT and the
# list's width, as the exit save writes them.
store_window() {
    local left="$1" top="$2" width="$3" height="$4" list="$5"
    printf '"Top"=dword:%08x\n"Bottom"=dword:%08x\n"Left"=dword:%08x\n"Right"=dword:%08x\n' \
        "$top" $((top + height)) "$left" $((left + width)) >>"$HIVE"
    printf '"ListWidth"=dword:%08x\n' "$list" >>"$HIVE"
}

# A notes file FILE with COUNT notes (IDs 1..COUNT), subject "Note i", body of BODY characters
# (default 20) in lines of 60.
write_notes() {
    local file="$1" count="$2" body="${3:-20}"
    python3 - "$file" "$count" "$body" <<'EOF'
import sys
path, count, body = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
out = ["[Notes]", "Notes=" + "".join(f"{i};" for i in range(1, count + 1))]
for i in range(1, count + 1):
    text = "".join(chr(97 + (i + k) % 26) for k in range(body))
    lines = [text[k:k + 60] for k in range(0, len(text), 60)]
    out += [f"[{i}]", f"Subject=Note {i}", "Date=01/02/25 10:00:00",
            "Note=" + "\xb6\xb6".join(lines)]
open(path, "wb").write(("\r\n".join(out) + "\r\n").encode("cp1252"))
EOF
}

start_quillet() {
    "$QUILLET" >"$E2E_DIR/quillet.log" 2>&1 &
    QPID=$!
    wait_until main_window || fail "the main window did not appear"
    sleep 0.5
}

# The frame of window W as the user sees it, title bar included: "X Y WIDTH HEIGHT". (xdotool's
# position of a framed window adds the frame's offset once more: xwininfo gives the client's.)
frame_of() {
    local w="$1" info x y width height extents left right top bottom
    info="$(xwininfo -id "$w")"
    x="$(awk '/Absolute upper-left X/ { print $NF }' <<<"$info")"
    y="$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info")"
    width="$(awk '/^ *Width:/ { print $NF }' <<<"$info")"
    height="$(awk '/^ *Height:/ { print $NF }' <<<"$info")"
    extents="$(xprop -id "$w" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')"
    [ -n "$extents" ] || { echo "$x $y $width $height"; return; }
    IFS=, read -r left right top bottom <<<"$extents"
    echo "$((x - left)) $((y - top)) $((width + left + right)) $((height + top + bottom))"
}

# The main window's X id (its caption starts with "Quillet 1.0").
# A window that closes during the search makes xdotool fail (BadWindow): that is no window.
main_window() {
    { xdotool search --all --onlyvisible --pid "$QPID" --name '^Quillet 1\.0' 2>/dev/null || true; } |
        head -1 | grep .
}

# Gives window W the keyboard focus, so that keys typed through XTEST reach it.
focus_window() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
    sleep 0.1
}

# Clicks at client position X Y of window W.
click_at() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.2
}

quillet_running() { kill -0 "$QPID" 2>/dev/null; }
quillet_gone() { ! kill -0 "$QPID" 2>/dev/null; }

# Ends the program with Ctrl+F4 (Exit Quillet) and waits until the process is gone.
exit_with_keys() {
    local w
    # A search can miss the window while another one closes (BadWindow): ask again.
    wait_until main_window || fail "no main window to exit from"
    w="$(main_window)"
    focus_window "$w"
    xdotool key ctrl+F4
    wait_until quillet_gone || fail "the program did not end after Ctrl+F4"
    QPID=""
}

# The text of value NAME in the hive section of KEY (e.g. 'Software\Velmarsh\Quillet\Anne'), as
# it stands in the file after "=".
hive_value() {
    local key="$1" name="$2"
    awk -v k="[HKEY_CURRENT_USER\\\\$key]" -v n="\"$name\"" '
        $0 == k { inside = 1; next }
        /^\[/ { inside = 0 }
        inside && index($0, n "=") == 1 { print substr($0, length(n) + 2); exit }
    ' "$HIVE"
}

# The value of KEY in SECTION of INI file FILE (first match, case-insensitive names).
ini_value() {
    python3 - "$1" "$2" "$3" <<'EOF'
import sys
path, section, key = sys.argv[1], sys.argv[2].lower(), sys.argv[3].lower()
current = None
for line in open(path, "rb").read().decode("cp1252").splitlines():
    s = line.strip()
    if s.startswith("[") and "]" in s:
        current = s[1:s.index("]")].strip().lower()
    elif current == section and "=" in line and line.split("=", 1)[0].strip().lower() == key:
        print(line.split("=", 1)[1]); break
EOF
}
