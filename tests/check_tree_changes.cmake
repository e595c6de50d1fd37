cmake_minimum_required(VERSION 3.25)
# scripts/test's check that a run leaves the work tree as it found it
# (scripts/lib/tree-changes), on a small repository of its own in WORK: a
# developer's uncommitted work passes, and every file the run adds, changes
# or removes is named, those of the developer's work included; ignored
# folders are not looked at.
#   cmake -DTREE_CHANGES=<scripts/lib/tree-changes> -DWORK=<scratch folder> -P check_tree_changes.cmake
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
find_program(GIT git REQUIRED)

set(repo ${WORK}/repo)
set(saved ${WORK}/saved_state)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${repo})
macro(git)
  execute_process(COMMAND ${GIT} -c user.name=test -c user.email=test@example.invalid
                          -c commit.gpgsign=false ${ARGN}
                  WORKING_DIRECTORY ${repo} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "git ${ARGN}: ${err}")
  endif()
endmacro()
git(init -q)
file(WRITE ${repo}/committed.txt "as committed\n")
file(WRITE ${repo}/kept.txt "as committed\n")
file(WRITE ${repo}/.gitignore "/build/\n")
git(add committed.txt kept.txt .gitignore)
git(commit -q -m start)
# The developer's own work before the run: a change, and a file not added.
file(WRITE ${repo}/kept.txt "the developer's change\n")
file(WRITE ${repo}/notes.txt "the developer's notes\n")

# Runs the check; its exit code and standard error in code and said.
macro(check)
  execute_process(COMMAND bash ${TREE_CHANGES} check ${saved} WORKING_DIRECTORY ${repo}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE said)
endmacro()

execute_process(COMMAND bash ${TREE_CHANGES} save ${saved} WORKING_DIRECTORY ${repo}
                RESULT_VARIABLE code ERROR_VARIABLE said)
expect_equal("${code}" "0" "saving the state (${said})")
check()
expect_equal("${code}|${said}" "0|" "the developer's own work, untouched")

set(heading "The run left files in the work tree that were not so before it:\n")
# Each case: what the run does to the tree, what undoes it (steps ACTION:path,
# separated by commas), and the names said ("" for none).
set(cases
  "a new file in a new folder|WRITE:out/new.txt|REMOVE_RECURSE:out|  out/new.txt\n"
  "a name with spaces|WRITE:out dir/a b.txt|REMOVE_RECURSE:out dir|  out dir/a b.txt\n"
  "a committed file changed|WRITE:committed.txt|RESTORE:committed.txt|  committed.txt\n"
  "a committed file removed|REMOVE:committed.txt|RESTORE:committed.txt|  committed.txt (removed)\n"
  "the developer's change changed again|WRITE:kept.txt|RESTORE:kept.txt|  kept.txt\n"
  "the developer's change undone|COMMITTED:kept.txt|RESTORE:kept.txt|  kept.txt\n"
  "the developer's new file changed|WRITE:notes.txt|RESTORE:notes.txt|  notes.txt\n"
  "the developer's new file removed|REMOVE:notes.txt|RESTORE:notes.txt|  notes.txt (removed)\n"
  "two files at once|WRITE:a.txt,WRITE:b/c.txt|REMOVE:a.txt,REMOVE_RECURSE:b|  a.txt\n  b/c.txt\n"
  "a file in an ignored folder|WRITE:build/out.txt|REMOVE_RECURSE:build|")
set(before_committed.txt "as committed\n")
set(before_kept.txt "the developer's change\n")
set(before_notes.txt "the developer's notes\n")

# Applies steps ACTION:path to the repository.
function(apply steps)
  string(REPLACE "," ";" steps "${steps}")
  foreach(step IN LISTS steps)
    string(REGEX MATCH "^([A-Z_]+):(.+)$" _ "${step}")
    set(action ${CMAKE_MATCH_1})
    set(name "${CMAKE_MATCH_2}")
    set(path "${repo}/${name}")
    if(action STREQUAL "WRITE")
      file(WRITE "${path}" "written by the run\n")
    elseif(action STREQUAL "REMOVE")
      file(REMOVE "${path}")
    elseif(action STREQUAL "REMOVE_RECURSE")
      file(REMOVE_RECURSE "${path}")
    elseif(action STREQUAL "RESTORE")
      file(WRITE "${path}" "${before_${name}}")
    elseif(action STREQUAL "COMMITTED")
      file(WRITE "${path}" "as committed\n")
    endif()
  endforeach()
endfunction()

foreach(case IN LISTS cases)
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|([^|]*)\\|(.*)$" _ "${case}")
  set(what "${CMAKE_MATCH_1}")
  set(change "${CMAKE_MATCH_2}")
  set(undo "${CMAKE_MATCH_3}")
  set(names "${CMAKE_MATCH_4}")
  apply("${change}")
  check()
  if(names STREQUAL "")
    expect_equal("${code}|${said}" "0|" "${what}")
  else()
    expect_equal("${code}|${said}" "1|${heading}${names}" "${what}")
  endif()
  apply("${undo}")
  check()
  expect_equal("${code}|${said}" "0|" "${what}, undone")
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "The check names what a run leaves, and only that.")
