/*
 * Console test tools for move generation, make/unmake, static exchange and evaluation. Perft
 * counts legal leaf nodes by making each generated move and dropping those that leave the mover in
 * check; PerformanceTest times it on a heap copy of the root. The file-driven tests read records
 * word by word into a heap Position and skip records that record_fits refuses. They then compare
 * generator tallies, DoMove results or exchange gains with the record and print each mismatch with
 * a board dump. The remaining functions print a position's boards, its captures and legal moves,
 * and the move-word bit tables.
 */
#include "tools/diagnostics.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "util/clock.h"
#include "eval/evaluation.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/move_generation.h"
#include "tools/board_text.h"
#include "tools/see.h"

namespace {
// What an empty FEN text sets up: no men, White to move, no rights.
constexpr const char* kEmptyBoardFen = "8/8/8/8/8/8/8/8 w - - 0 1";
}  // namespace

// Depth 0 counts the position itself as 1. Each generated move is made, counted only if the mover
// is not left in check, and unmade, so pos ends as it began. At depth 1 a legal move adds 1
// without recursing.
unsigned long long Perft(Position& pos, int depth) {
    if (depth <= 0) return 1;
    MoveList list;
    GenerateMoves(pos.turn, pos, list);
    // The mover is saved before DoMove, because after the move the other side is to move and
    // pos.turn no longer names the king to test.
    const int us = pos.turn;
    unsigned long long n = 0;
    for (int i = 0; i < list.count; ++i) {
        DoMove(pos, list.entries[i].move);
        if (!pos.in_check(us)) n += depth == 1 ? 1 : Perft(pos, depth - 1);
        UndoMove(pos);
    }
    return n;
}

void PerformanceTest(const Position& root, int depth) {
    // Each call has a position of its own, on the heap: the record is too large for the stack.
    auto owned = std::make_unique<Position>();
    Position& pos = *owned;
    // Perft makes and unmakes moves on this copy, so the const root is never touched.
    pos.copy_from(root);
    const std::string fen = root.fen();
    const int64_t start = NowMs();
    const unsigned long long nodes = Perft(pos, depth);
    const unsigned long long t = static_cast<unsigned long long>(NowMs() - start);
    // Seconds round down with a floor of 1, so nodes/second never divides by zero: 2,500 ms counts
    // as 2 s and 400 ms as 1 s.
    const unsigned long long secs = t / 1000 ? t / 1000 : 1;
    std::printf("======== Performance Testing depth = %d ========\n", depth);
    std::printf(" position: %s\n", fen.c_str());
    std::printf(" nodes = %llu\n", nodes);
    for (const char* kind : {"capture", "ep", "castle", "promotion", "check", "checkmate"})
        std::printf(" %s = %llu\n", kind, 0ULL);
    std::printf(" time cost (ms) = %llu\n", t);
    std::printf(" nodes/second = %llu\n", nodes / secs);
    std::printf("-------- Performance Testing depth = %d -------\n", depth);
}

// Dumps the text board, then the occupancy board and both colour boards, then one board per piece
// code 0..12.
void ShowBoardCommand(const Position& pos) {
    PrintBoard(pos);
    PrintBitboard(pos.occupied_bb);
    PrintBitboard(pos.colour_bb[0]);
    PrintBitboard(pos.colour_bb[1]);
    for (int p = 0; p <= 12; ++p) {
        std::printf("piece = %d.\n", p);
        PrintPieceBitboard(pos, p);
    }
}

void ListCaptureMoves(const Position& pos) {
    MoveList list;
    // Captures come straight from the generator with no legality check, so a capture that leaves
    // the mover's king attacked is listed too.
    GenerateCaptures(pos.turn, pos, list);
    std::printf("Number of Capture moves: %d\n", list.count);
    for (int i = 0; i < list.count; ++i) PrintMoveDescription(list.entries[i].move);
}

void ListAllMoves(Position& pos) {
    MoveList list;
    GenerateMoves(pos.turn, pos, list);
    std::printf("Number of moves: %d\n", list.count);
    const int us = pos.turn;
    for (int i = 0; i < list.count; ++i) {
        // Stops once the undo stack is full, since each DoMove pushes one entry.
        if (pos.undo_count >= MAX_UNDO) break;
        DoMove(pos, list.entries[i].move);
        if (!pos.in_check(us)) PrintMoveDescription(list.entries[i].move);
        UndoMove(pos);
    }
}

