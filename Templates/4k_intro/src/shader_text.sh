# shader_text.sh FILE - the release's shader text: the line breaks that a minifier header
# keeps as the two characters backslash and n become real ones, in place.
sed 's/\\n/\
/g' "$1" > "$1.tmp" && mv "$1.tmp" "$1"
