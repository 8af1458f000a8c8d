// The default mode's output lines: standard UCI "info" and "bestmove", each written whole.
#pragma once

#include <cstdint>

// "info depth D seldepth S multipv M score cp X|mate N nodes N nps N hashfull H time T pv ..."
void ReportInfo(int depth, int seldepth, int multipv, int score, uint64_t nodes, int64_t ms, int hashfull,
                const unsigned* pv, int pv_len);
// The root has no legal move: checkmated ("score mate 0") or stalemate ("score cp 0").
void ReportNoMoves(bool checkmated);
void ReportString(const char* text);
// "bestmove X" with " ponder Y" when a reply is known; "0000" for no move.
void ReportBestmove(unsigned best, unsigned ponder);
// The score words of an info line, e.g. "cp 35" or "mate -2".
int FormatScore(char* out, int size, int score);
