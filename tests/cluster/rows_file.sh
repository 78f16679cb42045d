# shellcheck shell=bash
# Helpers for tests that read a rows file (CSV: a header line, then one row
# per replication whose first field is the replication's number).

# The numbers of the first and the last replication of a rows file.
rows_first_replication() { sed -n '2{s/,.*//;p;q}' "$1"; }
rows_last_replication() { tail -n 1 "$1" | sed 's/,.*//'; }
