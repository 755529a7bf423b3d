# What the notch shows around its pages (the closed notch's precedence, the alert slot, the
# footer) and the section list, against small models of every column; and the first-run flow.
nuvek_test(NuvekNotchContentTest SOURCES NotchContentTest.cpp LIBS NuvekApp)
nuvek_test(NuvekFirstRunTest SOURCES FirstRunTest.cpp LIBS NuvekApp)

# The first run in the running program, on an X display and a session bus of its own.
if(TARGET nuvek)
  nuvek_test(NuvekFirstRunProcessTest SOURCES FirstRunProcessTest.cpp LIBS Qt6::DBus Qt6::Gui PkgConfig::NUVEK_TRAY_XCB
    LABELS x11 TIMEOUT 180)
  target_compile_definitions(NuvekFirstRunProcessTest PRIVATE NUVEK_PROGRAM="$<TARGET_FILE:nuvek>")
  add_dependencies(NuvekFirstRunProcessTest nuvek)
endif()
