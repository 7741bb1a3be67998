// dataedit: the text routines the other modules share: cutting blanks and padding with them.
#include "pvwin.h"

#include <cstring>

// Trailing blanks (spaces only) become zero bytes, from the end back to the last other character.
void rtrim(char* text) {
    for (size_t n = std::strlen(text); n > 0 && text[n - 1] == ' '; --n) text[n - 1] = '\0';
}

// Every blank goes, wherever it stands; at most 254 characters remain.
void ltrim(char* text) {
    size_t kept = 0;
    for (const char* p = text; *p; ++p)
        if (*p != ' ' && kept < 254) text[kept++] = *p;
    text[kept] = '\0';
}

// Blanks are added up to `width`; a longer text is left as it is.
void PadStr(char* text, int width) {
    size_t n = std::strlen(text);
    while (static_cast<int>(n) < width) text[n++] = ' ';
    text[n] = '\0';
}
