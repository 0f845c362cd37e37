#!/usr/bin/env bash
# Fuzzes Lullhost's parsers for a few seconds each: the vim-cmd answer parsers with the session's
# cue recognition, and the VM list-file reader (scripts/fuzz-all.sh runs every target).
# Usage: scripts/fuzz-lullhost.sh [SECONDS]
exec "$(dirname "$0")/fuzz-all.sh" "${1:-10}s" answer listfile
