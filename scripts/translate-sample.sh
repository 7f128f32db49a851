#!/bin/sh
# Translates the shipped samples in examples/ with the optimised build (build/release, made
# by scripts/build.sh) and prints where the JT output is and what it holds.
#   examples/assembly/  a small assembly (top.iam) described for the reader's document server
#   examples/step/      the generator of a STEP sample assembly (make_step_sample)
#   examples/pmi/       the generator of a GCO file of a part with PMI (make_pmi_sample)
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
  # Solids go to JT in the default B-rep mode: each becomes a solid-kernel body whose mesh the
  # JT files carry.
  (cd "$folder" && env -u QN_INST QNC_PROG_FILE="$folder/progress.log" \
     /bin/sh "$bin/velmoor.cmd" "$input" -o "$folder/$base" > "$folder/console.log" 2>&1)
  code=$?
  echo "   velmoor exit code $code; console in $folder/console.log, progress in $folder/progress.log"
  if grep -q "Inventor read failed" "$folder/progress.log" 2>/dev/null; then
    echo "   the reader could not read it: see the progress file"
  fi
  if [ -x "$bin/jt_summary" ]; then
    "$bin/jt_summary" "$folder"
  fi
  translated=$((translated + 1))
}

# The assembly: its top document (a JSON description the reader's document server reads).
assembly=""
if [ -f examples/assembly/top.iam ]; then
  assembly="$root/examples/assembly/top.iam"
elif [ -d examples/assembly ]; then
  for file in examples/assembly/*.iam examples/assembly/*.json; do
    [ -f "$file" ] && { assembly="$root/$file"; break; }
  done
fi
if [ -n "$assembly" ]; then
  translate assembly "$assembly"
else
  echo "translate-sample: sample missing: examples/assembly/top.iam (a small assembly for the reader)"
fi

# STEP: the sample assembly that make_step_sample (built from examples/step) writes, else
# STEP files shipped in examples/step.
step_files=""
if [ -x "$bin/make_step_sample" ]; then
  mkdir -p "$out/step-input"
  if "$bin/make_step_sample" "$out/step-input/sample_assembly.stp" > /dev/null; then
    step_files="$out/step-input/sample_assembly.stp
"
  else
    echo "translate-sample: make_step_sample failed"
  fi
elif [ -d examples/step ]; then
  for file in examples/step/*.stp examples/step/*.step; do
    [ -f "$file" ] && step_files="$step_files$root/$file
"
  done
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
  echo "translate-sample: sample missing: the STEP sample (make_step_sample of examples/step)"
fi

# PMI: the part with a note, a dimension and a 3-D view that make_pmi_sample (built from
# examples/pmi) writes as a GCO file; the GCO-to-JT converter needs no reader.
if [ -x "$bin/make_pmi_sample" ] && [ -f "$bin/rzf_jt.cmd" ]; then
  folder="$out/pmi"
  mkdir -p "$folder"
  echo "== pmi: $folder/pmi_plate.rzf"
  if "$bin/make_pmi_sample" "$folder/pmi_plate.rzf" > /dev/null; then
    (cd "$folder" && env -u QN_INST QNC_PROG_FILE="$folder/progress.log" \
       /bin/sh "$bin/rzf_jt.cmd" "$folder/pmi_plate.rzf" -o "$folder/pmi_plate" > "$folder/console.log" 2>&1)
    echo "   rzf_jt exit code $?; console in $folder/console.log, progress in $folder/progress.log"
    if [ -x "$bin/jt_summary" ]; then
      "$bin/jt_summary" "$folder"
    fi
    translated=$((translated + 1))
  else
    echo "translate-sample: make_pmi_sample failed"
  fi
else
  echo "translate-sample: sample missing: the PMI sample (make_pmi_sample of examples/pmi, rzf_jt)"
fi

echo
if [ "$translated" -gt 0 ]; then
  echo "JT output of $translated sample(s) is in $out"
else
  echo "No sample was translated."
fi
