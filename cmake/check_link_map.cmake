# Fails the build when the link map shows an archive member the library must
# never contain, and removes the library then, so that the next build links
# (and checks) it again.
#   cmake -DMAP=<link map> -DLIBRARY=<the DLL> -DFORBIDDEN=<member;...> -P check_link_map.cmake
file(READ ${MAP} map)
foreach(member ${FORBIDDEN})
  string(FIND "${map}" "(${member})" at)
  if(NOT at EQUAL -1)
    file(REMOVE ${LIBRARY})
    message(FATAL_ERROR "${LIBRARY} links the archive member ${member} (see ${MAP}): a call reached a "
                        "libstdc++ helper that src/platform/win32/lean_exceptions.cpp does not define")
  endif()
endforeach()
