# Build helpers shared by every module.

add_library(velmora_options INTERFACE)
target_include_directories(velmora_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(velmora_options INTERFACE -Wall -Wextra)
target_compile_definitions(velmora_options INTERFACE
  VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" GLM_FORCE_RADIANS GLM_ENABLE_EXPERIMENTAL)
if(VELMORA_SANITIZE)
  target_compile_options(velmora_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(velmora_options INTERFACE -fsanitize=address,undefined)
endif()

# velmora_add_modules(root...): add_subdirectory for every folder below the roots that holds a
# CMakeLists.txt, outermost first (a module folder's own subfolders are its business).
function(velmora_add_modules)
  foreach(root ${ARGN})
    set(dir ${PROJECT_SOURCE_DIR}/${root})
    if(EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    elseif(IS_DIRECTORY ${dir})
      file(GLOB children LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR} ${dir}/*)
      list(SORT children)
      foreach(child ${children})
        if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${child})
          velmora_add_modules(${child})
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()

# velmora_library(name [DEPS ...] [PRIVATE_DEPS ...] [SOURCES ...])
# A static library of the .cpp files in the current folder (or the SOURCES given).
function(velmora_library name)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC velmora_options ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# velmora_program(name SOURCES ... [DEPS ...]): an executable installed beside the others in bin/.
function(velmora_program name)
  cmake_parse_arguments(A "" "" "DEPS;SOURCES" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE velmora_options ${A_DEPS})
endfunction()

# velmora_test(name SOURCES ... [DEPS ...] [LABELS ...] [ENV ...] [GLES [GLES_ARGS ...]])
# A GoogleTest binary registered with ctest as one test. Each test runs in its own scratch
# directory with its own per-user data folder, so tests never see each other's files.
# GLES registers the binary a second time as name_gles, on an OpenGL ES 3.0 context
# (VELMORA_TEST_GLES=1, tests/support/gl_variant.h), after the desktop run whose pictures it
# compares with; GLES_ARGS are extra arguments for that run (a --gtest_filter).
function(velmora_test name)
  cmake_parse_arguments(A "GLES" "TIMEOUT" "DEPS;SOURCES;LABELS;ENV;GLES_ARGS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE velmora_options ${A_DEPS} GTest::gtest GTest::gmock
                        GTest::gtest_main)
  set(scratch ${CMAKE_BINARY_DIR}/test-scratch/${name})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}"
    ENVIRONMENT "VELMORA_USER_DIR=${scratch}/user;VELMORA_TEST_SCRATCH=${scratch};VELMORA_RES_DIR=${PROJECT_SOURCE_DIR}/res;VELMORA_BIN_DIR=${CMAKE_BINARY_DIR}/bin;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1;${A_ENV}")
  if(A_GLES)
    # gl_variant.h reads the desktop run's pictures back.
    target_link_libraries(${name} PRIVATE engine_image)
    set(gles_scratch ${CMAKE_BINARY_DIR}/test-scratch/${name}_gles)
    add_test(NAME ${name}_gles COMMAND ${name} ${A_GLES_ARGS}
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${name}_desktop)
    set_tests_properties(${name}_gles PROPERTIES TIMEOUT ${A_TIMEOUT}
      LABELS "${A_LABELS};gles" FIXTURES_REQUIRED ${name}_desktop
      ENVIRONMENT "VELMORA_USER_DIR=${gles_scratch}/user;VELMORA_TEST_SCRATCH=${gles_scratch};VELMORA_TEST_DESKTOP_SCRATCH=${scratch};VELMORA_TEST_GLES=1;VELMORA_RES_DIR=${PROJECT_SOURCE_DIR}/res;VELMORA_BIN_DIR=${CMAKE_BINARY_DIR}/bin;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1;${A_ENV}")
  endif()
endfunction()

# velmora_fuzz(name SOURCES ... [DEPS ...] [SECONDS n])
# A fuzz target defining LLVMFuzzerTestOneInput. With VELMORA_LIBFUZZER (clang) it links
# libFuzzer; otherwise it links our small mutation driver, and ctest runs it for a few seconds
# so every test run exercises the parser with random and mutated input.
function(velmora_fuzz name)
  cmake_parse_arguments(A "" "SECONDS" "DEPS;SOURCES" ${ARGN})
  if(NOT A_SECONDS)
    set(A_SECONDS 10)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE velmora_options ${A_DEPS})
  if(VELMORA_LIBFUZZER)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name} PRIVATE velmora_fuzz_driver)
    add_test(NAME ${name} COMMAND ${name} --seconds=${A_SECONDS})
    set_tests_properties(${name} PROPERTIES TIMEOUT 120 LABELS fuzz)
  endif()
endfunction()

# velmora_benchmark(name SOURCES ... [DEPS ...]): a Google Benchmark binary (not run by ctest).
function(velmora_benchmark name)
  cmake_parse_arguments(A "" "" "DEPS;SOURCES" ${ARGN})
  if(NOT VELMORA_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE velmora_options ${A_DEPS} benchmark::benchmark)
endfunction()

# The client's packaged resources directory at run time is bin/res beside the binaries. The
# hand-written parts (shaders, configuration) are links into the source tree; the generators
# (velmora-citygen, velmora-chargen, velmora-artgen) write the generated parts (assets/, ui/,
# vehicles/) into it, so nothing generated ever lands in the source tree.
set(VELMORA_RUNTIME_RES ${CMAKE_BINARY_DIR}/bin/res)
file(MAKE_DIRECTORY ${VELMORA_RUNTIME_RES})
foreach(part shaders config)
  if(NOT EXISTS ${VELMORA_RUNTIME_RES}/${part})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/res/${part} ${VELMORA_RUNTIME_RES}/${part} SYMBOLIC)
  endif()
endforeach()
