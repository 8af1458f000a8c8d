#include "test_support.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "bitboard.h"
#include "move.h"
#include "uci.h"

void EnsureEngineTables() { InitAll(); }

std::vector<PerftCase> LoadPerftSuite() {
    std::vector<PerftCase> suite;
    std::ifstream in(std::string(ZEM_TEST_DATA) + "/perft.epd");
    std::string line;
    while (std::getline(in, line)) {
        auto semi = line.find(';');
        if (semi == std::string::npos) continue;
        PerftCase c;
        c.fen = line.substr(0, semi);
        while (!c.fen.empty() && c.fen.back() == ' ') c.fen.pop_back();
        std::istringstream rest(line.substr(semi));
        std::string tag;
        unsigned long long n;
        while (rest >> tag >> n) c.counts.push_back(n);
        suite.push_back(c);
    }
    return suite;
}
