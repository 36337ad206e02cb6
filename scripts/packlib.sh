# Shared by the package builders: a reproducible gzip-compressed tar of some
# members of a folder, owned by root, written through a temporary file.
# pack_tree FOLDER OUTPUT MEMBER...
pack_tree() {
  _folder=$1
  _out=$2
  shift 2
  # gzip -n: no name or time in the header, so it starts 1F 8B 08 00.
  tar -C "$_folder" --format=gnu --owner=0 --group=0 --numeric-owner --sort=name -cf - "$@" | gzip -n -9 > "$_out.part"
  mv -- "$_out.part" "$_out"
}
