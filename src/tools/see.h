// Static exchange evaluation of a capture sequence on one square.
#pragma once

#include "board/position.h"

int SeeTestGain(const Position& pos, int from, int to);
