/*
 * release_system_headers.h - every system header the release's sources include, for the
 * compressed release's import table (src/imports.sh): they must all be read before the
 * macros that send library calls through the table are defined.
 */
#ifndef RELEASE_SYSTEM_HEADERS_H
#define RELEASE_SYSTEM_HEADERS_H
#define GL_GLEXT_PROTOTYPES
/* Xlib's cursor type would clash with the timings cursor of visuals_texts.c, which never
   sees Xlib otherwise: the Xlib headers call it by another name. */
#define Cursor ReleaseXlibCursor
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef Cursor
#include <alsa/asoundlib.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#endif
