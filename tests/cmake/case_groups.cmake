# vorami_add_case_groups: registers a test executable's cases with CTest in groups of one process each.
# Like gtest_discover_tests in its PRE_TEST mode, the cases are listed when
# CTest runs, and listed again only once the executable has changed; see
# write_case_groups.cmake for the groups and their names.
#   vorami_add_case_groups(TARGET KIND [FILTER gtest-filter] [PREFIX name-prefix]
#                          [CASES_PER_GROUP count] [PROPERTIES name value...])
# KIND tells apart the registrations of one executable; CASES_PER_GROUP is
# VORAMI_CASES_PER_GROUP unless given.
set(VORAMI_CASES_PER_GROUP 8 CACHE STRING "How many cases of one test suite a CTest test runs in one process")
set(VORAMI_CASE_GROUPS_WRITER ${CMAKE_CURRENT_LIST_DIR}/write_case_groups.cmake)

function(vorami_add_case_groups target kind)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "FILTER;PREFIX;CASES_PER_GROUP" "PROPERTIES")
  if(NOT arg_CASES_PER_GROUP)
    set(arg_CASES_PER_GROUP ${VORAMI_CASES_PER_GROUP})
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}-${kind}")
  set(ctest_file "${base}-groups.cmake")
  set(executable "$<TARGET_FILE:${target}>")
  string(CONCAT content
    "if(EXISTS [==[${executable}]==])\n"
    "  if(NOT EXISTS [==[${ctest_file}]==] OR\n"
    "     NOT [==[${ctest_file}]==] IS_NEWER_THAN [==[${executable}]==] OR\n"
    "     NOT [==[${ctest_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    include([==[${VORAMI_CASE_GROUPS_WRITER}]==])\n"
    "    vorami_write_case_groups(EXECUTABLE [==[${executable}]==]\n"
    "      WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==] FILTER [==[${arg_FILTER}]==]\n"
    "      PREFIX [==[${arg_PREFIX}]==] CASES_PER_GROUP ${arg_CASES_PER_GROUP}\n"
    "      CTEST_FILE [==[${ctest_file}]==] PROPERTIES [==[${arg_PROPERTIES}]==])\n"
    "  endif()\n"
    "  include([==[${ctest_file}]==])\n"
    "else()\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
    "endif()\n")
  file(GENERATE OUTPUT "${base}-include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}-include.cmake")
endfunction()
