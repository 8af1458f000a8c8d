// The search request that the console fills for every "go" and the search thread reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "board/position.h"

struct SearchParameter_t {
    std::mutex lock;
    charboard_typ board;
    int depth = 0;
    int time[2] = {0, 0};
    int inc[2] = {0, 0};
    int movestogo = 40;
    // 0 = no search since start-up, 1 = a search thread runs, 2 = the last search ended or was stopped.
    std::atomic<int> status{0};
    bool infinite = false;
    // Cleared by "ponderhit", which turns the ponder search into a timed one.
    std::atomic<bool> ponder{false};
    int movetime = 0;        // "go movetime": fixed budget in ms, 0 = none
    uint64_t node_limit = 0; // "go nodes": 0 = none
    // Set by "stop", "ponderhit" and "quit": releases a finished infinite or ponder search.
    std::atomic<bool> stopped{false};
    bool own_book = true;  // the OwnBook option as it stood at "go"

    // Read by the default mode only; Classic searches as version 2.6 did.
    bool classic = false;
    bool clock_given[2] = {false, false};  // "wtime" / "btime" present, even as 0
    bool movestogo_given = false;
    int move_overhead = 30;
    int multipv = 1;
    int mate = 0;  // "go mate N": moves
    int searchmove_count = 0;
    unsigned searchmoves[256] = {};
    std::string book_file = "twic_book.bin2";
};
