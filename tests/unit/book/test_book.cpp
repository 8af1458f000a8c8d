/*
 * Tests the opening book reader against books written byte by byte into a temporary directory made
 * for each test. It covers hashing FEN text to keys, turning move words into text, the search over
 * sorted keys, collecting candidates and choosing by weight in ProbePGBook. SetUp makes the
 * directory and path_, WriteBook fills path_ with sorted 16-byte big-endian entries plus optional
 * trailing bytes, and Probe calls ProbePGBook on that path, so each test writes its book before
 * probing. AddNeighbours places entries of other keys around the probed run, and TearDown deletes
 * the directory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "book/book.h"
#include "board/move.h"
#include "board/position.h"
#include "test_support.h"

namespace {
namespace fs = std::filesystem;

const char* const kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Sentinel stored in the move output before a probe; the tests for absent, missing and illegal
// entries check that it is still there afterwards.
constexpr unsigned kUntouched = 0xdeadbeef;

// Book move word from UCI-like squares: "e2e4" and an optional promotion field.
uint16_t BookMove(const std::string& text, int promote = 0) {
    const int from_file = text[0] - 'a', from_rank = text[1] - '1';
    const int to_file = text[2] - 'a', to_rank = text[3] - '1';
    // The word packs to_file in bits 0-2, to_rank in 3-5, from_file in 6-8, from_rank in 9-11 and
    // promote from bit 12; for e2e4, from is rank 1 file 4 and to is rank 3 file 4, giving 512 +
    // 256 + 24 + 4 = 796.
    return static_cast<uint16_t>((promote << 12) | (from_rank << 9) | (from_file << 6) | (to_rank << 3) |
                                 to_file);
}

class BookTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureEngineTables();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The name joins the process id and the test name, so separate tests and concurrently
        // running test binaries write to different books.
        dir_ = fs::temp_directory_path() /
               ("zem_book_" + std::to_string(::getpid()) + "_" + info->name());
        fs::create_directories(dir_);
        path_ = (dir_ / "book.bin").string();
    }
    // Removes the directory together with every book the test wrote into it.
    void TearDown() override { fs::remove_all(dir_); }

    // Writes the entries big-endian, sorted by key (a stable sort keeps each run's order).
    void WriteBook(std::vector<BookEntry> entries, const std::string& tail = "") {
        // Sorting on key alone keeps equal-key entries in the order given, which is the order the
        // candidate-list and tie-breaking tests expect.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const BookEntry& a, const BookEntry& b) { return a.key < b.key; });
        // Truncating lets a loop of cases rewrite the same path, each book fully replacing the
        // previous one.
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        for (const auto& e : entries) {
            unsigned char buf[16];
            // Byte 0 takes bits 56 to 63 of the key, so keys are stored most significant byte
            // first; move and weight follow as two bytes each and learn as four, 16 bytes per
            // entry.
            for (int i = 0; i < 8; ++i) buf[i] = static_cast<unsigned char>(e.key >> (56 - 8 * i));
            buf[8] = static_cast<unsigned char>(e.move >> 8);
            buf[9] = static_cast<unsigned char>(e.move);
            buf[10] = static_cast<unsigned char>(e.weight >> 8);
            buf[11] = static_cast<unsigned char>(e.weight);
            for (int i = 0; i < 4; ++i) buf[12 + i] = static_cast<unsigned char>(e.learn >> (24 - 8 * i));
            out.write(reinterpret_cast<const char*>(buf), sizeof buf);
        }
        // Raw extra bytes after the entries build files whose size is not a whole number of
        // entries; the default empty tail writes nothing.
        out << tail;
    }

    // Probes the book for the position; found tells whether it gave a move.
    BookLookup Probe(Position& pos, bool& found, unsigned& move) {
        // The result is Found, NoPosition or NoFile, and the tests expect move to be written only
        // on Found.
        const BookLookup result = book_.ProbePGBook(pos, path_.c_str(), move);
        found = result == BookLookup::Found;
        return result;
    }

    // Entries of other positions just below and above the key, with weights that would win.
    static void AddNeighbours(std::vector<BookEntry>& book, U64 key) {
        // Keys one below and one above sit directly beside the probed run once sorted, with large
        // weights, so a lookup that read past its run would surface g1f3 or b1c3.
        book.push_back({key - 1, BookMove("g1f3"), 9000, 0});
        book.push_back({key + 1, BookMove("b1c3"), 9000, 0});
    }

    PolyglotBook book_;
    fs::path dir_;
    std::string path_;
};

// Fixed keys for the start position and two later positions, one with an e3 and one with an f6
// en-passant square; a change to the random table or to how the fields are combined changes them.
TEST_F(BookTest, KeysOfPublishedPositions) {
    const struct {
        const char* fen;
        U64 key;
    } cases[] = {
        {kStartFen, 0x463B96181691FC9CULL},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823C9B50FD114196ULL},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0x22A48B5A8E47FF78ULL},
    };
    for (const auto& c : cases) EXPECT_EQ(c.key, book_.hash(c.fen)) << c.fen;
}

// The en-passant number enters only when a pawn of the side to move stands beside the square.
TEST_F(BookTest, EnPassantKeyNeedsAnAdjacentPawnOfTheMover) {
    const struct {
        const char* placement;
        const char* side;
        const char* ep;
        int ep_file;
        bool counts;
    } cases[] = {
        {"4k3/8/8/8/1pP5/8/8/4K3", "b", "c3", 2, true},    // black pawn b4 beside c3
        {"4k3/8/8/8/2Pp4/8/8/4K3", "b", "c3", 2, true},    // black pawn d4 beside c3
        {"4k3/8/8/8/P1P5/8/8/4K3", "b", "c3", 2, false},   // only white pawns beside
        {"4k3/8/8/8/Pp6/8/8/4K3", "b", "a3", 0, true},     // a-file: only file b looks
        {"4k3/8/8/8/P6p/8/8/4K3", "b", "a3", 0, false},    // no wrap from a to h
        {"4k3/8/8/6Pp/8/8/8/4K3", "w", "h6", 7, true},     // h-file: only file g looks
        {"4k3/8/8/P6p/8/8/8/4K3", "w", "h6", 7, false},    // no wrap from h to a
        {"4k3/8/6P1/7p/8/8/8/4K3", "w", "h6", 7, false},   // white pawn on the wrong rank
    };
    for (const auto& c : cases) {
        // The head carries placement, side and a dash for castling, so the two FENs differ only in
        // the en-passant field.
        const std::string head = std::string(c.placement) + " " + c.side + " - ";
        const std::string with_ep = head + c.ep + " 0 1";
        // Taking the key with no en-passant square as the baseline, the field must add exactly the
        // file's table entry when counts is set and nothing otherwise.
        const U64 expected = book_.hash((head + "- 0 1").c_str()) ^ (c.counts ? Random64_PG[772 + c.ep_file] : 0);
        EXPECT_EQ(expected, book_.hash(with_ep.c_str())) << with_ep;
    }
}

// Squares past the board edge are dropped rather than written outside the grid.
TEST_F(BookTest, MalformedFenStaysOnTheBoard) {
    // Empty text hashes to zero, with nothing folded into the key.
    EXPECT_EQ(0u, book_.hash(""));
    // Twelve pawns on the eighth rank give the same key as eight: the four past file h are
    // dropped.
    EXPECT_EQ(book_.hash("PPPPPPPP/8/8/8/8/8/8/8 w"), book_.hash("PPPPPPPPPPPP/8/8/8/8/8/8/8 w"));
    // A ninth rank and its pieces add nothing to an empty board.
    EXPECT_EQ(book_.hash("8/8/8/8/8/8/8/8 w"), book_.hash("8/8/8/8/8/8/8/8/PPPP/kK w"));
    // Digits that skip past the edge and the letters after them add nothing either.
    EXPECT_EQ(book_.hash("8/8/8/8/8/8/8/8 w"), book_.hash("88888888xyz/8/8/8/8/8/8/8 w"));
    // An en-passant square off the board counts as none.
    EXPECT_EQ(book_.hash("4k3/8/8/8/8/8/8/4K3 w - -"), book_.hash("4k3/8/8/8/8/8/8/4K3 w - z9"));
    // An overlong placement is cut at 72 characters; the rest is read as the side and castling
    // fields, so the "w KQkq" after it never counts.
    const std::string long_fen = std::string(100, '/') + " w KQkq";
    EXPECT_EQ(0u, book_.hash(long_fen.c_str()));
}

TEST_F(BookTest, MoveTextOfBookMoves) {
    const struct {
        uint16_t move;
        const char* text;
    } cases[] = {
        {BookMove("e2e4"), "e2e4"},      {BookMove("e1h1"), "e1g1"},    {BookMove("e1a1"), "e1c1"},
        {BookMove("e8h8"), "e8g8"},      {BookMove("e8a8"), "e8c8"},    {BookMove("h1e1"), "h1e1"},
        {BookMove("e7e8", 4), "e7e8q"}, {BookMove("a2a1", 1), "a2a1n"}, {BookMove("b7c8", 3), "b7c8r"},
        {BookMove("g7g8", 2), "g7g8b"}, {BookMove("g7g8", 7), "g7g8"},
    };
    // King moves from e1 or e8 onto a rook corner become castling text, e1h1 as e1g1 and e8a8 as
    // e8c8, while h1e1 stays as written; promotion fields 1 to 4 add n, b, r and q, and 7 adds
    // nothing.
    for (const auto& c : cases) {
        // BOOK_MOVE_TEXT sizes the buffer that move_to_string writes into.
        char text[BOOK_MOVE_TEXT];
        book_.move_to_string(text, c.move);
        EXPECT_STREQ(c.text, text);
    }
}

// The lower bound over sorted keys with runs, for books of many sizes.
TEST_F(BookTest, FindKeyReturnsFirstEntryNotBelowTheKey) {
    for (int size : {1, 2, 3, 4, 5, 16, 17, 100, 1000}) {
        std::vector<BookEntry> entries;
        for (int i = 0; i < size; ++i)
            entries.push_back({static_cast<U64>(10 * (i / 3 + 1)), static_cast<uint16_t>(i), 0, 0});
        WriteBook(entries);
        // The unique_ptr closes the file even when an ASSERT returns early from the test.
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path_.c_str(), "rb"), std::fclose);
        ASSERT_NE(nullptr, file);
        FILE* f = file.get();
        const U64 max_key = entries.back().key;
        // Every key from 0 to five past the largest is probed, covering keys below all, inside
        // runs, between runs and above all.
        for (U64 key = 0; key <= max_key + 5; ++key) {
            BookEntry got{};
            const int index = book_.find_key(f, key, &got);
            const auto it = std::find_if(entries.begin(), entries.end(),
                                         [&](const BookEntry& e) { return e.key >= key; });
            // The expected index is the first entry whose key is not below the probe, or the last
            // entry when all are below; with five entries keyed 10, 10, 10, 20, 20, key 11 expects
            // index 3 and key 25 index 4.
            const int expected = it == entries.end() ? size - 1 : static_cast<int>(it - entries.begin());
            ASSERT_EQ(expected, index) << "size " << size << " key " << key;
            EXPECT_EQ(entries[expected].key, got.key);
            EXPECT_EQ(entries[expected].move, got.move);
            // The file is left on the next entry, so the run reads on from there.
            BookEntry next{};
            if (expected + 1 < size) {
                // entry_from_file returns 0 after reading an entry and 1 when the file holds no
                // further entry.
                ASSERT_EQ(0, book_.entry_from_file(f, &next));
                EXPECT_EQ(entries[expected + 1].move, next.move);
            } else {
                EXPECT_EQ(1, book_.entry_from_file(f, &next));
            }
        }
    }
}

TEST_F(BookTest, CandidatesInFileOrderWithWeightsAndTotal) {
    const U64 key = book_.hash(kStartFen);
    std::vector<BookEntry> entries = {
        {key, BookMove("e2e4"), 10, 7}, {key, BookMove("d2d4"), 30, 0}, {key, BookMove("e1h1"), 0, 0}};
    AddNeighbours(entries, key);
    WriteBook(entries);
    BookMoves list;
    // GetPGbookMove works from FEN text and collects every move of the run instead of choosing
    // one.
    ASSERT_TRUE(book_.GetPGbookMove(kStartFen, path_.c_str(), list));
    ASSERT_EQ(3, list.count);
    EXPECT_STREQ("e2e4", list.moves[0]);
    EXPECT_STREQ("d2d4", list.moves[1]);
    EXPECT_STREQ("e1g1", list.moves[2]);
    EXPECT_EQ(10.0, list.weights[0]);
    EXPECT_EQ(30.0, list.weights[1]);
    EXPECT_EQ(0.0, list.weights[2]);
    // The total is the plain sum 10 + 30 + 0.
    EXPECT_EQ(40.0, list.total);
}

// Highest weight wins; on equal weights the first in the file does.
TEST_F(BookTest, ChoosesHighestWeightFirstOnTies) {
    const std::vector<std::string> moves = {"e2e4", "d2d4", "g1f3", "c2c4"};
    const struct {
        std::vector<uint16_t> weights;
        int chosen;
    } cases[] = {
        {{10, 30, 30, 5}, 1}, {{10, 10}, 0}, {{0, 0, 0}, 0}, {{1, 2, 3, 4}, 3}, {{65535, 65534}, 0},
    };
    Position pos;
    const U64 key = book_.hash(kStartFen);
    for (const auto& c : cases) {
        std::vector<BookEntry> entries;
        for (size_t i = 0; i < c.weights.size(); ++i) entries.push_back({key, BookMove(moves[i]), c.weights[i], 0});
        AddNeighbours(entries, key);
        WriteBook(entries);
        bool found = false;
        unsigned move = kUntouched;
        // Each case rewrites the book, so the probe sees only this case's run and its neighbours.
        EXPECT_EQ(BookLookup::Found, Probe(pos, found, move));
        ASSERT_TRUE(found);
        EXPECT_EQ(UciMoveString(move), moves[c.chosen]) << "case chosen " << c.chosen;
    }
}

TEST_F(BookTest, CastlingEntriesBecomeCastlingMoves) {
    const struct {
        const char* fen;
        const char* book;
        unsigned expected;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", WKCASTLE_MOVE},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1a1", WQCASTLE_MOVE},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8h8", BKCASTLE_MOVE},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8a8", BQCASTLE_MOVE},
    };
    for (const auto& c : cases) {
        const U64 key = book_.hash(c.fen);
        std::vector<BookEntry> entries = {{key, BookMove(c.book), 5, 0}};
        AddNeighbours(entries, key);
        WriteBook(entries);
        Position pos;
        // The probe reads the position as well as the book, and the move it returns must be the
        // engine's castling constant, not the king-takes-rook word.
        pos.set_fen(c.fen);
        bool found = false;
        unsigned move = kUntouched;
        Probe(pos, found, move);
        ASSERT_TRUE(found) << c.book;
        EXPECT_EQ(c.expected, move) << c.book;
    }
}

// Only the first 255 entries of a run count: the best one at index 255 is never seen.
TEST_F(BookTest, LongRunOffersOnlyFirst255Entries) {
    const U64 key = book_.hash(kStartFen);
    std::vector<BookEntry> entries;
    for (int i = 0; i < 300; ++i) {
        uint16_t weight = 1;
        std::string text = "a2a3";
        // Index 100 is the best of the first 255 with weight 5, index 254 is the last entry
        // counted, and entries from 255 on carry weight 100 but lie past the limit.
        if (i == 100) weight = 5, text = "d2d4";
        if (i == 254) text = "h2h3";
        if (i >= 255) weight = 100, text = "e2e4";
        entries.push_back({key, BookMove(text), weight, 0});
    }
    AddNeighbours(entries, key);
    WriteBook(entries);

    BookMoves list;
    ASSERT_TRUE(book_.GetPGbookMove(kStartFen, path_.c_str(), list));
    // The test relies on BOOK_MAX_CANDIDATES being the cap of 255.
    EXPECT_EQ(BOOK_MAX_CANDIDATES, list.count);
    EXPECT_STREQ("h2h3", list.moves[254]);
    // The total counts 254 entries of weight 1 plus the single weight 5, so nothing from index 255
    // on was added.
    EXPECT_EQ(254.0 + 5.0, list.total);

    Position pos;
    bool found = false;
    unsigned move = kUntouched;
    Probe(pos, found, move);
    ASSERT_TRUE(found);
    EXPECT_EQ("d2d4", UciMoveString(move));
}

// The last whole entry is found from the end; trailing bytes are not an entry.
TEST_F(BookTest, TrailingBytesAreIgnored) {
    const U64 key = book_.hash(kStartFen);
    // Two 16-byte entries followed by nine 0xff bytes make a 41-byte file; the probed key sits in
    // the last whole entry, so the end of the search must round down to it.
    WriteBook({{key - 5, BookMove("a2a3"), 1, 0}, {key, BookMove("e2e4"), 1, 0}}, std::string(9, '\xff'));
    Position pos;
    bool found = false;
    unsigned move = kUntouched;
    EXPECT_EQ(BookLookup::Found, Probe(pos, found, move));
    ASSERT_TRUE(found);
    EXPECT_EQ("e2e4", UciMoveString(move));
}

TEST_F(BookTest, AbsentPositionsAreNotFound) {
    const U64 key = book_.hash(kStartFen);
    const struct {
        std::vector<BookEntry> entries;
        std::string bytes;
        const char* what;
    } cases[] = {
        {{}, "", "empty file"},
        {{}, std::string(15, '\0'), "file shorter than one entry"},
        {{{key - 1, BookMove("e2e4"), 1, 0}, {key + 1, BookMove("e2e4"), 1, 0}}, "", "key between entries"},
        {{{key + 1, BookMove("e2e4"), 1, 0}, {key + 2, BookMove("e2e4"), 1, 0}}, "", "key below all"},
        {{{key - 2, BookMove("e2e4"), 1, 0}, {key - 1, BookMove("e2e4"), 1, 0}}, "", "key above all"},
    };
    Position pos;
    for (const auto& c : cases) {
        WriteBook(c.entries, c.bytes);
        bool found = true;
        unsigned move = kUntouched;
        // An existing file without the key reports NoPosition, which stays distinct from NoFile.
        EXPECT_EQ(BookLookup::NoPosition, Probe(pos, found, move)) << c.what;
        EXPECT_FALSE(found) << c.what;
        EXPECT_EQ(kUntouched, move) << c.what;
    }
}

TEST_F(BookTest, MissingFileIsReportedAtEveryProbe) {
    path_ = (dir_ / "no_such_book.bin").string();
    Position pos;
    // Probing twice checks that the second probe reports NoFile as well.
    for (int probe = 0; probe < 2; ++probe) {
        bool found = true;
        unsigned move = kUntouched;
        EXPECT_EQ(BookLookup::NoFile, Probe(pos, found, move));
        EXPECT_FALSE(found);
        EXPECT_EQ(kUntouched, move);
    }
}

// A book move that is not legal here is not played, even when it wins on weight.
TEST_F(BookTest, IllegalBookMoveIsRefused) {
    const struct {
        const char* fen;
        const char* book;
        const char* why;
    } cases[] = {
        {kStartFen, "e2e5", "no such pawn move"},
        {kStartFen, "e7e5", "opponent's piece"},
        {kStartFen, "e1h1", "castling through pieces"},
        {kStartFen, "d4d5", "empty from-square"},
        {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", "pinned piece"},
        {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "e1f2", "king into check"},
    };
    for (const auto& c : cases) {
        const U64 key = book_.hash(c.fen);
        // The illegal move outweighs e1d1, yet found must be false even where e1d1 is legal, so a
        // refused top choice does not fall back to the next entry.
        WriteBook({{key, BookMove(c.book), 50, 0}, {key, BookMove("e1d1"), 1, 0}});
        Position pos;
        pos.set_fen(c.fen);
        const std::string before = pos.fen();
        bool found = true;
        unsigned move = kUntouched;
        Probe(pos, found, move);
        EXPECT_FALSE(found) << c.why;
        EXPECT_EQ(kUntouched, move) << c.why;
        // Whatever the legality check does, the position's FEN must be unchanged afterwards.
        EXPECT_EQ(before, pos.fen()) << c.why;
    }
}
}  // namespace
