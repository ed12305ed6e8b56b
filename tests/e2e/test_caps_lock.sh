#!/usr/bin/env bash
# The CAPS indicator on the real X server: Caps Lock switched on with the keyboard shows in the
# status bar's second panel within a moment, and switched off again leaves it as it was. A start
# with Caps Lock already on shows it at once.
source "$(dirname "$0")/lib.sh" "$1"

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 1
prepare_profile Anne "$NOTES"
start_desktop
start_quillet
W="$(main_window)"

# The status bar's panels, the bottom strip of the window's right pane.
panels() {
    local geometry
    geometry="$(xdotool getwindowgeometry "$W" | awk '/Geometry/ { print $2 }')"
    import -window "$W" -crop "420x17+$((${geometry%x*} - 420))+$((${geometry#*x} - 18))" \
        "$E2E_DIR/$1.png"
}
differ() { [ "$(compare -metric AE "$E2E_DIR/$1.png" "$E2E_DIR/$2.png" null: 2>&1)" != 0 ]; }

panels off
xdotool key Caps_Lock
sleep 0.4
panels on
differ off on || fail "Caps Lock on did not show in the status bar"
xdotool key Caps_Lock
sleep 0.4
panels off-again
! differ off off-again || fail "Caps Lock off did not clear the indicator"

xdotool key Caps_Lock
sleep 0.4
exit_with_keys
start_quillet
W="$(main_window)"
panels on-at-start
xdotool key Caps_Lock
! differ on on-at-start || fail "Caps Lock on at the start did not show"
exit_with_keys
echo "PASS"
