#!/bin/sh
# Runs the reader program that stands beside this script.
exec "$(dirname "$0")/quarrin" "$@"
