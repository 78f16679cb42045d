# Script mode, run by the `docs` target before Doxygen: copies README.md into
# OUT_DIR with an anchor on each of its sections (readme-<words>), copies each
# page of docs/ into OUT_DIR/docs, and writes the main page from mainpage.md.in
# with a link to each README section and to each page of docs/, so that
# neither list can fall behind the files. In the copies a link to a page of
# docs/ (docs/NAME.md from the README, NAME.md from a page) becomes a
# reference to that page, which Doxygen names md_docs_NAME (the tutorial:
# tutorial); left as a file name, it would lead to the file's own entry.
function(simulation_page_links text prefix out)
  string(REGEX REPLACE "\\]\\(${prefix}tutorial\\.md\\)" "](@ref tutorial)" text "${text}")
  string(REGEX REPLACE "\\]\\(${prefix}([a-z0-9_]+)\\.md\\)" "](@ref md_docs_\\1)" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
file(READ "${SOURCE_DIR}/README.md" readme)
file(STRINGS "${SOURCE_DIR}/README.md" headings REGEX "^## ")
set(README_SECTIONS "")
foreach(heading IN LISTS headings)
  string(REGEX REPLACE "^## +" "" title "${heading}")
  string(TOLOWER "${title}" slug)
  string(REGEX REPLACE "[^a-z0-9]+" "-" slug "${slug}")
  string(REGEX REPLACE "^-|-$" "" slug "${slug}")
  string(REPLACE "\n${heading}\n" "\n${heading} {#readme-${slug}}\n" readme "${readme}")
  string(APPEND README_SECTIONS "- \\ref readme-${slug} \"${title}\"\n")
endforeach()
simulation_page_links("${readme}" "docs/" readme)
file(WRITE "${OUT_DIR}/README.md" "${readme}")

file(GLOB all_pages "${SOURCE_DIR}/docs/*.md")
foreach(page IN LISTS all_pages)
  get_filename_component(name "${page}" NAME)
  file(READ "${page}" text)
  simulation_page_links("${text}" "" text)
  file(WRITE "${OUT_DIR}/docs/${name}" "${text}")
endforeach()

# Every page of docs/ except the tutorial, which the main page names itself.
file(GLOB pages RELATIVE "${SOURCE_DIR}/docs" "${SOURCE_DIR}/docs/*.md")
list(SORT pages)
set(DOCS_PAGES "")
foreach(page IN LISTS pages)
  if(page STREQUAL "tutorial.md")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/docs/${page}" title LIMIT_COUNT 1 REGEX "^# ")
  string(REGEX REPLACE "^# +" "" title "${title}")
  string(REGEX REPLACE "\\.md$" "" name "${page}")
  string(APPEND DOCS_PAGES "- \\ref md_docs_${name} \"${title}\" (docs/${page})\n")
endforeach()
configure_file("${SOURCE_DIR}/docs/mainpage.md.in" "${OUT_DIR}/mainpage.md" @ONLY)
