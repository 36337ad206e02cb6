# Shared by the fakes of system programs: the simulated instrument's root and
# a log of every command, so tests can see what the analyzer ran.
: "${MOONFISH_ROOT:?the fakes act only inside an instrument root}"
SIM_STATE="$MOONFISH_ROOT/sim"
mkdir -p "$SIM_STATE"
printf '%s\n' "$(basename "$0") $*" >> "$SIM_STATE/commands.log"

# Succeeds only for paths inside the instrument root.
inside_root() {
  case "$(realpath -m -- "$1")" in
    "$(realpath -m -- "$MOONFISH_ROOT")"/*) return 0 ;;
    *) echo "$(basename "$0"): $1 is outside the instrument root" >&2; return 1 ;;
  esac
}

# The name of the simulated volume a device file of the root stands for
# (ROOT/dev/NAME with a folder ROOT/sim/volumes/NAME); nothing for others.
simulated_volume() {
  root=$(realpath -m -- "$MOONFISH_ROOT")
  case "$(realpath -m -- "$1")" in
    "$root"/dev/*) name=${1##*/} ;;
    *) return 0 ;;
  esac
  case "$name" in
    *[!a-z0-9]* | "") return 0 ;;
  esac
  [ "$(realpath -m -- "$1")" = "$root/dev/$name" ] && [ -d "$root/sim/volumes/$name" ] && printf '%s' "$name"
  return 0
}
