#!/usr/bin/env bash
# Installs what is missing, builds the two programs (without the tests) into
# ./build-package (or $BUILD_DIR) and makes the Debian package there:
# vaskelconverter_<version>_<arch>.deb. Arguments go to CMake, for example
#   bash scripts/package.sh -DVASKEL_UPDATE_URL=https://<maker's host>/sw/vaskel-converter/
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build_dir=${BUILD_DIR:-build-package}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF "$@" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
(cd "$build_dir" && cpack -G DEB)
ls "$build_dir"/vaskelconverter_*.deb
