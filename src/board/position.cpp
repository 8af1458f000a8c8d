#include "board/position.h"

#include <cstring>
#include <string>

#include "util/check.h"
#include "util/text.h"

namespace {
int piece_of_char(char c) {
    if (c == 0) return 0;
    const char* p = std::strchr(PieceChars + 1, c);
    return p ? static_cast<int>(p - PieceChars) : 0;
}


}  // namespace

Position::Position() { set_start(); }

void Position::set_start() {
    BoardFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "w", "KQkq", "-", "0", "1", *this);
}

void Position::set_fen(const std::string& fen) {
    std::string w[6];
    split_str(fen, w, ' ', 6);
    BoardFromFen(w[0], w[1], w[2], w[3], w[4], w[5], *this);
}

int Position::write_fen(char* out) const { return WriteFen(*this, out); }

std::string Position::fen() const {
    char buf[FEN_BUFFER];
    WriteFen(*this, buf);
    return buf;
}

void Position::copy_from(const Position& other) {
    if (this != &other) std::memcpy(static_cast<void*>(this), &other, sizeof(Position));
}

bool Position::in_check(int colour) const {
    return AttackedByColor(*this, Opponent[colour], king_square[colour]);
}

void Position::trim_undo_stack() {
    int keep = halfmove_clock < KEPT_HISTORY ? halfmove_clock : KEPT_HISTORY;
    if (keep < 0) keep = 0;
    if (undo_count <= keep) return;
    std::memmove(undo_stack, undo_stack + (undo_count - keep), sizeof(UndoRecord) * keep);
    undo_count = keep;
}

void BoardFromFen(const std::string& placement, const std::string& side, const std::string& castling,
                  const std::string& enpassant, const std::string& halfmove, const std::string&, Position& pos) {
    int scratch[64] = {};
    int index = 0;
    for (char c : placement) {
        if (c >= '0' && c <= '9') {
            index += c - '0';
        } else if (int p = piece_of_char(c)) {
            scratch[index] = p;
            index += 1;
        }
        if (index > 63) break;
    }
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) pos.board[(7 - r) * 8 + f] = scratch[r * 8 + f];

    pos.occupied_bb = 0;
    pos.colour_bb[0] = pos.colour_bb[1] = 0;
    for (U64& b : pos.piece_bb) b = 0;
    for (int s = 0; s < 64; ++s) {
        int p = pos.board[s];
        if (!p) continue;
        pos.occupied_bb |= BIT64[s];
        pos.colour_bb[PieceColour[p]] |= BIT64[s];
        pos.piece_bb[p] |= BIT64[s];
    }

    pos.turn = side == "b" ? BLACKCOLOR : WHITECOLOR;

    pos.castling = 0;
    for (char c : castling) {
        if (c == 'K') pos.castling |= WKCASTLE_FLAG;
        if (c == 'Q') pos.castling |= WQCASTLE_FLAG;
        if (c == 'k') pos.castling |= BKCASTLE_FLAG;
        if (c == 'q') pos.castling |= BQCASTLE_FLAG;
    }

    // Only a square of rank 3 or 6 with the pawn that passed it in front can be an en-passant
    // target; anything else means none, so an en-passant capture always finds its pawn.
    pos.ep_square = NO_ENPASS;
    if (enpassant.size() >= 2 && enpassant[0] >= 'a' && enpassant[0] <= 'h') {
        int file = enpassant[0] - 'a';
        if (enpassant[1] == '3' && pos.board[24 + file] == wPawn) pos.ep_square = 16 + file;
        if (enpassant[1] == '6' && pos.board[32 + file] == bPawn) pos.ep_square = 40 + file;
    }

    // The halfmove clock counts toward the fifty-move rule; a missing or odd field counts 0.
    pos.halfmove_clock = 0;
    if (!halfmove.empty() && halfmove.size() <= 4 &&
        halfmove.find_first_not_of("0123456789") == std::string::npos)
        pos.halfmove_clock = std::stoi(halfmove);
    pos.undo_count = 0;

    // A colour without a king gets square 0, which the consistency check expects too.
    pos.king_square[0] = pos.king_square[1] = 0;
    for (int s = 0; s < 64; ++s) {
        if (pos.board[s] == wKing) pos.king_square[WHITECOLOR] = s;
        if (pos.board[s] == bKing) pos.king_square[BLACKCOLOR] = s;
    }

    for (int& n : pos.piece_count) n = 0;
    pos.side_count[0] = pos.side_count[1] = 0;
    pos.material[0] = pos.material[1] = 0;
    for (int s = 0; s < 64; ++s) {
        int p = pos.board[s];
        pos.piece_count[p]++;
        if (p) {
            pos.side_count[PieceColour[p]]++;
            pos.material[PieceColour[p]] += kMaterialValue[p];
        }
    }
    ComputeKey(pos);
    pos.check_consistency();
}

