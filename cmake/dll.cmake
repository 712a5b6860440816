# tavrel.dll: the exported flat API with undecorated __stdcall names (src/core/api/tavrel.def),
# and an import library that __stdcall callers can link, made by dlltool -k from the
# decorated Name@N list (src/core/api/tavrel-decorated.def).
set(TAVREL_DEF ${CMAKE_SOURCE_DIR}/src/core/api/tavrel.def)
set(TAVREL_DECORATED_DEF ${CMAKE_SOURCE_DIR}/src/core/api/tavrel-decorated.def)

# The once calls of the runtime linked into a DLL run on the DLL's own wrapper
# (src/platform/win32/dll_entry_win.cpp), which leaves no per-thread state behind at unload.
set(TAVREL_DLL_LINK_OPTIONS -Wl,--wrap=pthread_once)

add_library(tavrel SHARED ${CMAKE_SOURCE_DIR}/src/platform/win32/dll_entry_win.cpp ${TAVREL_DEF})
set_target_properties(tavrel PROPERTIES PREFIX "" OUTPUT_NAME tavrel)
target_compile_options(tavrel PRIVATE ${TAVREL_WARNINGS})
# Every object of the core goes into the DLL, not only those the entry point reaches.
target_link_libraries(tavrel PRIVATE -Wl,--whole-archive tavrel_core -Wl,--no-whole-archive
                      -Wl,--enable-stdcall-fixup -Wl,--kill-at ${TAVREL_DLL_LINK_OPTIONS})
target_link_libraries(tavrel PRIVATE ${TAVREL_ZLIB} ws2_32 user32 advapi32 ole32 shell32)

find_program(TAVREL_DLLTOOL ${TAVREL_MINGW_PREFIX}-dlltool REQUIRED)
add_custom_command(TARGET tavrel POST_BUILD
  COMMAND ${TAVREL_DLLTOOL} -d ${TAVREL_DECORATED_DEF} -D tavrel.dll -k -l libtavrel.dll.a
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "import library libtavrel.dll.a for __stdcall callers")
