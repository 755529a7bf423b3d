# The probe of the X display before Qt connects (DisplayProbes.cpp).
if(TARGET NuvekApp)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(NUVEK_APP_XCB REQUIRED IMPORTED_TARGET xcb)
  target_link_libraries(NuvekApp PRIVATE PkgConfig::NUVEK_APP_XCB)
endif()
