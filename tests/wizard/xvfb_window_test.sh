#!/bin/sh
# The window's frame under a window manager, a start-up error box, and the window at twice the
# scale. Screenshots go to the folder given as second argument.
set -eu
program=${1:?usage: xvfb_window_test.sh path/to/ombrel-photo-album [screenshot-folder]}
screenshots=${2:-}
screen=2560x1600
. "$(dirname "$0")/desktop_session.sh"

# A dialog-type window that asks for neither minimise nor maximise, and cannot be resized.
make_sandbox
start_program
xprop -id "$window" _NET_WM_WINDOW_TYPE | grep -q '= _NET_WM_WINDOW_TYPE_DIALOG' ||
    fail "not a dialog window: $(xprop -id "$window" _NET_WM_WINDOW_TYPE)"
# Motif functions: move and close only (resize is kept off by the fixed size).
functions=$(xprop -id "$window" _MOTIF_WM_HINTS | sed -n 's/.*= 0x[0-9a-f]*, \(0x[0-9a-f]*\),.*/\1/p')
[ $((functions & 0x18)) -eq 0 ] || fail "Motif functions $functions offer minimise or maximise"
actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
for refused in MAXIMIZE RESIZE; do
    case $actions in *_NET_WM_ACTION_$refused*) fail "the window manager allows $refused" ;; esac
done
case $actions in *_NET_WM_ACTION_CLOSE*) ;; *) fail "no close action: $actions" ;; esac
# Where a window manager still offers minimise, the window comes straight back.
xdotool windowminimize "$window"
sleep 0.5
wait_for 'xwininfo -id "$window" | grep -q IsViewable'
xdotool key --clearmodifiers Escape
wait_exit
echo "PASS: a dialog window with a close box only"

# A registered folder that is gone: the error box comes over the window and Enter closes it.
make_sandbox 'D:\\\\Gone'
XDG_CONFIG_HOME="$work/box/config" "$program" >"$work/program.log" 2>&1 &
app_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Ombrel Photo Album$' | head -n 1)
wait_for '[ "$(xdotool search --onlyvisible --name "^Ombrel Photo Album$" | wc -l)" -ge 2 ]'
box=$(xdotool search --onlyvisible --name '^Ombrel Photo Album$' | grep -v "^$window\$" | head -n 1)
xprop -id "$box" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$window")" ||
    fail "the error box is not the window's own"
wait_for '[ "$(xdotool getactivewindow)" = "$box" ]'
box_width=$(xwininfo -id "$box" | sed -n 's/.*Width: //p')
screenshot error-box
xdotool key --clearmodifiers Return
wait_for '! xwininfo -id "$box" 2>/dev/null | grep -q IsViewable'
xdotool key --clearmodifiers Escape
wait_exit
echo "PASS: the start-up error box ($box_width pixels wide) is over the window and takes Enter"

# Twice the scale: the whole window doubles and Next stays on the screen.
make_sandbox
QT_SCALE_FACTOR=2 start_program
sleep 0.3
screenshot scale-2
geometry=$(xwininfo -id "$window")
width=$(echo "$geometry" | sed -n 's/.*Width: //p')
height=$(echo "$geometry" | sed -n 's/.*Height: //p')
left=$(echo "$geometry" | sed -n 's/.*Absolute upper-left X: *//p')
top=$(echo "$geometry" | sed -n 's/.*Absolute upper-left Y: *//p')
[ "$width" -eq 1370 ] && [ "$height" -eq 912 ] || fail "window is $width x $height at scale 2"
# Next at (608, 416) 75 x 33 in the window.
[ $((left + 2 * (608 + 75))) -le 2560 ] && [ $((top + 2 * (416 + 33))) -le 1600 ] ||
    fail "Next is off the screen"
xdotool key --clearmodifiers Return
wait_page 1
xdotool key --clearmodifiers Escape
wait_exit
echo "PASS: at scale 2 the window is 1370 x 912 and Next is on the screen"
