// Diagnostic commands of the console: perft, board and move listings, file-driven tests.
#pragma once

#include <string>

#include "board/position.h"

unsigned long long Perft(Position& pos, int depth);
void PerformanceTest(const Position& root, int depth);
void ShowBoardCommand(const Position& pos);
void ListCaptureMoves(const Position& pos);
void ListAllMoves(Position& pos);
void EvalTest(const char* file);
void GenNumTest();
void DomoveTest();
void SeeTest(const std::string& file);
void MoveUnitTest();
