# The names of brannock's exports, read from plugin/brannock.exports (the one
# place they are written): the first word of every declaration line.
function(read_brannock_exports file out_var)
  file(STRINGS ${file} declarations REGEX "^[A-Za-z_]")
  set(names "")
  foreach(line IN LISTS declarations)
    string(REGEX MATCH "^[A-Za-z_0-9]+" name "${line}")
    list(APPEND names ${name})
  endforeach()
  set(${out_var} ${names} PARENT_SCOPE)
endfunction()

# Fails, naming the extra and the missing names, unless the list of names
# found is exactly the list declared (in any order).
function(expect_declared_names found declared what)
  list(SORT found)
  list(SORT declared)
  if(NOT found STREQUAL declared)
    set(extra ${found})
    list(REMOVE_ITEM extra ${declared})
    set(missing ${declared})
    list(REMOVE_ITEM missing ${found})
    message(FATAL_ERROR "${what} differ from the declared exports\n  extra (or decorated): ${extra}\n  missing: ${missing}")
  endif()
endfunction()
