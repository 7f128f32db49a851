#!/bin/sh
# Converter of one referenced GCO file into its part's JT file, started by the translator
# for every part file an assembly references: rzf_jt.cmd <gco_file> -o <jt_file> [options]
exec "$(dirname "$0")/rzf_jt" "$@"
