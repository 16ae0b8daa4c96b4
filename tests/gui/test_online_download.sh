#!/usr/bin/env bash
# The whole exchange on one machine: the 2D demo is compiled, uploaded to a local ambiora-service
# (HTTPS with a throw-away CA) through its upload form and published; the real program, pointed
# at the service by its settings file (ServiceHost, CABundle), lists the catalogue, downloads the
# package, hears its run counted, and loads the package from the load menu.
set -u
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$here/lib.sh" ] || { echo "lib.sh is missing" >&2; exit 77; }
. "$here/lib.sh"
. "$here/../online/service.sh"

# A missing prerequisite skips the test, except on CI, which installs and builds everything.
need() {
  [ -z "${CI:-}" ] || gui_fail "on CI, yet $*"
  gui_skip "$*"
}
for program in ambiora ambiora-service ambiora-compile; do
  [ -x "$bin/$program" ] || need "$program is not built"
done
for tool in openssl curl python3 xdotool; do
  command -v "$tool" >/dev/null || need "$tool is not installed"
done
[ -n "${DISPLAY:-}" ] || need "there is no X display"
demo=""
for source in "$bin"/content/*/environment.txt; do
  [ -f "$source" ] || continue
  if tr -d '\r' <"$source" | grep -Eiq '^mode	2d$'; then demo=$(dirname "$source"); break; fi
done
[ -n "$demo" ] || need "no 2D demo environment in $bin/content"

gui_init
trap 'service_stop; gui_cleanup' EXIT
service_dir="$GUI_TMP/service"
mkdir -p "$service_dir/packages" "$service_dir/incoming"
"$here/../online/make_test_ca.sh" "$service_dir/ca" || gui_fail "cannot make the test CA"
ca="$service_dir/ca/ca.pem"

# 1. Compile the demo; upload it as village.env through the form; publish it.
"$bin/ambiora-compile" "$demo" "$GUI_TMP/village.env" >/dev/null ||
  gui_fail "cannot compile $demo"
service_start "$bin/ambiora-service" "$service_dir" --packages "$service_dir/packages" \
  --incoming "$service_dir/incoming" --db "$service_dir/service.db" \
  --cert "$service_dir/ca/server.pem" --key "$service_dir/ca/server.key" ||
  gui_fail "the service did not start"
status=$(curl -sS --cacert "$ca" -o "$GUI_TMP/upload.html" -w '%{http_code}' \
  -F "package=@$GUI_TMP/village.env;filename=village.env" "$SERVICE_URL/uploadenv.php") ||
  gui_fail "the upload failed"
[ "$status" = 200 ] || gui_fail "the upload was answered $status"
[ -f "$service_dir/incoming/village.env" ] || gui_fail "the upload is not in the incoming folder"
mv "$service_dir/incoming/village.env" "$service_dir/packages/village.env"
size=$(stat -c %s "$service_dir/packages/village.env")

# 2. The program, in a fresh working folder, pointed at the service.
work="$GUI_TMP/work"
mkdir -p "$work"
ln -s "$bin/sounds.dat" "$work/sounds.dat"
gui_write_settings "ServiceHost = ${SERVICE_URL#https://}" "CABundle = $ca"
cd "$work" || gui_fail "no working folder"
gui_start "$bin/ambiora"
gui_wait_window '^Ambiora: '
gui_focus "$GUI_WINDOW"
gui_wait_speech "Main Menu"

# 3. "Get environments": the catalogue lists the published package; choose it.
listed() { grep -Eq '^Downloads list containing 1 Items, totaling .* Select an environment To get\.$' \
  "$AMBIORA_SPEECH_LOG"; }
gui_key "$GUI_WINDOW" g Return
gui_wait_for "$GUI_TIMEOUT" listed || gui_fail "the catalogue was not listed"
gui_key "$GUI_WINDOW" Down
gui_wait_for "$GUI_TIMEOUT" grep -Eq '^village, size: ' "$AMBIORA_SPEECH_LOG" ||
  gui_fail "the package is not in the menu"
gui_key "$GUI_WINDOW" Return
gui_wait_speech "File downloaded; Press enter to continue." 60
cmp -s "$work/env/village.env" "$service_dir/packages/village.env" ||
  gui_fail "the downloaded package differs from the published one"
left=$(find "$work/env" -name 'village.env.*' | head -n 1)
[ -z "$left" ] || gui_fail "a part file or claim was left behind: $left"

# 4. Back in the main menu: the run was counted.
menus() { grep -cFx "Main Menu" "$AMBIORA_SPEECH_LOG"; }
gui_key "$GUI_WINDOW" Return
gui_wait_for "$GUI_TIMEOUT" test "$(menus)" -ge 2 || gui_fail "no main menu after the download"
gui_key "$GUI_WINDOW" End Up
gui_wait_speech "Ambiora has been ran a total of 1 times!"

# 5. The load menu lists the download; loading it starts the game, which reports the position.
gui_key "$GUI_WINDOW" Home l Return
gui_wait_speech "Select an environment to load."
gui_key "$GUI_WINDOW" Down
gui_wait_speech "village: 2D environment"
gui_key "$GUI_WINDOW" Return
# The title names the environment once the load is done and the game takes keys.
gui_wait_window '^Ambiora: village$'
position() { grep -Eq '^-?[0-9]+, -?[0-9]+' "$AMBIORA_SPEECH_LOG"; }
gui_key "$GUI_WINDOW" c
gui_wait_for "$GUI_TIMEOUT" position || gui_fail "no position report: the package did not load"
gui_program_running || gui_fail "the program ended"
echo "downloaded village.env ($size bytes) from the local service and loaded it"
exit 0
