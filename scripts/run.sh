#!/usr/bin/env bash
# Installs what is missing, builds and starts VaskelConverter.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh vaskelconverter vaskelconverter-cli
build_dir=${BUILD_DIR:-build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No hay pantalla (DISPLAY vacío): la aplicación se abre en un servidor X virtual (Xvfb)."
  bash scripts/install-deps.sh xvfb
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$build_dir/vaskelconverter"
fi
exec "$build_dir/vaskelconverter"
