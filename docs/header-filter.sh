#!/bin/sh
# Doxygen input filter for the public headers: their comments are plain //
# comments, written for a reader of the header. This turns a whole-line //
# comment into ///, and a // comment after a declaration on the same line into
# ///<, so that Doxygen takes each as the documentation of what it describes.
# A backslash before a letter in a whole-line comment is the reader's (a C
# escape such as "\n"), not a Doxygen command, so it is doubled: Doxygen
# shows one.
# It also puts what each header declares into the module of its folder
# (docs/reference.dox defines them; the counted resource stays in the
# kernel's, the experiment layer in the statistics'): the group opens on each
# line that opens namespace sim and closes on each line that closes it, so
# that the namespace itself stays out of the modules and no line changes its
# number.
case "$1" in
  */lists/include/*) group=lists ;;
  */kernel/include/*) group=kernel ;;
  */random/include/*) group=random ;;
  */interaction/include/simulation/resource.h) group=kernel ;;
  */interaction/include/*) group=interaction ;;
  */experiments/include/simulation/replication_rows.h) group=cluster ;;
  */statistics/include/* | */experiments/include/*) group=statistics ;;
  */monitoring/include/*) group=monitoring ;;
  *) group= ;;
esac
open=
close=
if [ -n "$group" ]; then
  # Written for sed's replacement text: \\ is one backslash.
  open=" \/** \\\\addtogroup $group *\/ \/** @{ *\/"
  close="\/** @} *\/ "
fi
exec sed \
  -e '/^[[:space:]]*\/\//s/\\\([A-Za-z]\)/\\\\\1/g' \
  -e "s/^\\(namespace sim[a-z0-9_:]* {.*\\)\$/\\1$open/" \
  -e "s/^\\(} \\/\\/ namespace sim\\)/$close\\1/" \
  -e 's|^\([[:space:]]*\)//\([^/]\)|\1///\2|' \
  -e 's|^\([[:space:]]*\)//$|\1///|' \
  -e 's|\([;,{]\)[[:space:]]*//[[:space:]]\(.*\)$|\1 ///< \2|' \
  "$1"
