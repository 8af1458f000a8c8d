#include <cstdio>
#include <cstring>

#include "uci/console.h"

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::fputs("ZemChess 2.6, a UCI chess engine\n", stdout);
    std::fputs("by Idris Mallo\n", stdout);
    std::fputs("Type \"uci\" to start, \"quit\" to leave.\n", stdout);
    InitAll();
    if (argc == 2 && std::strcmp(argv[1], "bench") == 0) {
        UciConsole_t::RunBench();
        return 0;
    }
    uci_console.InitUci();
    uci_console.UciLoop();
    return 0;
}
