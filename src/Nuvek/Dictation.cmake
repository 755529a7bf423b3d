# Dictation in the application: the controller and the notch's dictation views, wired behind the
# controller that only a launch environment asking for one makes. The desktop's own ports
# (DictationDesktop: X11 tap and delivery, microphone, model download, recogniser) and their
# libraries are not linked here: the program loads nothing it never runs, and a build of the
# program alone does not even configure them (NUVEK_BUILD_DICTATION).
if(TARGET NuvekApp)
  target_link_libraries(NuvekApp PUBLIC Dictation WidgetsFeature)
endif()
