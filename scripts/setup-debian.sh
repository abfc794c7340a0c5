#!/usr/bin/env bash
# Installs what building, running and testing vantrel needs on Debian 12,
# from nothing: it is run on a fresh Debian root in CI.
#   setup-debian.sh          the build, the program and its tests
#   setup-debian.sh --ci     also clang for the sanitizer build and the fuzzer,
#                            and clang-format for the formatting check
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  # Debian's Qt UiTools CMake files need the OpenGL widgets and so Qt OpenGL.
  qt6-base-dev qt6-tools-dev qt6-tools-dev-tools libqt6uitools6 libqt6opengl6-dev libgl-dev
  # Qt's own texts in Chinese and Spanish, for the dialogs of those programs.
  qt6-translations-l10n
  libgtest-dev googletest
  xvfb xauth
  fonts-noto-cjk fonts-dejavu-core
  locales
)
if [ "${1:-}" = --ci ]; then
  packages+=(clang libclang-rt-14-dev clang-format)
fi

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  SUDO=(false)
fi

# A locale with a decimal comma, for the test that numbers are read the same
# in every locale.
need_locale() { ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "${SUDO[0]:-}" = false ]; then
    echo "setup: need root (or sudo) to install: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${SUDO[@]}" apt-get update -qq
  "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if need_locale && [ "${SUDO[0]:-}" != false ]; then
  "${SUDO[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "setup: could not make the de_DE.UTF-8 locale" >&2
fi
