# Folder conventions: every NAME.cpp in a folder belongs to that folder's library, except
# NAME_test.cpp (that folder's test binary) and NAME_testlib.cpp (helpers shared by tests).
# The folders and their layers come from the folder table of README.md.

# Reads the rows "| `NAME/` | LAYER | ... |" of the README's folder table. Sets
# TINDREL_LAYERED_FOLDERS (lowest layer first, in table order within a layer) and
# TINDREL_LAYER_<NAME> for each folder, in the caller's scope.
function(tindrel_read_layers)
  file(STRINGS ${PROJECT_SOURCE_DIR}/README.md rows REGEX "^\\| `[a-z0-9_]+/` \\| [0-9]+ \\|")
  if(NOT rows)
    message(FATAL_ERROR "README.md: no folder table with layers")
  endif()
  set(folders "")
  set(highest 0)
  foreach(row IN LISTS rows)
    string(REGEX MATCH "^\\| `([a-z0-9_]+)/` \\| ([0-9]+) \\|" ignored "${row}")
    set(TINDREL_LAYER_${CMAKE_MATCH_1} ${CMAKE_MATCH_2} PARENT_SCOPE)
    set(layer_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    list(APPEND folders ${CMAKE_MATCH_1})
    if(CMAKE_MATCH_2 GREATER highest)
      set(highest ${CMAKE_MATCH_2})
    endif()
  endforeach()
  set(ordered "")
  foreach(layer RANGE ${highest})
    foreach(folder IN LISTS folders)
      if(layer_${folder} EQUAL layer)
        list(APPEND ordered ${folder})
      endif()
    endforeach()
  endforeach()
  set(TINDREL_LAYERED_FOLDERS ${ordered} PARENT_SCOPE)
endfunction()

# The folders of a lower layer than folder's, lowest first.
function(tindrel_folders_below folder out)
  set(below "")
  foreach(other IN LISTS TINDREL_LAYERED_FOLDERS)
    if(TINDREL_LAYER_${other} LESS TINDREL_LAYER_${folder})
      list(APPEND below ${other})
    endif()
  endforeach()
  set(${out} ${below} PARENT_SCOPE)
endfunction()

function(tindrel_sources folder out)
  file(GLOB all CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.c)
  list(FILTER all EXCLUDE REGEX "_test\\.cpp$|_testlib\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# One static library per engine folder, "tindrel_<folder>", linked to every folder below it.
# What its headers need goes with it to whatever links it (a game's project sets no C++
# standard of its own): C++20 and the engine's root as include folder.
function(tindrel_folder_library folder)
  tindrel_sources(${folder} sources)
  add_library(tindrel_${folder} STATIC ${sources})
  target_compile_features(tindrel_${folder} PUBLIC cxx_std_20)
  target_include_directories(tindrel_${folder} PUBLIC ${PROJECT_SOURCE_DIR})
  tindrel_folders_below(${folder} below)
  foreach(lower IN LISTS below)
    if(TARGET tindrel_${lower})
      target_link_libraries(tindrel_${folder} PUBLIC tindrel_${lower})
    endif()
  endforeach()
endfunction()

# The helpers a folder's tests share that higher folders' tests may use too, as the static
# library "tindrel_<folder>_testlib". Link-time stand-ins (files named *fake*_testlib.cpp,
# which replace a platform service or a game's function) stay out of it: they belong to
# their own folder's test binary only.
function(tindrel_folder_testlib folder)
  file(GLOB helpers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*_testlib.cpp)
  list(FILTER helpers EXCLUDE REGEX "fake[a-z0-9_]*_testlib\\.cpp$")
  if(NOT helpers)
    return()
  endif()
  add_library(tindrel_${folder}_testlib STATIC ${helpers})
  target_link_libraries(tindrel_${folder}_testlib PUBLIC GTest::gtest)
  # The platform's helpers drive SDL itself (its event queue), write test movies with the
  # media libraries and talk to the X server; all stay private to them.
  if(folder STREQUAL "platform")
    target_link_libraries(tindrel_${folder}_testlib PRIVATE PkgConfig::SDL2 PkgConfig::AVMEDIA
      PkgConfig::TEST_X11)
  endif()
  if(TARGET tindrel_${folder})
    target_link_libraries(tindrel_${folder}_testlib PUBLIC tindrel_${folder})
  endif()
  tindrel_folders_below(${folder} below)
  foreach(lower IN LISTS below)
    if(TARGET tindrel_${lower}_testlib)
      target_link_libraries(tindrel_${folder}_testlib PUBLIC tindrel_${lower}_testlib)
    endif()
  endforeach()
endfunction()

# One GoogleTest binary per folder, "<folder>_tests", registered with CTest test by test: the
# folder's tests and helpers, linked to its own library (so to the layers below it), to the
# shared helpers of the folders below it and to the test support of testing/ (whose main
# makes the run headless).
function(tindrel_folder_tests folder)
  file(GLOB tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*_test.cpp ${PROJECT_SOURCE_DIR}/${folder}/*_testlib.cpp)
  if(NOT tests)
    return()
  endif()
  set(target ${folder}_tests)
  add_executable(${target} ${tests})
  if(TARGET tindrel_${folder})
    target_link_libraries(${target} PRIVATE tindrel_${folder})
  endif()
  tindrel_folders_below(${folder} below)
  foreach(lower IN LISTS below)
    if(TARGET tindrel_${lower}_testlib)
      target_link_libraries(${target} PRIVATE tindrel_${lower}_testlib)
    endif()
  endforeach()
  target_link_libraries(${target} PRIVATE tindrel_testing GTest::gtest GTest::gmock)
  if(folder STREQUAL "platform")
    target_link_libraries(${target} PRIVATE PkgConfig::SDL2 PkgConfig::AVMEDIA PkgConfig::TEST_X11)
  endif()
  if(TARGET tile_link_game AND folder STREQUAL "game")
    target_link_libraries(${target} PRIVATE tile_link_game)
  endif()
  # Each test carries its folder as label, so a tree built for one folder's tests (the
  # ThreadSanitizer tree of tools/test) runs just those: ctest -L '^net$'.
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS ${folder})
endfunction()
