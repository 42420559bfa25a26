#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for building and testing (run as root).
set -euo pipefail
packages=(cmake g++ make pkg-config ccache libgtest-dev libbenchmark-dev qt6-base-dev qt6-charts-dev xvfb xauth
          x11-utils python3-pil
          fonts-wqy-microhei libxml2-utils libxml2-dev clang-14 libclang-rt-14-dev
          libxlsxwriter-dev libsqlite3-dev sqlite3 libxxhash-dev libssl-dev libpq-dev
          postgresql
          pybind11-dev python3-dev python3-pandas python3-pytest
          python3-dask python3-distributed chromium)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq "${missing[@]}" >/dev/null
fi
