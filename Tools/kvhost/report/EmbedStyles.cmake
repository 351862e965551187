# Writes the pages' style sheets into a source, as raw strings:
#   cmake -DPAGE=page.css -DTABLES=tables.css -DOUT=Styles.cpp -P EmbedStyles.cmake
file(READ ${PAGE} page)
file(READ ${TABLES} tables)
foreach(sheet page tables)
  if(${sheet} MATCHES "\\)kvcss\"")
    message(FATAL_ERROR "${sheet}.css holds the raw string's end mark )kvcss\"")
  endif()
endforeach()
file(WRITE ${OUT}.new "// Written by EmbedStyles.cmake from page.css and tables.css.
#include \"HtmlPage.h\"

namespace kvhost::html {

const char* const kPageStyle = R\"kvcss(
${page})kvcss\";

const char* const kTableStyle = R\"kvcss(
${tables})kvcss\";

}  // namespace kvhost::html
")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
