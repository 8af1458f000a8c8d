// Score bounds and line length of the 2.6 search: a fail-soft principal-variation alpha-beta search
// with null move, check extension, repetition test and quiescence search.
#pragma once


inline constexpr int MAX_VALUE = 32767;
// A side checkmated at ply p scores p - WIN_VALUE.
inline constexpr int WIN_VALUE = 32766;
inline constexpr int DRAW_VALUE = 0;
// Words of a principal-variation array, the closing 0 included.
inline constexpr int PV_LENGTH = 512;
