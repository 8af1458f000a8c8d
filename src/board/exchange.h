// Static exchange evaluation of a capture on one square, in the exchange values below; the move
// ordering of both searches and the default search's pruning use it.
#pragma once

#include "board/position.h"

// Exchange values by piece code; the king counts 0 so its captures never look losing.
inline constexpr int kExchangeValue[16] = {0, 100, 325, 325, 500, 1000, 0, 100, 325, 325, 500, 1000, 0, 0, 0, 0};

// What the side to move gains by the capture from -> to and the best exchange that follows.
int ExchangeGain(const Position& board, int from, int to);
// A capture of a less valuable man that loses material in the exchange.
bool IsLosingCapture(const Position& board, unsigned int move);
