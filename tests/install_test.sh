#!/usr/bin/env bash
# Installs into a temporary program folder and runs both programs from there.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/spawnmap" && test -x "$prefix/spawnmap-export"
test -f "$prefix/LICENSE" && test -f "$prefix/licenses/dejavu-fonts.txt" && test -f "$prefix/licenses/libjpeg-turbo.txt"
test -f "$prefix/spawnmap.ini.example"
# The exporter draws without the window and hands nothing over: it links no Qt Widgets and
# no Qt Network.
if ldd "$prefix/spawnmap-export" | grep -qE 'libQt6(Widgets|Network)'; then
    echo "spawnmap-export links Qt Widgets or Qt Network"
    exit 1
fi
printf 'Installed\r\nsin,10000,-20000\r\n' > "$prefix/graph.txt"
export QT_QPA_PLATFORM=offscreen

# Not started by the browser: the launch message, status 2.
status=0
(cd "$prefix" && ./spawnmap) 2>"$prefix/launch.txt" || status=$?
[ "$status" = 2 ] || { echo "viewer without vornex2: status $status"; exit 1; }
grep -q "Debe ejecutar el programa desde el archivo Vornex2.exe" "$prefix/launch.txt"

# Started as the browser does: it reads graph.txt beside itself and shows the window.
(cd "$prefix" && SPAWNMAP_SCREENSHOT="$prefix/shot.png" ./spawnmap vornex2) >/dev/null
test -s "$prefix/shot.png"

# The exporter reads the same graph.txt by default.
"$prefix/spawnmap-export" --view -o "$prefix/view.png"
test -s "$prefix/view.png"
echo "installed programs ran from $prefix"
