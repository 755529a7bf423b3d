# Images compiled into the program: the status icon "MenuBarIcon", the application's icon (every
# window's icon, AppDelegate::applicationIcon) and the section icons "lucide-…" (single-colour
# masks drawn at 17 points, our own drawings).
if(TARGET NuvekApp)
  qt_add_resources(NuvekApp nuvek_images
    PREFIX /icons
    BASE ${PROJECT_SOURCE_DIR}/resources/icons
    FILES
      ${PROJECT_SOURCE_DIR}/resources/icons/MenuBarIcon.png
      ${PROJECT_SOURCE_DIR}/resources/icons/MenuBarIcon@2x.png
      ${PROJECT_SOURCE_DIR}/resources/icons/app.nuvek.Nuvek-48.png
      ${PROJECT_SOURCE_DIR}/resources/icons/app.nuvek.Nuvek-128.png
      ${PROJECT_SOURCE_DIR}/resources/icons/app.nuvek.Nuvek-256.png
      ${PROJECT_SOURCE_DIR}/resources/icons/lucide-bars.png
      ${PROJECT_SOURCE_DIR}/resources/icons/lucide-calendar.png
      ${PROJECT_SOURCE_DIR}/resources/icons/lucide-grid.png
      ${PROJECT_SOURCE_DIR}/resources/icons/lucide-lock.png
      ${PROJECT_SOURCE_DIR}/resources/icons/lucide-music.png
      ${PROJECT_SOURCE_DIR}/resources/icons/lucide-notes.png
      ${PROJECT_SOURCE_DIR}/resources/icons/lucide-phone.png
      ${PROJECT_SOURCE_DIR}/resources/icons/lucide-timer.png)
endif()
