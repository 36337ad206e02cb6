# Sourced by the build scripts: compile through ccache when it is installed,
# sharing its cache between checkouts of the tree (paths below the tree count
# relative to it; the build folder's path does not count).
MOONFISH_LAUNCHER=""
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  MOONFISH_LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
fi
