#!/bin/sh
a=`mktemp`;tail -c+98 "$0"|xz -dc>"$a";chmod +x "$a";"$a" "$@";r=$?;rm -f "$a";exit $r
