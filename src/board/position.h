// The position record: mailbox board beside bitboards, counts, rights, key and undo stack.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "board/attack_tables.h"
#include "board/piece.h"

inline constexpr int WKCASTLE_FLAG = 1, WQCASTLE_FLAG = 2, BKCASTLE_FLAG = 4, BQCASTLE_FLAG = 8;
inline constexpr uint8_t KING_CASTLE_FLAGS[2] = {1, 4};
inline constexpr uint8_t QUEEN_CASTLE_FLAGS[2] = {2, 8};

inline constexpr int NO_ENPASS = 255;
inline constexpr int MAX_UNDO = 512;
// Reversible plies the working position keeps for repetition tests.
inline constexpr int KEPT_HISTORY = 100;

struct UndoRecord {
    unsigned int move;
    U64 hash_key;
    int ep_square;
    int castling;
    int halfmove_clock;
    unsigned int changes[4];
};

struct Position {
    int board[64];
    int ep_square;
    uint8_t castling;
    int king_square[2];
    int halfmove_clock;
    int turn;
    U64 hash_key;
    int piece_count[13];
    int side_count[2];
    int material[2];
    U64 occupied_bb;
    U64 colour_bb[2];
    U64 piece_bb[13];
    int undo_count;
    UndoRecord undo_stack[MAX_UNDO];
    // Scratch of the evaluation; set-up and make/unmake leave them alone.
    int pst_opening;
    int pst_endgame;
    int pawn_file_bits[2][16];

    Position();
    void set_start();
    void set_fen(const std::string& fen);
    int write_fen(char* out) const;
    std::string fen() const;
    void copy_from(const Position& other);
    bool in_check(int colour) const;
    bool check_consistency();
    // Drops undo records that repetition tests can no longer use, keeping the last
    // min(halfmove_clock, KEPT_HISTORY) so a long game never fills the stack.
    void trim_undo_stack();
};

namespace posdetail {
constexpr U64 splitmix(U64& state) {
    U64 z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
struct ZobristData {
    std::array<std::array<U64, 13>, 64> sq{};
    std::array<U64, 2> player{};
    std::array<U64, 256> ep{};
    std::array<U64, 16> krex{};
};
// Fixed numbers computed by the compiler from a fixed seed; empty squares, white to move and
// "no en-passant square" stay 0.
constexpr ZobristData make_zobrist() {
    ZobristData z{};
    U64 state = 0x5a454d4348455353ULL;
    for (int s = 0; s < 64; ++s)
        for (int p = 1; p < 13; ++p) z.sq[s][p] = splitmix(state);
    z.player[1] = splitmix(state);
    for (int s = 0; s < 64; ++s) z.ep[s] = splitmix(state);
    for (int c = 0; c < 16; ++c) z.krex[c] = splitmix(state);
    return z;
}
inline constexpr ZobristData kZobrist = make_zobrist();
}  // namespace posdetail

// Zobrist tables of the board's own key.
inline constexpr const auto& ZobristSq = posdetail::kZobrist.sq;
inline constexpr const auto& ZobristPlayer = posdetail::kZobrist.player;
inline constexpr const auto& ZobristEp = posdetail::kZobrist.ep;
inline constexpr const auto& ZobristKrex = posdetail::kZobrist.krex;

void BoardFromFen(const std::string& placement, const std::string& side, const std::string& castling,
                  const std::string& enpassant, const std::string& halfmove, const std::string& fullmove,
                  Position& pos);
int WriteFen(const Position& pos, char* out);
U64 ComputeKey(Position& pos);

// Attacks on a square by the men of the position.
U64 PieceAttackTo_NoFriendFire(const Position& pos, int piece, int sq);
bool AttackedByColor(const Position& pos, int colour, int sq);
U64 AttackedBitboardByColor(const Position& pos, int colour, int sq, bool with_king);
U64 AttackedBy(const Position& pos, int sq);

// True when side has a knight, bishop, rook or queen: without one, zugzwang makes a null move unsafe.
inline bool HasPieces(const Position& b, int side) {
    return b.piece_count[PieceOf[side][2]] + b.piece_count[PieceOf[side][3]] + b.piece_count[PieceOf[side][4]] +
               b.piece_count[PieceOf[side][5]] > 0;
}

// True when the position can be searched: exactly one king per colour, at most 16 men per
// colour, and the side not to move is not in check.
bool PositionIsPlayable(const Position& pos);

// FEN text needs at most this many bytes including the terminator.
inline constexpr int FEN_BUFFER = 128;
