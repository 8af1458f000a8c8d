/*
 * Makes and unmakes moves on a Position in place. DoMove dispatches on the move's flags to the
 * normal, castling or en passant updater. Each updater pushes an UndoRecord with the prior hash
 * key, en passant square, castling rights and halfmove clock, then updates the board array,
 * bitboards and key, plus counts and material where pieces are captured or promoted. UndoMove pops
 * the top record, reverses the matching case and restores those four fields from it; null moves
 * have their own pair. Undos must come in exact reverse order of the makes, and ChangedSquares
 * reports a move's square changes without altering the position.
 */
#include "board/make_move.h"

#include <array>
#include <cstdint>

#include "util/check.h"

namespace {
// This maps an en passant target to the square of the pawn it captures: targets on rank 3 (16-23)
// look one rank up, and targets on rank 6 (40-47) one rank down. After black plays d7-d5, for
// example, the target is 43 and the captured pawn is on 35. Other squares give -1.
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
// King and rook may start on each other's targets (or stay put) in Chess960, so every update
// below clears both start squares before it fills both targets.
inline CastleGeometry castle_geometry(const Position& pos, unsigned int move) {
    // colour is r / 2, so indexes 0-1 belong to white and 2-3 to black. The rook start comes from
    // the position, while both targets come from the fixed tables.
    const int r = CastleIndex(move), colour = r / 2;
    return {colour, MoveFromSq(move), CASTLE_KING_TARGET[r], PieceOf[colour][6],
            pos.castle_rook_square[r], CASTLE_ROOK_TARGET[r], PieceOf[colour][4]};
}

// This serves both directions, since UndoMove passes the targets as the starts. Where a start and
// a target coincide, the xor on that piece's bitboard cancels and leaves it unchanged.
inline void place_castle(Position& pos, int colour, int king, int rook, int king_from, int rook_from, int king_to,
                         int rook_to) {
    pos.board[king_from] = 0;
    pos.board[rook_from] = 0;
    pos.board[king_to] = king;
    pos.board[rook_to] = rook;
    const U64 lifted = BIT64[king_from] | BIT64[rook_from], placed = BIT64[king_to] | BIT64[rook_to];
    pos.occupied_bb = (pos.occupied_bb & ~lifted) | placed;
    pos.colour_bb[colour] = (pos.colour_bb[colour] & ~lifted) | placed;
    pos.piece_bb[king] ^= BIT64[king_from] ^ BIT64[king_to];
    pos.piece_bb[rook] ^= BIT64[rook_from] ^ BIT64[rook_to];
    pos.king_square[colour] = king_to;
}
}  // namespace

// This reads the position before the move is made, so it must be called before DoMove. A square
// touched twice keeps its first before and its last after.
MoveChanges ChangedSquares(const Position& pos, unsigned int move) {
    MoveChanges changes{};
    auto add = [&](int square, int after) {
        for (int i = 0; i < changes.count; ++i)
            if (changes.squares[i].square == square) {
                changes.squares[i].after = after;
                return;
            }
        changes.squares[changes.count++] = {square, pos.board[square], after};
    };
    const int from = MoveFromSq(move), to = MoveToSq(move);
    if (move & MOVE_CASTLE_MASK) {
        const CastleGeometry g = castle_geometry(pos, move);
        add(g.king_from, 0);
        add(g.rook_from, 0);
        add(g.king_to, g.king);
        add(g.rook_to, g.rook);
    } else if (move & MOVE_EP_MASK) {
        add(from, 0);
        add(to, pos.board[from]);
        add(WHERE_ENPASS_PAWN[to], 0);
    } else {
        const int piece = pos.board[from];
        add(from, 0);
        add(to, IsPromoteMove(move) ? PieceOf[PieceColour[piece]][PromoteType(move)] : piece);
    }
    // A king and rook that swap squares, or a king that stays, leave squares unchanged: drop them.
    int kept = 0;
    // For example, a king that starts on its own target records the same code before and after, so
    // it is dropped here, leaving only the rook's two squares.
    for (int i = 0; i < changes.count; ++i)
        if (changes.squares[i].before != changes.squares[i].after) changes.squares[kept++] = changes.squares[i];
    changes.count = kept;
    return changes;
}

