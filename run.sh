#!/usr/bin/env bash
# Installs what is missing, builds Orvane and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh --build build
exec build/bin/orvane
