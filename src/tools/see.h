// Static exchange evaluation of a capture sequence on one square.
#pragma once

#include "board/position.h"

int SEE(const charboard_typ& pos, int from, int to);
