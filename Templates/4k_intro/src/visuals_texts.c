/*
 * visuals_texts.c - the timed texts of debug_visuals.so: the cursor in the table of timed
 * texts, and the texts bitmap the current text is drawn into (FreeType, font chosen through
 * fontconfig) and that the shader samples as a texture.
 *
 * The bitmap: TEXT_BITMAP_RESOLUTION_X x TEXT_BITMAP_RESOLUTION_Y pixels of 0x00RRGGBB,
 * bottom row first (positive height), so its memory is also the texture's layout (texture
 * row 0 is the bottom). The text is white on black; each line is centred, the block of
 * lines is centred vertically. In the texture, red, green and blue are the text's
 * brightness and alpha repeats red. The release's bitmap holds the same texels in one byte
 * each (TBitmapPixel).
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
#endif

/* ------------------------------------------------------------------------------------ */
/* The table of timed texts and the cursor                                                */
/* ------------------------------------------------------------------------------------ */

#ifdef INTRO_RELEASE
/* The assembled table marks its end with a symbol (src/timings_and_texts.asm). */
extern const TVisualsTimedText visuals_timed_texts_end[];
#define TIMED_TEXTS_END visuals_timed_texts_end
#else
#define TIMED_TEXTS_END (visuals_timed_texts + visuals_timed_texts_count)
#endif
static const TVisualsTimedText *Cursor = visuals_timed_texts; /* rows before it have started */
#ifdef INTRO_RELEASE
/* The release starts with the empty text, which differs from the NULL drawn before the
   first frame: the first frame draws the bitmap. */
static const char *CurrentText = "";
#else
static const char *CurrentText;   /* text of the last started row, NULL before the first */
#endif
static const char *DrawnText;     /* text in the bitmap */
static int BitmapDrawn;           /* the bitmap holds DrawnText */

int32_t ResetTimingsCursorToStart(void)
{
    Cursor = visuals_timed_texts;
    CurrentText = NULL;
    return 1;
}

