# add_qt_test(<name> SOURCES <files...> LIBS <targets...>)
# One Qt Test executable per test class, run headless with a fixed locale so no test sees the machine's.
function(add_qt_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test timesheet_warnings ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;LANG=C.UTF-8;TZ=UTC")
endfunction()

# Header-only fakes shared by the tests, the benchmarks and the fuzz targets (tests/support).
add_library(test_support INTERFACE)
target_include_directories(test_support INTERFACE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(test_support INTERFACE platform)

if(BUILD_TESTING)
    # The Python checks run on Debian's own interpreter, the one Debian's python3-* packages install into.
    find_program(TIMESHEET_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
    find_program(TIMESHEET_PYTHON NAMES python3 REQUIRED)
endif()
