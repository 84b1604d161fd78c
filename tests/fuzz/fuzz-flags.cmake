# Included by the root CMakeLists before any library when SV_BUILD_FUZZ is on.
# With clang's libFuzzer available, every library is built with its coverage
# instrumentation (-fsanitize=fuzzer-no-link) so the fuzz targets are guided
# through the project's code; otherwise the targets use the seeded random
# driver (tests/fuzz/random_driver.cpp). The sanitizers themselves come from
# the fuzz preset's flags.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
check_cxx_source_compiles(
  "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }"
  SV_HAVE_LIBFUZZER)
unset(CMAKE_REQUIRED_FLAGS)
if(SV_HAVE_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link)
  message(STATUS "Fuzz targets: libFuzzer")
else()
  message(STATUS "Fuzz targets: libFuzzer not found, using the seeded random driver")
endif()
# clang's -Wdouble-promotion also flags a float initialising a double
# (`const double x = someFloat;`), which g++ accepts and the DSP code relies
# on; in this build it stays a warning rather than an error.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-Wno-error=double-promotion)
endif()
