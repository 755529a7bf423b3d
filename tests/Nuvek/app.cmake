# Tests of the application shell: its parts, the launch in process, the real program, and the
# status icon in a real tray.
nuvek_test(NuvekAppShellTest SOURCES AppShellTest.cpp AppTestDoubles.h LIBS NuvekApp)
nuvek_test(NuvekWindowSystemTest SOURCES WindowSystemTest.cpp LIBS NuvekApp)

# Tests that claim the application's names on the session bus run on a bus of their own, so the
# other tests' instances (run at the same time) cannot hold the names. With PRIVATE_DISPLAY the
# bus comes with an X display and window manager of the test's own (private-session.sh).
function(nuvek_app_bus_test name)
  cmake_parse_arguments(ARG "PRIVATE_DISPLAY" "" "SOURCES;ENVIRONMENT" ${ARGN})
  if(ARG_PRIVATE_DISPLAY)
    set(session PRIVATE_DISPLAY)
  else()
    set(session PRIVATE_BUS)
  endif()
  nuvek_test(${name} ${session} SOURCES ${ARG_SOURCES} LIBS NuvekApp ENVIRONMENT ${ARG_ENVIRONMENT})
endfunction()

# Two offscreen displays with names, so the launch has displays to put its notches on.
nuvek_app_bus_test(NuvekLaunchTest SOURCES LaunchTest.cpp AppTestDoubles.h
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/two-screens.json")
if(TARGET nuvek)
  nuvek_app_bus_test(NuvekInstanceProcessTest SOURCES InstanceProcessTest.cpp AppTestDoubles.h)
  target_compile_definitions(NuvekInstanceProcessTest PRIVATE NUVEK_PROGRAM="$<TARGET_FILE:nuvek>")
  add_dependencies(NuvekInstanceProcessTest nuvek)
endif()

# The real program quit at moments across its launch, beside a settings instance; each round on a
# bus of its own, which the test starts. A smoke test: LaunchTest drives the same quits in process.
if(TARGET nuvek)
  nuvek_test(NuvekQuitDuringLaunchTest SOURCES QuitDuringLaunchTest.cpp TIMEOUT 120)
  target_compile_definitions(NuvekQuitDuringLaunchTest PRIVATE NUVEK_PROGRAM="$<TARGET_FILE:nuvek>")
  add_dependencies(NuvekQuitDuringLaunchTest nuvek)
endif()

# The tray test brings its own display and tray host (with-tray.sh), so it runs on X11 itself.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NUVEK_TRAY_XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(NuvekTrayTest TrayTest.cpp)
target_link_libraries(NuvekTrayTest PRIVATE Qt6::Test NuvekTestSupport NuvekApp PkgConfig::NUVEK_TRAY_XCB)
nuvek_compile_settings(NuvekTrayTest)
add_test(NAME NuvekTrayTest COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/with-tray.sh $<TARGET_FILE:NuvekTrayTest>)
set_tests_properties(NuvekTrayTest PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS x11 TIMEOUT 120)

# The real program in a Wayland session of its own (weston, headless, with and without XWayland).
if(TARGET nuvek)
  pkg_check_modules(NUVEK_WAYLAND_TEST_XCB REQUIRED IMPORTED_TARGET xcb xcb-res)
  nuvek_app_bus_test(NuvekWaylandSessionTest SOURCES WaylandSessionTest.cpp)
  target_link_libraries(NuvekWaylandSessionTest PRIVATE PkgConfig::NUVEK_WAYLAND_TEST_XCB)
  target_compile_definitions(NuvekWaylandSessionTest PRIVATE NUVEK_PROGRAM="$<TARGET_FILE:nuvek>")
  add_dependencies(NuvekWaylandSessionTest nuvek)
  set_tests_properties(NuvekWaylandSessionTest PROPERTIES LABELS wayland TIMEOUT 180)
endif()
