#!/bin/sh
# Converter of one referenced GCO file into its part's JT file, started by the translator
# for every part file an assembly references: rzf_jt.cmd <gco_file> -o <jt_file> [options]
# The folder of this script, taken from its path without starting another program.
case "$0" in */*) here="${0%/*}" ;; *) here=. ;; esac
exec "$here/rzf_jt" "$@"
