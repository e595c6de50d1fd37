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
