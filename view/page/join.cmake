# Joins the page's sources into the four embedded files (run by the build with cmake -P):
#   SRC   view/page
#   OUT   the folder that receives html/index.html, html/_.css, html/_.js, html/data/icons.dat
#   CSS   the style sheets in order (names under css/ without ".css"), ';'-separated
#   JS    the script modules in order (names under js/ without ".js"), ';'-separated
#   ICONS the icon library (default: data/icons.dat)
# Each joined file starts with the first source and has one line break between sources.

function(join_files out)
  set(text "")
  foreach(part ${ARGN})
    file(READ ${part} piece)
    if(NOT text STREQUAL "" AND NOT text MATCHES "\n$")
      string(APPEND text "\n")
    endif()
    string(APPEND text "${piece}")
  endforeach()
  file(WRITE ${out}.new "${text}")
  file(COPY_FILE ${out}.new ${out} ONLY_IF_DIFFERENT)
  file(REMOVE ${out}.new)
endfunction()

file(MAKE_DIRECTORY ${OUT}/html/data)
set(css_files "")
foreach(name ${CSS})
  list(APPEND css_files ${SRC}/css/${name}.css)
endforeach()
set(js_files "")
foreach(name ${JS})
  list(APPEND js_files ${SRC}/js/${name}.js)
endforeach()
join_files(${OUT}/html/index.html ${SRC}/index.html)
join_files(${OUT}/html/_.css ${css_files})
join_files(${OUT}/html/_.js ${js_files})
if(NOT DEFINED ICONS)
  set(ICONS ${SRC}/data/icons.dat)
endif()
join_files(${OUT}/html/data/icons.dat ${ICONS})
