# tk_module(NAME SOURCES... [DEPENDS targets...])
# One static library of the core. Modules sit in src/<name> and are included as
# <name>/header.h; they may depend on Qt Core, SerialPort and libudev, never on Qt Widgets
# or Qt Network (sockets and HTTP go through app/network_access.h).
function(tk_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(tk_${name} STATIC ${ARG_SOURCES})
  target_include_directories(tk_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tk_${name} PUBLIC Qt6::Core ${ARG_DEPENDS})
  target_compile_definitions(tk_${name} PUBLIC QT_NO_KEYWORDS)
  tk_precompile(tk_${name} CORE)
endfunction()

# Precompiled headers (GCC only, TK_PCH): the Qt and standard headers most of our files
# include, parsed once per library instead of once per file, which halves the compile time
# of a file. Files still include what they use: clang-tidy and the clang build of the fuzz
# targets read them without the precompiled header, so a missing include fails there.
set(TK_PCH_CORE <QByteArray> <QDir> <QFileInfo> <QList> <QLoggingCategory> <QObject> <QString>
                <QStringList> <QTimer> <algorithm> <functional> <memory> <optional>)
set(TK_PCH_WIDGETS ${TK_PCH_CORE} <QAction> <QDialog> <QLabel> <QPainter> <QPushButton>
                   <QWidget>)
set(TK_PCH_TESTS ${TK_PCH_CORE} <gtest/gtest.h> <gmock/gmock.h>)

# tk_precompile(TARGET CORE|WIDGETS)
function(tk_precompile target kind)
  if(TK_USE_PCH)
    target_precompile_headers(${target} PRIVATE ${TK_PCH_${kind}})
  endif()
endfunction()

# tk_test(NAME SOURCES... LIBS targets... [LABELS labels...] [ENV vars...] [WRAPPER cmd...])
# One GoogleTest executable registered with ctest under its labels.
function(tk_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;ENV;WRAPPER" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Qt6::Test)
  # One precompiled header for every test program (tests/CMakeLists.txt).
  if(TK_USE_PCH)
    target_precompile_headers(${name} REUSE_FROM tk_test_pch)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${name}>)
  set(env QT_QPA_PLATFORM=offscreen
          "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"
          UBSAN_OPTIONS=print_stacktrace=1
          TK_BIN_DIR=${CMAKE_BINARY_DIR}/bin
          TK_SOURCE_DIR=${PROJECT_SOURCE_DIR}
          ${ARG_ENV})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "${env}" TIMEOUT 600)
endfunction()
