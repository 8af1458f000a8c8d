#include "board/make_move.h"

#include <array>
#include <cstdint>

#include "util/check.h"

namespace {
constexpr std::array<std::array<uint8_t, 13>, 64> make_rbex() {
    std::array<std::array<uint8_t, 13>, 64> t{};
    for (int s = 0; s < 64; ++s)
        for (int p = 0; p < 13; ++p) t[s][p] = 255;
    for (int s = 0; s < 64; ++s) {
        t[s][wKing] = 252;
        t[s][bKing] = 243;
    }
    t[0][wRook] = 253;
    t[7][wRook] = 254;
    t[56][bRook] = 247;
    t[63][bRook] = 251;
    return t;
}
constexpr auto RBEX_FLAG_CHANGE = make_rbex();

constexpr std::array<int, 64> make_where_ep() {
    std::array<int, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = -1;
    for (int f = 0; f < 8; ++f) {
        t[16 + f] = 24 + f;
        t[40 + f] = 32 + f;
    }
    return t;
}
constexpr auto WHERE_ENPASS_PAWN = make_where_ep();

struct CastleGeometry {
    int colour, king_from, king_to, king, rook_from, rook_to, rook;
};
inline const CastleGeometry& castle_geometry(unsigned int move) {
    static constexpr CastleGeometry g[4] = {{WHITECOLOR, 4, 6, wKing, 7, 5, wRook},
                                            {WHITECOLOR, 4, 2, wKing, 0, 3, wRook},
                                            {BLACKCOLOR, 60, 62, bKing, 63, 61, bRook},
                                            {BLACKCOLOR, 60, 58, bKing, 56, 59, bRook}};
    if (move & MOVE_WK_CASTLE_MASK) return g[0];
    if (move & MOVE_WQ_CASTLE_MASK) return g[1];
    if (move & MOVE_BK_CASTLE_MASK) return g[2];
    return g[3];
}
}  // namespace

void DoNormalMove(Position& pos, unsigned int move) {
    const int from = MoveFromSq(move), to = MoveToSq(move);
    const int p = MoveFromPiece(move), c = MoveToPiece(move);
    const int us = PieceColour[p], them = us ^ 1;

    UndoRecord& u = pos.undo_stack[pos.undo_count++];
    u.move = move;
    u.hash_key = pos.hash_key;
    u.ep_square = pos.ep_square;
    u.castling = pos.castling;
    u.halfmove_clock = pos.halfmove_clock;
    u.changes[0] = (static_cast<unsigned>(p) << 12) | static_cast<unsigned>(from);
    u.changes[1] = (static_cast<unsigned>(c) << 12) | static_cast<unsigned>(to);

    int n = p;
    if ((p == wPawn && to >= 56) || (p == bPawn && to < 8)) {
        ZEM_CHECK(IsPromoteMove(move), "IsPromoteMove(anymove)", "src/move");
        n = PieceOf[us][PromoteType(move)];
    }

    pos.board[to] = n;
    pos.board[from] = 0;

    pos.occupied_bb = (pos.occupied_bb & NO_BIT64[from]) | BIT64[to];
    pos.colour_bb[us] = (pos.colour_bb[us] & NO_BIT64[from]) | BIT64[to];
    pos.colour_bb[them] &= NO_BIT64[to];
    pos.piece_bb[p] &= NO_BIT64[from];
    pos.piece_bb[c] &= NO_BIT64[to];
    pos.piece_bb[n] |= BIT64[to];

    if (n == wKing || n == bKing) pos.king_square[us] = to;

    const int old_ep = pos.ep_square;
    const int old_castle = pos.castling;
    pos.ep_square = NO_ENPASS;
    pos.castling = static_cast<uint8_t>(old_castle & RBEX_FLAG_CHANGE[from][p] & RBEX_FLAG_CHANGE[to][c]);
    if (p == wPawn && to - from == 16) pos.ep_square = to - 8;
    else if (p == bPawn && from - to == 16) pos.ep_square = to + 8;

    if (p == wPawn || p == bPawn || c != 0 || pos.castling != old_castle)
        pos.halfmove_clock = 0;
    else
        pos.halfmove_clock++;

    pos.piece_count[p]--;
    pos.piece_count[n]++;
    if (c) {
        pos.piece_count[c]--;
        pos.side_count[them]--;
        pos.material[them] -= kMaterialValue[c];
    }
    pos.material[us] += kMaterialValue[n] - kMaterialValue[p];

    U64 key = pos.hash_key ^ ZobristSq[from][p] ^ ZobristSq[to][c] ^ ZobristSq[to][n];
    if (pos.castling != old_castle) key ^= ZobristKrex[old_castle] ^ ZobristKrex[pos.castling];
    if (pos.ep_square != old_ep) key ^= ZobristEp[old_ep & 255] ^ ZobristEp[pos.ep_square & 255];
    pos.hash_key = key;
}

