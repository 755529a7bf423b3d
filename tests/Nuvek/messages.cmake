# Tests of the messages between the two instances and of the settings actions.
if(TARGET NuvekApp)
  nuvek_test(NuvekMessagesTest SOURCES MessagesTest.cpp LIBS NuvekApp)
  # The export's folder name is tested in a zone east of UTC.
  nuvek_test(NuvekSettingsActionsTest SOURCES SettingsActionsTest.cpp LIBS NuvekApp ENVIRONMENT TZ=Asia/Tokyo)
  nuvek_test(NuvekSettingsInstanceTest SOURCES SettingsInstanceTest.cpp LIBS NuvekApp)
endif()
