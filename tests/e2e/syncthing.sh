# Two Syncthing engines on the loopback, each with its own home, sharing one folder: what keeps a
# notes file in step between two machines, brought up and down inside one test. Nothing leaves
# 127.0.0.1: no discovery, relays, NAT, upgrades or usage reports. Source it after lib.sh.
#   st_pair DIR          makes the two homes under DIR and the folders DIR/a/sync and DIR/b/sync
#   st_start a|b         starts one engine; st_stop a|b stops it
#   st_wait_connected    until the two engines see each other
#   st_pause a|b / st_resume a|b   the engine stops or starts exchanging with the other
#   st_wait_idle a|b     until the engine's folder is scanned and in step with the other's
# Engines end with the test: lib.sh's clean-up kills what E2E_PIDS holds.

ST_DIR=""
declare -A ST_PID ST_GUI ST_KEY ST_ID

st_port() {
    # A free port on the loopback, taken by the kernel and handed back at once.
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

st_rest() { # st_rest SIDE METHOD PATH
    curl -sf -X "$2" -H "X-API-Key: ${ST_KEY[$1]}" "http://127.0.0.1:${ST_GUI[$1]}$3"
}

st_pair() {
    ST_DIR="$1"
    command -v syncthing >/dev/null || fail "syncthing is not installed"
    local side
    for side in a b; do
        mkdir -p "$ST_DIR/$side/sync/.stfolder"
        syncthing generate --home="$ST_DIR/$side/home" --no-default-folder --skip-port-probing \
            >"$ST_DIR/$side/generate.log" 2>&1 || fail "syncthing generate failed"
        ST_GUI[$side]="$(st_port)"
    done
    local listen_a listen_b
    listen_a="$(st_port)"
    listen_b="$(st_port)"
    python3 - "$ST_DIR" "${ST_GUI[a]}" "$listen_a" "${ST_GUI[b]}" "$listen_b" <<'EOF'
import sys, xml.etree.ElementTree as ET
root, gui_a, listen_a, gui_b, listen_b = sys.argv[1:]
sides = {"a": (gui_a, listen_a), "b": (gui_b, listen_b)}
trees = {s: ET.parse(f"{root}/{s}/home/config.xml") for s in sides}
ids = {s: trees[s].getroot().find("device").get("id") for s in sides}
for side, (gui, listen) in sides.items():
    other = "b" if side == "a" else "a"
    conf = trees[side].getroot()
    conf.find("gui").find("address").text = f"127.0.0.1:{gui}"
    conf.find("gui").set("tls", "false")
    opts = conf.find("options")
    for tag in ("listenAddress", "globalAnnounceServer", "stunServer"):
        for e in opts.findall(tag):
            opts.remove(e)
    ET.SubElement(opts, "listenAddress").text = f"tcp://127.0.0.1:{listen}"
    for tag, value in [("globalAnnounceEnabled", "false"), ("localAnnounceEnabled", "false"),
                       ("relaysEnabled", "false"), ("natEnabled", "false"),
                       ("crashReportingEnabled", "false"), ("announceLANAddresses", "false"),
                       ("urAccepted", "-1"), ("autoUpgradeIntervalH", "0"),
                       ("startBrowser", "false"), ("minHomeDiskFree", "0")]:
        e = opts.find(tag)
        if e is None:
            e = ET.SubElement(opts, tag)
        e.text = value
    peer = ET.SubElement(conf, "device", id=ids[other], name=other, compression="metadata",
                         introducer="false", skipIntroductionRemovals="false", introducedBy="")
    ET.SubElement(peer, "address").text = f"tcp://127.0.0.1:{sides[other][1]}"
    ET.SubElement(peer, "paused").text = "false"
    ET.SubElement(peer, "autoAcceptFolders").text = "false"
    template = conf.find("defaults").find("folder")
    folder = ET.fromstring(ET.tostring(template))
    folder.set("id", "notes")
    folder.set("label", "notes")
    folder.set("path", f"{root}/{side}/sync")
    folder.set("type", "sendreceive")
    folder.set("fsWatcherEnabled", "true")
    folder.set("fsWatcherDelayS", "1")
    folder.set("rescanIntervalS", "5")
    for d in folder.findall("device"):
        folder.remove(d)
    for s in sides:
        d = ET.SubElement(folder, "device", id=ids[s], introducedBy="")
        ET.SubElement(d, "encryptionPassword")
    mdf = folder.find("minDiskFree")
    if mdf is not None:
        mdf.text = "0"
    conf.insert(0, folder)
    trees[side].write(f"{root}/{side}/home/config.xml")
    open(f"{root}/{side}/id", "w").write(ids[side])
EOF
    for side in a b; do
        ST_ID[$side]="$(cat "$ST_DIR/$side/id")"
        ST_KEY[$side]="$(sed -n 's:.*<apikey>\(.*\)</apikey>.*:\1:p' "$ST_DIR/$side/home/config.xml")"
    done
}

st_start() {
    local side="$1"
    STNOUPGRADE=1 STNORESTART=1 HOME="$ST_DIR/$side" \
        syncthing serve --home="$ST_DIR/$side/home" --no-browser --no-restart --no-upgrade \
        --logfile="$ST_DIR/$side/serve.log" >/dev/null 2>&1 &
    ST_PID[$side]=$!
    E2E_PIDS+=("${ST_PID[$side]}")
    E2E_TIMEOUT=30 wait_until st_rest "$side" GET /rest/system/ping ||
        fail "syncthing $side does not answer"
}

st_stop() {
    local side="$1"
    [ -n "${ST_PID[$side]:-}" ] || return 0
    kill "${ST_PID[$side]}" 2>/dev/null || true
    wait "${ST_PID[$side]}" 2>/dev/null || true
    ST_PID[$side]=""
}

# Reads one field of the JSON that a REST call gives: st_json KEY... < answer
st_json() {
    python3 -c 'import json,sys
v=json.load(sys.stdin)
for k in sys.argv[1:]: v=v[k]
print(str(v).lower())' "$@"
}

st_connected() {
    [ "$(st_rest a GET /rest/system/connections | st_json connections "${ST_ID[b]}" connected)" = true ]
}

st_wait_connected() {
    E2E_TIMEOUT=30 wait_until st_connected || fail "the two syncthing engines never connected"
}

st_pause() { st_rest "$1" POST "/rest/system/pause?device=${ST_ID[$([ "$1" = a ] && echo b || echo a)]}" >/dev/null; }
st_resume() { st_rest "$1" POST "/rest/system/resume?device=${ST_ID[$([ "$1" = a ] && echo b || echo a)]}" >/dev/null; }

# The folder is idle with nothing to pull, and the other side has all of it.
st_in_step() {
    local side="$1" other
    other="$([ "$side" = a ] && echo b || echo a)"
    local status
    status="$(st_rest "$side" GET "/rest/db/status?folder=notes")" || return 1
    [ "$(st_json state <<<"$status")" = idle ] && [ "$(st_json needTotalItems <<<"$status")" = 0 ] &&
        [ "$(st_rest "$side" GET "/rest/db/completion?folder=notes&device=${ST_ID[$other]}" |
            st_json completion)" = 100 ]
}

st_wait_idle() {
    E2E_TIMEOUT="${2:-30}" wait_until st_in_step "$1" || fail "syncthing $1 never came in step"
}
