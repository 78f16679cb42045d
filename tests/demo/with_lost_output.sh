#!/bin/sh
# with_lost_output.sh full|closed PROGRAM ARGUMENT...: runs the program with
# its standard output on a full device or closed.
case "$1" in
  full) exec >/dev/full ;;
  closed) exec >&- ;;
  *) echo "usage: with_lost_output.sh full|closed PROGRAM ARGUMENT..." >&2; exit 2 ;;
esac
shift
exec "$@"
