# The report server that feedback and crash records go to: a base URL such as
# https://reports.example.org/ (https only; plain http only to a loopback host, which the tests
# use). Left empty, the build has no report server: feedback cannot be sent and crash records
# are dropped.
set(NUVEK_REPORT_SERVER_URL "" CACHE STRING "Base URL of the report server (https)")
# The build number shown beside the version in the feedback diagnostics ("?" when empty).
set(NUVEK_BUILD_NUMBER "" CACHE STRING "Build number of this build")
if(TARGET NuvekApp)
  target_compile_definitions(NuvekApp PRIVATE
    NUVEK_REPORT_SERVER_URL="${NUVEK_REPORT_SERVER_URL}"
    NUVEK_BUILD_NUMBER="${NUVEK_BUILD_NUMBER}")
endif()
