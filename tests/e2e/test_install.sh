#!/usr/bin/env bash
# `cmake --install` of the build tree into a fresh prefix (with a blank in its name): the
# executable and Help/ in lib/quillet with a relative link in bin, a valid menu entry, icons of
# every size, valid AppStream metainfo, a man page that renders; the same tree under DESTDIR.
# Then the menu entry starts the installed program, F1 opens the installed guide (as it opens
# the build tree's from build/quillet), and start at log-in from the options runs the installed
# executable.
source "$(dirname "$0")/lib.sh" "$1"

BUILD="$(dirname "$QUILLET")"
[ -f "$BUILD/cmake_install.cmake" ] || fail "$BUILD is not the build tree of $QUILLET"
PREFIX="$E2E_DIR/my prefix"
ID=example.velmarsh.Quillet
# cmake --install rewrites the build tree's install_manifest.txt, which uninstalls what the user
# installed from this tree: it goes back as it was.
MANIFEST="$BUILD/install_manifest.txt"
[ -f "$MANIFEST" ] && cp -p "$MANIFEST" "$E2E_DIR/manifest.kept"
restore_manifest() {
    if [ -f "$E2E_DIR/manifest.kept" ]; then
        cp -p "$E2E_DIR/manifest.kept" "$MANIFEST"
    else
        rm -f "$MANIFEST"
    fi
}
trap 'restore_manifest; e2e_cleanup' EXIT
cmake --install "$BUILD" --prefix "$PREFIX" >"$E2E_DIR/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$E2E_DIR/install.log")"

REAL="$PREFIX/lib/quillet/quillet"
DESKTOP="$PREFIX/share/applications/$ID.desktop"
METAINFO="$PREFIX/share/metainfo/$ID.metainfo.xml"
[ -x "$REAL" ] && [ ! -L "$REAL" ] || fail "no executable at $REAL"
[ -L "$PREFIX/bin/quillet" ] || fail "bin/quillet is not a symbolic link"
link="$(readlink "$PREFIX/bin/quillet")"
[ "${link#/}" = "$link" ] || fail "bin/quillet points at an absolute path: $link"
[ "$(readlink -f "$PREFIX/bin/quillet")" = "$(readlink -f "$REAL")" ] ||
    fail "bin/quillet leads to $(readlink -f "$PREFIX/bin/quillet")"

desktop-file-validate "$DESKTOP" || fail "the desktop entry is not valid"
grep -qxF "Icon=$ID" "$DESKTOP" || fail "the desktop entry names another icon"
appstreamcli validate --no-net "$METAINFO" >"$E2E_DIR/appstream.log" 2>&1 ||
    fail "the metainfo is not valid: $(cat "$E2E_DIR/appstream.log")"

# Every icon size is there at its size, the SVG is well-formed, the metainfo names the entry and
# the version the program gives, and the guide's pictures, style sheets and links all resolve
# inside the installed Help folder.
python3 - "$PREFIX" "$ID" "$("$PREFIX/bin/quillet" --version)" <<'PYEOF' || fail "the installed tree is incomplete"
import html.parser, os, struct, sys, urllib.parse, xml.etree.ElementTree as ET
prefix, app_id, version = sys.argv[1], sys.argv[2], sys.argv[3]
share = os.path.join(prefix, "share")
for n in (16, 22, 24, 32, 48, 64, 128, 256):
    path = os.path.join(share, "icons/hicolor/%dx%d/apps/%s.png" % (n, n, app_id))
    head = open(path, "rb").read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    assert struct.unpack(">II", head[16:24]) == (n, n), (path, struct.unpack(">II", head[16:24]))
ET.parse(os.path.join(share, "icons/hicolor/scalable/apps/%s.svg" % app_id))
meta = ET.parse(os.path.join(share, "metainfo/%s.metainfo.xml" % app_id)).getroot()
assert meta.findtext("id") == app_id
assert meta.findtext("launchable") == app_id + ".desktop"
assert "Quillet " + meta.find("releases/release").get("version") == version, version

