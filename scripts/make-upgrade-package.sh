#!/bin/sh
# Builds a recovery upgrade package from a folder laid out as the package's
# tree (what the recovery program unpacks into its RAM file system):
#   scripts/make-upgrade-package.sh FOLDER OUTPUT.FW
#     FOLDER/run.sh                               optional, copied to /korvale
#     FOLDER/MakeUpgrade/flag/UpgradeFlag.sh      KERNEL_UPGRADE=yes, FPGA_UPGRADE=yes, APP_UPGRADE=yes lines
#     FOLDER/MakeUpgrade/kernel/kernel_olm_REL    (kernel_ZT425C/ for models 201 and 202)
#     FOLDER/MakeUpgrade/fpga/olm.xsvf, fpga_version.txt
#     FOLDER/MakeUpgrade/korvale/app/...          the application tree for both copies
#     FOLDER/MakeUpgrade/korvale/LinkFile/...     optional: packed as both FileLink_N/FileLink.tar.gz
#     FOLDER/MakeUpgrade/script/system_script.sh
# The name must match OLM_*.FW. The archive's 10-byte gzip header is moved to
# the end of the file and the marker "BLANK" and 5 free bytes put before the rest.
set -eu

die() { echo "make-upgrade-package: $*" >&2; exit 2; }

[ $# -eq 2 ] || die "usage: make-upgrade-package.sh FOLDER OUTPUT.FW"
folder=$1
out=$2
case "$(basename -- "$out")" in
  OLM_*.FW) ;;
  *) die "the package name must match OLM_*.FW: $out" ;;
esac
[ -d "$folder/MakeUpgrade" ] || die "no MakeUpgrade/ folder in $folder"
. "$(dirname "$0")/packlib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a -- "$folder/." "$work/"
links="$work/MakeUpgrade/korvale/LinkFile"
if [ -d "$links" ]; then
  for n in 1 2; do
    mkdir -p "$work/MakeUpgrade/korvale/FileLink_$n"
    pack_tree "$links" "$work/MakeUpgrade/korvale/FileLink_$n/FileLink.tar.gz" .
  done
  rm -rf -- "$links"
fi
members=MakeUpgrade
[ -e "$work/run.sh" ] && members="run.sh MakeUpgrade"
# shellcheck disable=SC2086
pack_tree "$work" "$work/package.tgz" $members

size=$(stat -c %s "$work/package.tgz")
{
  printf 'BLANK00000'
  tail -c +11 "$work/package.tgz"
  head -c 10 "$work/package.tgz"
} > "$out.part"
[ "$(stat -c %s "$out.part")" -eq $((size + 10)) ] || die "short write"
mv -- "$out.part" "$out"
