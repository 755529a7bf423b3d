# Shared compile settings and helpers for modules and their tests.

function(nuvek_compile_settings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(NUVEK_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
endfunction()

# nuvek_module(Name SOURCES a.cpp b.cpp PUBLIC_DEPS ... PRIVATE_DEPS ...)
# A static library whose headers are included as <Name/Header.h>.
function(nuvek_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  nuvek_compile_settings(${name})
endfunction()

# nuvek_program_module(name SOURCES a.cpp ... LIBS ...)
# A module (name.so) that the program loads at run time (Platform/LibraryFunctions.h,
# programModule): built beside the program, where the loader looks first, and installed to
# <libdir>/nuvek. Every name is hidden but the entry points it exports, and every name it needs
# is resolved when it is built, none from the program that loads it.
function(nuvek_program_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES PREFIX "" AUTOMOC ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/src/Nuvek)
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  nuvek_compile_settings(${name})
  include(GNUInstallDirs)
  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/nuvek)
endfunction()

# nuvek_benchmark(Name SOURCES a.cpp LIBS ...)
# A Google Benchmark program that drives the code as the tests do, with the tests' support code;
# it is made only where that code is built.
function(nuvek_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET NuvekTestSupport)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} NuvekTestSupport benchmark::benchmark)
  nuvek_compile_settings(${name})
endfunction()

