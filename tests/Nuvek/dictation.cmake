# Dictation as the launch wires it, with a controller made from fake ports (the running
# application makes none), in process on the session bus of its own run. One case composes the
# desktop's own ports, which only this test links.
nuvek_app_bus_test(NuvekAppDictationTest SOURCES AppDictationTest.cpp WiringRig.h AppTestDoubles.h
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/two-screens.json")
if(NUVEK_BUILD_DICTATION)
  target_link_libraries(NuvekAppDictationTest PRIVATE DictationDesktop)
  target_compile_definitions(NuvekAppDictationTest PRIVATE NUVEK_DICTATION_PORTS)
endif()
# The real program loads none of the libraries that only the desktop's dictation ports use, nor
# those a feature loads when first used, and reads no more of those it maps for others than the
# closed notch needs: on two offscreen screens, and on an X display, window manager and session
# bus of the test's own.
if(TARGET nuvek)
  nuvek_app_bus_test(NuvekDictationLibrariesTest PRIVATE_DISPLAY SOURCES DictationLibrariesTest.cpp AppTestDoubles.h
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/two-screens.json")
  set_tests_properties(NuvekDictationLibrariesTest PROPERTIES LABELS x11)
  target_compile_definitions(NuvekDictationLibrariesTest PRIVATE NUVEK_PROGRAM="$<TARGET_FILE:nuvek>")
  add_dependencies(NuvekDictationLibrariesTest nuvek)
endif()
