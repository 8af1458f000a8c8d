// The default mode's score scale: centipawns from the evaluation, mates near +-MATE.
#pragma once

inline constexpr int MAX_PLY = 128;
inline constexpr int MATE = 32000;
inline constexpr int INFINITE_SCORE = 32001;
// Scores beyond these bounds are mates found within the search's reach.
inline constexpr int MATE_IN_MAX = MATE - MAX_PLY;
inline constexpr int MATED_IN_MAX = -MATE_IN_MAX;

inline constexpr int MateIn(int ply) { return MATE - ply; }
inline constexpr int MatedIn(int ply) { return ply - MATE; }
inline constexpr bool IsMateScore(int s) { return s >= MATE_IN_MAX || s <= MATED_IN_MAX; }
// Moves (not plies) to mate: positive when the side to move mates, negative when it is mated.
inline constexpr int MateMoves(int s) { return s > 0 ? (MATE - s + 1) / 2 : -((MATE + s) / 2); }
