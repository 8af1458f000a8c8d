/*
 * Fills the move word's field tables and the x-ray tables, packs moves into 32-bit words, and
 * converts words to and from UCI text. InitMove or InitMoveBit must run before EncodeMove, because
 * EncodeMove only ORs together entries from the field tables. InitMoveData builds XRayDirectArr,
 * XRayBB and the slider flags from QueenArrivalAndAttackPos. ParseUciMove takes its piece codes
 * from the given position's board, so the word it returns fits only that position.
 */
#include "board/move.h"

#include <cstdio>
#include <cstring>


unsigned int MOVE_FROM_SQ_BIT[64];
unsigned int MOVE_TO_SQ_BIT[64];
unsigned int MOVE_FROM_PIECE_BIT[16];
unsigned int MOVE_TO_PIECE_BIT[16];

const char* const SquareName[64] = {
    "a1", "b1", "c1", "d1", "e1", "f1", "g1", "h1", "a2", "b2", "c2", "d2", "e2", "f2", "g2", "h2",
    "a3", "b3", "c3", "d3", "e3", "f3", "g3", "h3", "a4", "b4", "c4", "d4", "e4", "f4", "g4", "h4",
    "a5", "b5", "c5", "d5", "e5", "f5", "g5", "h5", "a6", "b6", "c6", "d6", "e6", "f6", "g6", "h6",
    "a7", "b7", "c7", "d7", "e7", "f7", "g7", "h7", "a8", "b8", "c8", "d8", "e8", "f8", "g8", "h8"};

int XRayDirectArr[64][64];
U64 XRayBB[64][8];
int StraightSlider[13];
int SlashSlider[13];

namespace {
void build_field_tables() {
    for (int s = 0; s < 64; ++s) {
        // The from square fills bits 0..5 and the to square is shifted into bits 6..11; for
        // example, to square 28 gives 28 << 6 = 1792.
        MOVE_FROM_SQ_BIT[s] = static_cast<unsigned>(s);
        MOVE_TO_SQ_BIT[s] = static_cast<unsigned>(s) << 6;
    }
    for (int p = 0; p < 16; ++p) {
        // Piece codes 0..12 go into bits 12..15 (mover) or 16..19 (captured); codes 13..15 map to
        // 0, so they encode as an empty square.
        MOVE_FROM_PIECE_BIT[p] = p <= 12 ? static_cast<unsigned>(p) << 12 : 0;
        MOVE_TO_PIECE_BIT[p] = p <= 12 ? static_cast<unsigned>(p) << 16 : 0;
    }
}
}  // namespace

// Both entry points rebuild the same tables, so either one is enough and calling both just repeats
// the work.
void InitMove() { build_field_tables(); }
void InitMoveBit() { build_field_tables(); }

void InitMoveData() {
    // -1 marks square pairs that share no queen line, which includes every square paired with
    // itself.
    for (auto& row : XRayDirectArr)
        for (int& v : row) v = -1;
    for (int a = 0; a < 64; ++a)
        for (int d = 0; d < 8; ++d) {
            XRayBB[a][d] = 0;
            for (int i = 0; i < 7; ++i) {
                int b = QueenArrivalAndAttackPos[a][d][i];
                // 255 pads rays shorter than seven squares.
                if (b == 255) continue;
                // Records the direction from a to b; for example, a = 0 and b = 63 gives direction
                // 1 (up-right).
                XRayDirectArr[a][b] = d;
                // XRayBB[a][d] holds every square of the ray out to the board edge, whatever
                // stands on it.
                XRayBB[a][d] |= BIT64[b];
            }
        }
    for (int p = 0; p < 13; ++p) StraightSlider[p] = SlashSlider[p] = 0;
    // The flags are indexed by piece code, so both colours' queens count as straight and diagonal
    // sliders.
    StraightSlider[wRook] = StraightSlider[wQueen] = StraightSlider[bRook] = StraightSlider[bQueen] = 1;
    SlashSlider[wBishop] = SlashSlider[wQueen] = SlashSlider[bBishop] = SlashSlider[bQueen] = 1;
}