uint8_t UpdateTimingsCursor(int32_t ATime)
{
    const char *before = CurrentText;
    for (; Cursor < TIMED_TEXTS_END && Cursor->time_frames <= ATime; ++Cursor)
        if (Cursor->text != NULL)
            CurrentText = Cursor->text;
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

/* The release keeps one byte of brightness per pixel, its rows padded to the 4 bytes that
   OpenGL unpacks rows by, in an intensity texture, which repeats the byte into red, green,
   blue and alpha: the texels of the preview's 0x00RRGGBB bitmap with alpha from red. */
#ifdef INTRO_RELEASE
typedef uint8_t TBitmapPixel;
#define BITMAP_ROW_PIXELS (((BITMAP_WIDTH) + 3) / 4 * 4)
#define BITMAP_PIXEL(ALevel) (ALevel)
#else
typedef uint32_t TBitmapPixel;
#define BITMAP_ROW_PIXELS (BITMAP_WIDTH)
#define BITMAP_PIXEL(ALevel) ((ALevel) * 0x010101u)
#endif
#define BITMAP_BYTES ((size_t)BITMAP_ROW_PIXELS * BITMAP_HEIGHT * sizeof(TBitmapPixel))

static TTestingLibraryBitmapInfo BitmapInfo;
#ifdef INTRO_RELEASE
static TBitmapPixel BitmapBits[BITMAP_ROW_PIXELS * BITMAP_HEIGHT];
#else
static TBitmapPixel *BitmapBits;
#endif
static GLuint TextsTexture;
static char FontName[256];

#if USE_TEXTS
static FT_Library FreeType;
static FT_Face Face;
#ifdef INTRO_RELEASE
#define SyntheticBold RELEASE_SYNTHETIC_BOLD
static const TVisualsFontLayout Layout = RELEASE_FONT_LAYOUT;
#else
static int SyntheticBold;
static TVisualsFontLayout Layout;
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

#ifdef INTRO_RELEASE

/* Opens the font file and sets the layout that the build picked (src/release_settings.c),
   once, at the start. Without FreeType or without the file (on another machine) Face stays
   NULL, FreeType refuses every call on it and the texts stay black. */
static void OpenFont(void)
{
    FT_Init_FreeType(&FreeType);
    FT_New_Face(FreeType, RELEASE_FONT_FILE, RELEASE_FONT_INDEX, &Face);
    FT_Set_Pixel_Sizes(Face, TEXT_FONT_WIDTH > 0 ? TEXT_FONT_WIDTH : 0, (FT_UInt)Layout.EmSize);
    if (Layout.Transformed) /* FreeType copies the matrix */
        FT_Set_Transform(Face, (FT_Matrix *)&Layout.Matrix, NULL);
}

#else

/* Opens the font that fontconfig picks, at the configured size. */
static int OpenFont(void)
{
    if (Face != NULL)
        return 1;
    if (FreeType == NULL && FT_Init_FreeType(&FreeType) != 0) {
        FreeType = NULL;
        VisualsFail("InitTextDrawingStuff", "FreeType did not start");
        return 0;
    }
    if (FontName[0] == '\0')
        VisualsUnquotedName(VISUALS_DEFINE_TEXT(TEXT_FONT_NAME), FontName, sizeof FontName);
    TVisualsFontMatch match;
    if (!VisualsMatchFont(FontName, &match)) {
        VisualsFail("InitTextDrawingStuff", "fontconfig found no font");
        return 0;
    }
    SyntheticBold = match.SyntheticBold;
    if (FT_New_Face(FreeType, match.File, match.Index, &Face) != 0) {
        Face = NULL;
        VisualsFail("InitTextDrawingStuff", "FreeType cannot open the font file");
        return 0;
    }
    VisualsLayOutFace(Face, match.SyntheticItalic, &Layout);
    return 1;
}

#endif

/* Next code point of UTF-8 text. Each continuation byte adds six bits and drops what is
   left of the lead byte's marker above the bits that a character of that length has
   (11, 16, 21); a byte that starts no character is one character, as are lead bytes
   without continuation bytes. */
static uint32_t NextCodePoint(const unsigned char **AText)
{
    const unsigned char *p = *AText;
    uint32_t code = *p++;
    if (code >= 0xC0)
        for (int bits = 11; bits <= 21 && (*p & 0xC0) == 0x80; bits += 5)
            code = ((code << 6) | (*p++ & 0x3F)) & ((1u << bits) - 1);
    *AText = p;
    return code;
}

/* Loads the glyph of ACode into Face->glyph, rendered; 0 when it cannot. */
static int LoadGlyph(uint32_t ACode)
{
    if (!SyntheticBold) /* rendered as it is loaded: the same pixels, one call */
        return FT_Load_Char(Face, ACode, FT_LOAD_NO_BITMAP | FT_LOAD_RENDER) == 0;
    /* Emboldened between loading and rendering. */
    if (FT_Load_Char(Face, ACode, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0)
        return 0;
    FT_GlyphSlot_Embolden(Face->glyph);
    return FT_Render_Glyph(Face->glyph, FT_RENDER_MODE_NORMAL) == 0;
}

/* A white pixel of brightness ALevel at (AX, AY), AY counted from the top; the brighter
   value stays where glyphs overlap. */
static void Plot(int AX, int AY, unsigned ALevel)
{
    if (AX < 0 || AY < 0 || AX >= BITMAP_WIDTH || AY >= BITMAP_HEIGHT)
        return;
    TBitmapPixel *pixel = &BitmapBits[(size_t)(BITMAP_HEIGHT - 1 - AY) * BITMAP_ROW_PIXELS + (size_t)AX];
    if ((*pixel & 0xFF) < ALevel)
        *pixel = BITMAP_PIXEL(ALevel);
}

/* The direction of the baseline (escapement) in bitmap coordinates, y pointing down:
   along the text (AlongX, AlongY) and down from it (DownX, DownY). A turned baseline
   places glyphs at fractional coordinates, rounded; along x every coordinate is a whole
   pixel. */
#if TEXT_FONT_ESCAPEMENT != 0
typedef double TTextCoordinate;
static double AlongX = 1, AlongY = 0, DownX = 0, DownY = 1;
#else
typedef int TTextCoordinate;
#define AlongX 1
#define AlongY 0
#define DownX 0
#define DownY 1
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

/* A bar (underline, strike-out) of AWidth (26.6 pixels) along the baseline from (AX, AY),
   Layout.BarThickness pixels down from it. A turned bar is sampled at half pixels so that
   it has no holes; along x it covers every pixel it touches. */
static void FillBar(TTextCoordinate AX, TTextCoordinate AY, long AWidth)
{
#if TEXT_FONT_ESCAPEMENT != 0
    for (double t = 0; t < AWidth / 64.0; t += 0.5)
        for (double s = 0; s < Layout.BarThickness; s += 0.5)
            Plot((int)floor(AX + t * AlongX + s * DownX), (int)floor(AY + t * AlongY + s * DownY), 255);
#else
    for (int t = 0; t < (AWidth + 63) >> 6; ++t)
        for (int s = 0; s < Layout.BarThickness; ++s)
            Plot(AX + t, AY + s, 255);
#endif
}

/* Walks one line (AEnd: its end) glyph by glyph, plots the glyphs, the baseline starting
   at (AX, AY) (AY from the top) and running along the escapement's direction, and returns
   the line's width in 26.6 pixels, kerning and extra spacing included; the glyphs' own
   advances are untransformed. A line is measured by walking it far above the bitmap, where
   Plot draws nothing. */
#define FAR_ABOVE_THE_BITMAP (-(1 << 20))
static long WalkLine(const char *ALine, const char *AEnd, TTextCoordinate AX, TTextCoordinate AY)
{
    long pen = 0;
    FT_UInt previous = 0;
    for (const unsigned char *p = (const unsigned char *)ALine; p < (const unsigned char *)AEnd;) {
        if (LoadGlyph(NextCodePoint(&p))) {
            const FT_GlyphSlot slot = Face->glyph;
            /* Kerning with the glyph loaded before (glyph 0 at the start of the line, which
               no pair has). FreeType zeroes the vector before it looks, so a face without
               kerning, or a failed look-up, adds 0. */
            FT_Vector kerning;
            FT_Get_Kerning(Face, previous, slot->glyph_index, FT_KERNING_DEFAULT, &kerning);
            pen += kerning.x;
            previous = slot->glyph_index;
            const FT_Bitmap *bitmap = &slot->bitmap;
#if TEXT_FONT_ESCAPEMENT != 0
            const double along = pen / 64.0;
            const int x0 = (int)lround(AX + along * AlongX) + slot->bitmap_left;
            const int y0 = (int)lround(AY + along * AlongY) - slot->bitmap_top;
#else
            const int x0 = AX + (int)((pen + 32) >> 6) + slot->bitmap_left;
            const int y0 = AY - slot->bitmap_top;
#endif
            for (unsigned row = 0; row < bitmap->rows; ++row)
                for (unsigned column = 0; column < bitmap->width; ++column)
                    Plot(x0 + (int)column, y0 + (int)row, bitmap->buffer[(long)row * bitmap->pitch + column]);
            pen += slot->metrics.horiAdvance;
        }
        pen += TEXT_CHARACTER_EXTRA_SPACING * 64;
    }
    return pen;
}

/* Draws one line of width AWidth (26.6) whose baseline starts at (AX, AY), with its
   underline and strike-out. */
static void DrawLine(const char *ALine, const char *AEnd, TTextCoordinate AX, TTextCoordinate AY, long AWidth)
{
    WalkLine(ALine, AEnd, AX, AY);
    if (TEXT_FONT_UNDERLINE)
        FillBar(AX - Layout.UnderlinePosition * DownX, AY - Layout.UnderlinePosition * DownY, AWidth);
    if (TEXT_FONT_STRIKEOUT)
        FillBar(AX - Layout.StrikeoutPosition * DownX, AY - Layout.StrikeoutPosition * DownY, AWidth);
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
    memset(BitmapBits, 0, BITMAP_BYTES);
#ifndef INTRO_RELEASE /* the release's text is never NULL; an empty one draws no glyph */
    if (AText == NULL)
        return;
#endif
    SetBaselineDirection();
    int lines = 0;
    for (const char *line = AText; line != NULL; ++lines)
        LineEnd(line, &line);
    /* Halved by shifts, which take fewer bytes than divisions: a block or line larger than
       the bitmap starts a pixel further up or left than with a division. */
    int baseline = ((BITMAP_HEIGHT - lines * Layout.LineHeight) >> 1) + Layout.Ascender;
    for (const char *line = AText; line != NULL; baseline += Layout.LineHeight) {
        const char *next = NULL;
        const char *end = LineEnd(line, &next);
        const long width = WalkLine(line, end, 0, FAR_ABOVE_THE_BITMAP);
        const int start = (BITMAP_WIDTH - (int)(width >> 6)) >> 1;
#if TEXT_FONT_ESCAPEMENT != 0
        /* Where the line starts unturned, relative to the centre, then turned. */
        const double centreX = BITMAP_WIDTH / 2.0, centreY = BITMAP_HEIGHT / 2.0;
        const double dx = start - centreX, dy = baseline - centreY;
        DrawLine(line, end, centreX + dx * AlongX + dy * DownX, centreY + dx * AlongY + dy * DownY, width);
#else
        DrawLine(line, end, start, baseline, width);
#endif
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
    glTexImage2D(GL_TEXTURE_2D, 0, GL_INTENSITY8, BITMAP_WIDTH, BITMAP_HEIGHT, 0, GL_RED, GL_UNSIGNED_BYTE, BitmapBits);
#else
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, BITMAP_WIDTH, BITMAP_HEIGHT, GL_BGRA, GL_UNSIGNED_BYTE, BitmapBits);
#endif
}

#ifdef INTRO_RELEASE

/* The release sets its texts up once, at the start: one bitmap for the whole run in unit
   0's default texture (unit 0 is active, a compatibility context's default texture takes
   images and parameters as any other, nothing else binds a texture to unit 0, the
   magnification filter is linear from the start, and the first frame fills the texture
   before anything samples it). */
int32_t InitTextDrawingStuff(void)
{
#if USE_TEXTS
    OpenFont();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
#endif
    return 1;
}

#else

int32_t InitTextDrawingStuff(void)
{
    if (!USE_TEXTS || BitmapBits != NULL)
        return 1;
    BitmapBits = (TBitmapPixel *)calloc(BITMAP_BYTES, 1);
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

/* The release draws its bitmap for every new text. */
int32_t DrawTextBitmap(void)
{
#if USE_TEXTS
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
        memset(BitmapBits, 0, BITMAP_BYTES);
#endif
    DrawnText = CurrentText;
    BitmapDrawn = 1;
    UploadBitmap();
    return 1;
}

#endif

#ifndef INTRO_RELEASE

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

#endif
