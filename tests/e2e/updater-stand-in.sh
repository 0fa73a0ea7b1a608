#!/bin/sh
# The updater's stand-in for the update hand-over scenario (RunUpdateScenario.cmake): it
# lies beside the program as "ormidal-update" and notes, in "updater-started" beside
# itself, the folder it was started in and its arguments, one a line; then it ends.
out="$(dirname "$0")/updater-started"
printf '%s\n' "$PWD" "$@" > "$out.part" && mv "$out.part" "$out"