help_dir = os.path.join(prefix, "lib/quillet/Help")
class Refs(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.refs, self.ids = [], set()
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if "id" in a:
            self.ids.add(a["id"])
        for name in ("src", "href"):
            if name in a:
                self.refs.append((tag, a[name]))
pages = [f for f in os.listdir(help_dir) if f.endswith(".html")]
assert "index.html" in pages
for page in pages:
    parser = Refs()
    parser.feed(open(os.path.join(help_dir, page), encoding="utf-8").read())
    for tag, ref in parser.refs:
        url = urllib.parse.urlsplit(ref)
        if tag == "a" and url.scheme in ("http", "https", "mailto"):
            continue
        assert not url.scheme and not url.netloc, "%s loads %s from outside" % (page, ref)
        if url.path:
            target = os.path.normpath(os.path.join(help_dir, urllib.parse.unquote(url.path)))
            assert target.startswith(help_dir + os.sep) and os.path.isfile(target), (page, ref)
        elif url.fragment:
            assert url.fragment in parser.ids, "%s has no anchor %s" % (page, ref)
PYEOF

MANWIDTH=80 man --warnings -l "$PREFIX/share/man/man1/quillet.1" >"$E2E_DIR/man.txt" \
    2>"$E2E_DIR/man.err" || fail "man cannot render quillet.1"
[ ! -s "$E2E_DIR/man.err" ] || fail "man warns: $(cat "$E2E_DIR/man.err")"
grep -q "quillet - keep short notes" "$E2E_DIR/man.txt" || fail "the man page has no NAME line"
# Every status the program ends with is there, the lock's refusal (1) among them.
sed -n '/^EXIT STATUS/,/^[A-Z]/p' "$E2E_DIR/man.txt" | tr -s ' \n' ' ' |
    grep -q "1 when the answer cannot be written, when the single-copy lock cannot be taken" ||
    fail "the man page's EXIT STATUS leaves out a lock refusal's status 1"

# Staged under DESTDIR for /usr, as a package build does: the same files, the entry's command
# under /usr.
DESTDIR="$E2E_DIR/stage" cmake --install "$BUILD" --prefix /usr >"$E2E_DIR/install.log" 2>&1 ||
    fail "cmake --install with DESTDIR failed: $(cat "$E2E_DIR/install.log")"
diff <(cd "$PREFIX" && find . | sort) <(cd "$E2E_DIR/stage/usr" && find . | sort) ||
    fail "DESTDIR gives another tree"
grep -qxF "Exec=/usr/bin/quillet" "$E2E_DIR/stage/usr/share/applications/$ID.desktop" ||
    fail "the staged entry runs $(grep '^Exec=' "$E2E_DIR/stage/usr/share/applications/$ID.desktop")"
grep -qxF "Exec=/usr/bin/quillet --new-note" "$E2E_DIR/stage/usr/share/applications/$ID.desktop" ||
    fail "the staged entry's New note runs $(grep '^Exec=' "$E2E_DIR/stage/usr/share/applications/$ID.desktop")"

# A stand-in for the desktop's opener, first on the PATH, records what F1 asks it to open.
mkdir -p "$E2E_DIR/opener"
cat >"$E2E_DIR/opener/xdg-open" <<EOF2
#!/bin/sh
printf '%s\n' "\$*" >>"$E2E_DIR/opened"
EOF2
chmod +x "$E2E_DIR/opener/xdg-open"
export PATH="$E2E_DIR/opener:$PATH"

# The local path that the stand-in was last given, a file: URL decoded.
last_opened() {
    python3 -c 'import sys, urllib.parse; u = open(sys.argv[1]).read().splitlines()[-1]
print(urllib.parse.unquote(u[len("file://"):]) if u.startswith("file://") else u)' "$E2E_DIR/opened"
}
press_f1_and_check() {
    local guide="$1" w
    w="$(main_window)"
    focus_window "$w"
    rm -f "$E2E_DIR/opened"
    xdotool key F1
    wait_until test -s "$E2E_DIR/opened" || fail "F1 did not call xdg-open"
    [ "$(last_opened)" = "$guide" ] || fail "F1 opened $(cat "$E2E_DIR/opened"), not $guide"
    [ -f "$guide" ] || fail "F1 opened a guide that does not exist"
}

# The program of the process whose executable is $REAL (started through a launcher).
installed_pid() {
    local p
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/exe" 2>/dev/null)" = "$(readlink -f "$REAL")" ] && echo "${p#/proc/}" && return 0
    done
    return 1
}
launch_entry() {
    gio launch "$1" >>"$E2E_DIR/quillet.log" 2>&1 || fail "gio cannot launch $1"
    wait_until installed_pid || fail "$1 started no installed program"
    QPID="$(installed_pid)"
    wait_until main_window || fail "the main window did not appear from $1"
    sleep 0.5
}

NOTES="$E2E_DIR/notes.ini"
write_notes "$NOTES" 2
prepare_profile Anne "$NOTES"
start_desktop

# From the build tree, F1 opens the build tree's copy of the guide.
start_quillet
press_f1_and_check "$BUILD/Help/index.html"
exit_with_keys

# From the menu entry, the installed program opens the installed guide.
launch_entry "$DESKTOP"
press_f1_and_check "$(readlink -f "$PREFIX/lib/quillet/Help/index.html")"

# Start at log-in, ticked in the options (Tab Tab reaches the box from the delay edit), writes
# an entry that runs the installed executable itself, not the link in bin.
w="$(main_window)"
focus_window "$w"
xdotool key ctrl+o
wait_until bash -c '[[ "$(xdotool getactivewindow getwindowname)" == Options* ]]' ||
    fail "Ctrl+O did not open the options"
sleep 0.2
xdotool key Tab Tab space Return
wait_until test -f "$AUTOSTART" || fail "no autostart entry"
grep -qxF "Exec=\"$(readlink -f "$REAL")\"" "$AUTOSTART" ||
    fail "the autostart entry runs: $(grep '^Exec=' "$AUTOSTART")"
exit_with_keys

# And that entry starts the installed program, as the session will at log-in.
launch_entry "$AUTOSTART"
exit_with_keys
echo "PASS"
