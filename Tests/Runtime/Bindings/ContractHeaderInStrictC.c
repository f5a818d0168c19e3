/* The contract header in a project's strictest C builds (C89 and C99, -pedantic-errors,
   every warning an error), once as a library and once as a program that loads one. */
#ifdef CONTRACT_AS_LIBRARY
#define INTROFORGER_TESTING_LIBRARY_IMPLEMENTATION
#endif
#include "Runtime/TestingLibraryContract.h"

#include <stddef.h>

#ifdef CONTRACT_AS_LIBRARY

/* Definitions must match the declared types exactly. */
float GetMusicBPM(void)
{
    return 120.0f;
}

uint8_t DrawFrameToFramebuffer(int32_t ATime, uint32_t AFramebuffer, int32_t AWidth, int32_t AHeight)
{
    return (uint8_t)(ATime >= 0 && AFramebuffer != 0 && AWidth > 0 && AHeight > 0);
}

#endif

/* The names projects use: the pointer types, the bitmap types and the checks. */
TGetMusicBpmFunc ContractMusicBpm = NULL;
TSetupGLContextFunc ContractSetUpGLContext = NULL;
TDrawFrameToFramebufferFunc ContractDrawFrameToFramebuffer = NULL;
TTestingLibraryBitmapInfo ContractBitmapInfo;
TESTING_LIBRARY_STATIC_ASSERT(TESTING_LIBRARY_BI_RGB == 0u, "BI_RGB is 0");

/* The lists give one name per export. */
#define CONTRACT_COUNT_EXPORT(AExport, AStem) +1
int ContractExportCount = 0 TESTING_LIBRARY_AUDIO_EXPORTS(CONTRACT_COUNT_EXPORT)
    TESTING_LIBRARY_VISUALS_EXPORTS(CONTRACT_COUNT_EXPORT) TESTING_LIBRARY_VISUALS_OPTIONAL_EXPORTS(CONTRACT_COUNT_EXPORT);
TESTING_LIBRARY_STATIC_ASSERT(0 TESTING_LIBRARY_AUDIO_EXPORTS(CONTRACT_COUNT_EXPORT) == 16, "16 audio exports");
TESTING_LIBRARY_STATIC_ASSERT(0 TESTING_LIBRARY_VISUALS_EXPORTS(CONTRACT_COUNT_EXPORT) == 29, "29 visuals exports");
