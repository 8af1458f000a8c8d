/*
 * Runs the four table builders in a fixed order, once, under std::call_once, with the attack
 * tables first.
 */
#include "board/init.h"

#include <mutex>

#include "board/attack_tables.h"
#include "board/move.h"

void InitBoardTables() {
    static std::once_flag once;
    std::call_once(once, [] {
        InitAttack();
        InitBitBoard();
        InitMove();
        InitMoveData();
    });
}
