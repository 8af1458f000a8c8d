// The default mode's output lines: standard UCI "info" and "bestmove", each written whole.
#pragma once

#include <cstdint>

#include "search/report.h"

// "info depth D seldepth S multipv M score cp X|mate N [wdl W D L] nodes N nps N hashfull H time T pv ..."
void ReportInfo(const SearchInfo& line);
// The root has no legal move: checkmated ("score mate 0") or stalemate ("score cp 0").
void ReportNoMoves(bool checkmated);
void ReportString(const char* text);
// "bestmove X" with " ponder Y" when a reply is known; "0000" for no move.
void ReportBestmove(unsigned best, unsigned ponder);
// The score words of an info line, e.g. "cp 35" or "mate -2".
int FormatScore(char* out, int size, int score);
