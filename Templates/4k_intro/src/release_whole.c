/*
 * release_whole.c - the compressed release as one translation unit: the release, the
 * synthesizer, the text renderer and the import table made by src/imports.sh, compiled
 * together with -fwhole-program, so that the compiler sees every call (functions called
 * once are folded into their caller, nothing is kept for other units).
 */
#include "release.c"
#include "synth.c"
#include "visuals_texts.c"
#include "__release_imports.c"
