#include <cstdio>

#include "engine/engine.h"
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
