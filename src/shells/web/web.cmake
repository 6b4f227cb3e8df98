# The web engine: vorami.js and vorami.wasm built by emcc (emcmake cmake) into web/, the page beside them.
# The libraries come from tools/web/build_libraries.sh (./dev.sh web), which
# leaves their headers and static libraries under VORAMI_WEB_DEPS.
set(VORAMI_WEB_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH
  "Prefix of the libraries built for the browser by tools/web/build_libraries.sh")
if(NOT EXISTS "${VORAMI_WEB_DEPS}/include/lua.h")
  message(FATAL_ERROR "No libraries for the browser in ${VORAMI_WEB_DEPS}: ./dev.sh web builds them")
endif()
set(VORAMI_WEB_DIR ${CMAKE_BINARY_DIR}/web)

set(VORAMI_WEB_COMPILE_OPTIONS -O2 -fexceptions)
set(VORAMI_WARNINGS -Wall -Wextra -Wshadow -Werror)

# The sound kit with its visits made by whoever wakes the streamer: the
# browser gives the engine one thread.
set(VORAMI_KIT_INCLUDE_DIR ${CMAKE_BINARY_DIR}/sound_kit_include)
file(MAKE_DIRECTORY ${VORAMI_KIT_INCLUDE_DIR})
file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/sound_kit ${VORAMI_KIT_INCLUDE_DIR}/sound_kit SYMBOLIC)
file(GLOB VORAMI_KIT_SOURCES CONFIGURE_DEPENDS src/sound_kit/*.cpp)
list(FILTER VORAMI_KIT_SOURCES EXCLUDE REGEX "/visitor_thread.cpp$")
add_library(vorami_sound_kit STATIC ${VORAMI_KIT_SOURCES})
target_include_directories(vorami_sound_kit BEFORE PRIVATE src/sound_kit/guards)
target_include_directories(vorami_sound_kit PUBLIC ${VORAMI_KIT_INCLUDE_DIR})
target_include_directories(vorami_sound_kit SYSTEM PRIVATE ${VORAMI_WEB_DEPS}/include ${VORAMI_WEB_DEPS}/include/kissfft)
target_compile_options(vorami_sound_kit PRIVATE ${VORAMI_WEB_COMPILE_OPTIONS} ${VORAMI_WARNINGS})

# The engine without what a browser cannot do: live mode (it watches files),
# the capture's files, videos and desktop read-back, the LuaJIT bindings.
file(GLOB_RECURSE VORAMI_ENGINE_SOURCES CONFIGURE_DEPENDS src/*.cpp)
list(FILTER VORAMI_ENGINE_SOURCES EXCLUDE REGEX "/src/(shells|sound_kit|run/live)/")
list(FILTER VORAMI_ENGINE_SOURCES EXCLUDE REGEX "/src/script/compiled_calls.cpp$")
list(FILTER VORAMI_ENGINE_SOURCES EXCLUDE REGEX
  "/src/run/capture/(png_frames|wav_file|video_pipe|gif_file|output_kinds|capture_settings|picture_reader|context_check).cpp$")
# The shader renderer alone: the fixed one needs OpenGL 1.x, which WebGL
# does not have.
list(FILTER VORAMI_ENGINE_SOURCES EXCLUDE REGEX "/src/render/fixed/")
add_library(vorami_engine STATIC ${VORAMI_ENGINE_SOURCES})
target_include_directories(vorami_engine PUBLIC src)
target_include_directories(vorami_engine SYSTEM PUBLIC ${VORAMI_WEB_DEPS}/include)
target_compile_options(vorami_engine PRIVATE ${VORAMI_WEB_COMPILE_OPTIONS} ${VORAMI_WARNINGS})
target_link_libraries(vorami_engine PUBLIC vorami_sound_kit)

# Every library as a static one from the build folder's prefix, dependants
# before what they depend on.
set(VORAMI_WEB_LIBRARIES lua5.1 openmpt mpg123 sndfile FLAC opus vorbisenc vorbis ogg soxr kissfft-float png16 jpeg z)
if(EXISTS ${VORAMI_WEB_DEPS}/lib/libSOIL.a)
  list(PREPEND VORAMI_WEB_LIBRARIES SOIL)
else()
  # Debian's source of SOIL could not be fetched: PNG and JPEG images load
  # as ever, through libpng and libjpeg, TGA through a decoder of our own
  # that gives SOIL's pixels; BMP, PSD, DDS and HDR images fail to load.
  target_sources(vorami_engine PRIVATE src/shells/web/soil_stand_in.cpp src/shells/web/soil_pixels.cpp)
  target_include_directories(vorami_engine BEFORE PUBLIC src/shells/web/soil_stand_in)
endif()
set(VORAMI_WEB_LIBRARY_FILES)
foreach(library ${VORAMI_WEB_LIBRARIES})
  set(file ${VORAMI_WEB_DEPS}/lib/lib${library}.a)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "No ${file}: ./dev.sh web builds it")
  endif()
  list(APPEND VORAMI_WEB_LIBRARY_FILES ${file})
endforeach()

add_executable(vorami src/shells/web.cpp)
target_compile_options(vorami PRIVATE ${VORAMI_WEB_COMPILE_OPTIONS} ${VORAMI_WARNINGS})
set(VORAMI_WEB_SHELL_FILES ${CMAKE_SOURCE_DIR}/src/shells/web/pre.js ${CMAKE_SOURCE_DIR}/src/shells/web/library_vorami.js)
set(VORAMI_WEB_LINK_OPTIONS
  -O2 -fexceptions -sDISABLE_EXCEPTION_CATCHING=0
  # The page fills the file system (/demo) and starts main itself.
  -sFORCE_FILESYSTEM=1 "-sEXPORTED_RUNTIME_METHODS=['callMain','FS','addRunDependency','removeRunDependency']"
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  # exit() runs the engine's shut-down, as on the desktop, and tells the page.
  -sEXIT_RUNTIME=1
  -sENVIRONMENT=web -sMINIFY_HTML=0
  # The shader renderer's GLSL is that of OpenGL ES 3.0.
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  --pre-js ${CMAKE_SOURCE_DIR}/src/shells/web/pre.js
  --js-library ${CMAKE_SOURCE_DIR}/src/shells/web/library_vorami.js)
target_link_options(vorami PRIVATE ${VORAMI_WEB_LINK_OPTIONS})
target_link_libraries(vorami PRIVATE vorami_engine ${VORAMI_WEB_LIBRARY_FILES})
set_target_properties(vorami PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VORAMI_WEB_DIR} SUFFIX .js
  LINK_DEPENDS "${VORAMI_WEB_SHELL_FILES}")
# wasm-opt's pass at the link is most of a minute of CPU, and a fresh clone
# links the same objects again: the link goes through a cache of earlier ones.
set_property(TARGET vorami PROPERTY RULE_LAUNCH_LINK
  "\"${CMAKE_SOURCE_DIR}/tools/web/cached_link.sh\" \"${CMAKE_SOURCE_DIR}\"")

# The page (the web shell's own), beside the engine's files.
if(EXISTS ${CMAKE_SOURCE_DIR}/src/shells/web/index.html)
  add_custom_command(TARGET vorami POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/src/shells/web/index.html ${VORAMI_WEB_DIR}/index.html)
endif()
install(DIRECTORY ${VORAMI_WEB_DIR}/ DESTINATION share/vorami/web FILES_MATCHING
  PATTERN index.html PATTERN vorami.js PATTERN vorami.wasm)
