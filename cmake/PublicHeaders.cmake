# The headers a host program or a plugin may include: what `cmake --install`
# lays out under include/kelvane.
#
#   kelvane_public_headers(VAR ROOT...)
#
# sets VAR to the ROOTs (paths under src/) and every header of the project
# that they include, directly or through another. The project's headers are
# the quoted includes whose first folder is one of src/. Configuring stops
# when one of them is behind the contract (in an internal/ or testing/
# folder) or is not a file of src/ (a header generated at build time), since
# the installed headers could not be compiled without it. Each header read
# makes CMake configure again when it changes.
function(kelvane_public_headers var)
  set(_src ${PROJECT_SOURCE_DIR}/src)
  file(GLOB _entries RELATIVE ${_src} ${_src}/*)
  set(_tops)
  foreach(_e IN LISTS _entries)
    if(IS_DIRECTORY ${_src}/${_e})
      list(APPEND _tops ${_e})
    endif()
  endforeach()

  set(_todo)
  foreach(_root IN LISTS ARGN)
    list(APPEND _todo "${_root}|the installed roots")
  endforeach()
  set(_done)
  while(_todo)
    list(POP_FRONT _todo _item)
    string(REPLACE "|" ";" _item "${_item}")
    list(GET _item 0 _h)
    list(GET _item 1 _by)
    if(_h IN_LIST _done)
      continue()
    endif()
    if(_h MATCHES "(^|/)(internal|testing)/")
      message(FATAL_ERROR "${_h}, which ${_by} includes, is not part of the installed headers")
    endif()
    if(NOT EXISTS ${_src}/${_h})
      message(FATAL_ERROR "${_h}, which ${_by} includes, is not a header of src/")
    endif()
    list(APPEND _done ${_h})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_src}/${_h})
    file(STRINGS ${_src}/${_h} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(_line IN LISTS _lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" _inc "${_line}")
      string(REGEX REPLACE "/.*" "" _top "${_inc}")
      if(_top IN_LIST _tops)
        list(APPEND _todo "${_inc}|${_h}")
      endif()
    endforeach()
  endwhile()
  list(SORT _done)
  set(${var} ${_done} PARENT_SCOPE)
endfunction()
