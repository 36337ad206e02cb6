# Shared by the helper scripts of the desktop image: they act only inside the
# instrument root and log every call, as the fakes of the system programs do.
: "${MOONFISH_ROOT:?the helper scripts act only inside an instrument root}"
ROOT=$MOONFISH_ROOT
SIM_STATE="$ROOT/sim"
mkdir -p "$SIM_STATE" "$ROOT/tmp"
printf '%s\n' "$(basename "$0") $*" >> "$SIM_STATE/commands.log"

# Succeeds for a dotted IPv4 address with four parts of 0-255.
is_address() {
  case "$1" in
    *[!0-9.]* | *..* | .* | *.) return 1 ;;
  esac
  old_ifs=$IFS
  IFS=.
  # shellcheck disable=SC2086
  set -- $1
  IFS=$old_ifs
  [ $# -eq 4 ] || return 1
  for part in "$@"; do
    [ ${#part} -le 3 ] && [ "$part" -le 255 ] || return 1
  done
  return 0
}

# Succeeds only for paths inside the instrument root.
inside_root() {
  case "$(realpath -m -- "$1")" in
    "$(realpath -m -- "$ROOT")"/*) return 0 ;;
    *) echo "$(basename "$0"): $1 is outside the instrument root" >&2; return 1 ;;
  esac
}
