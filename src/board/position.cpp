/*
 * Builds a position from FEN text and writes it back, keeps the position's derived tables in step
 * with its board, and answers attack queries. read_fen checks the whole text into a FenParts
 * without touching the position, so a failing set_fen changes nothing. set_fen then rebuilds
 * bitboards, counts, material and king squares from the board, fills the castling tables and
 * computes the key, in that order since the key reads the castling keys. The attack functions read
 * only piece_bb and occupied_bb, so these must match the board before they are called.
 */
#include "board/position.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "util/check.h"
#include "board/move_word.h"
#include "util/text.h"

namespace {
int piece_of_char(char c) {
    // Searching for the terminator would otherwise find it and return a nonzero index.
    if (c == 0) return 0;
    // Starting one past the '.' makes '.' an unknown letter; the index found is the piece code, so
    // 'N' gives 2 and 'k' gives 12.
    const char* p = std::strchr(PieceChars + 1, c);
    return p ? static_cast<int>(p - PieceChars) : 0;
}

// A clock field: a whole number of at most six digits.
bool read_clock(const std::string& text, int& out) {
    // Six digits at most keep std::stoi within int range.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(text);
    return true;
}

// Both ends are included, in either order: (6, 4) and (4, 6) both give squares 4, 5 and 6.
U64 squares_from_to(int a, int b) {
    U64 squares = 0;
    for (int s = a < b ? a : b; s <= (a < b ? b : a); ++s) squares |= BIT64[s];
    return squares;
}

// Corner rook square of each right, in the order white king side, white queen side, black king
// side, black queen side.
constexpr int kCornerRook[4] = {7, 0, 63, 56};

// The rook of a castling letter on the colour's first rank, or -1 when the right cannot stand:
// K/Q name the outermost rook on that side of the king, a file letter names its rook. In
// standard chess only the corner rooks with the king on its e-file square count.
int castle_rook_of(const int board[64], char letter, bool chess960, int& right) {
    // The colour comes from the letter's case alone; upper then holds 'K', 'Q' or a file letter
    // 'A' to 'H'.
    const int colour = letter >= 'a' ? BLACKCOLOR : WHITECOLOR;
    const char upper = static_cast<char>(colour == BLACKCOLOR ? letter - 'a' + 'A' : letter);
    const int rank = colour == WHITECOLOR ? 0 : 56;
    const int king = PieceOf[colour][6], rook = PieceOf[colour][4];
    int king_file = -1;
    // With several kings on the rank, the one on the highest file counts.
    for (int f = 0; f < 8; ++f)
        if (board[rank + f] == king) king_file = f;
    // right stays -1 only when no king stands on the rank; once a rook is found it is set even if
    // the standard-chess test then rejects the square.
    right = -1;
    if (king_file < 0) return -1;
    int rook_file = -1;
    if (upper == 'K' || upper == 'Q') {
        const bool king_side = upper == 'K';
        // Walks from the board's edge toward the king and stops at the first own rook, which is
        // the outermost one.
        for (int f = king_side ? 7 : 0; f != king_file && rook_file < 0; f += king_side ? -1 : 1)
            if (board[rank + f] == rook) rook_file = f;
    } else if (board[rank + (upper - 'A')] == rook && upper - 'A' != king_file) {
        rook_file = upper - 'A';
    }
    if (rook_file < 0) return -1;
    // A rook on a higher file than the king gives the king-side right: white king on e1 (file 4)
    // with rook on h1 (file 7) gives right 0 and square 7, which passes the standard test since
    // kCornerRook[0] is 7.
    right = 2 * colour + (rook_file > king_file ? 0 : 1);
    const int square = rank + rook_file;
    if (!chess960 && (king_file != 4 || square != kCornerRook[right])) return -1;
    return square;
}

// Fills the castling tables from the rook of each right (-1 for none) and the kings' squares.
void setup_castling(Position& pos, const int rook_square[4]) {
    // Every right is cleared first; only rights with a rook found are set again below.
    pos.castling = 0;
    // 0xff keeps every right when a move touches a square that no king or castling rook starts on.
    for (uint8_t& keep : pos.castle_keep) keep = 0xff;
    for (int r = 0; r < 4; ++r) {
        const int colour = r / 2;
        const bool present = rook_square[r] >= 0;
        // An absent right still gets its table entries, built from the standard king square and
        // corner rook.
        const int king_from = present ? pos.king_square[colour] : (colour == WHITECOLOR ? 4 : 60);
        const int rook_from = present ? rook_square[r] : kCornerRook[r];
        pos.castle_rook_square[r] = static_cast<uint8_t>(rook_from);
        // In chess960 the move is written as the king taking its own rook; otherwise it goes to
        // the king's fixed target square.
        const int to = pos.chess960 ? rook_from : CASTLE_KING_TARGET[r];
        // Packs the king's from-square in the low six bits, the target in the next six, the king's
        // code from bit 12, and a flag bit chosen by the right.
        pos.castle_move[r] = static_cast<unsigned>(king_from) | (static_cast<unsigned>(to) << 6) |
                             (static_cast<unsigned>(PieceOf[colour][6]) << 12) |
                             (MOVE_WK_CASTLE_MASK << r);
        // The king's squares from start to target, both included.
        pos.castle_path[r] = squares_from_to(king_from, CASTLE_KING_TARGET[r]);
        // The king's and rook's own squares are taken out, since they start occupied by the
        // castling men themselves.
        pos.castle_empty[r] = (pos.castle_path[r] | squares_from_to(rook_from, CASTLE_ROOK_TARGET[r])) &
                              ~(BIT64[king_from] | BIT64[rook_from]);
        if (!present) continue;
        pos.castling |= CASTLE_RIGHT_FLAG[r];
        // Touching the king's square clears both rights of its colour; touching the rook's square
        // clears only its own right.
        pos.castle_keep[king_from] &= static_cast<uint8_t>(~(KING_CASTLE_FLAGS[colour] | QUEEN_CASTLE_FLAGS[colour]));
        pos.castle_keep[rook_from] &= static_cast<uint8_t>(~CASTLE_RIGHT_FLAG[r]);
    }
    // One key per set of rights, so make and unmake can look up the key of any four-bit castling
    // value.
    for (int rights = 0; rights < 16; ++rights) {
        U64 key = ZobristKrex[rights];
        for (int r = 0; r < 4; ++r)
            if ((rights & CASTLE_RIGHT_FLAG[r]) && pos.castle_rook_square[r] != kCornerRook[r])
                key ^= ZobristCastleFile[r][pos.castle_rook_square[r] & 7];
        pos.castle_key[rights] = key;
    }
}

// Reads the six FEN fields into the parts of a position; the text of a fault when they describe none.
struct FenParts {
    int board[64] = {};
    int turn = WHITECOLOR;
    // Rook square of each right, -1 when the right is absent.
    int rook_square[4] = {-1, -1, -1, -1};
    int ep_square = NO_ENPASS;
    int halfmove_clock = 0;
    int fullmove_number = 1;
};

std::string read_fen(const std::string& fen, bool chess960, FenParts& parts) {
    std::string field[7];
    // Up to seven fields are taken so a seventh can be detected and rejected.
    const int count = split_str(fen, field, ' ', 7);
    if (count == 0) return "empty FEN";
    if (count > 6) return "more than six fields";
    // FEN lists rank 8 first, so parsing starts at rank index 7 and file 0.
    int rank = 7, file = 0;
    for (char c : field[0]) {
        if (c == '/') {
            // A '/' may only come after exactly eight squares of the rank.
            if (file != 8) return "rank " + std::to_string(rank + 1) + " does not hold 8 squares";
            if (--rank < 0) return "more than 8 ranks";
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 8) return "rank " + std::to_string(rank + 1) + " does not hold 8 squares";
        } else if (const int piece = piece_of_char(c)) {
            if (file >= 8) return "rank " + std::to_string(rank + 1) + " does not hold 8 squares";
            parts.board[rank * 8 + file++] = piece;
        } else {
            return std::string("unknown piece letter '") + c + "'";
        }
    }
    if (file != 8) return "rank " + std::to_string(rank + 1) + " does not hold 8 squares";
    // After the last rank, rank must be 0; a '/' past rank 1 was already refused.
    if (rank != 0) return "fewer than 8 ranks";
    if (count < 2) return "no side to move";
    if (field[1] != "w" && field[1] != "b") return "side to move '" + field[1] + "' is neither w nor b";
    parts.turn = field[1] == "b" ? BLACKCOLOR : WHITECOLOR;
    if (count < 3) return "no castling field";
    if (field[2] != "-") {
        for (size_t i = 0; i < field[2].size(); ++i) {
            const char c = field[2][i];
            const bool letter = std::strchr("KQkq", c) || (c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h');
            // find(c) != i catches a letter that appears earlier in the field.
            if (!letter || field[2].find(c) != i) return "castling field '" + field[2] + "'";
            int right;
            const int square = castle_rook_of(parts.board, c, chess960, right);
            // A right whose king or rook is missing, or that standard chess rejects, is dropped
            // without error.
            if (square < 0) continue;
            // Two letters can name one right, as 'K' and 'H' for a rook on h1.
            if (parts.rook_square[right] >= 0) return "castling field '" + field[2] + "' names a right twice";
            parts.rook_square[right] = square;
        }
    }
    if (count < 4) return "no en-passant field";
    const std::string& ep = field[3];
    if (ep != "-") {
        if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || ep[1] < '1' || ep[1] > '8')
            return "en-passant square '" + ep + "'";
        // Kept only behind a pawn of the side that just moved, with the squares it crossed empty.
        const int f = ep[0] - 'a';
        // With white to move the square must be on rank 6, a black pawn must stand on rank 5 below
        // it, and both the square and the pawn's start on rank 7 must be empty; otherwise the
        // square is ignored and stays NO_ENPASS.
        if (parts.turn == WHITECOLOR && ep[1] == '6' && parts.board[32 + f] == bPawn && !parts.board[40 + f] &&
            !parts.board[48 + f])
            parts.ep_square = 40 + f;
        if (parts.turn == BLACKCOLOR && ep[1] == '3' && parts.board[24 + f] == wPawn && !parts.board[16 + f] &&
            !parts.board[8 + f])
            parts.ep_square = 16 + f;
    }
    // Missing clock fields keep the FenParts defaults of 0 and 1.
    if (count >= 5 && !read_clock(field[4], parts.halfmove_clock)) return "halfmove clock '" + field[4] + "'";
    if (count >= 6 && !read_clock(field[5], parts.fullmove_number)) return "fullmove number '" + field[5] + "'";
    // An empty message means success.
    return "";
}
}  // namespace

