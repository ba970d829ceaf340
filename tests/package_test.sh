#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages and the install tree as a packager and a sysop meet
# them: the source and binary packages built from debian/ as
# scripts/package builds them, judged by lintian, built again in another
# folder and compared byte for byte, unpacked and run; the account's
# sysusers.d entry applied to a scratch root; the man pages linted; the
# systemd units made for /usr and for /usr/local, verified and rated by
# systemd-analyze.
# Both builds are made with DEB_BUILD_OPTIONS=nocheck: the suite that
# runs this test need not run itself twice more inside them
# (scripts/test-service builds a package with its tests).
#   tests/package_test.sh SOURCE WORK
set -euo pipefail
source=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# check_links FOLDER PAGE...: each Markdown link of each page names a file
# there is, relative to the page, and an anchor one of its headings makes
# (as GitHub makes them: lower case, punctuation dropped, spaces to "-").
check_links() {
  local folder=$1 page link target anchor file
  shift
  for page in "$@"; do
    while IFS= read -r link; do
      case $link in http://* | https://* | mailto:*) continue ;; esac
      target=${link%%#*}
      anchor=""
      [[ $link == *#* ]] && anchor=${link#*#}
      file=$folder/$page
      [ -n "$target" ] && file=$(dirname "$folder/$page")/$target
      if [ ! -e "$file" ]; then
        fail "$folder/$page: the link $link leads nowhere"
      elif [ -n "$anchor" ] && ! sed -n 's/^#\{1,6\} //p' "$file" | tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g' |
        grep -qx -- "$anchor"; then
        fail "$folder/$page: the link $link names no heading of $target"
      fi
    done < <(grep -o '](\([^)]*\))' "$folder/$page" | sed 's/^](//; s/)$//')
  done
  return 0
}

export DEB_BUILD_OPTIONS=nocheck
deb=$("$source/scripts/package" "" "$work/first" 2>/dev/null | tail -n 1)
echo "package: $deb"
# DEB_BUILD_OPTIONS reached the build as words of their own: nocheck
# turned the tests off.
# turned the tests off (dh copies it from the nocheck profile, with a
# warning, when DEB_BUILD_OPTIONS does not hold it as a word).
grep -Fq -- '-DQUOXEL_TESTS=OFF' "$work/first/build.log" || fail "DEB_BUILD_OPTIONS=nocheck did not reach the build"
grep -F 'Copying nocheck into DEB_BUILD_OPTIONS' "$work/first/build.log" &&
  fail "DEB_BUILD_OPTIONS did not hold nocheck as a word of its own"
changes=${deb%.deb}.changes
[ -f "$changes" ] && [ -f "$(dirname "$deb")/quoxel_$(dpkg-deb -f "$deb" Version).dsc" ] ||
  fail "no .changes or no source package beside $deb"

# lintian on everything the build made: no error and no warning, pedantic
# tags included.
lintian --pedantic --display-info "$changes" >"$work/lintian" 2>&1 || true
grep -v 'running with root privileges' "$work/lintian" || true
grep -Eq '^(E|W|P): ' "$work/lintian" && fail "lintian has errors, warnings or pedantic tags"

# Reproducible: the source package, unpacked in a folder of another name
# and depth and built again, gives the same packages, byte for byte (dpkg
# takes the time stamps from debian/changelog, and the build path is mapped
# out of the binaries).
version=$(dpkg-deb -f "$deb" Version)
again=$work/second/elsewhere
mkdir -p "$again"
dpkg-source -x "$(dirname "$deb")/quoxel_$version.dsc" "$again/quoxel-$version" >/dev/null 2>&1
(cd "$again/quoxel-$version" && DEB_BUILD_OPTIONS="parallel=$(nproc) nocheck" DEB_BUILD_PROFILES=nocheck dpkg-buildpackage -us -uc -b >../build.log 2>&1) ||
  { tail -n 40 "$again/build.log"; fail "the source package does not build"; }
for package in "$deb" "$(dirname "$deb")"/quoxel-dbgsym_*.deb; do
  cmp "$package" "$again/$(basename "$package")" || fail "$(basename "$package") differs between two builds"
done

# The fields: the architecture built for, dependencies as dpkg-shlibdeps
# computed them for all four programs, and a way to create the account.
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for library in libc6 libstdc++6 libgcc-s1; do
  grep -Fq "$library (>= " <<<"$depends" || fail "no versioned dependency on $library"
done
grep -Fq 'systemd-sysusers' <<<"$depends" || fail "no dependency on a systemd-sysusers"
grep -Fq 'fortunes-min' <<<"$(dpkg-deb -f "$deb" Suggests)" || fail "no Suggests of fortunes-min"
description=$(dpkg-deb -f "$deb" Description)
for program in quoxel quoxel-check quoxel-view quoxel-import; do
  grep -Eq "(^| )$program " <<<"$description" || fail "the description does not name $program"
done

root=$work/root
dpkg -x "$deb" "$root"
tree=$(dirname "$deb")/quoxel-$(dpkg-deb -f "$deb" Version)
for program in quoxel quoxel-check quoxel-view quoxel-import; do
  binary=$root/usr/bin/$program
  # Read whole before grep: grep -q stops early, and pipefail would count it.
  kind=$(file "$binary")
  dynamic=$(readelf -d "$binary")
  symbols=$(readelf --dyn-syms -W "$binary")
  sections=$(readelf -S -W "$binary")
  strings=$(strings -a "$binary")
  grep -q ', stripped' <<<"$kind" || fail "$program is not stripped"
  grep -q '\.comment' <<<"$sections" && fail "$program keeps its .comment section"
  grep -Fq "$tree" <<<"$strings" && fail "$program holds the build path"
  grep -Eq 'BIND_NOW|FLAGS.*NOW' <<<"$dynamic" || fail "$program is not linked with bindnow"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
  [ -f "$root/usr/share/man/man1/$program.1.gz" ] || fail "no man page for $program"
  # Debian's build links the C++ runtime as the shared library.
  grep -Fq '[libstdc++.so.6]' <<<"$dynamic" || fail "$program does not link the shared C++ runtime"
done
for page in quoxel.cfg quoxel.dat; do
  [ -f "$root/usr/share/man/man5/$page.5.gz" ] || fail "no man page $page(5)"
done
[ -x "$root/usr/libexec/quoxel/failure-notice" ] || fail "no failure-notice for quoxel-failure@.service"
symbols=$(readelf --dyn-syms -W "$root/usr/bin/quoxel")
grep -q '_chk@' <<<"$symbols" || fail "quoxel is not built with fortify"
for doc in copyright changelog.gz README.md docs/manual.md docs/example-ansi.png docs/example-mono.png crontab \
  examples/quoxel.cfg examples/quoxel.dat; do
  [ -f "$root/usr/share/doc/quoxel/$doc" ] || fail "no $doc in the documentation"
done
# Every link of the docs resolves, in the source and where the package
# installs them: a file beside the page, and a heading for an anchor.
check_links "$source" README.md HACKING.md docs/manual.md
check_links "$root/usr/share/doc/quoxel" README.md docs/manual.md
grep -q 'cmake -S' "$root/usr/share/doc/quoxel/README.md" && fail "the installed README tells how to build from source"
grep -Fq "/usr/share/doc/quoxel/examples/quoxel.cfg" "$root/usr/share/doc/quoxel/README.md" ||
  fail "the installed README does not name the installed example board"
# bash completion where bash-completion looks for each program's, offering
# the options of the program's own --help and, for --codepage, code pages.
for program in quoxel quoxel-check quoxel-view quoxel-import; do
  [ -f "$root/usr/share/bash-completion/completions/$program" ] || fail "no bash completion for $program"
done
completions=$(PATH="$root/usr/bin:$PATH" bash -c '
  source /usr/share/bash-completion/bash_completion
  source "$1/usr/share/bash-completion/completions/quoxel-import"
  offered() {
    COMP_LINE=$1 COMP_POINT=${#1}
    read -ra COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _quoxel "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s|" "$1" "${COMPREPLY[@]}"
    echo
  }
  offered "quoxel-import --co"
  offered "quoxel-check --codepage 86"
  offered "quoxel -"' sh "$root" 2>&1)
for want in 'quoxel-import --co|--codepage|--count|' 'quoxel-check --codepage 86|860|861|862|863|865|866|869|' \
  'quoxel -|-h|--help|-V|--version|'; do
  grep -Fqx -- "$want" <<<"$completions" || fail "bash completion: '$want' wanted, offered:"$'\n'"$completions"
done
cmp "$root/usr/share/doc/quoxel/copyright" "$source/debian/copyright" || fail "the copyright file is not debian/copyright"
grep -qx 'License: Expat' "$root/usr/share/doc/quoxel/copyright" || fail "the copyright file names no licence"
report=$("$root/usr/bin/quoxel-check" -C "$root/usr/share/doc/quoxel/examples" || true)
grep -qx 'quoxel-check: no findings' <<<"$report" || fail "the packaged quoxel-check does not pass the packaged example board"
[ "$("$root/usr/bin/quoxel" --version)" = "quoxel $(dpkg-deb -f "$deb" Version)" ] ||
  fail "quoxel --version does not give the package's version (CMake's and debian/changelog's disagree?)"

# The account: the package's sysusers.d entry, applied as its postinst
# applies it, to a scratch root, makes a system account with no login
# shell and no home of its own.
dpkg-deb -e "$deb" "$work/control"
grep -q 'systemd-sysusers .*quoxel.conf' "$work/control/postinst" || fail "the postinst does not create the account"
# The maintainer scripts for the template units (scripts/test-service runs
# them under systemd): shell that sh and bash both parse.
for script in postinst prerm postrm; do
  [ -x "$work/control/$script" ] || { fail "no $script"; continue; }
  sh -n "$work/control/$script" && bash -n "$work/control/$script" || fail "$script does not parse"
done
grep -q 'systemctl daemon-reload' "$work/control/postinst" || fail "the postinst does not reload systemd"
mkdir -p "$work/sysroot/etc" "$work/sysroot/usr/lib/sysusers.d"
cp "$root/usr/lib/sysusers.d/quoxel.conf" "$work/sysroot/usr/lib/sysusers.d/"
systemd-sysusers --root="$work/sysroot" quoxel.conf >/dev/null 2>&1 || fail "systemd-sysusers refuses the entry"
account=$(grep '^bbs:' "$work/sysroot/etc/passwd" || true)
echo "account: $account"
IFS=: read -r _ _ uid gid _ home shell <<<"$account"
[ -n "$uid" ] && [ "$uid" -lt 1000 ] || fail "bbs is not a system account"
[ "$home" = / ] || fail "bbs has a home of its own ($home)"
[ "$shell" = /usr/sbin/nologin ] || fail "bbs has a login shell ($shell)"
grep -q "^bbs:x:$gid:" "$work/sysroot/etc/group" || fail "no group bbs for the account"

# Man pages: mandoc's lint finds nothing.
for page in "$tree"/obj-*/man/*.[15]; do
  lint=$(mandoc -Tlint -W all "$page" 2>&1 || true)
  [ -z "$lint" ] || fail "mandoc -Tlint: $lint"
done

# The units of an install tree name that tree's program, pass verify and
# are rated 2.0 or lower by systemd-analyze security.
check_units() {
  local prefix=$1 tree=$2 units=$2$3
  grep -qx "ExecStart=$prefix/bin/quoxel" "$units/quoxel@.service" || fail "the unit under $prefix names the wrong program"
  grep -q "cd /srv/bbs/cedar && $prefix/bin/quoxel" "$tree$prefix/share/doc/quoxel/crontab" ||
    fail "the crontab line under $prefix names the wrong program"
  [ -f "$tree$prefix/lib/sysusers.d/quoxel.conf" ] || fail "no sysusers.d entry under $prefix"
  # The machine's own units, for the dependencies that verify follows.
  mkdir -p "$tree/usr/lib/systemd/system" "$tree/srv/bbs/cedar"
  cp -rn /usr/lib/systemd/system/. "$tree/usr/lib/systemd/system/" 2>/dev/null || true
  cp "$units/quoxel@.service" "$units/quoxel@srv-bbs-cedar.service"
  cp "$units/quoxel@.timer" "$units/quoxel@srv-bbs-cedar.timer"
  cp "$units/quoxel-failure@.service" "$units/quoxel-failure@quoxel@srv-bbs-cedar.service"
  cp "$units/quoxel-folder@.service" "$units/quoxel-folder@srv-bbs-cedar.service"
  # The command the folder's unit starts, as every Debian machine has it.
  mkdir -p "$tree/bin"
  cp /bin/true "$tree/bin/"
  grep -qx "ExecStart=$prefix/libexec/quoxel/failure-notice %i.service" "$units/quoxel-failure@.service" ||
    fail "the failure unit under $prefix names the wrong program"
  systemd-analyze verify --man=no --root="$tree" "$units/quoxel@srv-bbs-cedar.service" \
    "$units/quoxel@srv-bbs-cedar.timer" "$units/quoxel-failure@quoxel@srv-bbs-cedar.service" \
    "$units/quoxel-folder@srv-bbs-cedar.service" ||
    fail "systemd-analyze verify under $prefix"
  local rating
  rating=$(systemd-analyze security --offline=true "$units/quoxel@srv-bbs-cedar.service" 2>&1 || true)
  rating=$(sed -n 's/.*Overall exposure level for .*: \([0-9.]*\) .*/\1/p' <<<"$rating")
  echo "exposure under $prefix: $rating"
  awk -v r="$rating" 'BEGIN { exit !(r != "" && r <= 2.0) }' || fail "exposure $rating above 2.0"
  # The failure report runs as root, to read the journal and hand mail to
  # the transport, which delivers as root: sandboxed as far as that allows.
  rating=$(systemd-analyze security --offline=true "$units/quoxel-failure@quoxel@srv-bbs-cedar.service" 2>&1 || true)
  rating=$(sed -n 's/.*Overall exposure level for .*: \([0-9.]*\) .*/\1/p' <<<"$rating")
  echo "the failure report's exposure under $prefix: $rating"
  awk -v r="$rating" 'BEGIN { exit !(r != "" && r <= 6.0) }' || fail "the failure report's exposure $rating above 6.0"
  grep -q '^TimeoutStartSec=' "$units/quoxel-failure@.service" || fail "the failure report has no start timeout"
  grep -q '^User=root' "$units/quoxel@.service" && fail "the unit runs as root"
  grep -qx 'User=bbs' "$units/quoxel@.service" || fail "the unit does not run as bbs"
}
check_units /usr "$root" /lib/systemd/system
# cmake --install to /usr/local from the same build, staged: the units
# where systemd looks for a local install's, and the account left to the
# one command it prints.
obj=$(echo "$tree"/obj-*)
cmake -S "$tree" -B "$obj" -DQUOXEL_SYSTEMD_UNIT_DIR=lib/systemd/system >/dev/null
DESTDIR="$work/local" cmake --install "$obj" --prefix /usr/local >"$work/install.log"
grep -Fqx -- '-- To create the account bbs, run as root: systemd-sysusers /usr/local/lib/sysusers.d/quoxel.conf' \
  "$work/install.log" || fail "a staged cmake --install does not print the command that creates the account"
check_units /usr/local "$work/local" /usr/local/lib/systemd/system
# An install as root onto the machine creates the account itself. Tried in
# a mount namespace of its own, over a copy of /etc, into a prefix in the
# work folder: the machine's own accounts and /usr/local stay as they are.
if [ "$(id -u)" = 0 ] && unshare --mount true 2>/dev/null; then
  cp -a /etc "$work/etc"
  sed -i '/^bbs:/d' "$work/etc/passwd" "$work/etc/group" "$work/etc/shadow" "$work/etc/gshadow"
  account=$(unshare --mount --propagation private sh -ec '
    mount --bind "$1/etc" /etc
    cmake --install "$2" --prefix "$1/prefix" >"$1/root-install.log" 2>&1
    getent passwd bbs' sh "$work" "$obj" || true)
  rm -rf "$work/etc"
  echo "account from cmake --install as root: $account"
  grep -q '^bbs:[^:]*:[0-9]*:[0-9]*:[^:]*:/:/usr/sbin/nologin$' <<<"$account" ||
    fail "cmake --install as root did not create the account bbs"
else
  echo "not root, or no mount namespace to be had: cmake --install as root not tried"
fi

[ "$failed" = 0 ] && echo "packages, man pages and units: all checks passed"
exit "$failed"
