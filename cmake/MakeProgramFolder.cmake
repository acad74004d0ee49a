# Makes a program folder (cmake -P): each program without its debug information and symbols,
# linked to a debug file that keeps them; then the folder's check. A folder that fails its check
# is removed, so that no half-made folder looks ready.
#   -DOBJCOPY=<objcopy> -DPYTHON=<python3> -DCHECK=<CheckProgramFolder.py>
#   -DPROGRAMS=<program|program|...> -DFOLDER=<program folder> -DSYMBOLS=<debug file folder>
string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}" "${SYMBOLS}")

foreach(program IN LISTS PROGRAMS)
  get_filename_component(name "${program}" NAME)
  set(debug "${SYMBOLS}/${name}.debug")
  execute_process(COMMAND "${OBJCOPY}" --only-keep-debug "${program}" "${debug}" RESULT_VARIABLE failed)
  if(NOT failed)
    # The link records the debug file's name and checksum; debuggers look for it beside the program.
    execute_process(COMMAND "${OBJCOPY}" --strip-all "--add-gnu-debuglink=${debug}" "${program}" "${FOLDER}/${name}"
                    RESULT_VARIABLE failed)
  endif()
  if(failed)
    file(REMOVE_RECURSE "${FOLDER}")
    message(FATAL_ERROR "${program} could not be split into a stripped program and its debug file")
  endif()
endforeach()

execute_process(COMMAND "${PYTHON}" "${CHECK}" "${FOLDER}" "${SYMBOLS}" RESULT_VARIABLE failed)
if(failed)
  file(REMOVE_RECURSE "${FOLDER}")
  message(FATAL_ERROR "The program folder ${FOLDER} failed its check (see above); it was removed.")
endif()
