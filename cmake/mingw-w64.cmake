# Cross toolchain for the Windows x64 deliverables (Debian's MinGW-w64, posix
# threads). Every runtime library is linked statically so the binaries depend
# on nothing outside Windows itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SV_MINGW_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${SV_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SV_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(_sv_static "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_sv_static}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_sv_static}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_sv_static}")
