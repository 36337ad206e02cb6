# Cross build for the instrument's 32-bit ARM Linux.
#   MOONFISH_ARM_TRIPLE   arm-linux-gnueabihf (hard float) or arm-linux-gnueabi (soft float)
#   MOONFISH_ARM_SYSROOT  a root holding that architecture's Debian libraries (scripts/arm-sysroot.sh)
# Programs built here run under qemu's user-mode emulation with the sysroot as
# their library root, for tests and for the image tools alike.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

if(NOT MOONFISH_ARM_TRIPLE OR NOT MOONFISH_ARM_SYSROOT)
  message(FATAL_ERROR "set MOONFISH_ARM_TRIPLE and MOONFISH_ARM_SYSROOT")
endif()
# try_compile projects see these too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MOONFISH_ARM_TRIPLE MOONFISH_ARM_SYSROOT)

set(CMAKE_C_COMPILER ${MOONFISH_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${MOONFISH_ARM_TRIPLE}-g++)
set(CMAKE_SYSROOT ${MOONFISH_ARM_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_SYSROOT_DIR} ${MOONFISH_ARM_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR}
    "${MOONFISH_ARM_SYSROOT}/usr/lib/${MOONFISH_ARM_TRIPLE}/pkgconfig:${MOONFISH_ARM_SYSROOT}/usr/share/pkgconfig")

# One C library: the sysroot's own, loader included. The sysroot has no loader
# cache, so its library folders are named for what libraries open themselves
# (SDL_image opens libjpeg and libpng at run time).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L ${MOONFISH_ARM_SYSROOT}
    -E LD_LIBRARY_PATH=/lib/${MOONFISH_ARM_TRIPLE}:/usr/lib/${MOONFISH_ARM_TRIPLE})
