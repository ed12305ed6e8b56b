#!/usr/bin/env bash
# Measures the contrast of the main window's texts and pictures on the screen, in Qt's own
# light palette and in qt6ct's "darker" scheme: every text must reach 4.5:1 against its
# background and every picture 3:1. CONTRAST_TABLE=FILE keeps the figures; CONTRAST_CHECK=0
# only measures (to compare another build).
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/atspi.sh"

TABLE="${CONTRAST_TABLE:-$E2E_DIR/contrast.txt}"
: >"$TABLE"
CHECK=()
[ "${CONTRAST_CHECK:-1}" = 1 ] && CHECK=(--check)

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 3
prepare_profile Anne "$NOTES"
start_desktop
start_accessibility_bus

DARK_SCHEME=/usr/share/qt6ct/colors/darker.conf
[ -f "$DARK_SCHEME" ] || fail "qt6ct's darker scheme is missing (package qt6ct)"
mkdir -p "$XDG_CONFIG_HOME/qt6ct"
cat >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf" <<EOF2
[Appearance]
color_scheme_path=$DARK_SCHEME
custom_palette=true
style=Fusion
EOF2

FAILED=""
for palette in light dark; do
    if [ "$palette" = dark ]; then
        export QT_QPA_PLATFORMTHEME=qt6ct
    else
        unset QT_QPA_PLATFORMTHEME
    fi
    start_quillet
    W="$(main_window)"
    focus_window "$W"
    # The pointer over the body fills the hint panel with its hint.
    xdotool mousemove --window "$W" 450 300
    sleep 0.5
    import -window root "$E2E_DIR/$palette.png"
    /usr/bin/python3 "$(dirname "$0")/contrast.py" "$E2E_DIR/$palette.png" "$palette" \
        "${CHECK[@]}" >>"$TABLE" || FAILED="$FAILED $palette"
    exit_with_keys
done
cat "$TABLE"
[ -z "$FAILED" ] || fail "texts or pictures under the thresholds in:$FAILED"
grep -q '^dark | picture first' "$TABLE" || fail "nothing was measured"
echo "PASS"
