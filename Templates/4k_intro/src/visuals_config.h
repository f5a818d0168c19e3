/*
 * visuals_config.h - the settings of debug_visuals.so.
 *
 * The build scripts pass the project's settings as -D defines with the names of the
 * configuration variables; every setting has a default equal to the template's Main.config.
 * Uniform names and the font name may arrive as plain tokens (time), as C strings ("time")
 * or with single quotes as minified configurations write them ('f'); the library turns the
 * define into text and strips one pair of surrounding quotes at run time.
 *
 * Time uniform: the shader gets the time as a float in musical units, audio frames divided
 * by TIME_DIVIDER, when TIME_DIVIDER is defined (the build passes the configuration's value,
 * e.g. 22050.000 frames a beat); without TIME_DIVIDER it gets seconds, frames divided by
 * AUDIO_SAMPLING_RATE.
 *
 * Samplers (texture units): the texts bitmap on unit 0 (TEXTS_UNIFORM_NAME), the first
 * pass of two-pass rendering on unit 1 (FIRST_PASS_UNIFORM_NAME, default first_pass_sampler),
 * the previous frame on unit 2 (PREVIOUS_FRAME_UNIFORM_NAME, default previous_frame_sampler).
 * A uniform the shader does not declare is skipped.
 */
#ifndef VISUALS_CONFIG_H
#define VISUALS_CONFIG_H

#define VISUALS_TEXT_OF(AToken) #AToken
/* Expands the define first, then turns it into a string literal. */
#define VISUALS_DEFINE_TEXT(ADefine) VISUALS_TEXT_OF(ADefine)

#ifndef RESOLUTION_X
#define RESOLUTION_X 1280
#endif
#ifndef RESOLUTION_Y
#define RESOLUTION_Y 720
#endif
#ifndef AUDIO_SAMPLING_RATE
#define AUDIO_SAMPLING_RATE 44100
#endif

#ifndef USE_TIME_UNIFORM
#define USE_TIME_UNIFORM 1
#endif
#ifndef TIME_UNIFORM_NAME
#define TIME_UNIFORM_NAME time
#endif
#ifndef USE_RESOLUTION_UNIFORM
#define USE_RESOLUTION_UNIFORM 1
#endif
#ifndef RESOLUTION_UNIFORM_NAME
#define RESOLUTION_UNIFORM_NAME resolution
#endif

#ifndef TWO_PASS_RENDERING
#define TWO_PASS_RENDERING 0
#endif
#ifndef SECOND_PASS_NEGATIVE_TIME
#define SECOND_PASS_NEGATIVE_TIME 0
#endif
#ifndef FRAME_TO_TEXTURE
#define FRAME_TO_TEXTURE 0
#endif
#ifndef USE_MIPMAP
#define USE_MIPMAP 0
#endif
#ifndef FIRST_PASS_UNIFORM_NAME
#define FIRST_PASS_UNIFORM_NAME first_pass_sampler
#endif
#ifndef PREVIOUS_FRAME_UNIFORM_NAME
#define PREVIOUS_FRAME_UNIFORM_NAME previous_frame_sampler
#endif

#ifndef USE_TEXTS
#define USE_TEXTS 1
#endif
#ifndef USE_TEXTS_UNIFORM
#define USE_TEXTS_UNIFORM 1
#endif
#ifndef TEXTS_UNIFORM_NAME
#define TEXTS_UNIFORM_NAME texts_sampler
#endif
#ifndef TEXT_BITMAP_RESOLUTION_X
#define TEXT_BITMAP_RESOLUTION_X 1024
#endif
#ifndef TEXT_BITMAP_RESOLUTION_Y
#define TEXT_BITMAP_RESOLUTION_Y 256
#endif
#ifndef TEXT_FONT_NAME
#define TEXT_FONT_NAME DejaVu Sans
#endif
#ifndef TEXT_FONT_SIZE
#define TEXT_FONT_SIZE 72
#endif
#ifndef TEXT_FONT_WEIGHT
#define TEXT_FONT_WEIGHT 700
#endif
#ifndef TEXT_FONT_ITALIC
#define TEXT_FONT_ITALIC 0
#endif
#ifndef TEXT_FONT_UNDERLINE
#define TEXT_FONT_UNDERLINE 0
#endif
#ifndef TEXT_FONT_STRIKEOUT
#define TEXT_FONT_STRIKEOUT 0
#endif
#ifndef TEXT_FONT_ORIENTATION
#define TEXT_FONT_ORIENTATION 0
#endif
#ifndef TEXT_FONT_ESCAPEMENT
#define TEXT_FONT_ESCAPEMENT 0
#endif
#ifndef TEXT_FONT_WIDTH
#define TEXT_FONT_WIDTH 0
#endif
#ifndef TEXT_CHARACTER_EXTRA_SPACING
#define TEXT_CHARACTER_EXTRA_SPACING 0
#endif

/* Texture units of the samplers. */
#define VISUALS_TEXTS_TEXTURE_UNIT 0
#define VISUALS_FIRST_PASS_TEXTURE_UNIT 1
#define VISUALS_PREVIOUS_FRAME_TEXTURE_UNIT 2

/* Copies the text of a name define into ATarget (ASize bytes), without one pair of
   surrounding single or double quotes. */
void VisualsUnquotedName(const char *ADefineText, char *ATarget, unsigned ASize);

/* Records the last failed operation (both texts are copied). */
void VisualsFail(const char *AOperation, const char *AInfo);

#endif
