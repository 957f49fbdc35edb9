#!/usr/bin/env bash
# Runs `update-site stop` beside a stand-in process whose pid (or a given
# text) stands in the pid file, then says whether the stand-in survived.
#   $1 the update-site script, $2 state folder, $3 pid file content
#   ("stand-in" for the stand-in's pid), $4 the name the stand-in runs under.
(exec -a "$4" sleep 60) &
standin=$!
if [ "$3" = stand-in ]; then echo "$standin"; else printf '%s\n' "$3"; fi >"$2/nginx.pid"
"$1" stop --state "$2"
code=$?
if kill -0 "$standin" 2>/dev/null; then
    echo "stand-in alive"
    kill "$standin"
fi
exit $code
