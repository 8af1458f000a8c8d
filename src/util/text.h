// Text splitters shared by the FEN reader and the option registry.
#pragma once

#include <string>

// Cuts text into at most max_words - 1 words plus the marker "XXXXXX"; returns words + 1.
int strstream_to_str(const std::string& text, std::string* words, int max_words);
// Splits at white space and at the delimiter; stores at most max_words words.
int split_str(const std::string& text, std::string* words, char delimiter, int max_words);
