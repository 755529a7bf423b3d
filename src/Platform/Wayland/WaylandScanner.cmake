# cmake -DSCANNER=<wayland-scanner> -DMODE=<client-header|private-code> -DINPUT=<xml> -DOUTPUT=<file>
#   -P WaylandScanner.cmake
# Runs the scanner and passes on everything it says but one warning. KDE's window-management
# protocol, as Debian ships it, declares some messages without a `since` after ones with a higher
# one, and the scanner says "since version not increasing" for each, twice a build. That order
# is the protocol's (it numbers the messages), and each `since` is part of the generated code (a
# message's signature starts with it), so the file is used as it is; and the scanner has no
# option to leave the warning out. Its exit status and any other message stay as they are.
execute_process(COMMAND "${SCANNER}" "${MODE}" "${INPUT}" "${OUTPUT}"
                RESULT_VARIABLE result ERROR_VARIABLE errors)
# Each of those warnings is one line and, after it, an empty one.
string(REGEX REPLACE "[^\n]*: warning: since version not increasing\n\n?" "" errors "${errors}")
if(NOT errors STREQUAL "")
  string(REGEX REPLACE "\n$" "" errors "${errors}")
  message(NOTICE "${errors}")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wayland-scanner ${MODE} ${INPUT} failed: ${result}")
endif()
