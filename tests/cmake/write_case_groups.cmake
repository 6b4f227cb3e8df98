# Writes the CTest file of a test executable's cases, in groups: run by CTest when the executable is newer.
# Each group is one process for up to CASES_PER_GROUP cases of one test
# suite, named after its case when it runs one ("Suite.Case") and else
# after the suite ("Suite", or "Suite#N" where a suite is split), so the
# suite's time goes to its cases rather than to starting a process, its
# libraries and its display connection once per case.

function(vorami_write_case_groups)
  # Not PARSE_ARGV: PROPERTIES comes as one list of names and values.
  cmake_parse_arguments(arg "" "EXECUTABLE;WORKING_DIRECTORY;FILTER;PREFIX;CASES_PER_GROUP;CTEST_FILE" "PROPERTIES"
    ${ARGN})
  set(listing_filter "")
  if(arg_FILTER)
    set(listing_filter "--gtest_filter=${arg_FILTER}")
  endif()
  execute_process(COMMAND "${arg_EXECUTABLE}" --gtest_list_tests ${listing_filter}
    WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}" TIMEOUT 30 OUTPUT_VARIABLE listing RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${arg_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}")
  endif()
  # A parameter's text follows its case after a '#'; names themselves hold
  # only letters, digits, '_', '/' and the '.' after the suite.
  string(REGEX REPLACE " *#[^\n]*" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^  ([^ ]+)$")
      list(APPEND "cases_${suite}" "${suite}.${CMAKE_MATCH_1}")
    elseif(line MATCHES "^([^ ]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
    endif()
  endforeach()

  set(properties "")
  foreach(property IN LISTS arg_PROPERTIES)
    string(APPEND properties " [==[${property}]==]")
  endforeach()
  set(script "")
  foreach(suite IN LISTS suites)
    set(cases ${cases_${suite}})
    list(LENGTH cases count)
    math(EXPR groups "(${count} + ${arg_CASES_PER_GROUP} - 1) / ${arg_CASES_PER_GROUP}")
    # The cases shared out evenly: the first groups take one more.
    math(EXPR smaller "${count} / ${groups}")
    math(EXPR larger_groups "${count} % ${groups}")
    set(first 0)
    foreach(group RANGE 1 ${groups})
      set(size ${smaller})
      if(group LESS_EQUAL larger_groups)
        math(EXPR size "${size} + 1")
      endif()
      list(SUBLIST cases ${first} ${size} members)
      math(EXPR first "${first} + ${size}")
      list(JOIN members ":" filter)
      if(size EQUAL 1)
        set(name "${arg_PREFIX}${filter}")
      elseif(groups GREATER 1)
        set(name "${arg_PREFIX}${suite}#${group}")
      else()
        set(name "${arg_PREFIX}${suite}")
      endif()
      string(APPEND script "add_test([==[${name}]==] [==[${arg_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n")
      # COST: where CTest has no times of an earlier run, the groups of
      # more cases start first.
      string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES"
        " WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==] COST ${size}${properties})\n")
    endforeach()
  endforeach()
  file(WRITE "${arg_CTEST_FILE}" "${script}")
endfunction()
