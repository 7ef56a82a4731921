#!/bin/sh
# Writes the manual page of ombrel-album from its --help and the hand-written sections, so the
# page lists exactly the options the program takes.
# Usage: make_man_page.sh HELP2MAN PROGRAM INCLUDE OUTPUT
set -eu
help2man=$1 program=$2 include=$3 output=$4
"$help2man" --no-info --section 1 \
    --name 'write a web photo album of a folder of JPEG pictures' \
    --include "$include" --output "$output.tmp" "$program"
# help2man fills a list of lines into one paragraph; the font faces hold commas themselves, so
# each keeps its own line.
sed '/^\.SS "Font faces:"/,/^\.SS/{/^[^.]/a\
.br
}' "$output.tmp" >"$output"
rm -f "$output.tmp"
