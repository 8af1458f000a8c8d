/*
 * Splits text into words with an istringstream; strstream_to_str then writes the marker after the
 * words, so its array needs max_words slots.
 */
#include "util/text.h"

#include <sstream>

int strstream_to_str(const std::string& text, std::string* words, int max_words) {
    std::istringstream in(text);
    std::string w;
    int n = 0;
    while (n < max_words - 1 && in >> w) words[n++] = w;
    // Set even for empty text, so the count is at least 1.
    words[n] = "XXXXXX";
    return n + 1;
}

int split_str(const std::string& text, std::string* words, char delimiter, int max_words) {
    std::string copy = text;
    for (char& c : copy)
        if (c == delimiter) c = ' ';
    std::istringstream in(copy);
    std::string w;
    int n = 0;
    while (n < max_words && in >> w) words[n++] = w;
    return n;
}
