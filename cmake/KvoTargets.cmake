# Build helpers shared by every folder: one warning set, the engine's layer libraries, and the
# link line that ties the layers together.
#
# Each engine layer is one static library built from src/<layer>/*.cpp (the platform layer adds
# its backend folder, src/platform/win32 or src/platform/posix). Layers call down, but the platform layer
# reports fatal file errors to the error report in extract/ and the engine calls the user-interface
# functions that each front end supplies, so executables link all of them as one rescanned group.

if(WIN32)
  set(KVO_BACKEND win32)
else()
  set(KVO_BACKEND posix)
endif()

set(KVO_WARNINGS -Wall -Wextra -Wshadow -Wvla -Wimplicit-fallthrough)
# The engine and the module run without exceptions and RTTI.
set(KVO_ENGINE_FLAGS -fno-exceptions -fno-rtti)

set_property(GLOBAL PROPERTY KVO_ENGINE_LAYERS "")

# kvo_layer(<name> [FOLDER <src subfolder>] [BACKEND] [FRONT_END]): a static library kvo_<name>
# from that folder; BACKEND adds the folder's win32/ or posix/ implementation files. A FRONT_END
# library (one implementation of the user-interface functions) is not part of the engine: each
# program names the one it links in kvo_link_engine, since two of them cannot share a link.
function(kvo_layer name)
  cmake_parse_arguments(ARG "BACKEND;FRONT_END" "FOLDER" "" ${ARGN})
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
  if(NOT ARG_FRONT_END)
    set_property(GLOBAL APPEND PROPERTY KVO_ENGINE_LAYERS kvo_${name})
  endif()
endfunction()

# kvo_link_engine(<target> <ui library>): links every engine layer and the given front end.
function(kvo_link_engine target ui)
  get_property(layers GLOBAL PROPERTY KVO_ENGINE_LAYERS)
  list(JOIN layers "," joined)
  if(ui)
    set(joined "${joined},${ui}")
  endif()
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${joined}>")
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  if(WIN32)
    target_link_libraries(${target} PRIVATE advapi32 shell32 ole32 comctl32 comdlg32 user32 gdi32 shlwapi uuid)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
