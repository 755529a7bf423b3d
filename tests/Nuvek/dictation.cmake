# Dictation as the launch wires it, with a controller made from fake ports (the running
# application makes none), in process on the session bus of its own run.
nuvek_app_bus_test(NuvekAppDictationTest SOURCES AppDictationTest.cpp WiringRig.h AppTestDoubles.h
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/two-screens.json")
