#!/usr/bin/env bash
# Builds and tests Vantrel on a fresh minimal Debian system made here with debootstrap, as a
# new user of that release would: scripts/deps.sh, a build, then the suites that differ most
# between releases (storage and the history, the terminal program, window suites, the load
# over libcurl), and the Debian package: built, checked and installed with apt-get.
#   release-check.sh [SUITE] [make|test|all|clean]     SUITE: trixie (default) or bookworm
# "make" only builds the system and installs the packages (no compiling: it may run beside
# another build); "test" then builds and runs the suites; "all" does both; "clean" removes
# what an interrupted run left. Needs root. The
# system lives in $RELEASE_ROOT (default /tmp/vantrel-release-SUITE) and is removed, with
# every mount, at the end of "test" or "all", passed or failed. The tree tested is this
# checkout's tracked and new files as they are now.
set -euo pipefail
cd "$(dirname "$0")/.."
suite="${1:-trixie}"
step="${2:-all}"
root="${RELEASE_ROOT:-/tmp/vantrel-release-$suite}"
# The suites run there; a pattern for ctest -R, and the targets they need.
suites='^(tst_fileformat|tst_testdatafile|tst_sqlcipherdatabase|tst_historystore|tst_watchstore|tst_exportfile|tst_cli_files|tst_cli_run|tst_cli_history|tst_clioptions|tst_window_history|tst_window_watch|tst_load_generator|packaging_deb)$'
targets=(Vantrel vantrel-cli vantrel_icons vantrel_docs history_writer tst_fileformat tst_testdatafile tst_sqlcipherdatabase
         tst_historystore tst_watchstore tst_exportfile tst_cli_files tst_cli_run tst_cli_history
         tst_clioptions tst_window_history tst_window_watch tst_load_generator)

[ "$(id -u)" -eq 0 ] || { echo "release-check.sh needs root (debootstrap, chroot)" >&2; exit 2; }

unmount_all() {
  for m in run sys proc dev/pts dev; do
    mountpoint -q "$root/$m" 2>/dev/null && umount -l "$root/$m"
  done
  mountpoint -q "$root" 2>/dev/null && umount -l "$root"
  return 0
}

# The archive this machine's apt uses, for the same reach as apt.
mirror() {
  local m
  m=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  [ -n "$m" ] || m=$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
  [ -n "$m" ] || { echo "release-check.sh: no Debian archive in this machine's apt sources" >&2; exit 2; }
  echo "$m"
}

mount_all() {
  mountpoint -q "$root" || mount --bind "$root" "$root" # ip netns wants / to be a mount point
  mountpoint -q "$root/dev" || mount --bind /dev "$root/dev"
  mountpoint -q "$root/dev/pts" || mount --bind /dev/pts "$root/dev/pts"
  mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
  mountpoint -q "$root/sys" || mount --bind /sys "$root/sys"
  mountpoint -q "$root/run" || mount -t tmpfs tmpfs "$root/run"
}

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb CI="${CI:-}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -c "$1"
}

make_system() {
  command -v debootstrap >/dev/null || { echo "debootstrap is missing (scripts/deps.sh --tests)" >&2; exit 2; }
  unmount_all
  rm -rf "$root"
  local started=$SECONDS
  debootstrap --variant=minbase "$suite" "$root" "$(mirror)" >"$root.debootstrap.log" 2>&1 \
    || { tail -20 "$root.debootstrap.log" >&2; exit 1; }
  echo "deb $(mirror) $suite main" >"$root/etc/apt/sources.list"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mount_all
  mkdir -p "$root/root/vantrel"
  git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -C "$root/root/vantrel" -xf -
  echo "== $suite: base system in $((SECONDS - started)) s"
  started=$SECONDS
  in_root 'cd /root/vantrel && scripts/deps.sh --tests'
  echo "== $suite: packages in $((SECONDS - started)) s"
}

test_system() {
  mount_all
  # Release: no debug information, which would only make the build slower here. The package's
  # install needs only what it installs, not every test target.
  local started=$SECONDS
  in_root "cd /root/vantrel && . /etc/os-release && echo \"== \$PRETTY_NAME\" \
    && cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVANTREL_BENCHMARKS=OFF \
       -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null \
    && cmake --build build --parallel $(nproc) --target ${targets[*]}"
  echo "== $suite: build in $((SECONDS - started)) s"
  started=$SECONDS
  in_root "cd /root/vantrel/build && ctest --output-on-failure --timeout 600 -j $(nproc) -R '$suites'"
  echo "== $suite: tests in $((SECONDS - started)) s"
  started=$SECONDS
  in_root 'cd /root/vantrel/build && cpack -G DEB >/dev/null \
    && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends ./vantrel_*.deb >/dev/null \
    && dpkg-deb -f vantrel_*.deb Depends && /usr/bin/vantrel-cli --version \
    && apt-get remove -y -q vantrel >/dev/null'
  echo "== $suite: package built, installed and removed in $((SECONDS - started)) s"
}

cleanup() { unmount_all; rm -rf "$root" "$root.debootstrap.log"; }

case "$step" in
  make) trap 'unmount_all' EXIT; make_system ;;
  test) trap 'cleanup' EXIT; [ -d "$root/root/vantrel" ] || make_system; test_system ;;
  all) trap 'cleanup' EXIT; make_system; test_system ;;
  clean) cleanup ;;
  *) echo "usage: release-check.sh [SUITE] [make|test|all|clean]" >&2; exit 2 ;;
esac
