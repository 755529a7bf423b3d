# cmake --install: the program, its desktop entries and its icons under the prefix.
#   bin/nuvek
#   <libdir>/nuvek/nuvek-wayland.so                   (the compositor's sources; src/Platform/Wayland)
#   <libdir>/nuvek/nuvek-network.so                   (HTTP and reachability on Qt Network; src/Platform/Network)
#   share/applications/app.nuvek.Nuvek.desktop      (sign-in redirect scheme, Settings action)
#   share/applications/app.nuvek.Nuvek.Settings.desktop (the settings window's entry, not listed)
#   etc/xdg/autostart/app.nuvek.Nuvek.desktop       (off until the user turns start at login on)
#   share/icons/hicolor/{scalable,48x48,128x128,256x256}/apps/app.nuvek.Nuvek.{svg,png}
include(GNUInstallDirs)
if(TARGET nuvek)
  install(TARGETS nuvek RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The program loads its modules from beside itself in the build tree.
  add_dependencies(nuvek nuvek-wayland nuvek-network)
endif()
install(FILES ${PROJECT_BINARY_DIR}/resources/app.nuvek.Nuvek.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The settings instance names this entry as its desktop file, so the desktop groups its window
# under "Nuvek Settings".
install(FILES ${PROJECT_SOURCE_DIR}/resources/app.nuvek.Nuvek.Settings.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/app.nuvek.Nuvek.autostart.desktop
        DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/xdg/autostart RENAME app.nuvek.Nuvek.desktop)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/app.nuvek.Nuvek.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/app.nuvek.Nuvek-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME app.nuvek.Nuvek.png)
endforeach()
