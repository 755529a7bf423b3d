# Tests of the application shell: its parts, the launch in process, and the status icon in a
# real tray.
nuvek_test(NuvekAppShellTest SOURCES AppShellTest.cpp AppTestDoubles.h LIBS NuvekApp)
# Two offscreen displays with names, so the launch has displays to put its notches on.
nuvek_test(NuvekLaunchTest SOURCES LaunchTest.cpp AppTestDoubles.h LIBS NuvekApp
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/two-screens.json")
# The tray test brings its own display and tray host (with-tray.sh), so it runs on X11 itself.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NUVEK_TRAY_XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(NuvekTrayTest TrayTest.cpp)
target_link_libraries(NuvekTrayTest PRIVATE Qt6::Test NuvekTestSupport NuvekApp PkgConfig::NUVEK_TRAY_XCB)
nuvek_compile_settings(NuvekTrayTest)
add_test(NAME NuvekTrayTest COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/with-tray.sh $<TARGET_FILE:NuvekTrayTest>)
set_tests_properties(NuvekTrayTest PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS x11 TIMEOUT 120)
