# Run by ctest (from a test program's include file): registers the program's cases a suite at a
# time, each suite one process of at most QV_CHUNK cases. A case's start in its own process cost
# more than most cases themselves (a sanitizer program's start, the toolkit's fonts); the test
# main still gives every case a home of its own. Suites named in QV_ALONE keep a process per case.
# In: QV_CMAKE QV_EXE QV_NAME QV_LIST QV_WORKDIR QV_ENV QV_LABEL QV_CHUNK QV_ALONE QV_SLOW

# Each entry's time limit is there to end a hang, not to time the cases: 60 s a case (four times the
# longest time a case of a shared process takes on average under the sanitizers), at least 300 s
# (six times the longest entry of one case), at most 20 minutes, what one hang may cost a two-core
# CI run within its time. A suite in QV_SLOW, whose cases take a minute or more each under the
# sanitizers, gets the most.
set(QV_CASE_LIMIT 60)
set(QV_LEAST_LIMIT 300)
set(QV_MOST_LIMIT 1200)

if(NOT EXISTS "${QV_EXE}")
  add_test("${QV_NAME}_NOT_BUILT" "${QV_EXE}")
  set_tests_properties("${QV_NAME}_NOT_BUILT" PROPERTIES LABELS "${QV_LABEL}" TIMEOUT 60)
  return()
endif()

# The list is asked once per build of the program.
if(NOT EXISTS "${QV_LIST}" OR "${QV_EXE}" IS_NEWER_THAN "${QV_LIST}")
  execute_process(COMMAND "${QV_CMAKE}" -E env ${QV_ENV} "${QV_EXE}" --gtest_list_tests
                  WORKING_DIRECTORY "${QV_WORKDIR}" TIMEOUT 300
                  OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    # A program that cannot list its cases fails as a test of its own, with what it said.
    file(REMOVE "${QV_LIST}")
    add_test("${QV_NAME}_LIST_FAILED" "${QV_EXE}" --gtest_list_tests)
    set_tests_properties("${QV_NAME}_LIST_FAILED" PROPERTIES LABELS "${QV_LABEL}" ENVIRONMENT "${QV_ENV}"
                         WORKING_DIRECTORY "${QV_WORKDIR}" TIMEOUT 300)
    return()
  endif()
  file(WRITE "${QV_LIST}" "${listed}")
endif()
file(READ "${QV_LIST}" listed)
# Parameter comments ("  # GetParam() = ...") may hold any character; names hold no ';'.
string(REGEX REPLACE "  #[^\n]*" "" listed "${listed}")
string(REPLACE ";" "" listed "${listed}")
string(REPLACE "\n" ";" lines "${listed}")

function(qv_suite_add name filter count slow)
  add_test("${name}" "${QV_EXE}" "--gtest_filter=${filter}")
  math(EXPR limit "${QV_CASE_LIMIT} * ${count}")
  if(slow OR limit GREATER QV_MOST_LIMIT)
    set(limit ${QV_MOST_LIMIT})
  elseif(limit LESS QV_LEAST_LIMIT)
    set(limit ${QV_LEAST_LIMIT})
  endif()
  set_tests_properties("${name}" PROPERTIES LABELS "${QV_LABEL}" TIMEOUT ${limit} ENVIRONMENT "${QV_ENV}"
                       WORKING_DIRECTORY "${QV_WORKDIR}")
endfunction()

function(qv_suite_flush suite cases)
  if(NOT suite OR NOT cases)
    return()
  endif()
  # A case named in QV_ALONE (or every case of a suite named there) keeps a process of its own.
  list(FIND QV_ALONE "${suite}" whole)
  list(FIND QV_SLOW "${suite}" slow)
  if(slow EQUAL -1)
    set(slow OFF)
  else()
    set(slow ON)
  endif()
  list(LENGTH cases total)
  set(grouped "")
  foreach(c IN LISTS cases)
    list(FIND QV_ALONE "${suite}.${c}" alone)
    if(NOT whole EQUAL -1 OR NOT alone EQUAL -1)
      qv_suite_add("${suite}.${c}" "${suite}.${c}" 1 ${slow})
    else()
      list(APPEND grouped "${c}")
    endif()
  endforeach()
  set(cases "${grouped}")
  list(LENGTH cases n)
  if(n EQUAL 0)
    return()
  endif()
  if(n LESS_EQUAL QV_CHUNK AND n EQUAL total)
    qv_suite_add("${suite}" "${suite}.*" ${n} ${slow})
    return()
  endif()
  # Parts of about equal size, in the suite's own order: the first (n mod parts) one case more.
  math(EXPR parts "(${n} + ${QV_CHUNK} - 1) / ${QV_CHUNK}")
  math(EXPR base "${n} / ${parts}")
  math(EXPR longer "${n} % ${parts}")
  set(part 1)
  set(filter "")
  set(in 0)
  foreach(c IN LISTS cases)
    if(filter)
      string(APPEND filter ":")
    endif()
    string(APPEND filter "${suite}.${c}")
    math(EXPR in "${in} + 1")
    set(size ${base})
    if(part LESS_EQUAL longer)
      math(EXPR size "${base} + 1")
    endif()
    if(in EQUAL size)
      qv_suite_add("${suite}#${part}" "${filter}" ${in} ${slow})
      math(EXPR part "${part} + 1")
      set(filter "")
      set(in 0)
    endif()
  endforeach()
endfunction()

set(suite "")
set(cases "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ].*)\\.$")
    qv_suite_flush("${suite}" "${cases}")
    set(suite "${CMAKE_MATCH_1}")
    set(cases "")
  elseif(line MATCHES "^  ([^ ]+)")
    set(c "${CMAKE_MATCH_1}")
    # Disabled cases are listed but not run, as gtest itself does.
    if(NOT c MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
      list(APPEND cases "${c}")
    endif()
  endif()
endforeach()
qv_suite_flush("${suite}" "${cases}")
