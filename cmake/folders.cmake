# Folder conventions: every NAME.cpp in a folder belongs to the engine library, except
# NAME_test.cpp (that folder's test binary) and NAME_testlib.cpp (helpers shared by tests).

function(tindrel_sources folder out)
  file(GLOB all CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.c)
  list(FILTER all EXCLUDE REGEX "_test\\.cpp$|_testlib\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# One GoogleTest binary per folder, "<folder>_tests", registered with CTest test by test.
# Tests run headless: SDL's offscreen video driver, the dummy audio driver, and the
# non-interactive setting so no message box waits for a person.
function(tindrel_folder_tests folder)
  file(GLOB tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*_test.cpp ${PROJECT_SOURCE_DIR}/${folder}/*_testlib.cpp)
  if(NOT tests)
    return()
  endif()
  set(target ${folder}_tests)
  add_executable(${target} ${tests})
  target_link_libraries(${target} PRIVATE tindrel GTest::gtest GTest::gmock GTest::gtest_main)
  if(folder STREQUAL "platform")
    target_link_libraries(${target} PRIVATE PkgConfig::SDL2)
  endif()
  if(TARGET tile_link_game AND folder STREQUAL "game")
    target_link_libraries(${target} PRIVATE tile_link_game)
  endif()
  # The environment goes through an `env` prefix: a list given as the ENVIRONMENT property of
  # discovered tests would be split at its semicolons, and only the first entry would arrive.
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
    "env;SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;TINDREL_NONINTERACTIVE=1;TINDREL_SOURCE_DIR=${PROJECT_SOURCE_DIR};TINDREL_BINARY_DIR=${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
endfunction()
