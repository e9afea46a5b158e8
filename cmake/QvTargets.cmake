# Helpers shared by every folder's CMakeLists.txt.
#
# qv_library(<name> DIRS <subfolders...> [GUI] [LIBS <libs...>])
#   A static library of every .cpp/.h in the named subfolders of the current folder.
#   GUI libraries are skipped when QV_BUILD_GUI is off (the fuzz build is headless).
# qv_tests(<name> DIRS <subfolders...> [GUI] [LIBS <libs...>])
#   One GoogleTest executable of every .cpp in the subfolders, registered with CTest.
#   Widget tests run offscreen at 96 DPI.
#
# Each kind of target (headless or widget library, headless or widget test) shares one precompiled
# header of the Qt, GoogleTest and standard headers most of its sources include: parsing them was
# most of the build time. QV_PCH=OFF builds without (e.g. to find a missing #include).

set(QV_PCH_STD <algorithm> <cmath> <cstring> <functional> <map> <memory> <optional> <string>
    <utility> <vector>)
set(QV_PCH_CORE <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QObject>
    <QString> <QStringList> <QTimer>)
set(QV_PCH_WIDGETS <QApplication> <QCheckBox> <QComboBox> <QHBoxLayout> <QKeyEvent> <QLabel>
    <QLineEdit> <QMenu> <QMouseEvent> <QPainter> <QPushButton> <QScreen> <QVBoxLayout> <QWidget>)
set(QV_PCH_lib ${QV_PCH_STD} ${QV_PCH_CORE})
set(QV_PCH_gui_lib ${QV_PCH_lib} ${QV_PCH_WIDGETS})
set(QV_PCH_plain_tests <gtest/gtest.h> ${QV_PCH_STD})
set(QV_PCH_tests <gtest/gtest.h> ${QV_PCH_lib} <QTemporaryDir>)
set(QV_PCH_gui_tests ${QV_PCH_tests} ${QV_PCH_WIDGETS})

# Whether <libs> bring Qt (directly or through our libraries): the Qt part of a precompiled header
# needs Qt's include paths.
function(qv_links_qt out)
  set(result FALSE)
  foreach(lib ${ARGN})
    if(lib MATCHES "^Qt6::")
      set(result TRUE)
    elseif(TARGET ${lib} AND NOT lib MATCHES "::")
      get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
      if(deps)
        qv_links_qt(sub ${deps})
        if(sub)
          set(result TRUE)
        endif()
      endif()
    endif()
    if(result)
      break()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The first target of a kind compiles its precompiled header; the others reuse it.
function(qv_precompile target kind)
  if(NOT QV_PCH)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY QV_PCH_OWNER_${kind})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${QV_PCH_${kind}})
    set_property(GLOBAL PROPERTY QV_PCH_OWNER_${kind} ${target})
  endif()
  # A header that cannot be used (other flags) falls back to parsing; say so rather than be slow.
  target_compile_options(${target} PRIVATE -Winvalid-pch)
endfunction()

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
  qv_links_qt(with_qt ${A_LIBS})
  if(A_GUI)
    qv_precompile(${name} gui_lib)
  elseif(with_qt)
    qv_precompile(${name} lib)
  endif()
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
  # without optimisation, which takes about 40 % less compile time and costs them nothing, and
  # with line tables only (a failure's backtrace still names the lines).
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0> $<$<CONFIG:RelWithDebInfo>:-g1>)
  target_compile_definitions(${name} PRIVATE QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  qv_links_qt(with_qt ${A_LIBS})
  if(A_GUI)
    qv_precompile(${name} gui_tests)
  elseif(with_qt)
    qv_precompile(${name} tests)
  else()
    qv_precompile(${name} plain_tests)
  endif()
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
