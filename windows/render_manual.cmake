# cmake -DGROFF=groff -DIN=page.1 -DOUT=page.txt -P render_manual.cmake:
# a manual page as plain text without overstrike or escape sequences, in
# Latin-1, which Windows' own code page shows as it is (the µ of µM).
get_filename_component(folder ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${GROFF} -man -Tlatin1 -P-c -P-b -P-u -P-o ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "groff could not render ${IN}")
endif()
