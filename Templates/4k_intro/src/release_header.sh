#!/bin/sh
a=`mktemp`;tail -c+82 "$0"|xz -dc>$a;chmod +x $a;$a;r=$?;rm $a;exit $r
