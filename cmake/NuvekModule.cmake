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

# nuvek_test(Name SOURCES t.cpp LIBS ... [LABELS x11] [ENVIRONMENT K=V ...])
# One Qt Test executable registered with CTest. Widget tests run offscreen unless
# the test sets its own QT_QPA_PLATFORM.
function(nuvek_test name)
  cmake_parse_arguments(ARG "PRIVATE_DISPLAY" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test NuvekTestSupport ${ARG_LIBS})
  nuvek_compile_settings(${name})
  if(ARG_PRIVATE_DISPLAY)
    # An X display, window manager and session bus of the test's own: nothing another test
    # shows, focuses, types or copies meanwhile reaches it.
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/Support/private-session.sh $<TARGET_FILE:${name}>)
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
