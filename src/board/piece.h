// Colours, piece codes and the value tables that go with them.
#pragma once

// Colour indices used to index every per-colour array; Opponent maps each colour to the other.
inline constexpr int WHITECOLOR = 0;
inline constexpr int BLACKCOLOR = 1;
inline constexpr int Opponent[2] = {1, 0};

enum PieceCode : int {
    NoPiece = 0,
    wPawn = 1, wKnight, wBishop, wRook, wQueen, wKing,
    bPawn = 7, bKnight, bBishop, bRook, bQueen, bKing
};

// Piece type by code: 1 pawn up to 6 king for either colour; 0 for an empty square and for the
// unused codes 13 to 15.
inline constexpr int PieceTypeOf[16] = {0, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 0, 0, 0};
// Colour by code: 2 marks an empty square and 3 the unused codes, so lookups on any four-bit value
// stay in bounds.
inline constexpr int PieceColour[16] = {2, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 3, 3, 3};
// Code of a colour's piece by type: PieceOf[BLACKCOLOR][4] is bRook.
inline constexpr int PieceOf[2][7] = {{0, 1, 2, 3, 4, 5, 6}, {0, 7, 8, 9, 10, 11, 12}};
// Indexed by piece code; entry 0 stands for an empty square.
inline constexpr char PieceChars[] = ".PNBRQKpnbrqk";
// Kings add no material.
inline constexpr int kMaterialValue[13] = {0, 128, 430, 430, 750, 1570, 0, 128, 430, 430, 750, 1570, 0};
inline constexpr int kSeeTestValue[13] = {0,   256, 832, 832,  1292, 2544, 4096,
                                        256, 832, 832, 1292, 2544, 4096};
inline constexpr int P_VALUE = 256, N_VALUE = 832, B_VALUE = 832, R_VALUE = 1292, Q_VALUE = 2544,
                     K_VALUE = 4096;
