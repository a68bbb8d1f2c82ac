# cmake -DFROM=<dir> -DTO=<dir> -DFILES=<a,b,...> -P copy_present.cmake
# Copies those of FILES that exist in FROM to TO (when changed); the others
# are removed from TO, so that a stale copy never stands in for a missing build.
string(REPLACE "," ";" names "${FILES}")
foreach(name IN LISTS names)
  if(EXISTS "${FROM}/${name}")
    file(COPY_FILE "${FROM}/${name}" "${TO}/${name}" ONLY_IF_DIFFERENT)
  else()
    file(REMOVE "${TO}/${name}")
  endif()
endforeach()
