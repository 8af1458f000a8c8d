// The board layer's lookup tables that are filled at start-up rather than by the compiler.
#pragma once

// Fills them once; later calls, from any thread, return at once.
void InitBoardTables();
