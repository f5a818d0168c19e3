/*
 * visuals_texts.c - the timed texts of debug_visuals.so: the cursor in the table of timed
 * texts, and the texts bitmap the current text is drawn into (FreeType, font chosen through
 * fontconfig) and that the shader samples as a texture.
 *
 * The bitmap: TEXT_BITMAP_RESOLUTION_X x TEXT_BITMAP_RESOLUTION_Y pixels of 0x00RRGGBB,
 * bottom row first (positive height), so its memory is also the texture's layout (texture
 * row 0 is the bottom). The text is white on black; each line is centred, the block of
 * lines is centred vertically. In the texture, red, green and blue are the text's
 * brightness and alpha repeats red.
 */
#ifdef INTRO_RELEASE
/* The release may drop arithmetic that only matters for infinities, NaNs and the sign of
   zero (a baseline along x multiplies by 0 and 1); the pixels come out the same. */
#pragma GCC optimize("no-signed-zeros", "finite-math-only")
#endif
#define GL_GLEXT_PROTOTYPES
#define INTROFORGER_TESTING_LIBRARY_IMPLEMENTATION
#include "TestingLibraryContract.h"

#include "visuals_config.h"
#include "visuals_texts.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#define VISUALS_PI 3.14159265358979323846

#if USE_TEXTS
#include "visuals_font_match.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#endif

/* ------------------------------------------------------------------------------------ */
/* The table of timed texts and the cursor                                                */
/* ------------------------------------------------------------------------------------ */

static int32_t Cursor;            /* rows before it have started */
static const char *CurrentText;   /* text of the last started row, NULL before the first */
static const char *DrawnText;     /* text in the bitmap */
static int BitmapDrawn;           /* the bitmap holds DrawnText */

int32_t ResetTimingsCursorToStart(void)
{
    Cursor = 0;
    CurrentText = NULL;
    return 1;
}

uint8_t UpdateTimingsCursor(int32_t ATime)
{
    const char *before = CurrentText;
    while (Cursor < visuals_timed_texts_count && visuals_timed_texts[Cursor].time_frames <= ATime) {
        if (visuals_timed_texts[Cursor].text != NULL)
            CurrentText = visuals_timed_texts[Cursor].text;
        ++Cursor;
    }
    return CurrentText != before;
}

const char *GetTextPtr(void) { return CurrentText; }

int32_t SetTextPtr(const char *AText)
{
    CurrentText = AText;
    return 1;
}

/* ------------------------------------------------------------------------------------ */
/* The bitmap                                                                            */
/* ------------------------------------------------------------------------------------ */

#define BITMAP_WIDTH (TEXT_BITMAP_RESOLUTION_X)
#define BITMAP_HEIGHT (TEXT_BITMAP_RESOLUTION_Y)

static TTestingLibraryBitmapInfo BitmapInfo;
static uint32_t *BitmapBits;
static GLuint TextsTexture;
static char FontName[256];

#if USE_TEXTS
static FT_Library FreeType;
static FT_Face Face;
#ifdef RELEASE_FONT_FILE
#define SyntheticBold RELEASE_SYNTHETIC_BOLD
#define SyntheticItalic RELEASE_SYNTHETIC_ITALIC
#else
static int SyntheticBold;
static int SyntheticItalic;
#endif
#endif

unsigned VisualsTextsTexture(void) { return TextsTexture; }

int32_t SetTextFontName(const char *AFontName)
{
    if (AFontName == NULL)
        return 0;
    VisualsUnquotedName(AFontName, FontName, sizeof FontName);
#if USE_TEXTS
    if (Face != NULL)
        FT_Done_Face(Face);
    Face = NULL;
#endif
    BitmapDrawn = 0;
    return 1;
}

#if USE_TEXTS

/* Opens the font at the configured size: the file that fontconfig picks, or in the
   release the file that the build picked (src/release_settings.c). */
