/*
 * visuals_names.c - names that arrive as -D defines (uniform names, the font name).
 */
#include "visuals_config.h"

#include <string.h>

void VisualsUnquotedName(const char *ADefineText, char *ATarget, unsigned ASize)
{
    size_t length = strlen(ADefineText);
    const char *start = ADefineText;
    if (length >= 2 && (start[0] == '\'' || start[0] == '"') && start[length - 1] == start[0]) {
        ++start;
        length -= 2;
    }
    if (length >= ASize)
        length = ASize - 1;
    memcpy(ATarget, start, length);
    ATarget[length] = '\0';
}
