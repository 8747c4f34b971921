#!/usr/bin/env bash
# Installs what is missing, builds the programs in Release into build-release/ (configured
# once, then incrementally; no test suites) and makes the Debian package there:
# build-release/vantrel_VERSION_ARCH.deb. When lintian is installed it checks the package and
# fails on an error. As root or as a user who may use sudo (scripts/deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --package
build="build-release"
if [ ! -f "$build/CMakeCache.txt" ]; then
  # Debian's own compiler and linker flags, with all of its hardening (fortified functions,
  # immediate binding), as a package built by Debian gets them; no debugging information,
  # which the package strips anyway.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
  cxxflags=$(sed -E 's/(^| )-g( |$)/ /g' <<<"$cxxflags")
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF -DVANTREL_BENCHMARKS=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "$@"
else
  # appstreamcli, installed above, decides the metainfo's form: configure again to ask it.
  cmake "$build" >/dev/null
fi
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target Vantrel vantrel-cli vantrel_icons vantrel_docs
rm -f "$build"/vantrel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/vantrel_*.deb)
echo "Built $deb"
if command -v lintian >/dev/null; then
  lintian --fail-on error --info "$deb"
fi
echo "Install it with: apt-get install ./$deb (sudo apt-get ... when not root)"
