# Tests of the messages between the two instances and of the settings actions.
if(TARGET NuvekApp)
  nuvek_test(NuvekMessagesTest SOURCES MessagesTest.cpp LIBS NuvekApp)
endif()