static int OpenFont(void)
{
#ifndef INTRO_RELEASE /* the release opens its font once, at the start */
    if (Face != NULL)
        return 1;
#endif
    if (FreeType == NULL && FT_Init_FreeType(&FreeType) != 0) {
        FreeType = NULL;
        VisualsFail("InitTextDrawingStuff", "FreeType did not start");
        return 0;
    }
#ifdef RELEASE_FONT_FILE
    const char *file = RELEASE_FONT_FILE;
    const int index = RELEASE_FONT_INDEX;
#else
    if (FontName[0] == '\0')
        VisualsUnquotedName(VISUALS_DEFINE_TEXT(TEXT_FONT_NAME), FontName, sizeof FontName);
    TVisualsFontMatch match;
    if (!VisualsMatchFont(FontName, &match)) {
        VisualsFail("InitTextDrawingStuff", "fontconfig found no font");
        return 0;
    }
    SyntheticBold = match.SyntheticBold;
    SyntheticItalic = match.SyntheticItalic;
    const char *file = match.File;
    const int index = match.Index;
#endif
    if (FT_New_Face(FreeType, file, index, &Face) != 0) {
        Face = NULL;
        VisualsFail("InitTextDrawingStuff", "FreeType cannot open the font file");
        return 0;
    }
    /* A negative size is the height of the characters (the em), a positive one the height
       of the character cell (ascender plus descender), as with GDI fonts. */
    const int pixelSize = TEXT_FONT_SIZE < 0 ? -(TEXT_FONT_SIZE) : TEXT_FONT_SIZE;
    int emSize = pixelSize > 0 ? pixelSize : 16;
    const long cellUnits = (long)Face->ascender - (long)Face->descender;
    if (TEXT_FONT_SIZE > 0 && cellUnits > 0 && Face->units_per_EM > 0)
        emSize = (int)((long)pixelSize * Face->units_per_EM / cellUnits);
    if (emSize < 1)
        emSize = 1;
    FT_Set_Pixel_Sizes(Face, TEXT_FONT_WIDTH > 0 ? TEXT_FONT_WIDTH : 0, (FT_UInt)emSize);
    /* Each glyph is slanted (italic made up), then turned by the orientation; upright
       unturned glyphs need no transform. */
    if (SyntheticItalic || TEXT_FONT_ORIENTATION != 0) {
        const double orientation = TEXT_FONT_ORIENTATION / 10.0 * VISUALS_PI / 180.0;
        const double shear = SyntheticItalic ? 0.2126 : 0.0; /* about 12 degrees */
        const double c = cos(orientation), s = sin(orientation);
        FT_Matrix matrix = {(FT_Fixed)lround(c * 0x10000), (FT_Fixed)lround((c * shear - s) * 0x10000),
                            (FT_Fixed)lround(s * 0x10000), (FT_Fixed)lround((s * shear + c) * 0x10000)};
        FT_Set_Transform(Face, &matrix, NULL);
    }
    return 1;
}

/* Next code point of UTF-8 text; invalid bytes count as one character each. */
static uint32_t NextCodePoint(const unsigned char **AText)
{
    const unsigned char *p = *AText;
    uint32_t code = *p++;
    int more = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
    if (more == 0) {
        *AText = p;
        return code;
    }
    code &= 0x3F >> more;
    for (; more > 0 && (*p & 0xC0) == 0x80; --more)
        code = (code << 6) | (*p++ & 0x3F);
    *AText = p;
    return code;
}

