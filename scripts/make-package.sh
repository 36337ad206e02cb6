#!/bin/sh
# Builds an analyzer update package from a folder that holds a korvale/ tree
# mirroring /korvale on the instrument:
#   scripts/make-package.sh FOLDER OUTPUT.gen
# The output's name must start with "ak" and end in ".gen"; the tree must
# hold a non-empty korvale/DDK2_128.dat. A korvale/fpga.xsvf in it is played
# into the FPGA once after the files are copied.
set -eu

die() { echo "make-package: $*" >&2; exit 2; }

[ $# -eq 2 ] || die "usage: make-package.sh FOLDER OUTPUT.gen"
folder=$1
out=$2
case "$(basename -- "$out")" in
  ak*.gen) ;;
  *) die "the package name must start with \"ak\" and end in \".gen\": $out" ;;
esac
[ -d "$folder/korvale" ] || die "no korvale/ folder in $folder"
[ -s "$folder/korvale/DDK2_128.dat" ] || die "korvale/DDK2_128.dat is missing or empty"

. "$(dirname "$0")/packlib.sh"
pack_tree "$folder" "$out" korvale
