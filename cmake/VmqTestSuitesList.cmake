# Run by ctest at its start (see VmqTestSuites.cmake): lists the suites of
# VMQ_EXECUTABLE and adds one test per source file of suites, and one per
# suite that has a cost of its own or was named by ONLY_SUITES.
if(NOT EXISTS "${VMQ_EXECUTABLE}")
  add_test("${VMQ_EXECUTABLE}_NOT_BUILT" "${VMQ_EXECUTABLE}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${VMQ_LIST_FILE}" OR "${VMQ_EXECUTABLE}" IS_NEWER_THAN "${VMQ_LIST_FILE}"
   OR "${VMQ_INCLUDE_FILE}" IS_NEWER_THAN "${VMQ_LIST_FILE}" OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${VMQ_LIST_FILE}")
  # The JSON listing gives each test's source file.
  set(json_file "${VMQ_LIST_FILE}.json")
  execute_process(COMMAND "${VMQ_EXECUTABLE}" --gtest_list_tests "--gtest_output=json:${json_file}"
    OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0 OR NOT EXISTS "${json_file}")
    message(FATAL_ERROR "Listing the tests of ${VMQ_EXECUTABLE} failed: ${result}\n${listing}")
  endif()
  file(READ "${json_file}" json)
  file(REMOVE "${json_file}")
  string(REPLACE ";" "," json "${json}")
  string(REPLACE "\\/" "/" json "${json}")
  # A suite's name is the one followed by its count of tests; the first file
  # after it is that of its first test.
  string(REGEX MATCHALL "\"name\": \"[^\"]*\",[ \r\n]*\"tests\"|\"file\": \"[^\"]*\"" items "${json}")

  set(properties "")
  if(VMQ_TIMEOUT)
    string(APPEND properties " TIMEOUT ${VMQ_TIMEOUT}")
  endif()
  if(VMQ_RESOURCE_LOCK)
    string(APPEND properties " RESOURCE_LOCK [==[${VMQ_RESOURCE_LOCK}]==]")
  endif()
  if(VMQ_ENVIRONMENT)
    string(APPEND properties " ENVIRONMENT [==[${VMQ_ENVIRONMENT}]==]")
  endif()

  # The costs, of suites and of files' entries.
  foreach(cost IN LISTS VMQ_COSTS)
    if(cost MATCHES "^(.*)=([0-9.]+)$")
      set(cost_of_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  # Entries in the order of the listing: the name, and the suites each runs.
  set(entries "")
  set(suite "")
  foreach(item IN LISTS items)
    if(item MATCHES "^\"name\": \"([^\"]*)\"")
      set(suite "${CMAKE_MATCH_1}")
      list(FIND VMQ_ONLY_SUITES "${suite}" only)
      list(FIND VMQ_EXCLUDE_SUITES "${suite}" excluded)
      if((VMQ_ONLY_SUITES AND only EQUAL -1) OR NOT excluded EQUAL -1)
        set(suite "")
      elseif(VMQ_ONLY_SUITES OR DEFINED cost_of_${suite})
        # Named suites, and long ones, which can then start first, run on
        # their own.
        list(APPEND entries "${suite}")
        set(suites_of_${suite} "${suite}")
        set(suite "")
      endif()
    elseif(suite AND item MATCHES "^\"file\": \"([^\"]*)\"")
      # Named by the file, from the tests folder on, without its suffix.
      file(RELATIVE_PATH entry "${VMQ_TESTS_DIR}" "${CMAKE_MATCH_1}")
      string(REGEX REPLACE "\\.[^./]*$" "" entry "${entry}")
      if(NOT DEFINED suites_of_${entry})
        list(APPEND entries "${entry}")
      endif()
      list(APPEND suites_of_${entry} "${suite}")
      set(suite "")
    endif()
  endforeach()

  set(content "")
  foreach(entry IN LISTS entries)
    list(TRANSFORM suites_of_${entry} APPEND ".*" OUTPUT_VARIABLE filters)
    list(JOIN filters ":" filter)
    string(APPEND content "add_test([==[${entry}]==] [==[${VMQ_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n")
    set(entry_properties "${properties}")
    if(DEFINED cost_of_${entry})
      string(APPEND entry_properties " COST ${cost_of_${entry}}")
    endif()
    if(entry_properties)
      string(APPEND content "set_tests_properties([==[${entry}]==] PROPERTIES${entry_properties})\n")
    endif()
  endforeach()
  file(WRITE "${VMQ_LIST_FILE}" "${content}")
endif()
include("${VMQ_LIST_FILE}")
