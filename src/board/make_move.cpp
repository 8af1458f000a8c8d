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

void DoNormalMove(charboard_typ& pos, unsigned int move) {
    const int from = MoveFromSq(move), to = MoveToSq(move);
    const int p = MoveFromPiece(move), c = MoveToPiece(move);
    const int us = STONECOLOR[p], them = us ^ 1;

    undo_info_t& u = pos.history[pos.length++];
    u.move = move;
    u.hash_key = pos.hash_key;
    u.enpass = pos.enpass;
    u.castle = pos.castle;
    u.cap50 = pos.cap50;
    u.changes[0] = (static_cast<unsigned>(p) << 12) | static_cast<unsigned>(from);
    u.changes[1] = (static_cast<unsigned>(c) << 12) | static_cast<unsigned>(to);

    int n = p;
    if ((p == wPawn && to >= 56) || (p == bPawn && to < 8)) {
        ZEM_CHECK(IsPromoteMove(move), "IsPromoteMove(anymove)", "src/move");
        n = StoneId[us][PromoteType(move)];
    }

    pos.board[to] = n;
    pos.board[from] = 0;

    pos.abitpos = (pos.abitpos & NO_BIT64[from]) | BIT64[to];
    pos.cbitpos[us] = (pos.cbitpos[us] & NO_BIT64[from]) | BIT64[to];
    pos.cbitpos[them] &= NO_BIT64[to];
    pos.pbitpos[p] &= NO_BIT64[from];
    pos.pbitpos[c] &= NO_BIT64[to];
    pos.pbitpos[n] |= BIT64[to];

    if (n == wKing || n == bKing) pos.king_square[us] = to;

    const int old_ep = pos.enpass;
    const int old_castle = pos.castle;
    pos.enpass = NO_ENPASS;
    pos.castle = static_cast<uint8_t>(old_castle & RBEX_FLAG_CHANGE[from][p] & RBEX_FLAG_CHANGE[to][c]);
    if (p == wPawn && to - from == 16) pos.enpass = to - 8;
    else if (p == bPawn && from - to == 16) pos.enpass = to + 8;

    if (p == wPawn || p == bPawn || c != 0 || pos.castle != old_castle)
        pos.cap50 = 0;
    else
        pos.cap50++;

    pos.npiece[p]--;
    pos.npiece[n]++;
    if (c) {
        pos.npiece[c]--;
        pos.side_npiece[them]--;
        pos.material[them] -= PIECE_VALUE[c];
    }
    pos.material[us] += PIECE_VALUE[n] - PIECE_VALUE[p];

    U64 key = pos.hash_key ^ ZobristSq[from][p] ^ ZobristSq[to][c] ^ ZobristSq[to][n];
    if (pos.castle != old_castle) key ^= ZobristKrex[old_castle] ^ ZobristKrex[pos.castle];
    if (pos.enpass != old_ep) key ^= ZobristEp[old_ep & 255] ^ ZobristEp[pos.enpass & 255];
    pos.hash_key = key;
}

void DoCastleMove(charboard_typ& pos, unsigned int move) {
    const CastleGeometry& g = castle_geometry(move);
    undo_info_t& u = pos.history[pos.length++];
    u.move = move;
    u.hash_key = pos.hash_key;
    u.enpass = pos.enpass;
    u.castle = pos.castle;
    u.cap50 = pos.cap50;

    pos.board[g.king_from] = 0;
    pos.board[g.rook_from] = 0;
    pos.board[g.king_to] = g.king;
    pos.board[g.rook_to] = g.rook;
    const U64 change = BIT64[g.king_from] | BIT64[g.king_to] | BIT64[g.rook_from] | BIT64[g.rook_to];
    pos.abitpos ^= change;
    pos.cbitpos[g.colour] ^= change;
    pos.pbitpos[g.king] ^= BIT64[g.king_from] | BIT64[g.king_to];
    pos.pbitpos[g.rook] ^= BIT64[g.rook_from] | BIT64[g.rook_to];

    const int old_castle = pos.castle;
    pos.castle = static_cast<uint8_t>(old_castle & ~(KING_CASTLE_FLAGS[g.colour] | QUEEN_CASTLE_FLAGS[g.colour]));
    const int old_ep = pos.enpass;
    pos.enpass = NO_ENPASS;
    pos.king_square[g.colour] = g.king_to;
    pos.cap50 = 0;

    U64 key = pos.hash_key ^ ZobristSq[g.rook_from][g.rook] ^ ZobristSq[g.rook_to][g.rook] ^
              ZobristSq[g.king_from][g.king] ^ ZobristSq[g.king_to][g.king];
    if (pos.castle != old_castle) key ^= ZobristKrex[old_castle] ^ ZobristKrex[pos.castle];
    key ^= ZobristEp[old_ep & 255];
    pos.hash_key = key;
}

