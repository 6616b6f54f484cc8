#!/usr/bin/env bash
# The Debian package made by CPack, checked without installing it: its control fields and contents, lintian, the
# desktop entry, and the packaged program started from a throwaway root under Xvfb.
#   package_test.sh <CPackConfig.cmake> <output folder>
set -euo pipefail
here=$(dirname "$0")
source "$here/../e2e/lib.sh"
config=$1
out=$2/package
rm -rf "$out"
mkdir -p "$out"

fail() { echo "package: $*" >&2; exit 1; }

cpack --config "$config" -B "$out/cpack" > "$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; fail "cpack failed"; }
debs=("$out"/cpack/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quillbird-desktop ] || fail "Package is '$(field Package)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Version)" ] || fail "no Version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# The shared libraries come from dpkg-shlibdeps: without them the package installs but the program cannot start.
for dependency in libwxgtk-webview3.2 xdg-utils libc6; do
    field Depends | grep -q "$dependency" || fail "Depends lacks $dependency: $(field Depends)"
done

# Exactly these files, all under /usr: removing the package leaves nothing behind.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort > "$out/files"
sort > "$out/expected" <<'LIST'
./usr/bin/quillbird-desktop
./usr/share/applications/quillbird-desktop.desktop
./usr/share/doc/quillbird-desktop/changelog.gz
./usr/share/doc/quillbird-desktop/copyright
./usr/share/icons/hicolor/512x512/apps/quillbird-desktop.png
./usr/share/icons/hicolor/scalable/apps/quillbird-desktop.svg
LIST
diff -u "$out/expected" "$out/files" || fail "unexpected contents"
# No maintainer scripts: the desktop database and icon cache are refreshed by their own packages' triggers,
# and nothing makes the program the default handler of anything.
mkdir "$out/control"
dpkg-deb -e "$deb" "$out/control"
for script in preinst postinst prerm postrm; do
    [ ! -e "$out/control/$script" ] || fail "unexpected maintainer script $script"
done

# Debian's own policy checks: no errors. Its warnings are printed for the log.
lintian --fail-on error --tag-display-limit 0 "$deb" > "$out/lintian.log" 2>&1 \
    || { cat "$out/lintian.log"; fail "lintian found errors"; }
cat "$out/lintian.log"

root=$out/root
dpkg-deb -x "$deb" "$root"
# Stripped in every preset's package, the release one included: no symbol table.
readelf -S "$root/usr/bin/quillbird-desktop" > "$out/sections"
! grep -q '\.symtab' "$out/sections" || fail "the packaged program is not stripped"
gzip -cd "$root/usr/share/doc/quillbird-desktop/changelog.gz" | head -1 \
    | grep -qx "quillbird-desktop ($(field Version)) stable; urgency=medium" || fail "the change log names another version"
entry=$root/usr/share/applications/quillbird-desktop.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejected the entry"
mime_types=$(sed -n 's/^MimeType=//p' "$entry")
for type in x-scheme-handler/quillbird application/pdf; do
    [[ ";$mime_types" == *";$type;"* ]] || fail "MimeType lacks $type: $mime_types"
done
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon named '$icon' in the package"

run_window "$root/usr/bin/quillbird-desktop" "$out/smoke" "$out/package-main.png" "$here/../e2e/smoke_wait.js"
node "$here/../e2e/check_smoke_report.mjs" "$out/smoke/report.json" \
    "$out/smoke/data/app.quillbird.desktop/logs/app.log" "$out/smoke/stdout.log"
echo "package: ${deb##*/} checked"
