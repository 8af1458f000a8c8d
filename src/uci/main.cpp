#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "tools/bench.h"
#include "uci/console.h"

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::fputs("ZemChess 2.6, a UCI chess engine\n", stdout);
    std::fputs("by Idris Mallo\n", stdout);
    std::fputs("Type \"uci\" to start, \"quit\" to leave.\n", stdout);
    StdoutLines out;
    Engine engine(out, out);
    if (argc == 2 && std::strcmp(argv[1], "bench") == 0) {
        PrintBench(engine);
        return 0;
    }
    UciConsole console(engine);
    console.Loop();
    return 0;
}
