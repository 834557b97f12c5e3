# cmake -DIN=file -DOUT=file.gz -P gzip.cmake: compresses IN as Debian asks
# for documentation, at level 9 and without a name or time in the header,
# so the same page always gives the same bytes.
execute_process(COMMAND gzip -9 -n -c ${IN} OUTPUT_FILE ${OUT}
                RESULT_VARIABLE failed)
if(failed)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip ${IN}: ${failed}")
endif()
