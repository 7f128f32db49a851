#!/bin/sh
# Runs the reader program that stands beside this script.
# The folder of this script, taken from its path without starting another program.
case "$0" in */*) here="${0%/*}" ;; *) here=. ;; esac
exec "$here/quarrin" "$@"
