#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Only what is missing is installed, so a second run costs a few dpkg queries.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5network5
  qttranslations5-l10n
  ffmpeg
  libdvbpsi-dev
  openssl ca-certificates
  fonts-dejavu-core
  fonts-materialdesignicons-webfont
  xdg-utils
  # The package: icons rendered from the SVG, desktop entry and metainfo checks,
  # dpkg-shlibdeps and the file type probe that CPack's DEB generator runs.
  librsvg2-bin
  desktop-file-utils appstream
  dpkg-dev file
)
if [ "$#" -gt 0 ]; then
  packages+=("$@")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
  else
    SUDO=
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
