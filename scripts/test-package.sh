#!/usr/bin/env bash
# The install test: builds the two Debian packages (scripts/package.sh, which runs lintian),
# installs them with dpkg, makes an album with the installed ombrel-album, starts the installed
# wizard under Xvfb, then purges both and checks that nothing of theirs is left. It installs
# into the system, so it runs only as root, and never over copies that were installed before.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
names=(ombrel-album ombrel-photo-album)

if [ "$(id -u)" -ne 0 ]; then
  echo "install test skipped: it installs the packages with dpkg, which needs root"
  exit 0
fi
for name in "${names[@]}"; do
  if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'installed'; then
    echo "install test skipped: $name is already installed here, and the test would remove it"
    exit 0
  fi
done

mapfile -t debs < <("$top/scripts/package.sh")
[ "${#debs[@]}" -eq 2 ] || { echo "FAIL: package.sh gave ${#debs[@]} packages"; exit 1; }

work=$(mktemp -d)
installed=
cleanup() {
  [ -z "$installed" ] || dpkg --purge "${names[@]}" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# The CLI package must not pull in Qt: a server installs it without a desktop.
depends=$(dpkg-deb -f "${debs[0]}" Depends)
case $depends in *qt*) fail "ombrel-album depends on Qt: $depends" ;; esac
case $(dpkg-deb -f "${debs[1]}" Depends) in
"ombrel-album (= $(dpkg-deb -f "${debs[0]}" Version))"*) ;;
*) fail "ombrel-photo-album does not depend on ombrel-album of its own version" ;;
esac

# What the packages hold, to look for once they are purged, and the folders that were here
# before them (shared folders stay).
for deb in "${debs[@]}"; do
  dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|'
done | sort -u >"$work/contents"
while IFS= read -r path; do
  case $path in */) [ ! -d "$path" ] || echo "$path" ;; esac
done <"$work/contents" >"$work/folders-before"

installed=yes
dpkg -i "${debs[@]}"

version=$(/usr/bin/ombrel-album --version)
[ "$version" = "ombrel-album $(dpkg-deb -f "${debs[0]}" Version)" ] || fail "--version says '$version'"
echo "PASS: $version"

mkdir "$work/pictures"
# The sample-picture tool of the same Release build, wherever the build keeps it.
make_samples=$(find "$top/build-package" -name make_sample_pictures -type f -perm -u+x | head -n 1)
[ -n "$make_samples" ] || fail "no make_sample_pictures in build-package/"
"$make_samples" "$work/pictures" >/dev/null
(cd "$work" && XDG_CACHE_HOME="$work/cache" /usr/bin/ombrel-album --quiet --album "$work/album" \
  "$work/pictures" >/dev/null)
thumbnails=$(find "$work/album/images" -name '*-small.jpg' | wc -l)
pictures=$(find "$work/pictures" -iname '*.jpg' | wc -l)
[ -s "$work/album/index.html" ] && [ "$thumbnails" -eq "$pictures" ] && [ "$pictures" -gt 0 ] ||
  fail "the installed ombrel-album wrote no whole album ($thumbnails thumbnails of $pictures)"
echo "PASS: the installed ombrel-album wrote an album of $pictures pictures"

for page in ombrel-album ombrel-photo-album; do
  installed_page=/usr/share/man/man1/$page.1.gz
  # Slim systems keep dpkg from unpacking manual pages (path-exclude); nothing to look for then.
  if ! dpkg -L "$page" | grep -qxF "$installed_page"; then
    echo "manual page of $page not checked: dpkg leaves manual pages out on this system"
    continue
  fi
  [ "$(man -w "$page")" = "$installed_page" ] || fail "man finds no page $page"
  echo "PASS: man finds the page of $page"
done

status=0
sh "$top/tests/packaging/installed_wizard.sh" /usr/bin/ombrel-photo-album || status=$?
[ "$status" -eq 0 ] || fail "the installed wizard (status $status; 77: a desktop tool is missing)"

dpkg --purge "${names[@]}"
installed=

for name in "${names[@]}"; do
  ! dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'installed' ||
    fail "$name is still installed"
  ! ls /var/lib/dpkg/info/"$name".* >/dev/null 2>&1 || fail "dpkg still keeps files of $name"
done
left=()
while IFS= read -r path; do
  case $path in
  */) [ -e "$path" ] && ! grep -qxF "$path" "$work/folders-before" && left+=("$path") ;;
  *) [ -e "$path" ] || [ -L "$path" ] && left+=("$path") ;;
  esac
done <"$work/contents"
((${#left[@]} == 0)) || fail "left after purging: ${left[*]}"
echo "PASS: both packages purged, nothing of theirs left"
