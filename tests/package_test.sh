#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package and the install tree as a packager and a sysop meet
# them: the package built the way scripts/package builds it, judged by
# lintian, unpacked and run; the man pages linted; the systemd units made
# for /usr and for /usr/local, verified and rated by systemd-analyze.
#   tests/package_test.sh SOURCE WORK
set -euo pipefail
source=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

deb=$("$source/scripts/package" "" "$work/build" 2>/dev/null | tail -n 1)
echo "package: $deb"

# lintian: no error and no warning, pedantic tags included.
lintian --pedantic --display-info "$deb" >"$work/lintian" 2>&1 || true
grep -v 'running with root privileges' "$work/lintian" || true
grep -Eq '^(E|W|P): ' "$work/lintian" && fail "lintian has errors, warnings or pedantic tags"

# The fields: the architecture built for, and dependencies as dpkg-shlibdeps
# computed them for all three programs.
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for library in libc6 libstdc++6 libgcc-s1; do
  grep -Fq "$library (>= " <<<"$depends" || fail "no versioned dependency on $library"
done

root=$work/root
dpkg -x "$deb" "$root"
for program in quoxel quoxel-check quoxel-view quoxel-import; do
  binary=$root/usr/bin/$program
  # Read whole before grep: grep -q stops early, and pipefail would count it.
  kind=$(file "$binary")
  dynamic=$(readelf -d "$binary")
  symbols=$(readelf --dyn-syms -W "$binary")
  grep -q ', stripped' <<<"$kind" || fail "$program is not stripped"
  grep -Eq 'BIND_NOW|FLAGS.*NOW' <<<"$dynamic" || fail "$program is not linked with bindnow"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
  [ -f "$root/usr/share/man/man1/$program.1.gz" ] || fail "no man page for $program"
done
symbols=$(readelf --dyn-syms -W "$root/usr/bin/quoxel")
grep -q '_chk@' <<<"$symbols" || fail "quoxel is not built with fortify"
for doc in copyright changelog.gz README.md crontab examples/quoxel.cfg examples/quoxel.dat; do
  [ -f "$root/usr/share/doc/quoxel/$doc" ] || fail "no $doc in the documentation"
done
report=$("$root/usr/bin/quoxel-check" -C "$root/usr/share/doc/quoxel/examples" || true)
grep -qx 'quoxel-check: no findings' <<<"$report" || fail "the packaged quoxel-check does not pass the packaged example board"
[ "$("$root/usr/bin/quoxel" --version)" = "quoxel $(dpkg-deb -f "$deb" Version)" ] || fail "quoxel --version"

# Man pages: mandoc's lint finds nothing.
for page in "$work"/build/man/*.1; do
  lint=$(mandoc -Tlint -W all "$page" 2>&1 || true)
  [ -z "$lint" ] || fail "mandoc -Tlint: $lint"
done

# The units of an install tree name that tree's program, pass verify and
# are rated 2.0 or lower by systemd-analyze security.
check_units() {
  local prefix=$1 tree=$2
  local units=$tree$prefix/lib/systemd/system
  grep -qx "ExecStart=$prefix/bin/quoxel" "$units/quoxel@.service" || fail "the unit under $prefix names the wrong program"
  grep -q "cd /srv/bbs/cedar && $prefix/bin/quoxel" "$tree$prefix/share/doc/quoxel/crontab" ||
    fail "the crontab line under $prefix names the wrong program"
  if ! command -v systemd-analyze >/dev/null; then
    echo "systemd-analyze is not installed: units not verified"
    return
  fi
  # The machine's own units, for the dependencies that verify follows.
  mkdir -p "$tree/usr/lib/systemd/system" "$tree/srv/bbs/cedar"
  cp -rn /usr/lib/systemd/system/. "$tree/usr/lib/systemd/system/" 2>/dev/null || true
  cp "$units/quoxel@.service" "$units/quoxel@srv-bbs-cedar.service"
  cp "$units/quoxel@.timer" "$units/quoxel@srv-bbs-cedar.timer"
  systemd-analyze verify --man=no --root="$tree" "$units/quoxel@srv-bbs-cedar.service" \
    "$units/quoxel@srv-bbs-cedar.timer" || fail "systemd-analyze verify under $prefix"
  local rating
  rating=$(systemd-analyze security --offline=true "$units/quoxel@srv-bbs-cedar.service" 2>&1 || true)
  rating=$(sed -n 's/.*Overall exposure level for .*: \([0-9.]*\) .*/\1/p' <<<"$rating")
  echo "exposure under $prefix: $rating"
  awk -v r="$rating" 'BEGIN { exit !(r != "" && r <= 2.0) }' || fail "exposure $rating above 2.0"
  grep -q '^User=root' "$units/quoxel@.service" && fail "the unit runs as root"
  grep -Eq '^User=.+' "$units/quoxel@.service" || fail "the unit names no user"
}
check_units /usr "$root"
DESTDIR="$work/local" cmake --install "$work/build" --prefix /usr/local >/dev/null
check_units /usr/local "$work/local"

[ "$failed" = 0 ] && echo "package, man pages and units: all checks passed"
exit "$failed"
