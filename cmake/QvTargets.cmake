# Helpers shared by every folder's CMakeLists.txt.
#
# qv_library(<name> DIRS <subfolders...> [GUI] [LIBS <libs...>])
#   A static library of every .cpp/.h in the named subfolders of the current folder.
#   GUI libraries are skipped when QV_BUILD_GUI is off (the fuzz build is headless).
# qv_tests(<name> DIRS <subfolders...> [GUI] [LIBS <libs...>] [ALONE <suites/cases...>] [SLOW <suites...>])
#   One GoogleTest executable of every .cpp in the subfolders, registered with CTest a suite at a
#   time (cmake/QvSuiteTests.cmake); ALONE ones run a process per case, SLOW suites get the
#   longest time limit. Widget tests run offscreen at 96 DPI.
# qv_window_manager_test(<entry> <test target> <gtest filter> [MONITORS <WxH+X+Y,...>] [TIMEOUT <s>]
#                        [ENVIRONMENT <VAR=value...>])
#   A CTest entry of the filtered cases under a real window manager on a private X server
#   (scripts/with-window-manager.sh): one laptop screen, or the monitors given side by side.
# qv_program(<name> <library> [TESTS <test targets...>])
#   A windowed program of the suite: its entry point main.cpp over its UI library, with the login
#   library it loads from beside itself; the named tests start it, so they are built after it.
#
# Each kind of target (headless or widget library, headless or widget test) shares one precompiled
# header of the Qt, GoogleTest and standard headers most of its sources include: parsing them was
# most of the build time. QV_PCH=OFF builds without (e.g. to find a missing #include).
#
# Libraries and tests compile their sources in batches, several .cpp files in one compile
# (QV_UNITY, on by default): each compile repeats the work of the headers and of the inline and
# template code they share. QV_UNITY=OFF compiles each file on its own, which also shows a
# missing #include that a batch would hide.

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

# The entry point of every test program: a home folder of its own for each run (no case reaches the
# user's settings or other files under the user's home).
add_library(qv_test_main STATIC ${PROJECT_SOURCE_DIR}/platform/testsupport/TestMain.cpp)
target_link_libraries(qv_test_main PUBLIC GTest::gtest)
set_target_properties(qv_test_main PROPERTIES AUTOMOC OFF)

# The Qt modules <libs> bring (directly or through our libraries), sorted, into <out>: a precompiled
# header is shared only between targets with the same Qt macros and include paths.
function(qv_qt_modules out)
  set(mods)
  foreach(lib ${ARGN})
    if(lib MATCHES "^Qt6::(.+)$")
      list(APPEND mods ${CMAKE_MATCH_1})
    elseif(TARGET ${lib} AND NOT lib MATCHES "::")
      get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
      if(deps)
        qv_qt_modules(sub ${deps})
        list(APPEND mods ${sub})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES mods)
  list(SORT mods)
  set(${out} ${mods} PARENT_SCOPE)
endfunction()

# <target> compiles its sources in batches of <size> files when QV_UNITY is on.
function(qv_unity target size)
  if(QV_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                                               UNITY_BUILD_BATCH_SIZE ${size})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # GCC takes a batched .cpp for a header and warns of its anonymous-namespace members.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# <target> uses the precompiled header <headers> of <kind>, made by <owner> (the first target of the