int WriteFen(const Position& pos, char* out) {
    int n = 0;
    for (int r = 7; r >= 0; --r) {
        int empty = 0;
        for (int f = 0; f < 8; ++f) {
            int p = pos.board[r * 8 + f];
            if (p <= 0 || p > 12) {
                ++empty;
                continue;
            }
            if (empty) out[n++] = static_cast<char>('0' + empty);
            empty = 0;
            out[n++] = PieceChars[p];
        }
        if (empty) out[n++] = static_cast<char>('0' + empty);
        if (r) out[n++] = '/';
    }
    out[n++] = ' ';
    out[n++] = pos.turn == BLACKCOLOR ? 'b' : 'w';
    out[n++] = ' ';
    if (!(pos.castling & 15)) out[n++] = '-';
    if (pos.castling & WKCASTLE_FLAG) out[n++] = 'K';
    if (pos.castling & WQCASTLE_FLAG) out[n++] = 'Q';
    if (pos.castling & BKCASTLE_FLAG) out[n++] = 'k';
    if (pos.castling & BQCASTLE_FLAG) out[n++] = 'q';
    out[n++] = ' ';
    if (pos.ep_square >= 0 && pos.ep_square <= 63) {
        out[n++] = static_cast<char>('a' + pos.ep_square % 8);
        out[n++] = static_cast<char>('1' + pos.ep_square / 8);
    } else {
        out[n++] = '-';
    }
    std::memcpy(out + n, " 0 1", 5);
    return n + 4;
}

U64 ComputeKey(Position& pos) {
    U64 key = 0;
    for (int s = 0; s < 64; ++s) key ^= ZobristSq[s][pos.board[s]];
    key ^= ZobristPlayer[pos.turn & 1];
    key ^= ZobristEp[pos.ep_square & 255];
    key ^= ZobristKrex[pos.castling & 15];
    pos.hash_key = key;
    return key;
}

bool Position::check_consistency() {
    U64 gt_block = 0, gt_sideb[2] = {0, 0}, gt_pieceb[13] = {};
    int gt_ksq[2] = {0, 0}, n_sidepc[2] = {0, 0}, n_pc[13] = {}, gt_material[2] = {0, 0};
    for (int s = 0; s < 64; ++s) {
        int p = board[s];
        if (p <= 0 || p > 12) continue;
        int c = PieceColour[p];
        gt_block |= BIT64[s];
        gt_sideb[c] |= BIT64[s];
        gt_pieceb[p] |= BIT64[s];
        if (p == wKing) gt_ksq[0] = s;
        if (p == bKing) gt_ksq[1] = s;
        n_sidepc[c]++;
        n_pc[p]++;
        gt_material[c] += kMaterialValue[p];
    }
    ComputeKey(*this);
    const char* M = "src/position";
    static const char* const kCountText[13] = {
        "",
        "npiece[1] == n_pc[1]",  "npiece[2] == n_pc[2]",   "npiece[3] == n_pc[3]",   "npiece[4] == n_pc[4]",
        "npiece[5] == n_pc[5]",  "npiece[6] == n_pc[6]",   "npiece[7] == n_pc[7]",   "npiece[8] == n_pc[8]",
        "npiece[9] == n_pc[9]",  "npiece[10] == n_pc[10]", "npiece[11] == n_pc[11]", "npiece[12] == n_pc[12]"};
    auto check_bitboards = [&]() {
        ZEM_CHECK(colour_bb[WHITECOLOR] == gt_sideb[WHITECOLOR], "cbitpos[WHITECOLOR] == gt_sideb[WHITECOLOR]", M);
        ZEM_CHECK(colour_bb[BLACKCOLOR] == gt_sideb[BLACKCOLOR], "cbitpos[BLACKCOLOR] == gt_sideb[BLACKCOLOR]", M);
        for (int i = 1; i <= 12; ++i) ZEM_CHECK(piece_bb[i] == gt_pieceb[i], "pbitpos[i] == gt_pieceb[i]", M);
    };
    check_bitboards();
    ZEM_CHECK(occupied_bb == gt_block, "abitpos == gt_block", M);
    check_bitboards();
    ZEM_CHECK(king_square[WHITECOLOR] == gt_ksq[WHITECOLOR], "king_square[WHITECOLOR] == gt_ksq[WHITECOLOR]", M);
    ZEM_CHECK(king_square[BLACKCOLOR] == gt_ksq[BLACKCOLOR], "king_square[BLACKCOLOR] == gt_ksq[BLACKCOLOR]", M);
    ZEM_CHECK(side_count[WHITECOLOR] == n_sidepc[WHITECOLOR], "side_npiece[WHITECOLOR] == n_sidepc[WHITECOLOR]", M);
    ZEM_CHECK(side_count[BLACKCOLOR] == n_sidepc[BLACKCOLOR], "side_npiece[BLACKCOLOR] == n_sidepc[BLACKCOLOR]", M);
    for (int i = 1; i <= 12; ++i) ZEM_CHECK(piece_count[i] == n_pc[i], kCountText[i], M);
    ZEM_CHECK(material[WHITECOLOR] == gt_material[WHITECOLOR], "material[WHITECOLOR] == gt_material[WHITECOLOR]", M);
    ZEM_CHECK(material[BLACKCOLOR] == gt_material[BLACKCOLOR], "material[BLACKCOLOR] == gt_material[BLACKCOLOR]", M);
    return true;
}

