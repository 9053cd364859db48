// The game loop and think.
#include "frontend/game.h"

#include <cstring>

#include "frontend/input.h"
#include "frontend/settings.h"

int computerSide = SIDE_NONE;
int forceMode = 0;
int gameOver = 0;
int decisiveMode = 0;
int bookProbeCountdown = 3;
int lastBookPly = 0;
int lastPly = -1;
int resignCount = 0;
Move ponderMove = 0;
int userMoveFrom = -1;
int userMoveTo = -1;
char userMovePromotion = 0;
char commandText[COMMAND_TEXT_SIZE];
char startFen[COMMAND_TEXT_SIZE];
char gameMoveText[MOVE_TEXT_SLOTS][MOVE_TEXT_SIZE];
int savedMoveTime = 0;
int savedMaxDepth = 0;

void copyGameText(char* to, int capacity, const char* text) {
  std::strncpy(to, text, size_t(capacity - 1));
  to[capacity - 1] = '\0';
}

void think() {}

void runGameLoop() {
  while (pendingCommand != CMD_QUIT) pollInput(1);
}
