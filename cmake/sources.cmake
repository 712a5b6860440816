# Which sources belong to which build.
#
# Everything under src/ (and tests/) is portable unless one of these rules says otherwise:
#  - src/platform/win32/ builds only for Windows, src/platform/posix/ only natively;
#  - a directory listed in TAVREL_WINDOWS_ONLY_DIRS (relative to src/ or tests/, with its
#    subdirectories) needs Windows facilities and builds only for Windows, unless the
#    subdirectory is listed in TAVREL_PORTABLE_DIRS;
#  - a file whose name ends in _win.cpp (or _win_test.cpp) builds only for Windows.

set(TAVREL_WINDOWS_ONLY_DIRS
  core/api
  net
  crypto/cng
  components
  auth/sspi
  oauth/client
  docs/smtp
)
set(TAVREL_PORTABLE_DIRS
  net/http/http2
  crypto/cng
  net/portable
  net/http/portable
  net/proxy
  docs/smtp/portable
  components/shared
  components/amazonses/portable
  components/gmail/portable
  components/office365/portable
  components/tavreler/portable
)

function(tavrel_is_windows_only rel out)
  set(result OFF)
  if(rel MATCHES "_win(_test)?\\.cpp$" OR rel MATCHES "^platform/win32/")
    set(result ON)
  endif()
  foreach(dir IN LISTS TAVREL_WINDOWS_ONLY_DIRS)
    if(rel MATCHES "^${dir}/")
      set(result ON)
    endif()
  endforeach()
  foreach(dir IN LISTS TAVREL_PORTABLE_DIRS)
    if(rel MATCHES "^${dir}/" AND NOT rel MATCHES "_win(_test)?\\.cpp$")
      set(result OFF)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# tavrel_collect_sources(OUT ROOT [GLOB...]): the .cpp files under ROOT for this build.
function(tavrel_collect_sources out root)
  set(patterns ${ARGN})
  if(NOT patterns)
    set(patterns "*.cpp")
  endif()
  set(globs)
  foreach(p IN LISTS patterns)
    list(APPEND globs "${root}/${p}")
  endforeach()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${globs})
  set(kept)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel ${root} ${f})
    tavrel_is_windows_only(${rel} win_only)
    if(rel MATCHES "^platform/posix/")
      if(TAVREL_WINDOWS)
        continue()
      endif()
    elseif(win_only AND NOT TAVREL_WINDOWS)
      continue()
    endif()
    list(APPEND kept ${f})
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()
