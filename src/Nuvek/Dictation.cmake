# Dictation in the application: the controller with the desktop's ports and the notch's
# dictation views, wired behind the controller that only a launch environment asking for one
# makes.
if(TARGET NuvekApp)
  target_link_libraries(NuvekApp PUBLIC Dictation WidgetsFeature DictationX11 DictationAudio DictationModels
    DictationSphinx)
endif()
