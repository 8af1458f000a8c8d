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
// Castling rights by index: white king side, white queen side, black king side, black queen side.
inline constexpr uint8_t CASTLE_RIGHT_FLAG[4] = {WKCASTLE_FLAG, WQCASTLE_FLAG, BKCASTLE_FLAG, BQCASTLE_FLAG};
// Where king and rook land, whatever squares they start on.
inline constexpr int CASTLE_KING_TARGET[4] = {6, 2, 62, 58};
inline constexpr int CASTLE_ROOK_TARGET[4] = {5, 3, 61, 59};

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
    // The game's move number: the FEN's, counted on by the moves of "position ... moves". The
    // search's own moves leave it alone; the clock plans with it.
    int fullmove_number;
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
    // Castling as set up from the FEN, fixed for the game: chess960 writes and reads a castle
    // as the king taking its own rook. Make and unmake only read these.
    bool chess960;
    uint8_t castle_rook_square[4];
    // Rights a move keeps when it leaves or enters the square (a king's or a castling rook's).
    uint8_t castle_keep[64];
    unsigned int castle_move[4];
    // Squares that must be empty, and the king's path that must not be attacked, per right.
    U64 castle_empty[4];
    U64 castle_path[4];
    // Key of every set of rights; a rook on another file than the corner gets its own number.
    U64 castle_key[16];

    Position();
    void set_start(bool chess960_rules = false);
    // Reads a FEN: castling as KQkq (the outermost rook) or as rook files (HAha). A right whose
    // king or rook is not on its square, and an en-passant square no pawn could have passed,
    // are dropped; missing clocks take their defaults. A FEN that describes no position leaves
    // the position as it was, returns false and names the fault in fault.
    bool set_fen(const std::string& fen, bool chess960_rules = false, std::string* fault = nullptr);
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
    std::array<std::array<U64, 8>, 4> castle_file{};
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
    for (auto& right : z.castle_file)
        for (U64& file : right) file = splitmix(state);
    return z;
}
inline constexpr ZobristData kZobrist = make_zobrist();
}  // namespace posdetail

// Zobrist tables of the board's own key.
inline constexpr const auto& ZobristSq = posdetail::kZobrist.sq;
inline constexpr const auto& ZobristPlayer = posdetail::kZobrist.player;
inline constexpr const auto& ZobristEp = posdetail::kZobrist.ep;
inline constexpr const auto& ZobristKrex = posdetail::kZobrist.krex;
inline constexpr const auto& ZobristCastleFile = posdetail::kZobrist.castle_file;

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
