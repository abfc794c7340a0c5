#!/usr/bin/env bash
# Sets up, builds and starts vantrel from its program folder (build/bin).
# Without a real dongle the emulated one answers (see README: VANTREL_DONGLE).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
scripts/build.sh
cd build/bin
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting on a virtual display (xvfb-run)" >&2
  exec xvfb-run -a -s "-screen 0 1280x900x24" ./vantrel "$@"
fi
exec ./vantrel "$@"
