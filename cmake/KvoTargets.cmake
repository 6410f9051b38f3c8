# Build helpers shared by every folder: one warning set and the engine's layer libraries.
#
# Each engine layer is one static library built from src/<layer>/*.cpp (the platform layer adds
# its backend folder, src/platform/win32 or src/platform/posix), linked with the layers it uses
# and nothing above them: calls go only downward. What a lower layer must reach above itself (the
# error report, the user's front end) it reaches through tables of handlers that the program
# installs at start (platform/fault_report.h, interaction/front_end.h).

if(WIN32)
  set(KVO_BACKEND win32)
else()
  set(KVO_BACKEND posix)
endif()

set(KVO_WARNINGS -Wall -Wextra -Wshadow -Wvla -Wimplicit-fallthrough)
# The engine and the module run without exceptions and RTTI.
set(KVO_ENGINE_FLAGS -fno-exceptions -fno-rtti)

set_property(GLOBAL PROPERTY KVO_ENGINE_LAYERS "")

# kvo_layer(<name> [FOLDER <src subfolder>] [BACKEND] [USES <layer>...]): a static library
# kvo_<name> from that folder, linked with kvo_<layer> for each layer it uses; BACKEND adds the
# folder's win32/ or posix/ implementation files.
function(kvo_layer name)
  cmake_parse_arguments(ARG "BACKEND" "FOLDER" "USES" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${name})
  endif()
  set(dir ${CMAKE_SOURCE_DIR}/src/${ARG_FOLDER})
  set(patterns ${dir}/*.cpp)
  if(ARG_BACKEND)
    list(APPEND patterns ${dir}/${KVO_BACKEND}/*.cpp)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(NOT sources)
    return()
  endif()
  add_library(kvo_${name} STATIC ${sources})
  target_include_directories(kvo_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(kvo_${name} PRIVATE ${KVO_WARNINGS} ${KVO_ENGINE_FLAGS})
  if(WIN32)
    target_compile_definitions(kvo_${name} PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501)
  endif()
  foreach(used ${ARG_USES})
    target_link_libraries(kvo_${name} PUBLIC kvo_${used})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KVO_ENGINE_LAYERS kvo_${name})
endfunction()

# kvo_link_program(<target> <library>...): a program of the given layer libraries (each brings the
# layers it uses), statically linked on Windows.
function(kvo_link_program target)
  target_link_libraries(${target} PRIVATE ${ARGN})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  if(WIN32)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
