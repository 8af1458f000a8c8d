// Static evaluation.
#pragma once

#include "position.h"

// Score of the position in centipawns from the side to move's view, within -29744..29744.
int ZevoEvaluate(charboard_typ& pos);
