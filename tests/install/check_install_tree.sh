#!/usr/bin/env bash
# Installs the build into a scratch per-user prefix (as `cmake --install build --prefix ~/.local`
# does) and checks what the desktop reads from it: the desktop entry and the AppStream metadata
# validate, the document type is known by its glob, every icon size is there at its size, both
# man pages render without warnings and the program's names every switch of its usage. Then
# `divvyloom --unregister` takes the registration back out of that data folder, leaving everything
# else there alone.
#   check_install_tree.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/home/.local
share=$prefix/share
id=org.divvyloom.Divvyloom
mime=application/x-divvyloom-document
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/divvyloom bin/divvyloom-tool share/applications/$id.desktop \
         share/mime/packages/divvyloom-document.xml share/metainfo/$id.metainfo.xml \
         share/man/man1/divvyloom.1.gz share/man/man1/divvyloom-tool.1.gz \
         share/icons/hicolor/scalable/apps/$id.svg; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
for size in 16 22 24 32 48 64 128 256 512; do
  png=$share/icons/hicolor/${size}x${size}/apps/$id.png
  [ "$(identify -format '%m %wx%h' "$png")" = "PNG ${size}x${size}" ] || fail "bad icon $png"
done

desktop-file-validate "$share/applications/$id.desktop" || fail "desktop entry does not validate"
grep -qx 'Exec=divvyloom --shell-open %f' "$share/applications/$id.desktop" ||
  fail "a double-click does not go through --shell-open"
grep -qx "MimeType=$mime;" "$share/applications/$id.desktop" || fail "entry lacks the type"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" >/dev/null ||
  fail "AppStream metadata does not validate"
grep -q '<glob pattern="\*.DL" case-sensitive="false"/>' "$share/mime/packages/divvyloom-document.xml" ||
  fail "the MIME glob is missing"
grep -q '<comment>Divvyloom Document</comment>' "$share/mime/packages/divvyloom-document.xml" ||
  fail "the MIME comment is missing"
# The install refreshed the prefix's MIME database: names ending in .DL, any case, are documents.
grep -qi "^[0-9]*:$mime:\*\.dl" "$share/mime/globs2" || fail "the MIME database lacks the glob"
for page in divvyloom divvyloom-tool; do
  [ -z "$(zcat "$share/man/man1/$page.1.gz" | groff -man -ww -z 2>&1)" ] ||
    fail "the man page $page(1) has warnings"
done
# The program's page names every switch its usage lists.
usage=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/divvyloom" --help)
page=$(zcat "$share/man/man1/divvyloom.1.gz" | groff -man -Tascii -rLL=300n -rHY=0 2>/dev/null | col -b)
for switch in $(grep -o -- '--[a-z-]*' <<<"$usage" | sort -u); do
  grep -q -- "$switch" <<<"$page" || fail "divvyloom(1) lacks $switch"
done

# Another program's files in the same folders stay.
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=other\n' >"$share/applications/other.desktop"
touch "$share/icons/hicolor/48x48/apps/other.png"
XDG_DATA_HOME=$share XDG_CONFIG_HOME=$work/cfg XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=offscreen \
  timeout 60 "$prefix/bin/divvyloom" --unregister >/dev/null || fail "--unregister failed"
left=$(find "$share" -name "$id.*" -o -name divvyloom-document.xml)
[ -z "$left" ] || fail "--unregister left: $left"
[ -e "$share/applications/other.desktop" ] && [ -e "$share/icons/hicolor/48x48/apps/other.png" ] ||
  fail "--unregister removed another program's files"
! grep -q "$mime" "$share/mime/globs2" || fail "the MIME database still knows the type"
# It ended without starting: no preferences were made.
[ ! -e "$work/cfg/divvyloom" ] || fail "--unregister started the program"
echo "install tree OK"
