#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with.
# Idempotent and quiet when everything is already there; needs root to install.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev
  libglew-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri mesa-utils
  xvfb xauth
  libgtest-dev libgmock-dev libbenchmark-dev
  libigraph-dev nlohmann-json3-dev zlib1g-dev
  clang-14 libclang-rt-14-dev
  python3 python3-dev pybind11-dev python3-numpy python3-pytest
  python3-dask python3-distributed python3-pandas python3-networkx python3-psutil
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}" >&2
  echo "install-deps: run this script as root (or with sudo) to install them." >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
