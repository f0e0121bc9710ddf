# Renders the manual page as plain text, without the overstrikes of a terminal's bold and
# underline: cmake -DGROFF=groff -DINPUT=bubble-sort.1 -DOUTPUT=bubble-sort.txt -P manual-text.cmake
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${INPUT}
    OUTPUT_FILE ${OUTPUT} COMMAND_ERROR_IS_FATAL ANY)
