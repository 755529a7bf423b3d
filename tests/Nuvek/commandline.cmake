# The program's command line: its parse, and the built program's answers (on a bus of the
# test's own, so that a name the program claimed would be seen).
if(TARGET nuvek)
  nuvek_app_bus_test(NuvekCommandLineTest SOURCES CommandLineTest.cpp)
  target_compile_definitions(NuvekCommandLineTest PRIVATE NUVEK_PROGRAM="$<TARGET_FILE:nuvek>"
    NUVEK_EXPECTED_VERSION="${PROJECT_VERSION}")
  add_dependencies(NuvekCommandLineTest nuvek)
endif()
