#!/usr/bin/env bash
# Runs the program under a real Wayland compositor (weston's desktop shell, drawn into a private
# Xvfb screen so that keys can be typed into it) on a document whose window record keeps the
# position 2000,1500. The compositor places the window (the splash opens centred on it),
# maximizes it on Super+Shift+M, Ctrl+S saves and SIGTERM ends the run. Then the stored position
# is still 2000,1500, the stored size is the maximized one less the window frame, the summary
# pane height was taken after the resize, the program ended with status 0 and wrote nothing but
# protocol traces on standard error (no Qt warning about positions). The last screenshot of the
# compositor's output goes to SHOT.PNG.
#   check_wayland_run.sh BUILD_DIR SOURCE_DIR SHOT.PNG
set -euo pipefail
build=$1
source=$2
shot=$3
program=$build/app/divvyloom
tool=$build/tools/divvyloom-tool
work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/program.err" ] && grep -v '^\[' "$work/program.err" | head -20 >&2
  exit 1
}
# wait_for SECONDS COMMAND...: polls COMMAND every 50 ms until it succeeds.
wait_for() {
  local tries=$(($1 * 20))
  shift
  for ((t = 0; t < tries; t++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# The document: the example household, its main window record moved to 2000,1500, on no screen
# of this run (elsewhere the fit would centre it on the screen).
doc=$work/house.DL
"$tool" import "$source/tests/screenshots/household.json" "$doc" 2>/dev/null
record() { "$tool" dump --objects "$doc" | jq -c '.objects[] | select(.class == 640)'; }
field() { jq -r --arg n "WindowRecord.$2" '.fields[] | select(.name == $n) | .'"$3" <<<"$1"; }
[ "$("$tool" dump "$doc" | jq .header.otherByteOrder)" = false ] || fail "not a little-endian store"
before=$(record)
handle=$(jq .handle <<<"$before")
where=$("$tool" dump "$doc" |
  jq --argjson h "$handle" '.handles[] | select(.handle == $h) | .where')
[ $((where & 1)) -eq 1 ] || fail "the window record is not in the file"
at=$((where - 1 + $(field "$before" positionX offset)))
printf '\xd0\x07\xdc\x05' | dd of="$doc" bs=1 seek="$at" conv=notrunc status=none  # 2000, 1500
before=$(record)
[ "$(field "$before" positionX value),$(field "$before" positionY value)" = 2000,1500 ] ||
  fail "the fixture's position did not take"
pane_before=$(field "$before" paneHeight value)

# The compositor, on a socket of its own in a runtime folder of its own.
mkdir -m 0700 "$work/rt"
mkdir "$work/cfg" "$work/tmp"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 2>"$work/xvfb.err" &
pids+=($!)
exec 3>&-
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")
export XDG_RUNTIME_DIR=$work/rt WAYLAND_DISPLAY=divvyloom-test
weston --backend=x11-backend.so --use-pixman --no-config --idle-time=0 --width=1024 \
  --height=768 --socket="$WAYLAND_DISPLAY" --log="$work/weston.log" &
pids+=($!)
wait_for 10 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail "weston did not start"
xdotool mousemove 1020 764  # keys go to the window under the pointer: weston's

# The program, tracing its side of the protocol: the trace tells which window has the keyboard.
# In a sanitizer build its leak check stays off: the Wayland and D-Bus client libraries keep
# allocations to the end (some in plugins unloaded by then) that it cannot tell from the
# program's; the offscreen suites check the program's own.
log=$work/program.err
XDG_CONFIG_HOME=$work/cfg TMPDIR=$work/tmp QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 "$program" "$doc" >/dev/null 2>"$log" &
program_pid=$!
pids+=("$program_pid")
# The trace has a line for each request ("-> object@id.request(arguments)") and event.
# args [-l] REGEX: the arguments of the first (-l: last) match, separated by spaces.
args() {
  local pick=(head -1)
  [ "$1" = -l ] && pick=(tail -1) && shift
  grep -oE "$1" "$log" | "${pick[@]}" | sed 's/.*(//; s/[,)]/ /g'
}
# id REGEX: the number that ends the first match (an object's id).
id() { grep -m1 -oE "$1" "$log" | grep -oE '[0-9]+$'; }
# The surface that has the keyboard now (nothing while the last event is a leave).
focus() {
  args -l 'wl_keyboard@[0-9]+\.(enter|leave)\([0-9]+, [a-z_]*@?[0-9]*' | sed -n 's/.*wl_surface@//p'
}
# The surface of the last window titled $1.
titled() {
  local toplevel
  toplevel=$(grep -oE "xdg_toplevel@[0-9]+\.set_title\(\"$1\"\)" "$log" | tail -1 |
    grep -oE '@[0-9]+')
  [ -n "$toplevel" ] || return 1
  grep -B1 "get_toplevel(new id xdg_toplevel$toplevel)" "$log" | tail -2 |
    grep -oE 'get_xdg_surface\(new id xdg_surface@[0-9]+, wl_surface@[0-9]+' | grep -oE '[0-9]+$'
}
focus_is() { [ -n "$1" ] && [ "$(focus)" = "$1" ]; }
focus_on() { focus_is "$(titled "$1")"; }
alive() { kill -0 "$program_pid" 2>/dev/null || fail "the program ended early"; }
started() { alive && focus_on 'Tip of the Day'; }

# Start-up ends with the Tip of the Day over the window: Escape closes it.
wait_for 20 started || fail "no Tip of the Day with the keyboard"
xdotool key Escape
# The first window the program made is the main window.
main=$(id 'get_xdg_surface\(new id xdg_surface@[0-9]+, wl_surface@[0-9]+')
main_xdg=$(id 'get_xdg_surface\(new id xdg_surface@[0-9]+')
main_toplevel=$(id 'get_toplevel\(new id xdg_toplevel@[0-9]+')
# The splash was a popup of the main window, centred on its first geometry (frame included).
popup=$(grep -m1 -oE "get_popup\\(new id xdg_popup@[0-9]+, xdg_surface@$main_xdg," "$log" |
  grep -oE 'popup@[0-9]+' | grep -oE '[0-9]+$') || fail "the splash was no popup of the main window"
read -r px py pw ph <<<"$(args "xdg_popup@$popup\\.configure\\([-0-9, ]*")"
read -r _ _ ww wh <<<"$(args "xdg_surface@$main_xdg\\.set_window_geometry\\([-0-9, ]*")"
dx=$(((ww - pw) / 2 - px)) dy=$(((wh - ph) / 2 - py))
[ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ] ||
  fail "the splash (${pw}x$ph at $px,$py) is not centred on the window (${ww}x$wh)"
# The compositor gives the keyboard to a window of its choice: Super+Tab until it is the main one.
for ((i = 0; i < 5; i++)); do
  wait_for 2 test -n "$(focus)" || true
  focus_is "$main" && break
  xdotool key super+Tab
  wait_for 2 focus_is "$main" && break
done
focus_is "$main" || fail "the main window never got the keyboard"

# Super+Shift+M: the compositor maximizes the window to its work area (the output less its panel).
xdotool key super+shift+m
configured() { args -l "xdg_toplevel@$main_toplevel\\.configure\\([1-9][0-9]*, [1-9][0-9]*"; }
wait_for 10 test -n "$(configured)" || fail "the compositor did not size the window"
read -r max_width max_height <<<"$(configured)"
# Once the window has taken that size it tells the compositor its new geometry.
resized() {
  grep -q "xdg_surface@$main_xdg\\.set_window_geometry(0, 0, $max_width, $max_height)" "$log"
}
wait_for 10 resized || fail "the window did not take the size ${max_width}x$max_height"

# Ctrl+S saves; SIGTERM then ends the run in order.
saved_before=$(md5sum <"$doc")
xdotool key ctrl+s
wait_for 10 test "$(md5sum <"$doc")" != "$saved_before" || fail "Ctrl+S did not save"
import -window root "$shot"
kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"

# The stored record: position untouched, size and pane height from the maximized window.
after=$(record)
position=$(field "$after" positionX value),$(field "$after" positionY value)
[ "$position" = 2000,1500 ] || fail "the stored position changed to $position (u16 fields)"
width=$(field "$after" right value)
height=$(field "$after" bottom value)
[ $((max_width - width)) -ge 0 ] && [ $((max_width - width)) -le 40 ] &&
  [ $((max_height - height)) -ge 0 ] && [ $((max_height - height)) -le 60 ] ||
  fail "stored size ${width}x$height for a window maximized to ${max_width}x$max_height"
pane=$(field "$after" paneHeight value)
[ "$pane" -gt "$pane_before" ] && [ "$pane" -le $((height - 112)) ] ||
  fail "pane height $pane (was $pane_before) in a window $height high"
# Nothing on standard error but the protocol trace: no Qt warning, no failure report.
if grep -v '^\[' "$log" | grep -q .; then fail "the program wrote warnings"; fi
echo "ok: position 2000,1500 kept; ${width}x$height, pane $pane stored"