void DoCastleMove(Position& pos, unsigned int move) {
    const CastleGeometry& g = castle_geometry(move);
    UndoRecord& u = pos.undo_stack[pos.undo_count++];
    u.move = move;
    u.hash_key = pos.hash_key;
    u.ep_square = pos.ep_square;
    u.castling = pos.castling;
    u.halfmove_clock = pos.halfmove_clock;

    pos.board[g.king_from] = 0;
    pos.board[g.rook_from] = 0;
    pos.board[g.king_to] = g.king;
    pos.board[g.rook_to] = g.rook;
    const U64 change = BIT64[g.king_from] | BIT64[g.king_to] | BIT64[g.rook_from] | BIT64[g.rook_to];
    pos.occupied_bb ^= change;
    pos.colour_bb[g.colour] ^= change;
    pos.piece_bb[g.king] ^= BIT64[g.king_from] | BIT64[g.king_to];
    pos.piece_bb[g.rook] ^= BIT64[g.rook_from] | BIT64[g.rook_to];

    const int old_castle = pos.castling;
    pos.castling = static_cast<uint8_t>(old_castle & ~(KING_CASTLE_FLAGS[g.colour] | QUEEN_CASTLE_FLAGS[g.colour]));
    const int old_ep = pos.ep_square;
    pos.ep_square = NO_ENPASS;
    pos.king_square[g.colour] = g.king_to;
    pos.halfmove_clock = 0;

    U64 key = pos.hash_key ^ ZobristSq[g.rook_from][g.rook] ^ ZobristSq[g.rook_to][g.rook] ^
              ZobristSq[g.king_from][g.king] ^ ZobristSq[g.king_to][g.king];
    if (pos.castling != old_castle) key ^= ZobristKrex[old_castle] ^ ZobristKrex[pos.castling];
    key ^= ZobristEp[old_ep & 255];
    pos.hash_key = key;
}

void DoEpMove(Position& pos, unsigned int move) {
    const int from = MoveFromSq(move), to = MoveToSq(move);
    const int capsq = WHERE_ENPASS_PAWN[to];
    ZEM_CHECK(capsq > 0, "WHERE_ENPASS_PAWN[tosq] > 0", "src/move");
    const int pawn = pos.board[from], captured = pos.board[capsq];
    const int us = PieceColour[MoveFromPiece(move)], them = us ^ 1;

    UndoRecord& u = pos.undo_stack[pos.undo_count++];
    u.move = move;
    u.hash_key = pos.hash_key;
    u.ep_square = pos.ep_square;
    u.castling = pos.castling;
    u.halfmove_clock = pos.halfmove_clock;
    u.changes[0] = (static_cast<unsigned>(pawn) << 12) | static_cast<unsigned>(from);
    u.changes[1] = (static_cast<unsigned>(pos.board[to]) << 12) | static_cast<unsigned>(to);
    u.changes[2] = (static_cast<unsigned>(captured) << 12) | static_cast<unsigned>(capsq);

    pos.board[from] = 0;
    pos.board[capsq] = 0;
    pos.board[to] = pawn;

    pos.occupied_bb = (pos.occupied_bb & NO_BIT64[from] & NO_BIT64[capsq]) | BIT64[to];
    pos.colour_bb[us] = (pos.colour_bb[us] & NO_BIT64[from]) | BIT64[to];
    pos.colour_bb[them] &= NO_BIT64[capsq];
    pos.piece_bb[pawn] = (pos.piece_bb[pawn] & NO_BIT64[from]) | BIT64[to];
    pos.piece_bb[captured] &= NO_BIT64[capsq];

    const int old_ep = pos.ep_square;
    pos.ep_square = NO_ENPASS;
    pos.halfmove_clock = 0;
    pos.piece_count[captured]--;
    pos.side_count[them]--;
    pos.material[them] -= kMaterialValue[captured];

    pos.hash_key ^= ZobristSq[from][pawn] ^ ZobristSq[to][pawn] ^ ZobristSq[capsq][captured] ^ ZobristEp[old_ep & 255];
}

void DoMove(Position& pos, unsigned int move) {
    ZEM_CHECK(pos.undo_count < MAX_UNDO, "pos.undo_count < 512", "src/move");
    const int c = MoveToPiece(move);
    ZEM_CHECK(c != wKing, "MoveToPiece(move) != wKing", "src/move");
    ZEM_CHECK(c != bKing, "MoveToPiece(move) != bKing", "src/move");
    if (!(move & MOVE_SPECIAL_MASK))
        DoNormalMove(pos, move);
    else if (move & MOVE_CASTLE_MASK)
        DoCastleMove(pos, move);
    else
        DoEpMove(pos, move);
    pos.turn ^= 1;
}

