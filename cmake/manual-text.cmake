# Renders a manual page as plain text, without the overstrikes of a terminal's bold and
# underline, in DEVICE's encoding (ascii, or utf8 for a page with accents; either reads its
# source as UTF-8):
#   cmake -DGROFF=groff -DDEVICE=ascii -DINPUT=bubble-sort.1 -DOUTPUT=bubble-sort.txt -P manual-text.cmake
if(NOT DEVICE)
    set(DEVICE ascii)
endif()
execute_process(COMMAND ${GROFF} -k -man -T${DEVICE} -P-cbou ${INPUT}
    OUTPUT_FILE ${OUTPUT} COMMAND_ERROR_IS_FATAL ANY)