# kind unless given).
function(qv_precompile target kind headers)
  if(NOT QV_PCH)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY QV_PCH_OWNER_${kind})
  if(NOT owner)
    set(owner ${target})
    if(ARGN)
      set(owner ${ARGN})
    endif()
    target_precompile_headers(${owner} PRIVATE ${QV_PCH_${headers}})
    target_compile_options(${owner} PRIVATE -Winvalid-pch)
    set_property(GLOBAL PROPERTY QV_PCH_OWNER_${kind} ${owner})
  endif()
  if(NOT owner STREQUAL target)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
  # A header that cannot be used (other macros or flags) falls back to parsing; say so.
  target_compile_options(${target} PRIVATE -Winvalid-pch)
  # The toolkit's generated meta-object file of a target without a meta-object class is empty:
  # compiled with the precompiled header (and its load) it took seconds each, a tenth of a build.
  # Should such a class come in later, the file still compiles, only without the header.
  get_target_property(srcs ${target} SOURCES)
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    foreach(f ${srcs})
      if(NOT IS_ABSOLUTE "${f}")
        set(f ${CMAKE_CURRENT_SOURCE_DIR}/${f})
      endif()
      file(STRINGS "${f}" meta REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
      if(meta)
        return()
      endif()
    endforeach()
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                                TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# Every target defined in folder <dir> and its subfolders, into <out>.
function(qv_targets_under out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${subdirs})
    qv_targets_under(sub ${d})
    list(APPEND targets ${sub})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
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
  qv_unity(${name} ${QV_UNITY_BATCH})
  qv_qt_modules(mods ${A_LIBS})
  string(JOIN _ mods ${mods})
  if(A_GUI)
    qv_precompile(${name} "gui_lib_${mods}" gui_lib)
  elseif(mods)
    qv_precompile(${name} "lib_${mods}" lib)
  endif()
endfunction()

# Compile settings of a test program (and of the target that makes its precompiled header).
function(qv_test_settings name)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # The code under test keeps its optimised build; the test bodies themselves are compiled
  # without optimisation, which takes about 40 % less compile time and costs them nothing, and
  # with line tables only (a failure's backtrace still names the lines). In the sanitizer build
  # an optimised (-O1) test body took up to twice as long to compile.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo,Release>:-O0> $<$<CONFIG:RelWithDebInfo>:-g1>)
  target_compile_definitions(${name} PRIVATE QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QV_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

function(qv_tests name)
  cmake_parse_arguments(A "GUI" "" "DIRS;LIBS;ALONE;SLOW" ${ARGN})
  if(A_GUI AND NOT QV_BUILD_GUI)
    return()
  endif()
  qv_glob_sources(srcs ${A_DIRS})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock qv_test_main)
  # A test program starts once per suite, and again for each case that runs it as a second process:
  # linked at a fixed address, its start skips relocating every pointer of its data (about a third
  # of a sanitizer program's start).
  target_link_options(${name} PRIVATE -no-pie)
  if(A_GUI)
    # Widget tests drive the controls with real input events.
    target_link_libraries(${name} PRIVATE Qt6::Test)
  endif()
  qv_test_settings(${name})
  qv_unity(${name} ${QV_UNITY_BATCH})
  # QtTest defines its macros per folder: the precompiled header comes from a target without them.
  qv_qt_modules(mods ${A_LIBS})
  string(JOIN _ mods ${mods})
  if(A_GUI)
    set(kind gui_tests)
  elseif(mods)
    set(kind tests)
  else()
    set(kind plain_tests)
  endif()
  get_property(owner GLOBAL PROPERTY QV_PCH_OWNER_${kind}_${mods})
  if(QV_PCH AND NOT owner)
    set(owner qv_pch_${kind}_${name})
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${owner}.cpp "")
    add_library(${owner} OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${owner}.cpp)
    # Compiled as the test programs are (position-independent executable code).
    set_target_properties(${owner} PROPERTIES AUTOMOC OFF POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${owner} PRIVATE -fPIE)
    target_link_libraries(${owner} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
    qv_test_settings(${owner})
  endif()
  qv_precompile(${name} "${kind}_${mods}" ${kind} ${owner})
  # The test servers of a run keep the archives they draw for the next ones (testserver/server).
  set(env "QT_QPA_PLATFORM=offscreen;QT_FONT_DPI=96;QV_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QV_TESTSERVER_CACHE=${CMAKE_BINARY_DIR}/testserver-cache")
  if(A_GUI)
    set(label gui)
  else()
    set(label headless)
  endif()
  # Each suite runs as one process (at most QV_TEST_CHUNK cases), registered when ctest starts;
  # suites listed after ALONE keep a process per case. The time limits are QvSuiteTests.cmake's.
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  file(GENERATE OUTPUT ${include} CONTENT
"set(QV_CMAKE [==[${CMAKE_COMMAND}]==])
set(QV_EXE [==[$<TARGET_FILE:${name}>]==])
set(QV_NAME [==[${name}]==])
set(QV_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_cases.txt]==])
set(QV_WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(QV_ENV [==[${env}]==])
set(QV_LABEL ${label})
set(QV_CHUNK ${QV_TEST_CHUNK})
set(QV_ALONE [==[${A_ALONE}]==])
set(QV_SLOW [==[${A_SLOW}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/QvSuiteTests.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

function(qv_program name library)
  cmake_parse_arguments(A "" "" "TESTS" ${ARGN})
  if(NOT QV_BUILD_GUI)
    return()
  endif()
  add_executable(${name} main.cpp ${PROJECT_SOURCE_DIR}/apps/LockAtStart.cpp)
  target_link_libraries(${name} PRIVATE ${library})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  add_dependencies(${name} QVcom)
  foreach(t ${A_TESTS})
    if(TARGET ${t})
      add_dependencies(${t} ${name})
    endif()
  endforeach()
endfunction()

function(qv_window_manager_test entry target filter)
  cmake_parse_arguments(A "" "MONITORS;TIMEOUT" "ENVIRONMENT" ${ARGN})
  if(NOT TARGET ${target})
    return()
  endif()
  set(monitors)
  if(A_MONITORS)
    if(NOT TARGET qv_split_monitors)
      return()
    endif()
    set(monitors --monitors $<TARGET_FILE:qv_split_monitors> ${A_MONITORS})
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_test(NAME ${entry}
           COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/with-window-manager.sh ${monitors} $<TARGET_FILE:${target}>
                   --gtest_filter=${filter})
  set(env QT_FONT_DPI=96 ${A_ENVIRONMENT})
  set_tests_properties(${entry} PROPERTIES LABELS gui TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${env}")
endfunction()