void UndoMove(Position& pos) {
    const UndoRecord& r = pos.undo_stack[pos.undo_count - 1];
    const unsigned int m = r.move;
    if (!(m & MOVE_SPECIAL_MASK)) {
        const int from = MoveFromSq(m), to = MoveToSq(m);
        const int p = MoveFromPiece(m), c = MoveToPiece(m);
        const int us = PieceColour[p], them = us ^ 1;
        const int n = pos.board[to];
        pos.board[from] = p;
        pos.board[to] = c;
        if (p == wKing || p == bKing) pos.king_square[us] = from;
        pos.occupied_bb |= BIT64[from];
        if (!c) pos.occupied_bb &= NO_BIT64[to];
        pos.colour_bb[us] = (pos.colour_bb[us] | BIT64[from]) & NO_BIT64[to];
        if (c) pos.colour_bb[them] |= BIT64[to];
        pos.piece_bb[n] &= NO_BIT64[to];
        pos.piece_bb[p] |= BIT64[from];
        if (c) pos.piece_bb[c] |= BIT64[to];
        pos.piece_count[n]--;
        pos.piece_count[p]++;
        if (c) {
            pos.piece_count[c]++;
            pos.side_count[them]++;
            pos.material[them] += kMaterialValue[c];
        }
        pos.material[us] += kMaterialValue[p] - kMaterialValue[n];
    } else if (m & MOVE_CASTLE_MASK) {
        const CastleGeometry& g = castle_geometry(m);
        pos.board[g.king_to] = 0;
        pos.board[g.rook_to] = 0;
        pos.board[g.king_from] = g.king;
        pos.board[g.rook_from] = g.rook;
        const U64 change = BIT64[g.king_from] | BIT64[g.king_to] | BIT64[g.rook_from] | BIT64[g.rook_to];
        pos.occupied_bb ^= change;
        pos.colour_bb[g.colour] ^= change;
        pos.piece_bb[g.king] ^= BIT64[g.king_from] | BIT64[g.king_to];
        pos.piece_bb[g.rook] ^= BIT64[g.rook_from] | BIT64[g.rook_to];
        pos.king_square[g.colour] = g.king_from;
    } else {
        const int from = r.changes[0] & 63, to = r.changes[1] & 63, capsq = r.changes[2] & 63;
        const int pawn = static_cast<int>(r.changes[0] >> 12), former = static_cast<int>(r.changes[1] >> 12);
        const int captured = static_cast<int>(r.changes[2] >> 12);
        const int us = PieceColour[pawn], them = us ^ 1;
        pos.board[from] = pawn;
        pos.board[to] = former;
        pos.board[capsq] = captured;
        pos.occupied_bb = (pos.occupied_bb | BIT64[from] | BIT64[capsq]) & NO_BIT64[to];
        pos.colour_bb[us] = (pos.colour_bb[us] | BIT64[from]) & NO_BIT64[to];
        pos.colour_bb[them] |= BIT64[capsq];
        pos.piece_bb[pawn] = (pos.piece_bb[pawn] | BIT64[from]) & NO_BIT64[to];
        pos.piece_bb[captured] |= BIT64[capsq];
        pos.piece_count[captured]++;
        pos.side_count[them]++;
        pos.material[them] += kMaterialValue[captured];
    }
    pos.castling = static_cast<uint8_t>(r.castling);
    pos.ep_square = r.ep_square;
    pos.halfmove_clock = r.halfmove_clock;
    pos.hash_key = r.hash_key;
    pos.undo_count--;
    pos.turn ^= 1;
}

void DoNullMove(Position& pos) {
    UndoRecord& u = pos.undo_stack[pos.undo_count++];
    u.move = 0;
    u.hash_key = pos.hash_key;
    u.ep_square = pos.ep_square;
    u.castling = pos.castling;
    u.halfmove_clock = pos.halfmove_clock;
    if (pos.ep_square != NO_ENPASS) pos.hash_key ^= ZobristEp[pos.ep_square & 255];
    pos.ep_square = NO_ENPASS;
    pos.halfmove_clock++;
    pos.turn ^= 1;
}

void UndoNullMove(Position& pos) {
    const UndoRecord& r = pos.undo_stack[pos.undo_count - 1];
    pos.halfmove_clock = r.halfmove_clock;
    pos.hash_key = r.hash_key;
    pos.ep_square = r.ep_square;
    pos.undo_count--;
    pos.turn ^= 1;
}
