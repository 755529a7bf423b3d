# The browser bridge, call control, now playing, the audio route and the Bluetooth devices in the
# application; the host program and the media adapter are built with it, since the running
# application starts them from its own folder.
if(TARGET NuvekApp)
  target_link_libraries(NuvekApp PUBLIC ActivityMonitor PlatformBrowserBridge MeetControl MeetControlPulse MeetControlX11
    MediaMonitor MediaMonitorPulse DeviceMonitor MusicFeature DeviceFeature)
  # The extension the user loads unpacked, for a program run from its build tree.
  target_compile_definitions(NuvekApp PRIVATE NUVEK_EXTENSION_SOURCE="${PROJECT_SOURCE_DIR}/browser-extension")
endif()
if(TARGET nuvek)
  add_dependencies(nuvek nuvek-browser-host nuvek-media-adapter)
endif()
