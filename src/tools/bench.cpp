#include "tools/bench.h"

#include "util/clock.h"
#include "board/position.h"
#include "search/search.h"

BenchResult RunBench(int depth) {
    static charboard_typ board;  // large record: kept off the stack
    uint64_t nodes = 0;
    const int64_t start = get_time();
    for (const char* fen : kBenchPositions) {
        board.pos_fromfen(fen);
        nodes += FixedDepthNodes(board, depth);
    }
    const int64_t ms = get_time() - start;
    return BenchResult{nodes, ms > 0 ? nodes * 1000 / static_cast<uint64_t>(ms) : nodes};
}
