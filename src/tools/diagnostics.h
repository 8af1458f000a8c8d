// Diagnostic commands of the console: perft, board and move listings, file-driven tests.
#pragma once

#include <string>

#include "board/position.h"

unsigned long long FastPerft(charboard_typ& pos, int depth);
void PerformanceTest(const char* fen, int depth);
void ShowBoardCommand(const charboard_typ& pos);
void ListCaptureMoves(const charboard_typ& pos);
void ListAllMoves(charboard_typ& pos);
void EvalTest(const char* file);
void GenNumTest();
void DomoveTest();
void SeeTest(const std::string& file);
void MoveUnitTest();
