# tk_module(NAME SOURCES... [DEPENDS targets...])
# One static library of the core. Modules sit in src/<name> and are included as
# <name>/header.h; they may depend on Qt Core, Network, SerialPort and libudev,
# never on Qt Widgets.
function(tk_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(tk_${name} STATIC ${ARG_SOURCES})
  target_include_directories(tk_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tk_${name} PUBLIC Qt6::Core ${ARG_DEPENDS})
  target_compile_definitions(tk_${name} PUBLIC QT_NO_KEYWORDS)
endfunction()

# tk_test(NAME SOURCES... LIBS targets... [LABELS labels...] [ENV vars...] [WRAPPER cmd...])
# One GoogleTest executable registered with ctest under its labels.
function(tk_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;ENV;WRAPPER" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Qt6::Test)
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