static FT_GlyphSlot LoadGlyph(uint32_t ACode, int ARender)
{
    if (!SyntheticBold) /* rendered as it is loaded: the same pixels, one call */
        return FT_Load_Char(Face, ACode, FT_LOAD_NO_BITMAP | (ARender ? FT_LOAD_RENDER : 0)) != 0 ? NULL : Face->glyph;
    /* Emboldened between loading and rendering. */
    if (FT_Load_Char(Face, ACode, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0)
        return NULL;
    FT_GlyphSlot_Embolden(Face->glyph);
    if (ARender && FT_Render_Glyph(Face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return NULL;
    return Face->glyph;
}

/* Advance of the pen in 26.6 pixels along the baseline for one character, kerning with
   the glyph before included; AGlyph gets the character's glyph index. */
static long Advance(uint32_t ACode, FT_UInt APrevious, FT_UInt *AGlyph)
{
    long advance = 0;
    const FT_UInt glyph = FT_Get_Char_Index(Face, ACode);
    if (APrevious != 0 && glyph != 0) { /* a face without kerning gives 0 */
        FT_Vector kerning;
        if (FT_Get_Kerning(Face, APrevious, glyph, FT_KERNING_DEFAULT, &kerning) == 0)
            advance += kerning.x;
    }
    *AGlyph = glyph;
    return advance;
}

/* A white pixel of brightness ALevel at (AX, AY), AY counted from the top; the brighter
   value stays where glyphs overlap. */
static void Plot(int AX, int AY, unsigned ALevel)
{
    if (AX < 0 || AY < 0 || AX >= BITMAP_WIDTH || AY >= BITMAP_HEIGHT)
        return;
    uint32_t *pixel = &BitmapBits[(size_t)(BITMAP_HEIGHT - 1 - AY) * BITMAP_WIDTH + (size_t)AX];
    if ((*pixel & 0xFF) < ALevel)
        *pixel = (ALevel << 16) | (ALevel << 8) | ALevel;
}

/* The direction of the baseline (escapement) in bitmap coordinates, y pointing down:
   along the text (AlongX, AlongY) and down from it (DownX, DownY). */
#if TEXT_FONT_ESCAPEMENT != 0
static double AlongX = 1, AlongY = 0, DownX = 0, DownY = 1;
#else
#define AlongX 1.0
#define AlongY 0.0
#define DownX 0.0
#define DownY 1.0
#endif

static void SetBaselineDirection(void)
{
#if TEXT_FONT_ESCAPEMENT != 0
    const double escapement = TEXT_FONT_ESCAPEMENT / 10.0 * VISUALS_PI / 180.0;
    AlongX = cos(escapement);
    AlongY = -sin(escapement);
    DownX = sin(escapement);
    DownY = cos(escapement);
#endif
}

/* A bar (underline, strike-out) of ALength pixels along the baseline from (AX, AY),
   AThickness pixels down from it. Sampled at half pixels so that a turned bar has no
   holes. */
static void FillBar(double AX, double AY, double ALength, int AThickness)
{
    for (double t = 0; t < ALength; t += 0.5)
        for (double s = 0; s < AThickness; s += 0.5)
            Plot((int)floor(AX + t * AlongX + s * DownX), (int)floor(AY + t * AlongY + s * DownY), 255);
}

/* Walks one line (AEnd: its end) glyph by glyph and returns its width in 26.6 pixels,
   kerning and extra spacing included. With ADraw it also plots the glyphs, the baseline
   starting at (AX, AY) (AY from the top) and running along the escapement's direction;
   the glyphs' own advances are untransformed. */
static long WalkLine(const char *ALine, const char *AEnd, double AX, double AY, int ADraw)
{
    long pen = 0;
    FT_UInt previous = 0;
    for (const unsigned char *p = (const unsigned char *)ALine; p < (const unsigned char *)AEnd;) {
        const uint32_t code = NextCodePoint(&p);
        pen += Advance(code, previous, &previous);
        const FT_GlyphSlot slot = LoadGlyph(code, ADraw);
        if (slot != NULL) {
            if (ADraw) {
                const double along = pen / 64.0;
                const FT_Bitmap *bitmap = &slot->bitmap;
                const int x0 = (int)lround(AX + along * AlongX) + slot->bitmap_left;
                const int y0 = (int)lround(AY + along * AlongY) - slot->bitmap_top;
                for (unsigned row = 0; row < bitmap->rows; ++row)
                    for (unsigned column = 0; column < bitmap->width; ++column)
                        Plot(x0 + (int)column, y0 + (int)row, bitmap->buffer[(long)row * bitmap->pitch + column]);
            }
            pen += slot->metrics.horiAdvance;
        }
        pen += TEXT_CHARACTER_EXTRA_SPACING * 64;
    }
    return pen;
}

/* Draws one line of width AWidth (26.6) whose baseline starts at (AX, AY), with its
   underline and strike-out. */
static void DrawLine(const char *ALine, const char *AEnd, double AX, double AY, long AWidth)
{
    WalkLine(ALine, AEnd, AX, AY, 1);
    if (!TEXT_FONT_UNDERLINE && !TEXT_FONT_STRIKEOUT)
        return;
    const FT_Size_Metrics *metrics = &Face->size->metrics;
    int thickness = (int)(FT_MulFix(Face->underline_thickness, metrics->y_scale) >> 6);
    if (thickness < 1)
        thickness = 1;
    const double length = AWidth / 64.0;
    if (TEXT_FONT_UNDERLINE) {
        const int position = (int)(FT_MulFix(Face->underline_position, metrics->y_scale) >> 6);
        FillBar(AX - position * DownX, AY - position * DownY, length, thickness);
    }
    if (TEXT_FONT_STRIKEOUT) {
        const TT_OS2 *os2 = (const TT_OS2 *)FT_Get_Sfnt_Table(Face, FT_SFNT_OS2);
        const int position = os2 != NULL && os2->yStrikeoutPosition > 0
                                 ? (int)(FT_MulFix(os2->yStrikeoutPosition, metrics->y_scale) >> 6)
                                 : (int)(metrics->ascender >> 6) / 3;
        FillBar(AX - position * DownX, AY - position * DownY, length, thickness);
    }
}

/* End of the line that starts at ALine, and in ANext the start of the next one (NULL after
   the last). CR LF, LF and CR each end a line. */
static const char *LineEnd(const char *ALine, const char **ANext)
{
    const char *end = ALine;
    while (*end != '\0' && *end != '\r' && *end != '\n')
        ++end;
    if (*end == '\0')
        *ANext = NULL;
    else if (end[0] == '\r' && end[1] == '\n')
        *ANext = end + 2;
    else
        *ANext = end + 1;
    return end;
}

/* Each line is centred and the block of lines is centred vertically; with an escapement
   the whole block is turned about the bitmap's centre. */
static void DrawText(const char *AText)
{
    memset(BitmapBits, 0, (size_t)BITMAP_WIDTH * BITMAP_HEIGHT * 4);
    if (AText == NULL || *AText == '\0')
        return;
    SetBaselineDirection();
    const FT_Size_Metrics *metrics = &Face->size->metrics;
    const int lineHeight = (int)(metrics->height >> 6);
    const int ascender = (int)(metrics->ascender >> 6);
    int lines = 0;
    for (const char *line = AText; line != NULL; ++lines)
        LineEnd(line, &line);
    const double centreX = BITMAP_WIDTH / 2.0, centreY = BITMAP_HEIGHT / 2.0;
    int baseline = (BITMAP_HEIGHT - lines * lineHeight) / 2 + ascender;
    for (const char *line = AText; line != NULL; baseline += lineHeight) {
        const char *next = NULL;
        const char *end = LineEnd(line, &next);
        const long width = WalkLine(line, end, 0, 0, 0);
        /* Where the line starts unturned, relative to the centre, then turned. */
        const double dx = (BITMAP_WIDTH - (width >> 6)) / 2 - centreX;
        const double dy = baseline - centreY;
        DrawLine(line, end, centreX + dx * AlongX + dy * DownX, centreY + dx * AlongY + dy * DownY, width);
        line = next;
    }
}

#endif /* USE_TEXTS */

static void UploadBitmap(void)
{
#ifndef INTRO_RELEASE /* the release has its texture whenever it has a bitmap */
    if (TextsTexture == 0)
        return;
#endif
#ifdef INTRO_RELEASE
    /* In the release nothing else binds a texture to the texts' unit, and the unpacking
       settings keep their defaults; only the pass textures make another unit active. */
    if (TWO_PASS_RENDERING || FRAME_TO_TEXTURE)
        glActiveTexture(GL_TEXTURE0 + VISUALS_TEXTS_TEXTURE_UNIT);
#else
    glActiveTexture(GL_TEXTURE0 + VISUALS_TEXTS_TEXTURE_UNIT);
    glBindTexture(GL_TEXTURE_2D, TextsTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
#endif
#ifdef INTRO_RELEASE
    /* The same call as the texture's creation, which the release has anyway. */
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, BITMAP_WIDTH, BITMAP_HEIGHT, 0, GL_BGRA, GL_UNSIGNED_BYTE, BitmapBits);
#else
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, BITMAP_WIDTH, BITMAP_HEIGHT, GL_BGRA, GL_UNSIGNED_BYTE, BitmapBits);
#endif
}

#ifdef INTRO_RELEASE

/* The release sets its texts up once, at the start: one bitmap for the whole run and the
   texture 1 on unit 0 (unit 0 is active, a compatibility context makes a texture of an
   unused name when it is first bound, the magnification filter is linear from the start,
   and the first frame fills the texture before anything samples it). */
int32_t InitTextDrawingStuff(void)
{
#if USE_TEXTS
    static uint32_t ReleaseBitmap[BITMAP_WIDTH * BITMAP_HEIGHT];
    if (!OpenFont())
        return 0;
    BitmapBits = ReleaseBitmap;
    DrawnText = (const char *)ReleaseBitmap; /* no text: the first frame draws the bitmap */
    glBindTexture(GL_TEXTURE_2D, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
#endif
    return 1;
}

#else

int32_t InitTextDrawingStuff(void)
{
    if (!USE_TEXTS || BitmapBits != NULL)
        return 1;
    BitmapBits = (uint32_t *)calloc((size_t)BITMAP_WIDTH * BITMAP_HEIGHT, 4);
    if (BitmapBits == NULL) {
        VisualsFail("InitTextDrawingStuff", "no memory for the texts bitmap");
        return 0;
    }
#if USE_TEXTS
    if (!OpenFont()) {
        free(BitmapBits);
        BitmapBits = NULL;
        return 0;
    }
#endif
    memset(&BitmapInfo, 0, sizeof BitmapInfo);
    BitmapInfo.bmiHeader.biSize = sizeof(TTestingLibraryBitmapInfoHeader);
    BitmapInfo.bmiHeader.biWidth = BITMAP_WIDTH;
    BitmapInfo.bmiHeader.biHeight = BITMAP_HEIGHT; /* bottom row first */
    BitmapInfo.bmiHeader.biPlanes = 1;
    BitmapInfo.bmiHeader.biBitCount = 32;
    BitmapInfo.bmiHeader.biCompression = TESTING_LIBRARY_BI_RGB;
    BitmapInfo.bmiHeader.biSizeImage = (uint32_t)BITMAP_WIDTH * BITMAP_HEIGHT * 4;

    glGenTextures(1, &TextsTexture);
    glActiveTexture(GL_TEXTURE0 + VISUALS_TEXTS_TEXTURE_UNIT);
    glBindTexture(GL_TEXTURE_2D, TextsTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, BITMAP_WIDTH, BITMAP_HEIGHT, 0, GL_BGRA, GL_UNSIGNED_BYTE, BitmapBits);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    DrawnText = NULL;
    BitmapDrawn = 0;
    return 1;
}

#endif

#ifdef INTRO_RELEASE

/* The release has a bitmap only when its font opened, and draws it for every new text. */
int32_t DrawTextBitmap(void)
{
#if USE_TEXTS
    if (BitmapBits == NULL)
        return 0;
    if (DrawnText != CurrentText) {
        DrawText(CurrentText);
        DrawnText = CurrentText;
        UploadBitmap();
    }
    return 1;
#else
    return 0;
#endif
}

#else

int32_t DrawTextBitmap(void)
{
    if (BitmapBits == NULL)
        return 0;
    if (BitmapDrawn && DrawnText == CurrentText)
        return 1;
#if USE_TEXTS
    if (OpenFont())
        DrawText(CurrentText);
    else
        memset(BitmapBits, 0, (size_t)BITMAP_WIDTH * BITMAP_HEIGHT * 4);
#endif
    DrawnText = CurrentText;
    BitmapDrawn = 1;
    UploadBitmap();
    return 1;
}

#endif

int32_t FreeTextDrawingStuff(void)
{
    if (TextsTexture != 0)
        glDeleteTextures(1, &TextsTexture);
    TextsTexture = 0;
    free(BitmapBits);
    BitmapBits = NULL;
    BitmapDrawn = 0;
    return 1;
}

const void *GetTextsBitmapBitsPtr(void) { return BitmapBits; }
uintptr_t GetTextsBitmapHandle(void) { return TextsTexture; }
const TTestingLibraryBitmapInfo *GetTextsBitmapInfo(void) { return BitmapBits != NULL ? &BitmapInfo : NULL; }

void VisualsTextsUnload(void)
{
    /* The OpenGL objects went with the context; only memory and FreeType are left. */
    free(BitmapBits);
    BitmapBits = NULL;
    TextsTexture = 0;
#if USE_TEXTS
    if (Face != NULL)
        FT_Done_Face(Face);
    Face = NULL;
    if (FreeType != NULL)
        FT_Done_FreeType(FreeType);
    FreeType = NULL;
#endif
}
