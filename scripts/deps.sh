#!/usr/bin/env bash
# Installs the Debian packages that building (and, with --tests, testing; with --package,
# making the Debian package) needs, on Debian 12 or 13. Does nothing, and asks no package
# server, when everything is there already.
set -euo pipefail

packages=(
  g++ make cmake pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev fonts-dejavu-core
  libsqlcipher-dev libpq-dev libcurl4-openssl-dev prometheus-cpp-dev libcivetweb-dev libssl-dev
  iputils-ping iputils-tracepath iproute2
)
if [ "${1:-}" = "--tests" ]; then
  # A private PostgreSQL for the version check tests, nftables for the network
  # namespace tests, Google Benchmark, Xvfb for trying the window, the validators of
  # the desktop files, dpkg-dev for the package's dependencies, clang for fuzzing, nginx
  # and curl for the test under load's namespace tests and benchmark (openssl makes its https
  # server's certificates), a private Prometheus
  # (with promtool) for the monitor's tests, systemd-analyze (systemd) to verify its unit,
  # poppler-utils (pdftotext, pdfinfo, pdftoppm) to read the PDF report back, file for
  # CPack's Debian package step, debootstrap for the check on a fresh Debian 13, dbus-daemon
  # for a session bus of the tests' own (the desktop notice of a lasting episode), groff and
  # man-db to render the manual pages with warnings shown, lintian to check the package.
  # libclang-rt-dev follows the release's own clang (14 on Debian 12, 19 on Debian 13).
  packages+=(postgresql nftables nginx-light curl openssl libbenchmark-dev xvfb xauth
             desktop-file-utils appstream dpkg-dev file clang libclang-rt-dev
             prometheus systemd poppler-utils debootstrap dbus-daemon groff-base man-db lintian)
  # vde2's wirefilter gives a namespace link the base delay of a real line.
  packages+=(vde2)
elif [ "${1:-}" = "--package" ]; then
  # The Debian package (scripts/package.sh): dpkg-dev for its dependencies, file for CPack's
  # Debian step, appstream so the metainfo takes the form of this release's AppStream.
  packages+=(dpkg-dev file appstream)
else
  packages+=(xvfb xauth)
fi

# A name may be a package on one release and provided by another on the next (Debian 13's
# qt6-base-dev provides libqt6opengl6-dev): either counts as installed.
provided=$(dpkg-query -W -f='${Status}\t${Provides}\n' 2>/dev/null \
  | awk -F'\t' '$1 == "install ok installed" { print $2 }' | tr ',' '\n' | sed -e 's/(.*)//' -e 's/ //g')
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
     && ! grep -qx -- "$p" <<<"$provided"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
# Services that packages start on installation (nginx, prometheus) must not run: tests
# start their own. policy-rc.d answering 101 keeps them down; one already in place is left alone.
policy=/usr/sbin/policy-rc.d
made_policy=""
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
  $sudo chmod 755 "$policy"
  made_policy=1
fi
status=0
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" || status=$?
if [ -n "$made_policy" ]; then $sudo rm -f "$policy"; fi
exit "$status"
