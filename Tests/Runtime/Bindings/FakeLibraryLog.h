/* Shared by the fake testing libraries: appends one line to the file named by the
   environment variable FAKE_LIBRARY_LOG, so that tests can see what a library was asked
   to do even after it has been unloaded. */
#ifndef FAKE_LIBRARY_LOG_H
#define FAKE_LIBRARY_LOG_H

#include <stdio.h>
#include <stdlib.h>

static void FakeLog(const char *ALine)
{
    const char *fileName = getenv("FAKE_LIBRARY_LOG");
    if (fileName == NULL || *fileName == '\0')
        return;
    FILE *file = fopen(fileName, "a");
    if (file == NULL)
        return;
    fprintf(file, "%s\n", ALine);
    fclose(file);
}

#endif
