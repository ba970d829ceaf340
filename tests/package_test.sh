#!/usr/bin/env bash
# Builds the Debian package from a build tree, unpacks it into a scratch
# root with dpkg -x, and checks what it holds and that the commands run.
#   tests/package_test.sh BUILD [EMULATOR...]   (an emulator for a cross build)
set -euo pipefail
build=$1
shift
emulator=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/quoxel_*.deb)
dpkg-deb --field "$deb" Package Version Depends
dpkg -x "$deb" "$work/root"

expected=(
  ./usr/bin/quoxel
  ./usr/bin/quoxel-check
  ./usr/bin/quoxel-view
  ./usr/share/man/man1/quoxel.1
  ./usr/share/man/man1/quoxel-check.1
  ./usr/share/man/man1/quoxel-view.1
  ./usr/share/doc/quoxel/examples/quoxel.cfg
  ./usr/share/doc/quoxel/examples/quoxel.dat
  ./usr/share/doc/quoxel/crontab
  ./usr/lib/systemd/system/quoxel@.service
  ./usr/lib/systemd/system/quoxel@.timer
)
listing=$(cd "$work/root" && find . -type f | sort)
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$listing" || { echo "missing from the package: $path"; echo "$listing"; exit 1; }
done

"${emulator[@]}" "$work/root/usr/bin/quoxel-check" --version | grep -qx 'quoxel-check 1.0'
"${emulator[@]}" "$work/root/usr/bin/quoxel-check" -C "$work/root/usr/share/doc/quoxel/examples" | grep -qx 'quoxel-check: no findings'
echo "package holds ${#expected[@]} expected files"
