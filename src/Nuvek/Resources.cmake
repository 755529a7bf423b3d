# Images compiled into the program: the status icon "MenuBarIcon" and the application's icon.
if(TARGET NuvekApp)
  qt_add_resources(NuvekApp nuvek_images
    PREFIX /icons
    BASE ${PROJECT_SOURCE_DIR}/resources/icons
    FILES
      ${PROJECT_SOURCE_DIR}/resources/icons/MenuBarIcon.png
      ${PROJECT_SOURCE_DIR}/resources/icons/MenuBarIcon@2x.png
      ${PROJECT_SOURCE_DIR}/resources/icons/app.nuvek.Nuvek-256.png)
endif()
