# Toolchain of the i386 build (make test's build/i386): the host's GCC 12
# with -m32 and Debian's i386 multiarch libraries (the multilib packages
# and libgtest-dev:i386 that scripts/install-deps installs). Configured
# with it, the tree builds only the components that are ready for i386.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# The kernel's asm headers of the amd64 host serve -m32 too (they select
# by __i386__); the unversioned gcc-multilib, which conflicts with the
# versioned packages, would only link them as /usr/include/asm.
# File offsets and times are 64-bit as in the x86-64 build (glibc's
# 64-bit interfaces; time needs the offsets too).
set(COBENV_I386_FLAGS "-m32 -idirafter /usr/include/x86_64-linux-gnu -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
set(CMAKE_C_FLAGS_INIT "${COBENV_I386_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${COBENV_I386_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
# Libraries and package configurations from /usr/lib/i386-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(COBENV_I386 ON)
