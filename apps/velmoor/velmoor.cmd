#!/bin/sh
# Launch script of the translator: velmoor.cmd <input_file> [options]
# The folder of this script, taken from its path without starting another program.
case "$0" in */*) here="${0%/*}" ;; *) here=. ;; esac
exec "$here/velmoor" "$@"