// Each line of the file is read as a FEN. The line and its uncached evaluation go to standard
// output, and the score alone, one per line, goes to zemevtest.log when that file opens.
void EvalTest(const char* file) {
    std::ifstream in(file);
    if (!in) {
        std::fputs("File not found!\n", stdout);
        return;
    }
    std::FILE* log = std::fopen("zemevtest.log", "w");
    auto owned = std::make_unique<Position>();
    Position& pos = *owned;
    std::string line;
    for (;;) {
        // The read that meets the end of the file is processed too, so a final line end
        // yields one more (empty) record.
        std::getline(in, line);
        const bool last = !in || in.eof();
        // Lines longer than 4096 characters are cut to their first 4096 before parsing.
        if (line.size() > 4096) line.resize(4096);
        // A record without a field stands for the board an empty FEN describes, not for the
        // previous line's position.
        const bool blank = line.find_first_not_of(" \t\r") == std::string::npos;
        pos.set_fen(blank ? kEmptyBoardFen : line);
        const int score = eval::EvaluateUncached(pos);
        std::printf("%s %d\n", line.c_str(), score);
        if (log) std::fprintf(log, "%d\n", score);
        if (last) break;
    }
    std::fputs("Test finished.\n", stdout);
    if (log) std::fclose(log);
}

namespace {
// Reads count words; false when the file ends before all were read.
bool read_words(std::ifstream& in, std::string* words, int count) {
    // Each word longer than 255 characters is cut to 255.
    for (int i = 0; i < count; ++i) {
        if (!(in >> words[i])) return false;
        if (words[i].size() > 255) words[i].resize(255);
    }
    return true;
}

// Stops at the first value that fails to parse. The stream is left failed, which ends the caller's
// read loop.
bool read_ints(std::ifstream& in, int* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!(in >> values[i])) return false;
    return true;
}

// A record the file tests can work on: the generator's list has room for every position with at
// most 16 men a side, and make/unmake keep one king square a side, so each side needs one king.
bool record_fits(const Position& pos) {
    return pos.side_count[0] <= 16 && pos.side_count[1] <= 16 && pos.piece_count[wKing] == 1 && pos.piece_count[bKing] == 1;
}

bool is_generated(const Position& pos, unsigned int move) {
    MoveList list;
    GenerateMoves(pos.turn, pos, list);
    for (int i = 0; i < list.count; ++i)
        if (list.entries[i].move == move && MoveToPiece(move) != wKing && MoveToPiece(move) != bKing) return true;
    return false;
}

// Rebuilds a six-field FEN from the words read, with one space between fields.
std::string join6(const std::string* w) { return w[0] + " " + w[1] + " " + w[2] + " " + w[3] + " " + w[4] + " " + w[5]; }
}  // namespace

