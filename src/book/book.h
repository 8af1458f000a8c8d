// Opening-book reader: files of 16-byte big-endian entries sorted by position key, probed from
// disk at every call (the book is never loaded whole).
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/position.h"

// One book entry as stored: key, move, weight, learn (the last is read and ignored).
struct pgbook_entry_t {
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
struct openmove_t {
    int count;
    char moves[256][BOOK_MOVE_TEXT];
    double weights[256];
    double total;
};

// Book key numbers: 768 piece keys, 4 castling keys, 8 en-passant keys, 1 side-to-move key.
extern const U64 Random64_PG[781];

class pg_book_t {
public:
    // Book move of the position as an engine move word; false (move untouched) when the book
    // has no usable move for it.
    // verbose: the messages of a missing file or position on standard output (the default mode keeps quiet).
    bool InquiryPGBook(charboard_typ& pos, const char* file_name, unsigned& move, bool verbose = true) const;
    // All book moves of the FEN position; false when the file cannot be opened or lacks the key.
    bool GetPGbookMove(const char* fen, const char* file_name, openmove_t& list, bool verbose = true) const;
    // Book key of a FEN text.
    U64 hash(const char* fen) const;
    // Index of the first entry whose key is not below key (or of the final entry when all are
    // below), with that entry in *entry; the file is left just after it. -1 and an entry that
    // never matches when the file holds no whole entry.
    int find_key(FILE* f, U64 key, pgbook_entry_t* entry) const;
    // Reads the next 16 bytes as one entry: 0 on success, 1 when fewer remain.
    int entry_from_file(FILE* f, pgbook_entry_t* entry) const;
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

extern pg_book_t my_open_book;