void DoEpMove(charboard_typ& pos, unsigned int move) {
    const int from = MoveFromSq(move), to = MoveToSq(move);
    const int capsq = WHERE_ENPASS_PAWN[to];
    ZEM_CHECK(capsq > 0, "WHERE_ENPASS_PAWN[tosq] > 0", "src/move");
    const int pawn = pos.board[from], captured = pos.board[capsq];
    const int us = STONECOLOR[MoveFromPiece(move)], them = us ^ 1;

    undo_info_t& u = pos.history[pos.length++];
    u.move = move;
    u.hash_key = pos.hash_key;
    u.enpass = pos.enpass;
    u.castle = pos.castle;
    u.cap50 = pos.cap50;
    u.changes[0] = (static_cast<unsigned>(pawn) << 12) | static_cast<unsigned>(from);
    u.changes[1] = (static_cast<unsigned>(pos.board[to]) << 12) | static_cast<unsigned>(to);
    u.changes[2] = (static_cast<unsigned>(captured) << 12) | static_cast<unsigned>(capsq);

    pos.board[from] = 0;
    pos.board[capsq] = 0;
    pos.board[to] = pawn;

    pos.abitpos = (pos.abitpos & NO_BIT64[from] & NO_BIT64[capsq]) | BIT64[to];
    pos.cbitpos[us] = (pos.cbitpos[us] & NO_BIT64[from]) | BIT64[to];
    pos.cbitpos[them] &= NO_BIT64[capsq];
    pos.pbitpos[pawn] = (pos.pbitpos[pawn] & NO_BIT64[from]) | BIT64[to];
    pos.pbitpos[captured] &= NO_BIT64[capsq];

    const int old_ep = pos.enpass;
    pos.enpass = NO_ENPASS;
    pos.cap50 = 0;
    pos.npiece[captured]--;
    pos.side_npiece[them]--;
    pos.material[them] -= PIECE_VALUE[captured];

    pos.hash_key ^= ZobristSq[from][pawn] ^ ZobristSq[to][pawn] ^ ZobristSq[capsq][captured] ^ ZobristEp[old_ep & 255];
}

void DoMove(charboard_typ& pos, unsigned int move) {
    ZEM_CHECK(pos.length < MAX_UNDO, "pos.length < 512", "src/move");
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

void UndoMove(charboard_typ& pos) {
    const undo_info_t& r = pos.history[pos.length - 1];
    const unsigned int m = r.move;
    if (!(m & MOVE_SPECIAL_MASK)) {
        const int from = MoveFromSq(m), to = MoveToSq(m);
        const int p = MoveFromPiece(m), c = MoveToPiece(m);
        const int us = STONECOLOR[p], them = us ^ 1;
        const int n = pos.board[to];
        pos.board[from] = p;
        pos.board[to] = c;
        if (p == wKing || p == bKing) pos.king_square[us] = from;
        pos.abitpos |= BIT64[from];
        if (!c) pos.abitpos &= NO_BIT64[to];
        pos.cbitpos[us] = (pos.cbitpos[us] | BIT64[from]) & NO_BIT64[to];
        if (c) pos.cbitpos[them] |= BIT64[to];
        pos.pbitpos[n] &= NO_BIT64[to];
        pos.pbitpos[p] |= BIT64[from];
        if (c) pos.pbitpos[c] |= BIT64[to];
        pos.npiece[n]--;
        pos.npiece[p]++;
        if (c) {
            pos.npiece[c]++;
            pos.side_npiece[them]++;
            pos.material[them] += PIECE_VALUE[c];
        }
        pos.material[us] += PIECE_VALUE[p] - PIECE_VALUE[n];
    } else if (m & MOVE_CASTLE_MASK) {
        const CastleGeometry& g = castle_geometry(m);
        pos.board[g.king_to] = 0;
        pos.board[g.rook_to] = 0;
        pos.board[g.king_from] = g.king;
        pos.board[g.rook_from] = g.rook;
        const U64 change = BIT64[g.king_from] | BIT64[g.king_to] | BIT64[g.rook_from] | BIT64[g.rook_to];
        pos.abitpos ^= change;
        pos.cbitpos[g.colour] ^= change;
        pos.pbitpos[g.king] ^= BIT64[g.king_from] | BIT64[g.king_to];
        pos.pbitpos[g.rook] ^= BIT64[g.rook_from] | BIT64[g.rook_to];
        pos.king_square[g.colour] = g.king_from;
    } else {
        const int from = r.changes[0] & 63, to = r.changes[1] & 63, capsq = r.changes[2] & 63;
        const int pawn = static_cast<int>(r.changes[0] >> 12), former = static_cast<int>(r.changes[1] >> 12);
        const int captured = static_cast<int>(r.changes[2] >> 12);
        const int us = STONECOLOR[pawn], them = us ^ 1;
        pos.board[from] = pawn;
        pos.board[to] = former;
        pos.board[capsq] = captured;
        pos.abitpos = (pos.abitpos | BIT64[from] | BIT64[capsq]) & NO_BIT64[to];
        pos.cbitpos[us] = (pos.cbitpos[us] | BIT64[from]) & NO_BIT64[to];
        pos.cbitpos[them] |= BIT64[capsq];
        pos.pbitpos[pawn] = (pos.pbitpos[pawn] | BIT64[from]) & NO_BIT64[to];
        pos.pbitpos[captured] |= BIT64[capsq];
        pos.npiece[captured]++;
        pos.side_npiece[them]++;
        pos.material[them] += PIECE_VALUE[captured];
    }
    pos.castle = static_cast<uint8_t>(r.castle);
    pos.enpass = r.enpass;
    pos.cap50 = r.cap50;
    pos.hash_key = r.hash_key;
    pos.length--;
    pos.turn ^= 1;
}

void DoNullmove(charboard_typ& pos) {
    undo_info_t& u = pos.history[pos.length++];
    u.move = 0;
    u.hash_key = pos.hash_key;
    u.enpass = pos.enpass;
    u.castle = pos.castle;
    u.cap50 = pos.cap50;
    if (pos.enpass != NO_ENPASS) pos.hash_key ^= ZobristEp[pos.enpass & 255];
    pos.enpass = NO_ENPASS;
    pos.cap50++;
    pos.turn ^= 1;
}

void UndoNullmove(charboard_typ& pos) {
    const undo_info_t& r = pos.history[pos.length - 1];
    pos.cap50 = r.cap50;
    pos.hash_key = r.hash_key;
    pos.enpass = r.enpass;
    pos.length--;
    pos.turn ^= 1;
}
