/*
 * Turns positions, bitboards and 32-bit move words into text on standard output. Board rows are
 * walked from rank 8 down to rank 1 and go through print_row, which builds each line in a buffer
 * and writes it once. The bitboard printers mark set squares with '*' and empty ones with '.'.
 * PrintBoard adds the side to move, castling bits, en passant square, king squares, men counts,
 * undo count and FEN. Move descriptions read the moving piece, captured piece and both squares out
 * of the move word.
 */
#include "tools/board_text.h"

#include <cstdio>
#include <string>

#include "board/move.h"

// Indexed by piece code 0..12. Codes 13 to 15 give "Nothing" or an empty string, so any 4-bit code
// stays in bounds.
const char* const PieceName[16] = {"Nothing",      "White Pwan",   "White Knight", "White Bishop",
                                   "White Rook",   "White Queen",  "White King",   "Black Pwan",
                                   "Black Knight", "Black Bishop", "Black Rook",   "Black Queen",
                                   "Black King",   "Nothing",      "",             ""};

namespace {
// Codes outside 0..12 print '?' instead of reading PieceChars.
char piece_letter(int code) { return code >= 0 && code <= 12 ? PieceChars[code] : '?'; }

// One rank row "%d  " then a mark per square, written whole.
void print_row(int rank, const char* marks) {
    char line[32];
    // Rank index 0..7 prints as 1..8. The line needs 21 bytes: 3 of prefix, 16 of marks and
    // spaces, a newline and the terminator.
    int n = std::snprintf(line, sizeof line, "%d  ", rank + 1);
    for (int f = 0; f < 8; ++f) {
        line[n++] = marks[f];
        line[n++] = ' ';
    }
    line[n++] = '\n';
    line[n] = 0;
    std::fputs(line, stdout);
}

void print_bits_rows(U64 bits) {
    for (int r = 7; r >= 0; --r) {
        char marks[8];
        // The square index is rank*8+file, so a1 is 0 and h8 is 63. BIT64[sq] is tested as that
        // square's mask.
        for (int f = 0; f < 8; ++f) marks[f] = (bits & BIT64[r * 8 + f]) ? '*' : '.';
        print_row(r, marks);
    }
}
}  // namespace

void PrintBitboard(const unsigned long long& bits) {
    std::fputs("  -------64BIT------\n", stdout);
    print_bits_rows(bits);
    std::fputs("  -------64bit----- \n", stdout);
}

void PrintPieceBitboard(const Position& pos, int piece) {
    std::fputs("---Brisveld---\n", stdout);
    std::fputs("   a b c d e f g h \n", stdout);
    std::fputs("  -----------------\n", stdout);
    // A piece code outside 0..12 prints an empty board.
    print_bits_rows(piece >= 0 && piece <= 12 ? pos.piece_bb[piece] : 0);
    std::fputs("  ----------------- \n", stdout);
}

void PrintBoard(const Position& pos) {
    std::fputs("---Brisveld---\n", stdout);
    std::fputs("   a b c d e f g h \n", stdout);
    std::fputs("  -----------------\n", stdout);
    for (int r = 7; r >= 0; --r) {
        char marks[8];
        for (int f = 0; f < 8; ++f) marks[f] = piece_letter(pos.board[r * 8 + f]);
        print_row(r, marks);
    }
    std::printf("turn: %s\n", pos.turn == 0 ? "white" : pos.turn == 1 ? "black" : "unknown");
    // Castling rights are four bits: 1 white short, 2 white long, 4 black short, 8 black long.
    std::printf("wshort: %c\n", (pos.castling & 1) ? 'T' : '-');
    std::printf("wlong: %c\n", (pos.castling & 2) ? 'T' : '-');
    std::printf("bshort: %c\n", (pos.castling & 4) ? 'T' : '-');
    std::printf("blong: %c\n", (pos.castling & 8) ? 'T' : '-');
    // Any ep_square outside 0..63 prints as no en passant square.
    if (pos.ep_square > 63 || pos.ep_square < 0)
        std::fputs("enpass: -\n", stdout);
    else
        std::printf("enpass: %s\n", SquareName[pos.ep_square]);
    std::printf("white ksq: %d\n", pos.king_square[0]);
    std::printf("black ksq: %d\n", pos.king_square[1]);
    std::printf("white stone number: %d\n", pos.side_count[0]);
    std::printf("black stone number: %d\n", pos.side_count[1]);
    std::printf("Game moves number: %d\n", pos.undo_count);
    char fen[FEN_BUFFER];
    WriteFen(pos, fen);
    std::printf("fen: %s\n", fen);
    std::fputs("  ----------------- \n", stdout);
    std::fputs("------TextBoard------\n", stdout);
}

void PrintMoveDescription(const unsigned int& move) {
    if (move & MOVE_SPECIAL_MASK) {
        std::fputs((move & MOVE_EP_MASK) ? "Move: A ep Move!\n" : "Move: A Castle Move!\n", stdout);
        return;
    }
    int captured = MoveToPiece(move);
    // A captured code above 12 prints nothing at all.
    if (captured > 12) return;
    if (captured)
        std::printf("Move: %s at %s takes %s at %s!\n", PieceName[MoveFromPiece(move)], SquareName[MoveFromSq(move)],
                    PieceName[captured], SquareName[MoveToSq(move)]);
    else
        std::printf("Move: %s at %s moves to %s!\n", PieceName[MoveFromPiece(move)], SquareName[MoveFromSq(move)],
                    SquareName[MoveToSq(move)]);
}

void PrintMoveBits(unsigned int move) {
    char line[40];
    int n = 0;
    for (int bit = 31; bit >= 0; --bit) {
        // A space goes before each byte, so bit 31 comes first and the word prints as four groups
        // of eight. The 4 spaces, 32 marks, newline and terminator make 38 of the 40 bytes.
        if (bit % 8 == 7) line[n++] = ' ';
        line[n++] = (move >> bit) & 1 ? '*' : '_';
    }
    line[n++] = '\n';
    line[n] = 0;
    std::fputs(line, stdout);
}
