#!/usr/bin/env bash
# Fuzzes the package container for a few seconds: "container" reads a package with every query,
# "extract" unpacks it (scripts/fuzz-all.sh runs every target).
# Usage: scripts/fuzz-container.sh [SECONDS] [container|extract]
exec "$(dirname "$0")/fuzz-all.sh" "${1:-10}s" "${2:-container}"
