# cmake -DGROFF=groff -DIN=page.1 -DOUT=page.txt -P render_manual.cmake:
# a manual page as plain ASCII text (no overstrike, no escape sequences).
execute_process(COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u -P-o ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "groff could not render ${IN}")
endif()