void DoNormalMove(Position& pos, unsigned int move) {
    const int from = MoveFromSq(move), to = MoveToSq(move);
    const int p = MoveFromPiece(move), c = MoveToPiece(move);
    const int us = PieceColour[p], them = us ^ 1;

    // The record saves what the move itself cannot give back; the moved and captured pieces travel
    // in the move.
    UndoRecord& u = pos.undo_stack[pos.undo_count++];
    u.move = move;
    u.hash_key = pos.hash_key;
    u.ep_square = pos.ep_square;
    u.castling = pos.castling;
    u.halfmove_clock = pos.halfmove_clock;
    u.changes[0] = (static_cast<unsigned>(p) << 12) | static_cast<unsigned>(from);
    u.changes[1] = (static_cast<unsigned>(c) << 12) | static_cast<unsigned>(to);

    int n = p;
    // A pawn landing on the last rank must carry a promotion type; n is what stands on to
    // afterwards.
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
    // Rights survive only where the castle_keep entries of both from and to keep them, so landing
    // on a square can drop a right just as leaving one can.
    pos.castling = static_cast<uint8_t>(old_castle & pos.castle_keep[from] & pos.castle_keep[to]);
    // Only a two-rank pawn push sets a target, the square passed over: e2 (12) to e4 (28) gives
    // 20.
    if (p == wPawn && to - from == 16) pos.ep_square = to - 8;
    else if (p == bPawn && from - to == 16) pos.ep_square = to + 8;

    // The clock resets on pawn moves, captures and any change of castling rights; otherwise it
    // counts one more ply.
    if (p == wPawn || p == bPawn || c != 0 || pos.castling != old_castle)
        pos.halfmove_clock = 0;
    else
        pos.halfmove_clock++;

    // On promotion the count moves from the pawn to the new piece; otherwise n equals p and the
    // two steps cancel.
    pos.piece_count[p]--;
    pos.piece_count[n]++;
    if (c) {
        pos.piece_count[c]--;
        pos.side_count[them]--;
        pos.material[them] -= kMaterialValue[c];
    }
    pos.material[us] += kMaterialValue[n] - kMaterialValue[p];

    // This removes the mover from from and the captured code from to, then adds the new piece on
    // to.
    U64 key = pos.hash_key ^ ZobristSq[from][p] ^ ZobristSq[to][c] ^ ZobristSq[to][n];
    if (pos.castling != old_castle) key ^= pos.castle_key[old_castle] ^ pos.castle_key[pos.castling];
    if (pos.ep_square != old_ep) key ^= ZobristEp[old_ep & 255] ^ ZobristEp[pos.ep_square & 255];
    pos.hash_key = key;
}

void DoCastleMove(Position& pos, unsigned int move) {
    const CastleGeometry g = castle_geometry(pos, move);
    // Castling stores no changed squares, because UndoMove rebuilds the geometry from the move and
    // castle_rook_square, and nothing here changes either of those.
    UndoRecord& u = pos.undo_stack[pos.undo_count++];
    u.move = move;
    u.hash_key = pos.hash_key;
    u.ep_square = pos.ep_square;
    u.castling = pos.castling;
    u.halfmove_clock = pos.halfmove_clock;

    place_castle(pos, g.colour, g.king, g.rook, g.king_from, g.rook_from, g.king_to, g.rook_to);

    const int old_castle = pos.castling;
    pos.castling = static_cast<uint8_t>(old_castle & ~(KING_CASTLE_FLAGS[g.colour] | QUEEN_CASTLE_FLAGS[g.colour]));
    const int old_ep = pos.ep_square;
    pos.ep_square = NO_ENPASS;
    pos.halfmove_clock = 0;

    U64 key = pos.hash_key ^ ZobristSq[g.rook_from][g.rook] ^ ZobristSq[g.rook_to][g.rook] ^
              ZobristSq[g.king_from][g.king] ^ ZobristSq[g.king_to][g.king];
    if (pos.castling != old_castle) key ^= pos.castle_key[old_castle] ^ pos.castle_key[pos.castling];
    key ^= ZobristEp[old_ep & 255];
    pos.hash_key = key;
}

// This records the three squares it changes, each packed as piece << 12 | square. UndoMove reads
// those back instead of decoding the move.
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

// The move must not capture a king, and the undo stack must have room. Moves without special
// flags, promotions included, take the normal path; a special move is castling if its castle flag
// is set, and en passant otherwise. The side to move flips after the update.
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

// This reverses the latest DoMove, and the position must be exactly as that call left it. The
// normal case reads the piece now on to in order to undo a promotion, and castling rebuilds its
// squares from the current rook squares.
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
        // A captured piece returns to to, so in that case to stays occupied.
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
        const CastleGeometry g = castle_geometry(pos, m);
        place_castle(pos, g.colour, g.king, g.rook, g.king_to, g.rook_to, g.king_from, g.rook_from);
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
    // These four fields come back from the record, so the hash is never recomputed on undo.
    pos.castling = static_cast<uint8_t>(r.castling);
    pos.ep_square = r.ep_square;
    pos.halfmove_clock = r.halfmove_clock;
    pos.hash_key = r.hash_key;
    pos.undo_count--;
    pos.turn ^= 1;
}

// This passes the turn without touching any piece. It pushes a record with move 0, drops any en
// passant target together with its key, and advances the halfmove clock; castling rights are left
// as they are.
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

// This must directly follow DoNullMove. Castling needs no restore, because the null move never
// changes it.
void UndoNullMove(Position& pos) {
    const UndoRecord& r = pos.undo_stack[pos.undo_count - 1];
    pos.halfmove_clock = r.halfmove_clock;
    pos.hash_key = r.hash_key;
    pos.ep_square = r.ep_square;
    pos.undo_count--;
    pos.turn ^= 1;
}
