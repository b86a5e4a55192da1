# Writes the help of every command of tessera as a help2man include file,
# so that the man page describes each command's options, not only the list
# of commands. Run at build time:
#   cmake -DTESSERA=path/to/tessera -DOUTPUT=file -P man_page_commands.cmake
set(commands run verify info export classes merge status)
set(text "[COMMANDS]\n")
foreach(command IN LISTS commands)
  execute_process(COMMAND ${TESSERA} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "tessera ${command} --help failed")
  endif()
  # roff reads a backslash as an escape and a leading dot as a request.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)\\." "\\1\\\\&." help "${help}")
  string(APPEND text ".SS ${command}\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
