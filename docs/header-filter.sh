#!/bin/sh
# Doxygen input filter for the public headers: their comments are plain //
# comments, written for a reader of the header. This turns a whole-line //
# comment into ///, and a // comment after a declaration on the same line into
# ///<, so that Doxygen takes each as the documentation of what it describes.
exec sed \
  -e 's|^\([[:space:]]*\)//\([^/]\)|\1///\2|' \
  -e 's|^\([[:space:]]*\)//$|\1///|' \
  -e 's|\([;,{]\)[[:space:]]*//[[:space:]]\(.*\)$|\1 ///< \2|' \
  "$1"
