#!/bin/sh
# Converter of one referenced GCO file into its part's JT file, started by the translator
# for every part file an assembly references (rzf_jt.cmd <gco_file> -o <jt_file> ...).
# This installation has no converter from a GCO file alone: the part's JT file written by
# the assembly's translation stays as it is, and the run reports the part as not converted.
echo "rzf_jt: no GCO to JT converter in this installation - $1 not converted" >&2
exit 1
