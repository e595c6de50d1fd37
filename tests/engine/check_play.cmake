# scripts/play's verdict on a run, through the part of it that runs the game
# and judges the run on every platform (scripts/lib/play-folder), with the
# built programs: a clean run, a script refused, an error while running, an
# error box, each with its exit code and the reason it gives.
#   cmake -DPLAY_FOLDER=<scripts/lib/play-folder> -DBIN=<bin folder> -DWORK=<folder>
#         -P check_play.cmake
set(failures "")

# LOG_FOLDER: a folder stands where the damage log goes, so log_open fails.
function(expect_play what script expected_code reason)
  cmake_parse_arguments(PARSE_ARGV 4 arg "LOG_FOLDER" "" "")
  string(MAKE_C_IDENTIFIER "${what}" name)
  set(folder ${WORK}/${name})
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
  if(arg_LOG_FOLDER)
    file(MAKE_DIRECTORY ${folder}/log.txt)
  endif()
  file(WRITE ${WORK}/${name}.wdl "${script}")
  execute_process(COMMAND bash ${PLAY_FOLDER} linux ${BIN} ${folder} ${WORK}/${name}.wdl
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code STREQUAL expected_code)
    list(APPEND failures "${what}: exit code ${code}, expected ${expected_code}\n${err}")
  endif()
  string(FIND "${err}" "${reason}" at)
  if(at EQUAL -1)
    list(APPEND failures "${what}: expected \"${reason}\" on standard error, found\n${err}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

expect_play("a clean run" "print \"fine\"\ncall popnum_init\n" 0 "")
expect_play("a script refused" "jump\nprint \"never\"\n" 1
  "standin: tarnvale.wdl:1: expected a statement (string, entity, call, NAME = ..., function, end, if, else, while, every_frame, time_step, wait, print or stop), found \"jump\"\nscripts/play: the stand-in engine refused ")
expect_play("an error while running" "wait 1\nx = 1 / 0\n" 1
  "standin: tarnvale.wdl:2: expected a divisor other than 0, found 1 / 0\nscripts/play: an error stopped ")
expect_play("an error box" "print \"before\"\ncall log_open\nprint \"after\"\n" 1
  "standin: tarnvale.wdl:2: the plug-in shows an error box: \"Could not open log file.\"\nscripts/play: the plug-in showed an error box while " LOG_FOLDER)
expect_play("a misspelt action" "quick = call move_register \"Quick\" \"quik_action\" 2 2\nfunction quick_action\nend\n" 1
  "standin: tarnvale.wdl:1: expected the name of one of the script's functions, found \"quik_action\" (did you mean quick_action?)\nscripts/play: the stand-in engine refused ")

if(failures)
  string(JOIN "\n" text ${failures})
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "scripts/play's verdicts: a clean run, a refusal, an error while running, an error box")
