/*
 * Unbuffers both streams so replies leave at once, prints a banner, initializes, then runs the UCI
 * command loop.
 */
#include <cstdio>

#include "uci.h"

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::fputs("ZemChess 2.6, a UCI chess engine\n", stdout);
    std::fputs("by Idris Mallo\n", stdout);
    std::fputs("Type \"uci\" to start, \"quit\" to leave.\n", stdout);
    InitAll();
    uci_console.InitUci();
    uci_console.UciLoop();
    return 0;
}
