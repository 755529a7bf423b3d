# Tests of the messages between the two instances and of the settings actions.
if(TARGET NuvekApp)
  nuvek_test(NuvekMessagesTest SOURCES MessagesTest.cpp LIBS NuvekApp)
  # The export's folder name is tested in a zone east of UTC.
  nuvek_test(NuvekSettingsActionsTest SOURCES SettingsActionsTest.cpp LIBS NuvekApp ENVIRONMENT TZ=Asia/Tokyo)
  nuvek_test(NuvekSettingsInstanceTest SOURCES SettingsInstanceTest.cpp LIBS NuvekApp)
endif()

# The notch instance and settings instances as real processes of the program.
if(TARGET nuvek)
  nuvek_test(NuvekTwoInstancesTest SOURCES TwoInstancesTest.cpp LIBS Qt6::DBus LABELS x11 TIMEOUT 180)
  target_compile_definitions(NuvekTwoInstancesTest PRIVATE NUVEK_PROGRAM="$<TARGET_FILE:nuvek>"
    FOREIGN_PEER="$<TARGET_FILE:PlatformForeignPeer>")
  add_dependencies(NuvekTwoInstancesTest nuvek PlatformForeignPeer)
  # Its notch panels share the display with the tests that count the pointer's wake-ups.
  set_tests_properties(NuvekTwoInstancesTest PROPERTIES RESOURCE_LOCK x11-pointer)
endif()
