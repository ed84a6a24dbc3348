# Folder conventions: every NAME.cpp in a folder belongs to the engine library, except
# NAME_test.cpp (that folder's test binary) and NAME_testlib.cpp (helpers shared by tests).

function(tindrel_sources folder out)
  file(GLOB all CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.c)
  list(FILTER all EXCLUDE REGEX "_test\\.cpp$|_testlib\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# One GoogleTest binary per folder, "<folder>_tests", registered with CTest test by test,
# with the shared test support of testing/ (whose main makes the run headless).
function(tindrel_folder_tests folder)
  file(GLOB tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*_test.cpp ${PROJECT_SOURCE_DIR}/${folder}/*_testlib.cpp)
  if(NOT tests)
    return()
  endif()
  set(target ${folder}_tests)
  add_executable(${target} ${tests})
  target_link_libraries(${target} PRIVATE tindrel tindrel_testing GTest::gtest GTest::gmock)
  if(folder STREQUAL "platform")
    target_link_libraries(${target} PRIVATE PkgConfig::SDL2)
  endif()
  if(TARGET tile_link_game AND folder STREQUAL "game")
    target_link_libraries(${target} PRIVATE tile_link_game)
  endif()
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
endfunction()
