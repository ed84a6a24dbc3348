# A game project as a new user makes it from the README: in a folder of its own outside the
# tree, setting no C++ standard, with the README's CMake snippet as it is printed there (the
# engine's path put in), a main as the README gives it and a source that includes every
# engine header and defines the game's hooks. It is configured and built from scratch, and
# the program is run once headless: the game's entry must be the one that runs. Fails on any
# step.
#
#   cmake -DENGINE=<engine source> -DGENERATOR=<generator> -DCXX=<compiler>
#         [-DLAUNCHER=<compiler launcher>] [-DJOBS=<n>] -P readme_game_check.cmake

foreach(required ENGINE GENERATOR CXX)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "readme_game_check: ${required} is not set")
  endif()
endforeach()
if(NOT DEFINED JOBS)
  set(JOBS 4)
endif()

# The first cmake block of the README's section "A game on the engine".
file(READ ${ENGINE}/README.md readme)
string(FIND "${readme}" "\n## A game on the engine\n" section)
if(section EQUAL -1)
  message(FATAL_ERROR "README.md: no section \"A game on the engine\"")
endif()
string(SUBSTRING "${readme}" ${section} -1 readme)
string(FIND "${readme}" "\n```cmake\n" open)
if(open EQUAL -1)
  message(FATAL_ERROR "README.md: no cmake block in \"A game on the engine\"")
endif()
math(EXPR open "${open} + 10")
string(SUBSTRING "${readme}" ${open} -1 readme)
string(FIND "${readme}" "```" close)
string(SUBSTRING "${readme}" 0 ${close} snippet)
string(FIND "${snippet}" "path/to/tindrel" engine_at)
if(engine_at EQUAL -1)
  message(FATAL_ERROR "README.md: the snippet names no path/to/tindrel:\n${snippet}")
endif()
string(REPLACE "path/to/tindrel" "${ENGINE}" snippet "${snippet}")

if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(temp "$ENV{TMPDIR}")
else()
  set(temp /tmp)
endif()
string(RANDOM LENGTH 10 suffix)
set(game ${temp}/tindrel_readme_game_${suffix})
file(REMOVE_RECURSE ${game})
file(MAKE_DIRECTORY ${game})

file(WRITE ${game}/CMakeLists.txt
"cmake_minimum_required(VERSION 3.25)
project(my_game LANGUAGES CXX)
${snippet}")
file(WRITE ${game}/main.cpp
[=[#include "frame/entry.h"

int main() {
    return tdl::runApplication(nullptr, nullptr, nullptr, 1);
}
]=])
# The game's source includes every engine header a game can include (all but the test
# helpers and the platform's own headers over SDL and the media libraries), so a header
# that needs more than the target carries fails here, then defines the hooks.
set(headers "")
file(STRINGS ${ENGINE}/README.md rows REGEX "^\\| `[a-z0-9_]+/` \\| [0-9]+ \\|")
foreach(row IN LISTS rows)
  string(REGEX MATCH "^\\| `([a-z0-9_]+)/`" ignored "${row}")
  if(CMAKE_MATCH_1 STREQUAL "game")
    continue()
  endif()
  file(GLOB folder_headers RELATIVE ${ENGINE} ${ENGINE}/${CMAKE_MATCH_1}/*.h)
  list(SORT folder_headers)
  foreach(header IN LISTS folder_headers)
    file(STRINGS ${ENGINE}/${header} private REGEX "^#include <(SDL|libav|libsw)")
    if(NOT header MATCHES "_testlib\\.h$" AND NOT private)
      string(APPEND headers "#include \"${header}\"\n")
    endif()
  endforeach()
endforeach()
file(WRITE ${game}/my_game.cpp "${headers}")
file(APPEND ${game}/my_game.cpp
[=[
// The hooks and build texts of frame/game_hooks.h and system/platform_info.h: one frame
// drawn and shown, then the run ends.
#include <cstdio>
#include <utility>

namespace tdl {

void applyProjectSettings() {
    screenWidthSetting = 320;
    screenHeightSetting = 240;
    frameRateSetting = 60;
    StringValue name("my_game");
    std::swap(getProgramNameRef(), name);
}

void gameEntry() {
    fillRectCommand(10, 10, 100, 50, 0x0000FF);
    showScreen();
    std::printf("my_game: frame shown\n");
    std::fflush(stdout);
}

void gameExitHook() {
    std::printf("my_game: exit hook\n");
    std::fflush(stdout);
}

StringValue getCompiledStamp() {
    return StringValue("Jan  1 2024-00:00:00");
}
StringValue getHostIdText() {
    return StringValue("0badcafe");
}
StringValue getVersionText() {
    return StringValue("001.000");
}

} // namespace tdl
]=])

function(run_step what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${game} RESULT_VARIABLE status
    OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}) in ${game}:\n${output}")
  endif()
  set(step_output "${output}" PARENT_SCOPE)
endfunction()

# Unoptimised and without debug information, the quickest build of the engine: what is
# checked is that it builds and links, not how fast it runs.
set(configure ${CMAKE_COMMAND} -S ${game} -B ${game}/build -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0)
if(LAUNCHER)
  list(APPEND configure -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER})
endif()
run_step("configuring the game" ${configure})
run_step("building the game" ${CMAKE_COMMAND} --build ${game}/build -j ${JOBS})

# Headless: an invisible window, no blocking warning on a software renderer, no sound
# device needed, and the diagnostic log in the game's own folder.
run_step("running the game" ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen
  TINDREL_NONINTERACTIVE=1 SDL_AUDIODRIVER=dummy TMPDIR=${game} ${game}/build/my_game)
foreach(line "my_game: frame shown" "my_game: exit hook")
  string(FIND "${step_output}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the game's run did not print \"${line}\":\n${step_output}")
  endif()
endforeach()
file(REMOVE_RECURSE ${game})
message(STATUS "The README's game project builds and runs")
