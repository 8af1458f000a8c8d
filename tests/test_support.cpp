/*
 * Test helpers for the charboard_typ board: table set-up through InitAll, perft cases from
 * perft.epd, and a field-by-field comparison of two boards.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "board/attack_tables.h"
#include "board/move.h"
#include "uci/console.h"

void EnsureEngineTables() { InitAll(); }

// Always reads perft.epd from the test data folder; lines without ';' are skipped, and counts are
// read as tag and number pairs until one fails.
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

// Compares the fields make and unmake restore, pieces 1 to 12 included; a failed assertion returns
// from here only, so callers must check for fatal failures.
void ExpectSameRecord(const charboard_typ& a, const charboard_typ& b, const std::string& where) {
    SCOPED_TRACE(where);
    ASSERT_EQ(0, std::memcmp(a.board, b.board, sizeof a.board));
    ASSERT_EQ(a.enpass, b.enpass);
    ASSERT_EQ(a.castle, b.castle);
    ASSERT_EQ(a.king_square[0], b.king_square[0]);
    ASSERT_EQ(a.king_square[1], b.king_square[1]);
    ASSERT_EQ(a.cap50, b.cap50);
    ASSERT_EQ(a.turn, b.turn);
    ASSERT_EQ(a.hash_key, b.hash_key);
    for (int p = 1; p <= 12; ++p) {
        ASSERT_EQ(a.npiece[p], b.npiece[p]) << "piece " << p;
        ASSERT_EQ(a.pbitpos[p], b.pbitpos[p]) << "piece " << p;
    }
    ASSERT_EQ(a.side_npiece[0], b.side_npiece[0]);
    ASSERT_EQ(a.side_npiece[1], b.side_npiece[1]);
    ASSERT_EQ(a.material[0], b.material[0]);
    ASSERT_EQ(a.material[1], b.material[1]);
    ASSERT_EQ(a.abitpos, b.abitpos);
    ASSERT_EQ(a.cbitpos[0], b.cbitpos[0]);
    ASSERT_EQ(a.cbitpos[1], b.cbitpos[1]);
    ASSERT_EQ(a.length, b.length);
}
