#!/usr/bin/env bash
# realtime_sections.sh COMPILER ARGUMENT...: what realtime_sections.ld does, for Clang, whose linker takes no
# script. Compiles, then renames in the object file the sections that hold the dispatch tables.
set -euo pipefail
"$@" -fdata-sections

while [[ $1 != -o ]]; do shift; done
object=$2

# A section's header begins with the eight characters of its name.
file_header_bytes=20
section_header_bytes=40
llvm-objdump --section-headers "$object" |
  awk '$2 ~ /^\.rdata\$_ZTV.*(CVelmarAPO$|CApoBase|LibWrapper)/ { print $1 }' |
  while read -r index; do
    printf RT_CONST |
      dd of="$object" bs=1 seek=$((file_header_bytes + index * section_header_bytes)) conv=notrunc status=none
  done