# nuvek_test(Name SOURCES t.cpp LIBS ... [PRIVATE_DISPLAY | PRIVATE_BUS] [LABELS x11] [ENVIRONMENT K=V ...])
# One Qt Test executable registered with CTest. Widget tests run offscreen unless
# the test sets its own QT_QPA_PLATFORM. PRIVATE_BUS runs it on a session bus of its own.
function(nuvek_test name)
  cmake_parse_arguments(ARG "PRIVATE_DISPLAY;PRIVATE_BUS" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test NuvekTestSupport ${ARG_LIBS})
  nuvek_compile_settings(${name})
  if(ARG_PRIVATE_DISPLAY)
    # An X display, window manager and session bus of the test's own: nothing another test
    # shows, focuses, types or copies meanwhile reaches it.
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/Support/private-session.sh $<TARGET_FILE:${name}>)
  elseif(ARG_PRIVATE_BUS)
    add_test(NAME ${name} COMMAND dbus-run-session -- $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set(env QT_QPA_PLATFORM=offscreen ${ARG_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# Build cost (docs/ARCHITECTURE.md, "Build cost"). What follows is applied to every target once
# all folders are read, so targets added anywhere later get it without further lines.

# Linking with lld costs a third of the CPU time of the default linker, most of it spent on the
# debug information of the libraries every test links.
set(NUVEK_LINKER lld CACHE STRING "Linker the compiler is told to use (-fuse-ld=); empty for its default")
if(NUVEK_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=${NUVEK_LINKER} NUVEK_LINKER_WORKS)
  if(NOT NUVEK_LINKER_WORKS)
    message(FATAL_ERROR "The linker ${NUVEK_LINKER} is missing (scripts/bootstrap.sh installs it); "
                        "-DNUVEK_LINKER= builds with the compiler's default linker")
  endif()
  add_link_options(-fuse-ld=${NUVEK_LINKER})
endif()

# The code of tests, test helpers and fuzz replays (tests/, fuzz/) and of benchmarks (benchmarks/)
# is not part of the program: in RelWithDebInfo builds it is compiled with less optimisation
# and line tables only, which halves the cost of a test's own files. The program and its
# libraries keep full debug information (crash records are read against it). Benchmarks stay
# optimised: they are measured. -DNUVEK_TEST_CODE_OPTIONS="-O2;-g" gives tests the program's.
set(NUVEK_TEST_CODE_OPTIONS "-Og;-g1" CACHE STRING
    "Compile options of the code under tests/ and fuzz/ in RelWithDebInfo builds")
set(NUVEK_BENCHMARK_CODE_OPTIONS "-g1" CACHE STRING
    "Compile options of the code under benchmarks/ in RelWithDebInfo builds")
# Each test program links the libraries' full debug information, about 60 MB a program and most
# of a clean build folder's size. Builds that only run the tests (scripts/test.sh with CI=true)
# link them with -Wl,--strip-debug: a failing test reports its own file and line, and symbol
# names stay for a stack trace. The program, its libraries and the sanitizer build keep theirs.
set(NUVEK_TEST_LINK_OPTIONS "" CACHE STRING
    "Link options of the programs under tests/ and fuzz/ (CI: -Wl,--strip-debug)")

# Every target of the project, in every folder.
function(_nuvek_all_targets dir out)
  get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _nuvek_all_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# moc reads every header a file includes, the compiler's own too, and the C++ library's headers
# are most of its work, though nothing moc looks for is in them. moc is run through a small
# script that leaves the compiler's own include folders out of its arguments.
function(_nuvek_moc_script out)
  get_target_property(moc Qt6::moc IMPORTED_LOCATION)
  set(patterns "")
  foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    string(APPEND patterns "    \"-I${dir}\") ;;\n")
  endforeach()
  set(script ${PROJECT_BINARY_DIR}/nuvek-moc)
  file(CONFIGURE OUTPUT ${script}.in @ONLY CONTENT [[#!/bin/sh
# moc without the compiler's own include folders (written by cmake/NuvekModule.cmake).
first=1
for arg do
  if [ "$first" = 1 ]; then set --; first=0; fi
  case "$arg" in
@patterns@    *) set -- "$@" "$arg" ;;
  esac
done
exec "@moc@" "$@"
]])
  file(COPY_FILE ${script}.in ${script} ONLY_IF_DIFFERENT)
  file(CHMOD ${script} FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(${out} ${script} PARENT_SCOPE)
endfunction()

# The options for a target's code by the folder it is defined in (see above); empty for the
# program's own.
function(_nuvek_code_options target out link_out)
  get_target_property(dir ${target} SOURCE_DIR)
  set(options "")
  set(link_options "")
  if(dir MATCHES "^${PROJECT_SOURCE_DIR}/tests(/|$)"
     OR (dir MATCHES "^${PROJECT_SOURCE_DIR}/fuzz(/|$)" AND NOT NUVEK_FUZZ))
    set(options ${NUVEK_TEST_CODE_OPTIONS})
    set(link_options ${NUVEK_TEST_LINK_OPTIONS})
  elseif(dir MATCHES "^${PROJECT_SOURCE_DIR}/benchmarks(/|$)")
    set(options ${NUVEK_BENCHMARK_CODE_OPTIONS})
  endif()
  set(${out} ${options} PARENT_SCOPE)
  set(${link_out} ${link_options} PARENT_SCOPE)
endfunction()

# Unity builds for clean builds (CI, the sanitizer and fuzz builds): each target's sources are
# compiled as one translation unit, so the Qt headers are parsed once per target instead of once
# per file. Off by default: with it, touching one file rebuilds its whole target's batch.
option(NUVEK_UNITY_BUILD "Compile each target's sources as one translation unit (clean builds)" OFF)
set(NUVEK_UNITY_BUILD_BATCH_SIZE 0 CACHE STRING
    "Sources per unity translation unit with NUVEK_UNITY_BUILD; 0 for a whole target")

# nuvek_unity_alone(a.cpp ...): in unity builds these files are compiled on their own, not in
# their target's batch: each defines a file-local name (a constant, a helper) that another file of
# the same target defines too, which one translation unit would see twice. Name the clash beside
# the call.
function(nuvek_unity_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# AUTOMOC compiles the files moc writes for a target's headers as a file of its own
# (mocs_compilation.cpp), which parses the Qt headers once more. In a unity build that file joins
# the batch through a small source that includes it, and is not compiled on its own.
function(_nuvek_unity_mocs target)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(mocs ${binary_dir}/${target}_autogen/mocs_compilation.cpp)
  set_source_files_properties(${mocs} DIRECTORY ${source_dir} PROPERTIES HEADER_FILE_ONLY ON)
  set(batch ${binary_dir}/${target}_unity_mocs.cpp)
  file(CONFIGURE OUTPUT ${batch} CONTENT "#include \"${mocs}\"\n")
  set_source_files_properties(${batch} DIRECTORY ${source_dir} PROPERTIES SKIP_AUTOMOC ON)
  target_sources(${target} PRIVATE ${batch})
endfunction()

function(_nuvek_build_cost)
  _nuvek_moc_script(moc)
  _nuvek_all_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${moc})
    endif()
    if(NUVEK_UNITY_BUILD)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                            UNITY_BUILD_BATCH_SIZE ${NUVEK_UNITY_BUILD_BATCH_SIZE})
      # g++ warns about a class whose member's type is file-local unless that type comes from
      # the file being compiled, as it would otherwise differ between files including a header.
      # In a unity batch every source is an included file, so each of them would be reported.
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
      # Clean builds are tested, not debugged: g++ leaves out where optimised code keeps each
      # variable (a seventh of an optimised file's compile time); line tables and frames, which
      # crash records and test failures read, stay. The assembler reads the compiler's output
      # through a pipe rather than a temporary file.
      target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-var-tracking-assignments -pipe>)
      if(automoc)
        _nuvek_unity_mocs(${target})
      endif()
    endif()
    _nuvek_code_options(${target} options link_options)
    if(options)
      target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo>:${options}>")
    endif()
    if(link_options AND type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE ${link_options})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _nuvek_build_cost)
