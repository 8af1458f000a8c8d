/*
 * Static exchange evaluation on one square. ExchangeValue fills each side's attacker list in
 * falling piece-code order, takes the mover out of its own list and adds the men uncovered behind
 * it. ExchangeReply then lets the sides alternate, each capturing with its list's last entry and
 * free to stop, so every step's gain is at least 0. A pawn capturing onto rank 1 or 8 counts as a
 * queen.
 */
#include "eval/exchange.h"

#include <algorithm>

#include "board/move.h"
#include "eval/tables.h"

namespace eval {
namespace {
void alist_add(AttackerList* list, const Position* pos, int square) {
    constexpr int capacity = static_cast<int>(sizeof(list->square) / sizeof(list->square[0]));
    // Once a list is full, further men are dropped.
    if (list->size >= capacity) return;
    const int code = pos->board[square];
    int i = list->size;
    // Men of a lower code move back; equal codes keep the earlier insertion in front.
    while (i > 0 && pos->board[list->square[i - 1]] < code) {
        list->square[i] = list->square[i - 1];
        --i;
    }
    list->square[i] = square;
    ++list->size;
}

void alist_remove(AttackerList* list, int square) {
    for (int i = 0; i < list->size; ++i)
        if (list->square[i] == square) {
            for (int j = i + 1; j < list->size; ++j) list->square[j - 1] = list->square[j];
            --list->size;
            return;
        }
}

void alist_fill(AttackerList* list, const Position* pos, int colour, int to) {
    for (U64 b = AttackedBitboardByColor(*pos, colour, to, true); b; b &= b - 1)
        alist_add(list, pos, LowestSquare(b));
}

// When the man on square leaves, the nearest man beyond it on the line from to is added if it
// slides along that line. Directions below 4 need a diagonal slider, the others a straight one,
// and the man joins its own colour's list.
void AddHiddenAttacker(AttackerLists* alists, const Position* pos, int square, int to) {
    const int dir = XRayDirectArr[to][square];
    if (dir < 0) return;
    const U64 beyond = XRayBB[square][dir] & pos->occupied_bb;
    if (!beyond) return;
    // Directions 1, 2, 5 and 7 step up the board, so their nearest man is the lowest square.
    const bool up = dir == 1 || dir == 2 || dir == 5 || dir == 7;
    const int sq = up ? LowestSquare(beyond) : HighestSquare(beyond);
    const int code = pos->board[sq];
    const bool slides = dir < 4 ? SlashSlider[code] != 0 : StraightSlider[code] != 0;
    if (slides) alist_add(&alists->alist[PieceColour[code]], pos, sq);
}

int ExchangeReply(AttackerLists* alists, const Position* pos, int colour, int to,
                               int at_risk) {
    AttackerList* list = &alists->alist[colour];
    if (list->size == 0) return 0;
    const int sq = list->square[--list->size];
    AddHiddenAttacker(alists, pos, sq, to);
    // Taking a king ends the sequence at its full value.
    if (at_risk == ValueKing) return ValueKing;
    int value = ValueByPiece[pos->board[sq]];
    if (value == ValuePawn && (Sqrank[to] == 0 || Sqrank[to] == 7)) {
        at_risk += ValueQueen - ValuePawn;
        value = ValueQueen;
    }
    // The side stops when the recapture would cost more: at_risk 500 against a reply chain worth
    // 300 gives 200, and against 600 gives 0.
    return std::max(0, at_risk - ExchangeReply(alists, pos, colour ^ 1, to, value));
}

}  // namespace

int ExchangeValue(unsigned move, const Position* pos) {
    const int from = MoveFromSq(move), to = MoveToSq(move);
    int piece = pos->board[from];
    if (piece == NoPiece) return 0;
    const int att = PieceColour[piece], def = att ^ 1;

    AttackerLists alists;
    alists.alist[WHITECOLOR].size = alists.alist[BLACKCOLOR].size = 0;

    if (IsPromoteMove(move)) piece = PieceOf[att][PromoteType(move)];
    const int piece_value = ValueByPiece[piece];

    AddHiddenAttacker(&alists, pos, from, to);

    int value = ValueByPiece[pos->board[to]];
    if (IsPromoteMove(move)) value += piece_value - ValuePawn;
    if (IsEpMove(move)) {
        value += ValuePawn;
        // The pawn taken en passant stands one rank behind to from the capturer's side, and
        // removing it may uncover a slider too.
        AddHiddenAttacker(&alists, pos, Sqrank[to] >= 4 ? to - 8 : to + 8, to);
    }

    alist_fill(&alists.alist[def], pos, def, to);
    if (alists.alist[def].size == 0) return value;
    alist_fill(&alists.alist[att], pos, att, to);
    // The mover already stands on the square, so it cannot recapture from its old one.
    alist_remove(&alists.alist[att], from);

    return value - ExchangeReply(&alists, pos, def, to, piece_value);
}

}  // namespace eval
