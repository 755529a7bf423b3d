# Tests of the reports: the report client against a loopback server, the feedback send and the
# diagnostics, and crash records from a process that really crashes (CrashingChild) to the
# server, with the token in the test session's keyring.
add_library(NuvekReportsTestSupport INTERFACE)
target_link_libraries(NuvekReportsTestSupport INTERFACE NuvekTestSupport)

nuvek_test(NuvekReportClientTest
  SOURCES ReportClientTest.cpp FakeReportServer.h
  LIBS NuvekApp NuvekReportsTestSupport)
target_compile_definitions(NuvekReportClientTest PRIVATE
  NUVEK_EXPECTED_VERSION="${PROJECT_VERSION}" NUVEK_EXPECTED_BUILD="${NUVEK_BUILD_NUMBER}")

add_executable(CrashingChild CrashingChild.cpp)
target_link_libraries(CrashingChild PRIVATE NuvekApp)
nuvek_compile_settings(CrashingChild)
nuvek_test(NuvekCrashCaptureTest SOURCES CrashCaptureTest.cpp LIBS NuvekApp NuvekReportsTestSupport)
target_compile_definitions(NuvekCrashCaptureTest PRIVATE CRASHING_CHILD="$<TARGET_FILE:CrashingChild>")
add_dependencies(NuvekCrashCaptureTest CrashingChild)
