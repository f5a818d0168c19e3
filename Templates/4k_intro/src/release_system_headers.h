/*
 * release_system_headers.h - every system header the release's sources include, for the
 * compressed release's import table (src/imports.sh): they must all be read before the
 * macros that send library calls through the table are defined.
 */
#ifndef RELEASE_SYSTEM_HEADERS_H
#define RELEASE_SYSTEM_HEADERS_H
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#endif
