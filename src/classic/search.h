// Fail-soft principal-variation alpha-beta search with null move, check extension, repetition
// test and quiescence search.
#pragma once

#include "board/position.h"
#include "classic/request.h"

inline constexpr int MAX_VALUE = 32767;
// A side checkmated at ply p scores p - WIN_VALUE.
inline constexpr int WIN_VALUE = 32766;
inline constexpr int DRAW_VALUE = 0;
// Words of a principal-variation array, the closing 0 included.
inline constexpr int PV_LENGTH = 512;

int ZevoSearch(charboard_typ& board, int ply, int alpha, int beta, int depth, unsigned int* pv,
               SearchParameter_t& param);
int ZevoQuiesce(charboard_typ& board, int ply, int alpha, int beta, unsigned int* pv, SearchParameter_t& param);
// Prints the root's "info" line for the line in pv.
void ZevoDisplayPvVarient(charboard_typ& board, int score, unsigned int* pv);
