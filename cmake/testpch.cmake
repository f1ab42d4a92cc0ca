# One precompiled header for every test executable: GoogleTest, the standard library and the Qt
# Core classes that nearly every test uses, parsed once per tree instead of once per test source.
# Every test target reuses it (kavox_add_gtest). The owner is a small executable so that the
# compiler options match those of the tests (-fPIE, the tests' optimisation and debug level);
# g++ refuses a header made with other options or with other macros on the command line, and then
# parses the includes again (-Winvalid-pch says so); clang stops with an error. Qt Widgets and
# Network stay out: a header of several hundred MiB costs more to load than it saves.
set(KAVOX_TEST_PCH_HEADERS
  <algorithm> <chrono> <cstdint> <cstdlib> <cstring> <filesystem> <fstream> <functional> <map>
  <memory> <optional> <set> <sstream> <string> <thread> <vector>
  <gtest/gtest.h>
  <QByteArray> <QCoreApplication> <QObject> <QString>)

set(KAVOX_TEST_PCH_OWNER "")
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT KAVOX_NO_TEST_PCH)
  set(KAVOX_TEST_PCH_OWNER kavox_test_pch)
  add_executable(kavox_test_pch ${CMAKE_SOURCE_DIR}/tests/support/pchowner.cpp)
  # The same libraries, definitions and options as every test, so that nothing the header sees differs.
  kavox_test_compile_settings(kavox_test_pch)
  target_precompile_headers(kavox_test_pch PRIVATE ${KAVOX_TEST_PCH_HEADERS})
  set_target_properties(kavox_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/pch
                                                  AUTOMOC OFF)
endif()
