#!/bin/sh
# Launch script of the translator: velmoor.cmd <input_file> [options]
exec "$(dirname "$0")/velmoor" "$@"
