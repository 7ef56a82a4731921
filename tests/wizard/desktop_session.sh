# Sourced by the desktop tests: an X server (Xvfb) with a real window manager (openbox), a
# sandbox of drives and registry for the program, and helpers that wait for what a user sees.
# The caller sets `program`, and `screen` (WIDTHxHEIGHT) when it needs another screen size.

for tool in Xvfb openbox xdotool xprop xwininfo import convert; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool missing"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid=
wm_pid=
app_pid=
cleanup() {
    for pid in $app_pid $wm_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

# Waits up to 20 s for a condition; the bound only stops a hung program.
wait_for() {
    i=0
    until eval "$1"; do
        i=$((i + 1))
        [ "$i" -le 200 ] || fail "gave up waiting for: $1"
        sleep 0.1
    done
}

Xvfb -displayfd 3 -screen 0 "${screen:-1280x1024}x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
wait_for '[ -s "$work/display" ]'
DISPLAY=:$(cat "$work/display")
export DISPLAY
openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'

# A sandbox whose registry names D:\Photos, holding two pictures.
make_sandbox() {
    rm -rf "$work/box"
    mkdir -p "$work/box/config/ombrel-photo-album" "$work/box/c" "$work/box/d/Photos"
    printf 'C: %s\nD: %s\n' "$work/box/c" "$work/box/d" \
        > "$work/box/config/ombrel-photo-album/drives"
    printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]\r\n"My Pictures"="%s"\r\n' \
        "${1:-D:\\\\Photos}" > "$work/box/config/ombrel-photo-album/HKCU.reg"
    convert -size 640x480 gradient:red-blue "$work/box/d/Photos/Beach.jpg"
    convert -size 480x640 gradient:green-white "$work/box/d/Photos/Dog.jpg"
    album="$work/box/d/Photos"
}

# Starts the program on the sandbox and waits for its window, which must hold the focus.
start_program() {
    : >"$work/trace"
    XDG_CONFIG_HOME="$work/box/config" OMBREL_WIZARD_TRACE="$work/trace" "$program" \
        >"$work/program.log" 2>&1 &
    app_pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Ombrel Photo Album$' |
        head -n 1 || true)
    [ -n "$window" ] || fail "no window within 20 s"
    wait_for '[ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]'
}

# The page the wizard shows, as the program last traced it (0 before any change).
page() {
    tail -n 1 "$work/trace" | sed -n 's/^page //p' | grep . || echo 0
}

wait_page() {
    wanted_page=$1
    wait_for '[ "$(page)" = "$wanted_page" ]'
}

# Waits for the program to end and checks its status.
wait_exit() {
    wait_for '! kill -0 "$app_pid" 2>/dev/null'
    status=0
    wait "$app_pid" || status=$?
    app_pid=
    [ "$status" -eq 0 ] || fail "exit status $status"
}

# Saves the screen, for a reviewer to look at.
screenshot() {
    if [ -n "${screenshots:-}" ]; then
        mkdir -p "$screenshots"
        import -window root "$screenshots/$1.png"
    fi
}
