#include <cstdio>

#include "engine/engine.h"
#include "uci/console.h"

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::fputs("ZemChess 2.6, a UCI chess engine\n", stdout);
    std::fputs("by Idris Mallo\n", stdout);
    std::fputs("Type \"uci\" to start, \"quit\" to leave.\n", stdout);
    StdoutLines out;
    Engine engine(out, out);
    UciConsole console(engine);
    // Each argument is a console line ("zemchess bench", "zemchess 'genfens 10 seed 1' quit"),
    // then the program ends.
    if (argc > 1) {
        for (int i = 1; i < argc; ++i)
            if (!console.RunLine(argv[i])) return 0;
        engine.quit();
        return 0;
    }
    console.Loop();
    return 0;
}
