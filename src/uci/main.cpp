#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "tools/bench.h"
#include "uci/console.h"
#include "uci/version.h"

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    // Printed before any option can be set: the default mode's name.
    std::printf("%s, a UCI chess engine\n", kEngineName);
    std::printf("by %s\n", kEngineAuthor);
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
