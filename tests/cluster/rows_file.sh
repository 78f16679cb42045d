# shellcheck shell=bash
# Helpers for tests that read a rows file: CSV, maybe with comment lines
# starting with '#', a header line, then one row per replication whose first
# field is the replication's number.

# The numbers of the first and the last replication of a rows file.
rows_first_replication() {
  awk -F, '/^#/ { next } header++ { print $1; exit }' "$1"
}
rows_last_replication() {
  awk -F, '/^#/ { next } header++ { last = $1 } END { print last }' "$1"
}