Position::Position() { set_start(); }

void Position::set_start(bool chess960_rules) {
    set_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", chess960_rules);
}

bool Position::set_fen(const std::string& fen, bool chess960_rules, std::string* fault) {
    FenParts parts;
    const std::string error = read_fen(fen, chess960_rules, parts);
    // The position is untouched until the text has been fully read.
    if (!error.empty()) {
        if (fault) *fault = error;
        return false;
    }
    std::memcpy(board, parts.board, sizeof board);
    occupied_bb = 0;
    colour_bb[0] = colour_bb[1] = 0;
    for (U64& b : piece_bb) b = 0;
    for (int& n : piece_count) n = 0;
    side_count[0] = side_count[1] = 0;
    material[0] = material[1] = 0;
    // A colour without a king gets square 0, which the consistency check expects too.
    king_square[0] = king_square[1] = 0;
    for (int s = 0; s < 64; ++s) {
        const int p = board[s];
        // Counted before the skip, so piece_count[0] ends up as the number of empty squares.
        piece_count[p]++;
        if (!p) continue;
        occupied_bb |= BIT64[s];
        colour_bb[PieceColour[p]] |= BIT64[s];
        piece_bb[p] |= BIT64[s];
        side_count[PieceColour[p]]++;
        material[PieceColour[p]] += kMaterialValue[p];
        if (p == wKing) king_square[WHITECOLOR] = s;
        if (p == bKing) king_square[BLACKCOLOR] = s;
    }
    turn = parts.turn;
    ep_square = parts.ep_square;
    halfmove_clock = parts.halfmove_clock;
    // A fullmove number of 0 in the text becomes 1.
    fullmove_number = std::max(parts.fullmove_number, 1);
    undo_count = 0;
    chess960 = chess960_rules;
    // Must follow the king squares above, which it reads for each right's move and path.
    setup_castling(*this, parts.rook_square);
    // Runs after setup_castling, since the key reads castle_key at the current rights.
    ComputeKey(*this);
    check_consistency();
    return true;
}

