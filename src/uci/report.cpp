/*
 * Formats the engine's UCI output lines in stack buffers and writes each one to stdout with a
 * single call.
 */
#include "uci/report.h"

#include <cstdio>
#include <cstring>

#include "board/move.h"
#include "search/score.h"

int FormatScore(char* out, int size, int score) {
    if (IsMateScore(score)) return std::snprintf(out, static_cast<size_t>(size), "mate %d", MateMoves(score));
    return std::snprintf(out, static_cast<size_t>(size), "cp %d", score);
}

void ReportInfo(const SearchInfo& info) {
    char line[MAX_PLY * 6 + 256];
    char words[64];
    int w = FormatScore(words, 32, info.score);
    if (info.has_wdl)
        std::snprintf(words + w, sizeof words - static_cast<size_t>(w), " wdl %d %d %d", info.wdl.win, info.wdl.draw,
                      info.wdl.loss);
    const uint64_t nodes = info.nodes;
    const int64_t ms = info.ms;
    // With no elapsed time, nps shows the node count itself, which avoids a division by zero.
    const uint64_t nps = ms > 0 ? nodes * 1000 / static_cast<uint64_t>(ms) : nodes;
    int n = std::snprintf(line, 256, "info depth %d seldepth %d multipv %d score %s nodes %llu nps %llu hashfull %d time %lld pv",
                          info.depth, info.seldepth, info.multipv, words, static_cast<unsigned long long>(nodes),
                          static_cast<unsigned long long>(nps), info.hashfull, static_cast<long long>(ms));
    // On truncation snprintf still reports the full length, so n is capped at 255, where its
    // terminating zero lies. The pv moves are then written from there.
    if (n < 0 || n > 255) n = 255;
    // Stops at the first zero move. The buffer keeps six characters per move beyond the
    // 256-character header.
    for (int i = 0; i < info.pv_len && i < MAX_PLY && info.pv[i]; ++i) {
        line[n++] = ' ';
        WriteUciMove(info.pv[i], line + n);
        n += static_cast<int>(std::strlen(line + n));
    }
    line[n++] = '\n';
    // The line is not zero-terminated: it is written by its length n, newline included.
    std::fwrite(line, 1, static_cast<size_t>(n), stdout);
}

void ReportNoMoves(bool checkmated) {
    std::fputs(checkmated ? "info depth 0 score mate 0\n" : "info depth 0 score cp 0\n", stdout);
}

void ReportString(const char* text) {
    char line[512];
    std::snprintf(line, sizeof line, "info string %s\n", text);
    std::fputs(line, stdout);
}

void ReportBestmove(unsigned best, unsigned ponder) {
    char a[8] = "0000", b[8] = "";
    if (best) WriteUciMove(best, a);
    // A ponder move is printed only when there is also a best move.
    if (ponder && best) WriteUciMove(ponder, b);
    char line[48];
    if (b[0]) std::snprintf(line, sizeof line, "bestmove %s ponder %s\n", a, b);
    else std::snprintf(line, sizeof line, "bestmove %s\n", a);
    std::fputs(line, stdout);
}
