# The browser, call, music and device parts of the application: how their activities plug into
# the notch and the permission items (LiveWiringTest), and the launch that makes them, with
# stand-in services (LiveLaunchTest).
nuvek_test(NuvekLiveWiringTest SOURCES LiveWiringTest.cpp LiveTestDoubles.h LIBS NuvekApp)
nuvek_app_bus_test(NuvekLiveLaunchTest SOURCES LiveLaunchTest.cpp LiveTestDoubles.h AppTestDoubles.h)
# Its two named displays: the test sets them itself, so it holds however it is run.
target_compile_definitions(NuvekLiveLaunchTest PRIVATE NUVEK_TEST_SCREENS="${CMAKE_CURRENT_SOURCE_DIR}/two-screens.json")
