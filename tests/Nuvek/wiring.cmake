# The activity monitor, the calendar with its meeting alert, and the scratchpad as the launch
# wires them into the application, in process with fakes for the desktop (WiringRig.h).
foreach(_wiring_test Activity Calendar Scratchpad)
  nuvek_app_bus_test(NuvekApp${_wiring_test}Test SOURCES App${_wiring_test}Test.cpp WiringRig.h AppTestDoubles.h
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/two-screens.json")
endforeach()
