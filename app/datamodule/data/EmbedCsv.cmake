# Writes OUT: for each file of CSV (irsz.csv|nevn.csv|...) a text constant ReferenceCsv_<stem>
# holding the file's bytes.
file(WRITE ${OUT} "// Generated from app/datamodule/data by EmbedCsv.cmake; do not edit.\n")
string(REPLACE "|" ";" files "${CSV}")
foreach(csv IN LISTS files)
  get_filename_component(stem ${csv} NAME_WE)
  file(READ ${csv} content)
  string(FIND "${content}" ")csv\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${csv} holds the raw string's end mark")
  endif()
  file(APPEND ${OUT} "extern const char* const ReferenceCsv_${stem};\n")
  file(APPEND ${OUT} "const char* const ReferenceCsv_${stem} = R\"csv(${content})csv\";\n")
endforeach()
