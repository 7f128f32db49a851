#!/bin/sh
# Translates the shipped samples in examples/ with the optimised build (build/release, made
# by scripts/build.sh) and prints where the JT output is and what it holds.
#   examples/assembly/  a document description of a small assembly for the reader
#   examples/step/      STEP samples, or a generator script that writes them
# A sample or program that is not there yet is named and skipped.
set -u
cd "$(dirname "$0")/.."
root=$(pwd)
bin="$root/build/release/bin"
out="$root/build/release/sample-output"

if [ ! -x "$bin/velmoor" ] || [ ! -f "$bin/velmoor.cmd" ]; then
  echo "translate-sample: $bin/velmoor is not built - run scripts/build.sh first" >&2
  exit 1
fi
reader_ready=1
if [ ! -f "$bin/quarrin.cmd" ]; then
  echo "translate-sample: the reader is not built yet ($bin/quarrin.cmd is missing): no sample can be read"
  reader_ready=0
fi

rm -rf "$out"
mkdir -p "$out"

translated=0
# translate <sample name> <input file>
translate() {
  name=$1
  input=$2
  folder="$out/$name"
  mkdir -p "$folder"
  base=$(basename "$input")
  base=${base%.*}
  echo "== $name: $input"
  if [ "$reader_ready" -eq 0 ]; then
    echo "   not translated: no reader"
    return
  fi
  # The programs and tess.config are found beside velmoor; the progress file stays with the output.
  (cd "$folder" && env -u QN_INST QNC_PROG_FILE="$folder/progress.log" \
     /bin/sh "$bin/velmoor.cmd" "$input" -o "$folder/$base" > "$folder/console.log" 2>&1)
  code=$?
  echo "   velmoor exit code $code; console in $folder/console.log, progress in $folder/progress.log"
  if [ -x "$bin/jt_summary" ]; then
    "$bin/jt_summary" "$folder"
  fi
  translated=$((translated + 1))
}

# The assembly: its document description (the first JSON file of the folder).
assembly=""
if [ -d examples/assembly ]; then
  for file in examples/assembly/*.json; do
    [ -f "$file" ] && { assembly="$root/$file"; break; }
  done
fi
if [ -n "$assembly" ]; then
  translate assembly "$assembly"
else
  echo "translate-sample: sample missing: examples/assembly/ (a JSON document description of an assembly)"
fi

# STEP: the files in examples/step, else what its generator writes.
step_files=""
if [ -d examples/step ]; then
  for file in examples/step/*.stp examples/step/*.step; do
    [ -f "$file" ] && step_files="$step_files$root/$file
"
  done
  if [ -z "$step_files" ]; then
    for generator in examples/step/*.sh; do
      [ -f "$generator" ] || continue
      mkdir -p "$out/step-input"
      /bin/sh "$generator" "$out/step-input" || echo "translate-sample: $generator failed"
      for file in "$out"/step-input/*.stp "$out"/step-input/*.step; do
        [ -f "$file" ] && step_files="$step_files$file
"
      done
      break
    done
  fi
fi
if [ -n "$step_files" ]; then
  # One path a line, so that paths with blanks stay whole.
  old_ifs=$IFS
  IFS='
'
  for file in $step_files; do
    IFS=$old_ifs
    name=$(basename "$file")
    translate "step-${name%.*}" "$file"
  done
  IFS=$old_ifs
else
  echo "translate-sample: sample missing: examples/step/ (STEP files or their generator)"
fi

echo
if [ "$translated" -gt 0 ]; then
  echo "JT output of $translated sample(s) is in $out"
else
  echo "No sample was translated."
fi