unsigned int EncodeMove(int from, int to, int piece, int captured, int castle_id, int promote_type, int ep) {
    // Masking with 15 and 63 keeps every argument inside the table bounds.
    unsigned int m = MOVE_FROM_PIECE_BIT[piece & 15] | MOVE_TO_PIECE_BIT[captured & 15] | MOVE_TO_SQ_BIT[to & 63] |
                     MOVE_FROM_SQ_BIT[from & 63];
    if (ep) m |= MOVE_EP_MASK;
    // Castle ids outside 1..4 and promotion types outside 2..5 add no flag; PROMOTE_BITS[1] is 0,
    // so type 1 adds nothing either.
    if (castle_id > 0 && castle_id < 5) m |= CASTLE_BITS[castle_id];
    if (promote_type > 0 && promote_type < 6) m |= PROMOTE_BITS[promote_type];
    return m;
}

void WriteUciMove(unsigned int move, char* out) {
    int from = MoveFromSq(move), to = MoveToSq(move);
    // The file is square % 8 and the rank is square / 8; for example, square 12 gives "e2".
    out[0] = static_cast<char>('a' + from % 8);
    out[1] = static_cast<char>('1' + from / 8);
    out[2] = static_cast<char>('a' + to % 8);
    out[3] = static_cast<char>('1' + to / 8);
    int n = 4;
    switch (PromoteType(move)) {
    case 5: out[n++] = 'q'; break;
    case 4: out[n++] = 'r'; break;
    case 3: out[n++] = 'b'; break;
    case 2: out[n++] = 'n'; break;
    default: break;
    }
    out[n] = 0;
}

std::string UciMoveString(unsigned int move) {
    // Eight bytes hold four square characters, an optional promotion letter and the terminator.
    char buf[8];
    WriteUciMove(move, buf);
    return buf;
}

unsigned int ParseUciMove(const std::string& text, const Position& pos) {
    // Malformed text returns NULL_MOVE rather than a partly built word.
    if (text.size() != 4 && text.size() != 5) return NULL_MOVE;
    if (text[0] < 'a' || text[0] > 'h' || text[2] < 'a' || text[2] > 'h') return NULL_MOVE;
    if (text[1] < '1' || text[1] > '8' || text[3] < '1' || text[3] > '8') return NULL_MOVE;
    int type = 0;
    if (text.size() == 5) {
        switch (text[4]) {
        case 'q': type = 5; break;
        case 'r': type = 4; break;
        case 'b': type = 3; break;
        case 'n': type = 2; break;
        default: return NULL_MOVE;
        }
    }
    // For example, "e2e4" gives from = 4 + 8*1 = 12 and to = 4 + 8*3 = 28.
    const int from = (text[0] - 'a') + 8 * (text[1] - '1');
    const int to = (text[2] - 'a') + 8 * (text[3] - '1');
    // captured is whatever stands on the target, with no colour check here.
    const int piece = pos.board[from], captured = pos.board[to];
    // Castling and en passant are never promotions: with a promotion letter the text names no move.
    const std::string t4 = text.substr(0, 4);
    int castling = NOCASTLE_ID;
    if (pos.chess960) {
        // Chess960 writes a castle as the king taking its own rook.
        for (int r = 0; r < 4; ++r)
            if ((pos.castling & CASTLE_RIGHT_FLAG[r]) && MoveFromSq(pos.castle_move[r]) == from &&
                MoveToSq(pos.castle_move[r]) == to && PieceTypeOf[piece] == 6)
                return type ? NULL_MOVE : pos.castle_move[r];
    } else {
        // Only the king's two-file step from its home square counts as castling; castling rights
        // are not checked here.
        if (t4 == "e1g1" && piece == wKing) castling = WKCASTLE_ID;
        if (t4 == "e1c1" && piece == wKing) castling = WQCASTLE_ID;
        if (t4 == "e8g8" && piece == bKing) castling = BKCASTLE_ID;
        if (t4 == "e8c8" && piece == bKing) castling = BQCASTLE_ID;
    }
    if (castling != NOCASTLE_ID) return type ? NULL_MOVE : EncodeMove(from, to, piece, captured, castling, 0, 0);
    const int diff = from > to ? from - to : to - from;
    // A pawn moving diagonally onto an empty square is taken as en passant, without comparing
    // against the position's en-passant square.
    if ((piece == wPawn || piece == bPawn) && captured == 0 && (diff == 7 || diff == 9))
        return type ? NULL_MOVE : EncodeMove(from, to, piece, 0, 0, 0, 1);
    // A promotion letter is encoded as given, whatever the piece or rank.
    return EncodeMove(from, to, piece, captured, 0, type, 0);
}
