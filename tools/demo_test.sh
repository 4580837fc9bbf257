#!/bin/sh
# Builds the demo tree in a fresh directory and checks its bytes.
# Usage: demo_test.sh FHSAMPLES FHSAMPLES_CHECK
set -u
fhsamples=$1
check=$2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
zip_flag=
command -v zip >/dev/null 2>&1 && zip_flag=--zip
"$fhsamples" demo "$dir" || exit 1
# A second run over the first replaces every file, read-only ones included.
"$fhsamples" demo "$dir" || exit 1
"$check" "$dir" $zip_flag
