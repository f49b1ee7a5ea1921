# The fuzzing build: every library and program gets libFuzzer's coverage instrumentation with
# AddressSanitizer and UBSan; the fuzz targets add libFuzzer's driver (fuzz/CMakeLists.txt).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "ZP_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
if(ZP_ASAN OR ZP_TSAN)
  message(FATAL_ERROR "ZP_FUZZ brings its own sanitizers: leave ZP_ASAN and ZP_TSAN off")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
# Our libraries are shared and linked with every symbol resolved: they take the sanitizer runtime
# from its shared library, which the programs find through their run path. (The C++ library comes
# before it in a program's list; it defines no allocator, so scripts/fuzz.sh turns off the
# runtime's check of that order.)
add_link_options(-fsanitize=address,undefined -shared-libsan)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                OUTPUT_VARIABLE ZP_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(ZP_ASAN_RUNTIME_DIR "${ZP_ASAN_RUNTIME}" DIRECTORY)
list(APPEND CMAKE_BUILD_RPATH "${ZP_ASAN_RUNTIME_DIR}")
