/*
 * release_whole.c - the compressed release as one translation unit: the release, the
 * synthesizer, the text renderer and the import table made by src/imports.sh, compiled
 * together with -fwhole-program, so that the compiler sees every call (functions called
 * once are folded into their caller, nothing is kept for other units).
 */
#include "release.c"
#include "synth.c"
/* The text renderer packs smaller without jump threading, with value range propagation
   and with spill slots kept apart (BuildEXE.script chooses the opposite for the rest). */
#pragma GCC push_options
#pragma GCC optimize("no-thread-jumps", "tree-vrp", "no-ira-share-spill-slots")
#include "visuals_texts.c"
#pragma GCC pop_options
#include "__release_imports.c"
