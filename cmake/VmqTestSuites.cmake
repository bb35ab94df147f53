# One CTest entry per test source file, running its GoogleTest suites in one
# process, named by the file (as "core/calculate/ColorTest"); a suite with a
# cost of its own is an entry of its own, named by the suite.
#
# Starting a test executable (some 230 shared libraries, most of them loaded
# and bound at once; a QApplication with its fonts) costs 0.1 s, more than
# most of our suites: a process per test, then per suite, made start-up a
# large part of the suite's time. The suites are listed when ctest starts,
# from the executable as built, and listed again only when it changes.
#
#   vmq_add_test_suites(<target>
#       [EXCLUDE_SUITES <suite>...]     not registered by this call
#       [ONLY_SUITES <suite>...]        only these are registered, each an
#                                       entry of its own
#       [TIMEOUT <seconds>] [RESOURCE_LOCK <name>] [ENVIRONMENT <VAR=value>...]
#       [COSTS <name>=<seconds>...])        ctest's COST of those suites
#                                           (each then an entry of its own)
#                                           and files' entries
#
# ctest starts the entries of the highest COST first. A fresh build has no
# times of an earlier run, and the long suites would start wherever the
# listing puts them, last ones finishing alone at the end.
set(VMQ_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/VmqTestSuitesList.cmake")

function(vmq_add_test_suites target)
  cmake_parse_arguments(arg "" "TIMEOUT;RESOURCE_LOCK" "EXCLUDE_SUITES;ONLY_SUITES;ENVIRONMENT;COSTS" ${ARGN})
  get_property(count DIRECTORY PROPERTY VMQ_TEST_SUITES_COUNT)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(DIRECTORY PROPERTY VMQ_TEST_SUITES_COUNT ${count})

  set(stem "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_${count}")
  file(GENERATE OUTPUT "${stem}_include.cmake" CONTENT
"set(VMQ_INCLUDE_FILE \"\${CMAKE_CURRENT_LIST_FILE}\")
set(VMQ_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])
set(VMQ_LIST_FILE [==[${stem}_tests.cmake]==])
set(VMQ_EXCLUDE_SUITES [==[${arg_EXCLUDE_SUITES}]==])
set(VMQ_ONLY_SUITES [==[${arg_ONLY_SUITES}]==])
set(VMQ_TIMEOUT [==[${arg_TIMEOUT}]==])
set(VMQ_RESOURCE_LOCK [==[${arg_RESOURCE_LOCK}]==])
set(VMQ_ENVIRONMENT [==[${arg_ENVIRONMENT}]==])
set(VMQ_COSTS [==[${arg_COSTS}]==])
set(VMQ_TESTS_DIR [==[${CMAKE_CURRENT_SOURCE_DIR}]==])
include([==[${VMQ_TEST_SUITES_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${stem}_include.cmake")
endfunction()
