#!/bin/sh
# From outside, as a new user would: with a registry naming a folder of pictures, Enter five
# times writes the album into that folder and a sixth Enter ends the program with status 0.
# Needs xvfb-run, xdotool and ImageMagick's convert.
set -eu
program=${1:?usage: xvfb_enter_test.sh path/to/ombrel-photo-album}

if [ -z "${OMBREL_INSIDE_XVFB:-}" ]; then
    for tool in xvfb-run xdotool convert; do
        command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool missing"; exit 77; }
    done
    OMBREL_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$program"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config/ombrel-photo-album" "$work/c" "$work/d/Photos"
printf 'C: %s\nD: %s\n' "$work/c" "$work/d" > "$work/config/ombrel-photo-album/drives"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]\r\n"My Pictures"="D:\\\\Photos"\r\n' \
    > "$work/config/ombrel-photo-album/HKCU.reg"
convert -size 640x480 gradient:red-blue "$work/d/Photos/Beach.jpg"
convert -size 480x640 gradient:green-white "$work/d/Photos/Dog.jpg"

XDG_CONFIG_HOME="$work/config" "$program" &
pid=$!

fail() {
    echo "FAIL: $*"
    kill "$pid" 2>/dev/null || true
    exit 1
}

# Waits up to 30 s for a condition; the loop only bounds a hung program.
wait_for() {
    i=0
    until eval "$1"; do
        i=$((i + 1))
        [ "$i" -le 300 ] || fail "gave up waiting for: $1"
        sleep 0.1
    done
}

# Bounded, so a program that dies at start fails the test instead of hanging it.
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Ombrel Photo Album$' | head -n 1 || true)
[ -n "$window" ] || fail "no window within 60 s"
# No window manager runs: the keyboard follows the pointer into the window.
xdotool mousemove --sync --window "$window" 20 20

for press in 1 2 3 4 5; do
    xdotool key --clearmodifiers Return
done
wait_for '[ -f "$work/d/Photos/index.html" ]'
for f in Beach.html Dog.html images/index.html images/Beach.jpg images/Dog.jpg \
    images/Beach-small.jpg images/Dog-small.jpg; do
    [ -s "$work/d/Photos/$f" ] || fail "album lacks $f"
done
grep -q 'Beach.html' "$work/d/Photos/index.html" || fail "index page does not link Beach.html"

xdotool key --clearmodifiers Return
wait_for '! kill -0 "$pid" 2>/dev/null'
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
echo "PASS: album written and program ended with status 0"