// Each record is six FEN words and eleven counts: legal moves, captures, en passant, castles and
// promotions, then six per-piece-type counts that are only printed on failure. The file is read
// from the working directory.
void GenNumTest() {
    std::ifstream in("gen_move_num.txt");
    if (!in) {
        std::fputs("where is the file?\n", stdout);
        return;
    }
    auto owned = std::make_unique<Position>();
    Position& pos = *owned;
    int n_error = 0, n_right = 0;
    std::string w[6];
    int ref[11];
    MoveList list;
    U64 kept_bits[MAX_MOVES];
    int kept_ksq[MAX_MOVES];
    while (read_words(in, w, 6) && read_ints(in, ref, 11)) {
        const std::string fen = join6(w);
        std::printf("Processing: %s\n", fen.c_str());
        pos.set_fen(fen);
        if (!record_fits(pos)) {
            std::fputs("Error: invalid position\n", stderr);
            ++n_error;
            continue;
        }
        const int us = pos.turn;
        GenerateMoves(us, pos, list);
        pos.check_consistency();
        int legal = 0, cap = 0, ep = 0, cas = 0, pro = 0, by_type[7] = {};
        for (int i = 0; i < list.count; ++i) {
            const unsigned int m = list.entries[i].move;
            // A move that captures a king is not made and adds to no tally. Its snapshot is the
            // position before any move.
            if (MoveToPiece(m) == wKing || MoveToPiece(m) == bKing) {
                kept_bits[i] = pos.occupied_bb;
                kept_ksq[i] = pos.king_square[us];
                std::fputs("check!\n", stdout);
                continue;
            }
            DoMove(pos, m);
            if (pos.in_check(us)) {
                std::fputs("check!\n", stdout);
            } else {
                ++legal;
                if (MoveToPiece(m) || IsEpMove(m)) ++cap;
                if (IsEpMove(m)) ++ep;
                if (IsCastleMove(m)) ++cas;
                if (IsPromoteMove(m)) ++pro;
                ++by_type[PieceTypeOf[MoveFromPiece(m)]];
            }
            // Occupancy and king square are kept after each move, so a failing record can show
            // rook and bishop rays onto that king square for every move.
            kept_bits[i] = pos.occupied_bb;
            kept_ksq[i] = pos.king_square[us];
            UndoMove(pos);
            pos.check_consistency();
        }
        // cap already includes en passant captures, and the reference en passant count is added
        // again before comparing with ref[1]. For example, 3 ordinary captures and 1 en passant
        // give cap 4, and with ref[2] = 1 the sum 5 must equal ref[1].
        const bool pass = legal == ref[0] && cap + ref[2] == ref[1] && ep == ref[2] && cas == ref[3] && pro == ref[4];
        if (pass) {
            ++n_right;
            continue;
        }
        ++n_error;
        std::printf("error : %d. %d (%d) != %d\n", n_error, ref[0], list.count, legal);
        std::printf("%s\n", fen.c_str());
        std::printf("%s\n", fen.c_str());
        PrintBoard(pos);
        for (int i = 0; i < list.count; ++i) {
            std::fputs("~~~~~~~~~~~~~~~~~~~~~~~~~~~\n", stdout);
            PrintBitboard(kept_bits[i]);
            PrintMoveDescription(list.entries[i].move);
            std::printf("ksq = %d\n", kept_ksq[i]);
            PrintBitboard(RookAttackTo(kept_bits[i], kept_ksq[i]));
            PrintBitboard(BishopAttackTo(kept_bits[i], kept_ksq[i]));
            std::fputs("~~~~~~~~~~~~~~~~~~~~~~~~~~~\n", stdout);
        }
        std::fputs(" lable:   cap ep  cas pro   pmv nmv bmv rmv qmv kmv\n", stdout);
        std::printf("  stan:   %3d %3d %3d %3d   %3d %3d %3d %3d %3d %3d\n", ref[1], ref[2], ref[3], ref[4], ref[5],
                    ref[6], ref[7], ref[8], ref[9], ref[10]);
        std::printf("  mine:   %3d %3d %3d %3d   %3d %3d %3d %3d %3d %3d\n", cap + ref[2], ep, cas, pro, by_type[1],
                    by_type[2], by_type[3], by_type[4], by_type[5], by_type[6]);
    }
    std::printf("n_error : %d\n", n_error);
    std::printf("n_right : %d\n", n_right);
}

// Each record is 13 words: a six-word FEN, a move in UCI text, then the six-word FEN expected
// after the move.
void DomoveTest() {
    std::ifstream in("do_move_test.txt");
    if (!in) {
        std::fputs("where is the file?\n", stdout);
        return;
    }
    auto owned = std::make_unique<Position>();
    Position& pos = *owned;
    int n_error = 0, n_right = 0, bad_fen = 0, bad_turn = 0, bad_ep = 0, bad_castle = 0;
    std::string w[13];
    while (read_words(in, w, 13)) {
        const std::string fen = join6(w);
        std::printf("Processing: %s\n", fen.c_str());
        pos.set_fen(fen);
        const std::string& mtext = w[6];
        const int us = pos.turn;
        const unsigned int m = ParseUciMove(mtext, pos);
        // Only a generated move can be made safely; anything else is a failing record.
        if (!record_fits(pos) || !is_generated(pos, m)) {
            ++n_error;
            std::printf("error : %d\n", n_error);
            std::printf("%s\n%s\n", fen.c_str(), mtext.c_str());
            continue;
        }
        DoMove(pos, m);
        // A move that leaves the mover's king attacked is unmade and counted as an error without
        // comparing FENs.
        if (pos.in_check(us)) {
            PrintBoard(pos);  // the position the move leads to, where its king stands attacked
            UndoMove(pos);
            std::printf("Move to do: %s\n", mtext.c_str());
            std::fputs("What? This is king attacking move, which is invalid!\n", stderr);
            ++n_error;
            continue;
        }
        char after[FEN_BUFFER];
        pos.write_fen(after);
        std::string got[6];
        {
            std::string s(after);
            size_t start = 0;
            // Splits the written FEN at spaces into six fields. Any field past the end of the text
            // comes out empty.
            for (int i = 0; i < 6; ++i) {
                size_t end = s.find(' ', start);
                got[i] = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
                start = end == std::string::npos ? s.size() : end + 1;
            }
        }
        // Undone before comparing, so the failure dump's PrintBoard shows the position before the
        // move.
        UndoMove(pos);
        const std::string* exp = w + 7;
        // Only placement, side to move, castling and en passant fields are compared. The halfmove
        // and fullmove clocks are not.
        const bool f0 = got[0] == exp[0], f1 = got[1] == exp[1], f2 = got[2] == exp[2], f3 = got[3] == exp[3];
        bad_fen += !f0;
        bad_turn += !f1;
        bad_castle += !f2;
        bad_ep += !f3;
        if (f0 && f1 && f2 && f3) {
            ++n_right;
            continue;
        }
        ++n_error;
        std::printf("error : %d\n", n_error);
        std::printf("%s\n", fen.c_str());
        std::printf("%s\n", mtext.c_str());
        std::printf("Is normal move = %d\n", (m & MOVE_SPECIAL_MASK) ? 0 : 1);
        std::printf("Is castle move = %d\n", IsCastleMove(m) ? 1 : 0);
        std::printf("Is ep move = %d\n", IsEpMove(m) ? 1 : 0);
        PrintBoard(pos);
        std::printf("%s\n", join6(exp).c_str());
        std::printf("%s\n", join6(got).c_str());
    }
    std::printf("fen:%d, turn:%d, ep:%d, castle:%d\n", bad_fen, bad_turn, bad_ep, bad_castle);
    std::printf("n_error : %d\n", n_error);
    std::printf("n_right : %d\n", n_right);
}