int Position::write_fen(char* out) const { return WriteFen(*this, out); }

std::string Position::fen() const {
    char buf[FEN_BUFFER];
    WriteFen(*this, buf);
    return buf;
}

void Position::copy_from(const Position& other) {
    // Copies the whole record byte for byte, undo stack included; copying onto itself does
    // nothing.
    if (this != &other) std::memcpy(static_cast<void*>(this), &other, sizeof(Position));
}

bool Position::in_check(int colour) const {
    // True when any piece of the other colour attacks the colour's king square.
    return AttackedByColor(*this, Opponent[colour], king_square[colour]);
}

void Position::trim_undo_stack() {
    // keep = min(halfmove_clock, KEPT_HISTORY), never below 0.
    int keep = halfmove_clock < KEPT_HISTORY ? halfmove_clock : KEPT_HISTORY;
    if (keep < 0) keep = 0;
    if (undo_count <= keep) return;
    // Moves the newest keep records to the front: with undo_count 150 and halfmove_clock 30,
    // records 120 to 149 become 0 to 29 and undo_count becomes 30.
    std::memmove(undo_stack, undo_stack + (undo_count - keep), sizeof(UndoRecord) * keep);
    undo_count = keep;
}

int WriteFen(const Position& pos, char* out) {
    int n = 0;
    for (int r = 7; r >= 0; --r) {
        int empty = 0;
        for (int f = 0; f < 8; ++f) {
            int p = pos.board[r * 8 + f];
            // Any code outside 1 to 12 is written as an empty square.
            if (p <= 0 || p > 12) {
                ++empty;
                continue;
            }
            // A run of empty squares is written as one digit before the next piece and at the end
            // of the rank.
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
    // Only the low four bits are rights.
    if (!(pos.castling & 15)) out[n++] = '-';
    for (int r = 0; r < 4; ++r) {
        if (!(pos.castling & CASTLE_RIGHT_FLAG[r])) continue;
        // A rook with another of its colour further out is named by its file.
        const int square = pos.castle_rook_square[r], rank = square & 56, rook = PieceOf[r / 2][4];
        bool outermost = true;
        // Queen-side rights scan toward the a-file, king-side toward the h-file: a white king-side
        // rook on g1 with another white rook on h1 is written 'G'.
        for (int f = (square & 7) + (r % 2 ? -1 : 1); f >= 0 && f < 8; f += r % 2 ? -1 : 1)
            if (pos.board[rank + f] == rook) outermost = false;
        const char letter = outermost ? "KQkq"[r] : static_cast<char>((r < 2 ? 'A' : 'a') + (square & 7));
        out[n++] = letter;
    }
    out[n++] = ' ';
    // NO_ENPASS and any other value outside the board is written as '-'.
    if (pos.ep_square >= 0 && pos.ep_square <= 63) {
        out[n++] = static_cast<char>('a' + pos.ep_square % 8);
        out[n++] = static_cast<char>('1' + pos.ep_square / 8);
    } else {
        out[n++] = '-';
    }
    // Five bytes copy the terminator too; the returned length leaves it out.
    std::memcpy(out + n, " 0 1", 5);
    return n + 4;
}

U64 ComputeKey(Position& pos) {
    U64 key = 0;
    // Empty squares have key 0, so only occupied squares change the key.
    for (int s = 0; s < 64; ++s) key ^= ZobristSq[s][pos.board[s]];
    key ^= ZobristPlayer[pos.turn & 1];
    // Only entries 0 to 63 of ZobristEp are nonzero, so NO_ENPASS (255) adds nothing, and masking
    // with 255 keeps the index inside the table.
    key ^= ZobristEp[pos.ep_square & 255];
    key ^= pos.castle_key[pos.castling & 15];
    pos.hash_key = key;
    return key;
}

// Rebuilds every derived field from the board alone and compares it with the stored one; the key
// is recomputed rather than compared.
bool Position::check_consistency() {
    // gt_ values are the recomputed bitboards, king squares, counts and material; a colour without
    // a king gets square 0, as in set_fen.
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
    // Exactly one king of each colour is required.
    if (pos.piece_count[wKing] != 1 || pos.piece_count[bKing] != 1) return false;
    if (pos.side_count[0] > 16 || pos.side_count[1] > 16) return false;
    // A pawn on its first or last rank has no moves and breaks the evaluation's pawn geometry.
    if ((pos.piece_bb[wPawn] | pos.piece_bb[bPawn]) & (RANK_BIT[0] | RANK_BIT[7])) return false;
    // The side that just moved must not have left its king in check.
    return !pos.in_check(Opponent[pos.turn]);
}

U64 PieceAttackTo_NoFriendFire(const Position& pos, int piece, int sq) {
    // Masking keeps the index inside PieceColour; an empty or unused code gives colour 2 or 3, so
    // no own men are removed.
    int colour = PieceColour[piece & 15];
    U64 own = colour < 2 ? pos.colour_bb[colour] : 0;
    return PieceAttackTo(pos.occupied_bb, piece, sq) & ~own;
}

bool AttackedByColor(const Position& pos, int colour, int sq) {
    const U64* pb = pos.piece_bb;
    const int base = colour == WHITECOLOR ? 0 : 6;
    // The attacking pawns are those on the squares a pawn of the other colour standing on sq would
    // attack.
    if (pb[wPawn + base] & (colour == WHITECOLOR ? BPawnAttackBit[sq] : WPawnAttackBit[sq])) return true;
    if (pb[wKnight + base] & KnightAttackBit[sq]) return true;
    if (pb[wKing + base] & KingAttackBit[sq]) return true;
    U64 diag = pb[wBishop + base] | pb[wQueen + base];
    // The empty-board ray test is a cheap filter; the blocked rays are computed only when a slider
    // is on a line through sq.
    if (diag & BishopAttackBit[sq] && diag & BishopAttackTo(pos.occupied_bb, sq)) return true;
    U64 straight = pb[wRook + base] | pb[wQueen + base];
    if (straight & RookAttackBit[sq] && straight & RookAttackTo(pos.occupied_bb, sq)) return true;
    return false;
}

U64 AttackedBitboardByColor(const Position& pos, int colour, int sq, bool with_king) {
    const U64* pb = pos.piece_bb;
    const int base = colour == WHITECOLOR ? 0 : 6;
    // Every attacker of the colour as a set; queens count on both straight and diagonal lines.
    U64 b = (pb[wRook + base] | pb[wQueen + base]) & RookAttackTo(pos.occupied_bb, sq);
    b |= (pb[wBishop + base] | pb[wQueen + base]) & BishopAttackTo(pos.occupied_bb, sq);
    b |= pb[wPawn + base] & (colour == WHITECOLOR ? BPawnAttackBit[sq] : WPawnAttackBit[sq]);
    b |= pb[wKnight + base] & KnightAttackBit[sq];
    // The king is optional so callers can leave it out of the attacker set.
    if (with_king) b |= pb[wKing + base] & KingAttackBit[sq];
    return b;
}

U64 AttackedBy(const Position& pos, int sq) {
    // Attackers of both colours, kings included.
    return AttackedBitboardByColor(pos, WHITECOLOR, sq, true) | AttackedBitboardByColor(pos, BLACKCOLOR, sq, true);
}
