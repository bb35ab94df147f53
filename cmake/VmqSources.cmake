# Sources are picked up per folder, so adding a file needs no edit here.
macro(vmq_glob out)
  file(GLOB ${out} CONFIGURE_DEPENDS ${ARGN})
endmacro()

# A layer whose folder holds no source yet still builds as a library.
function(vmq_static_library name)
  set(src ${ARGN})
  list(FILTER src INCLUDE REGEX "\\.cpp$")
  if(NOT src)
    set(stub ${CMAKE_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// ${name} has no sources yet\n")
    list(APPEND ARGN ${stub})
  endif()
  add_library(${name} STATIC ${ARGN})
endfunction()