// For each FEN record, prints SeeTestGain for every generated move. Moves are ordered by the key
// from*64+to; for example, from 12 to 28 gives 796.
void SeeTest(const std::string& file) {
    std::ifstream in(file);
    if (!in) {
        std::fputs("File not found!\n", stdout);
        return;
    }
    auto owned = std::make_unique<Position>();
    Position& pos = *owned;
    std::string w[6];
    MoveList list;
    while (read_words(in, w, 6)) {
        pos.set_fen(join6(w));
        std::printf("%s\n", join6(w).c_str());
        if (!record_fits(pos)) {
            std::fputs("Error: invalid position\n", stderr);
            continue;
        }
        GenerateMoves(pos.turn, pos, list);
        unsigned int moves[MAX_MOVES];
        const int n = list.count;
        for (int i = 0; i < n; ++i) moves[i] = list.entries[i].move;
        // Largest from x 64 + to first.
        for (int i = 1; i < n; ++i)
            for (int j = i; j > 0; --j) {
                const int a = MoveFromSq(moves[j - 1]) * 64 + MoveToSq(moves[j - 1]);
                const int b = MoveFromSq(moves[j]) * 64 + MoveToSq(moves[j]);
                // This is an insertion sort that stops at the first earlier move whose key is not
                // smaller. Equal keys, such as promotion choices on the same squares, keep
                // generator order.
                if (b <= a) break;
                std::swap(moves[j - 1], moves[j]);
            }
        for (int i = 0; i < n; ++i)
            std::printf("%d->%d: %d\n", MoveFromSq(moves[i]), MoveToSq(moves[i]),
                        SeeTestGain(pos, MoveFromSq(moves[i]), MoveToSq(moves[i])));
    }
}

void MoveUnitTest() {
    // The square and piece tables printed below are filled by InitMoveBit, so it runs first.
    InitMoveBit();
    std::fputs("Const moves:\n", stdout);
    const unsigned int consts[] = {0xF000,    0xF0000,   0x3F,       0xFC0,      0x200000,   0x3C00000,
                                   0x400000,  0x800000,  0x1000000,  0x2000000,  0x3C000000, 0x4000000,
                                   0x8000000, 0x10000000, 0x20000000, WKCASTLE_MOVE, WQCASTLE_MOVE,
                                   BKCASTLE_MOVE, BQCASTLE_MOVE, 0};
    for (unsigned int c : consts) PrintMoveBits(c);
    std::fputs("Square move bits:\n", stdout);
    for (int s = 0; s < 64; ++s) {
        std::printf("sq = %d\n", s);
        PrintMoveBits(MOVE_FROM_SQ_BIT[s]);
        PrintMoveBits(MOVE_TO_SQ_BIT[s]);
    }
    std::fputs("Piece move bits:\n", stdout);
    // Each piece code 0..12 prints its moving-piece bits and then its captured-piece bits.
    for (int p = 0; p <= 12; ++p) {
        std::printf("piece = %d\n", p);
        PrintMoveBits(MOVE_FROM_PIECE_BIT[p]);
        PrintMoveBits(MOVE_TO_PIECE_BIT[p]);
    }
}
