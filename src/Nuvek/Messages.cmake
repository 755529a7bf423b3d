# The application ends through its ordinary quit on SIGTERM, SIGINT and SIGHUP.
if(TARGET NuvekApp)
  target_link_libraries(NuvekApp PUBLIC PlatformQuitSignals)
endif()