bool PositionIsPlayable(const Position& pos) {
    if (pos.piece_count[wKing] != 1 || pos.piece_count[bKing] != 1) return false;
    if (pos.side_count[0] > 16 || pos.side_count[1] > 16) return false;
    // A pawn on its first or last rank has no moves and breaks the evaluation's pawn geometry.
    if ((pos.piece_bb[wPawn] | pos.piece_bb[bPawn]) & (RANK_BIT[0] | RANK_BIT[7])) return false;
    return !pos.in_check(Opponent[pos.turn]);
}

U64 PieceAttackTo_NoFriendFire(const Position& pos, int piece, int sq) {
    int colour = PieceColour[piece & 15];
    U64 own = colour < 2 ? pos.colour_bb[colour] : 0;
    return PieceAttackTo(pos.occupied_bb, piece, sq) & ~own;
}

bool AttackedByColor(const Position& pos, int colour, int sq) {
    const U64* pb = pos.piece_bb;
    const int base = colour == WHITECOLOR ? 0 : 6;
    if (pb[wPawn + base] & (colour == WHITECOLOR ? BPawnAttackBit[sq] : WPawnAttackBit[sq])) return true;
    if (pb[wKnight + base] & KnightAttackBit[sq]) return true;
    if (pb[wKing + base] & KingAttackBit[sq]) return true;
    U64 diag = pb[wBishop + base] | pb[wQueen + base];
    if (diag & BishopAttackBit[sq] && diag & BishopAttackTo(pos.occupied_bb, sq)) return true;
    U64 straight = pb[wRook + base] | pb[wQueen + base];
    if (straight & RookAttackBit[sq] && straight & RookAttackTo(pos.occupied_bb, sq)) return true;
    return false;
}

U64 AttackedBitboardByColor(const Position& pos, int colour, int sq, bool with_king) {
    const U64* pb = pos.piece_bb;
    const int base = colour == WHITECOLOR ? 0 : 6;
    U64 b = (pb[wRook + base] | pb[wQueen + base]) & RookAttackTo(pos.occupied_bb, sq);
    b |= (pb[wBishop + base] | pb[wQueen + base]) & BishopAttackTo(pos.occupied_bb, sq);
    b |= pb[wPawn + base] & (colour == WHITECOLOR ? BPawnAttackBit[sq] : WPawnAttackBit[sq]);
    b |= pb[wKnight + base] & KnightAttackBit[sq];
    if (with_king) b |= pb[wKing + base] & KingAttackBit[sq];
    return b;
}

U64 AttackedBy(const Position& pos, int sq) {
    return AttackedBitboardByColor(pos, WHITECOLOR, sq, true) | AttackedBitboardByColor(pos, BLACKCOLOR, sq, true);
}
