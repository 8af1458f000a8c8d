// Opening-book reader: files of 16-byte big-endian entries sorted by position key, probed from
// disk at every call (the book is never loaded whole).
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/position.h"

// One book entry as stored: key, move, weight, learn (the last is read and ignored).
struct BookEntry {
    U64 key;
    uint16_t move;
    uint16_t weight;
    uint32_t learn;
};

inline constexpr int BOOK_ENTRY_BYTES = 16;
// Candidates of one position beyond this many are ignored.
inline constexpr int BOOK_MAX_CANDIDATES = 255;
// Longest move text ("e7e8q") and its terminator.
inline constexpr int BOOK_MOVE_TEXT = 6;

// Candidate moves of one probe, in file order.
struct BookMoves {
    int count;
    char moves[256][BOOK_MOVE_TEXT];
    double weights[256];
    double total;
};

// Book key numbers: 768 piece keys, 4 castling keys, 8 en-passant keys, 1 side-to-move key.
extern const U64 Random64_PG[781];

// What a probe found; the book prints nothing, its caller says what it needs to.
enum class BookLookup { Found, NoFile, NoPosition, NoLegalMove };

class PolyglotBook {
public:
    // Book move of the position as an engine move word (move untouched unless found).
    BookLookup ProbePGBook(Position& pos, const char* file_name, unsigned& move) const;
    // The same, true when the book has a usable move.
    bool InquiryPGBook(Position& pos, const char* file_name, unsigned& move) const;
    // All book moves of the FEN position; NoFile or NoPosition when the file cannot be opened or
    // lacks the key.
    BookLookup FindPGbookMoves(const char* fen, const char* file_name, BookMoves& list) const;
    bool GetPGbookMove(const char* fen, const char* file_name, BookMoves& list) const;
    // Book key of a FEN text.
    U64 hash(const char* fen) const;
    // Index of the first entry whose key is not below key (or of the final entry when all are
    // below), with that entry in *entry; the file is left just after it. -1 and an entry that
    // never matches when the file holds no whole entry.
    int find_key(FILE* f, U64 key, BookEntry* entry) const;
    // Reads the next 16 bytes as one entry: 0 on success, 1 when fewer remain.
    int entry_from_file(FILE* f, BookEntry* entry) const;
    // UCI text of a book move into text (room for BOOK_MOVE_TEXT bytes); castling stored as
    // king-takes-own-rook comes out as the king's two-square step.
    void move_to_string(char* text, unsigned short move) const;

private:
    static constexpr const U64* random_piece = Random64_PG;
    static constexpr const U64* random_castle = Random64_PG + 768;
    static constexpr const U64* random_enpassant = Random64_PG + 772;
    static constexpr const U64* random_turn = Random64_PG + 780;
    // Index = key group of the piece.
    static constexpr char piece_names[] = "pPnNbBrRqQkK";
    // Index = promotion field of a book move.
    static constexpr char promote_pieces[] = " nbrq";
};
