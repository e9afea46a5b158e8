# Helpers shared by every folder's CMakeLists.txt.
#
# qv_library(<name> DIRS <subfolders...> [GUI] [LIBS <libs...>])
#   A static library of every .cpp/.h in the named subfolders of the current folder.
#   GUI libraries are skipped when QV_BUILD_GUI is off (the fuzz build is headless).
# qv_tests(<name> DIRS <subfolders...> [GUI] [LIBS <libs...>])
#   One GoogleTest executable of every .cpp in the subfolders, registered with CTest.
#   Widget tests run offscreen at 96 DPI.
# qv_program(<name> <library> [TESTS <test targets...>])
#   A windowed program of the suite: its entry point main.cpp over its UI library, with the login
#   library it loads from beside itself; the named tests start it, so they are built after it.
# Every .cpp/.h of the named subfolders of the current folder, into <out>.
function(qv_glob_sources out)
  set(srcs)
  foreach(d ${ARGN})
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h)
    list(APPEND srcs ${s})
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

function(qv_library name)
  cmake_parse_arguments(A "GUI;SHARED" "" "DIRS;LIBS" ${ARGN})
  if(A_GUI AND NOT QV_BUILD_GUI)
    return()
  endif()
  qv_glob_sources(srcs ${A_DIRS})
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(NOT cpps)
    # Nothing to compile yet (or header-only): an interface target keeps dependants linking.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_LIBS})
    return()
  endif()
  if(A_SHARED)
    add_library(${name} SHARED ${srcs})
  else()
    add_library(${name} STATIC ${srcs})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

function(qv_tests name)
  cmake_parse_arguments(A "GUI" "" "DIRS;LIBS" ${ARGN})
  if(A_GUI AND NOT QV_BUILD_GUI)
    return()
  endif()
  qv_glob_sources(srcs ${A_DIRS})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(A_GUI)
    # Widget tests drive the controls with real input events.
    target_link_libraries(${name} PRIVATE Qt6::Test)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # The code under test keeps its optimised build; the test bodies themselves are compiled
  # without optimisation, which takes about 40 % less compile time and costs them nothing.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0>)
  target_compile_definitions(${name} PRIVATE QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(env "QT_QPA_PLATFORM=offscreen;QT_FONT_DPI=96;QV_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  if(A_GUI)
    set(label gui)
  else()
    set(label headless)
  endif()
  # Generous limits: the sanitizer build on a loaded two-core machine runs the longest cases
  # several minutes; the limit is there to catch hangs, not to time the cases.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 180
                       PROPERTIES LABELS ${label} TIMEOUT 900)
  # The discovery would split a list-valued ENVIRONMENT into separate properties, so the
  # environment is set afterwards on the tests it listed.
  set(env_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${env_script}
       "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${env}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_script})
endfunction()

function(qv_program name library)
  cmake_parse_arguments(A "" "" "TESTS" ${ARGN})
  if(NOT QV_BUILD_GUI)
    return()
  endif()
  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${library})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  add_dependencies(${name} QVcom)
  foreach(t ${A_TESTS})
    if(TARGET ${t})
      add_dependencies(${t} ${name})
    endif()
  endforeach()
endfunction()
