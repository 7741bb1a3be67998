#!/bin/bash
# full_install_test.sh: the package installed as a user installs it, on a fresh Debian 12 system. A
# minimal bookworm is made with debootstrap in a temporary folder, the package made from this build is
# installed there with `apt-get install ./parvela_*.deb` (which must find every dependency in Debian),
# and the launcher starts the program without a display in a new data folder.
#
#   full_install_test.sh CPACK CPACK_CONFIG
#
# It runs only when PARVELA_FULL_INSTALL_TEST=1; otherwise, and when something it needs is missing, it
# says so and ends with 77 (skipped). It needs root (debootstrap, chroot, mounting /proc), the Debian
# packages debootstrap and debian-archive-keyring (the downloaded packages are checked against Debian's
# signing keys), the network and about 600 MB in TMPDIR. The mirror is PARVELA_DEBIAN_MIRROR, else
# http://deb.debian.org/debian. Nothing outside the temporary folder is changed; it is removed at the end.
set -euo pipefail

readonly SKIPPED=77
readonly SUITE=bookworm
readonly KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg

say() { printf 'full install: %s\n' "$*" >&2; }
skip() {
    say "skipped: $*"
    exit "$SKIPPED"
}

[ "${PARVELA_FULL_INSTALL_TEST:-}" = 1 ] || skip "set PARVELA_FULL_INSTALL_TEST=1 to run it"
[ "$(id -u)" -eq 0 ] || skip "it needs root"
command -v debootstrap >/dev/null || skip "it needs debootstrap (apt-get install debootstrap)"
[ -r "$KEYRING" ] || skip "it needs debian-archive-keyring, to check what it downloads"
[ $# -eq 2 ] || { say "usage: full_install_test.sh CPACK CPACK_CONFIG"; exit 2; }

cpack="$1"
config="$2"
mirror="${PARVELA_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
work="$(mktemp -d "${TMPDIR:-/tmp}/pvinstall-XXXXXX")"
target="$work/$SUITE"

cleanup() {
    if mountpoint -q "$target/proc" 2>/dev/null; then umount "$target/proc"; fi
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT

say "making the package"
"$cpack" --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; exit 1; }
debs=("$work"/out/parvela_*.deb)
[ -f "${debs[0]}" ] || { say "cpack made no package"; exit 1; }
deb="$(basename "${debs[0]}")"

say "making a minimal Debian $SUITE in $target (from $mirror)"
debootstrap --variant=minbase --keyring="$KEYRING" "$SUITE" "$target" "$mirror" >"$work/debootstrap.log" 2>&1 || {
    tail -20 "$work/debootstrap.log" >&2
    exit 1
}
cp "${debs[0]}" "$target/tmp/$deb"
cp /etc/resolv.conf "$target/etc/resolv.conf"
mount -t proc proc "$target/proc" # the program finds its own folder through /proc/self/exe

in_target() { chroot "$target" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }

say "installing $deb with apt-get"
in_target apt-get update -q >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }
in_target DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "./tmp/$deb" \
    >>"$work/apt.log" 2>&1 || { tail -40 "$work/apt.log" >&2; exit 1; }
# shellcheck disable=SC2016 # ${Status} and ${Package} are dpkg-query's fields
[ "$(in_target dpkg-query -W -f='${Status}' parvela)" = "install ok installed" ] || {
    say "parvela is not installed"
    exit 1
}
# shellcheck disable=SC2016
building="$(in_target dpkg-query -W -f='${Package}\n' | grep -E -- '-dev$|^(build-essential|dpkg-dev|cmake)$' || true)"
[ -z "$building" ] || { say "the package brought packages for building: $building"; exit 1; }

say "starting the program through its launcher"
in_target PARVELA_DISPLAY=headless PARVELA_DATA=/tmp/data XDG_RUNTIME_DIR=/tmp /usr/bin/parvela \
    >"$work/run.log" 2>&1 || { cat "$work/run.log" >&2; exit 1; }
failed=0
for file in netset.pvw PHN.DBF ALARM.WAV video/orlanda.cfg pvwin-card.png; do
    [ -s "$target/tmp/data/$file" ] || { say "$file is missing from the data folder"; failed=1; }
done
cmp -s "$target/tmp/data/ALARM.WAV" "$target/usr/share/pvwin/ALARM.WAV" || {
    say "the chime is not the shipped one"
    failed=1
}
grep -q "the contact window is in /tmp/data/pvwin-card.png" "$work/run.log" || {
    say "the program said: $(cat "$work/run.log")"
    failed=1
}
[ "$failed" -eq 0 ] || exit 1
say "$deb installed with apt-get on Debian $SUITE; the program started and wrote its contact window"
