// Settings with their defaults, and the configuration file ./vesk.cfg.
#include "frontend/settings.h"

#include <cstring>

uint32_t engineFlags = FLAG_XBOARD | FLAG_POST;
int pendingCommand = CMD_NONE;
std::atomic<int> abortCode{ABORT_NONE};
std::atomic<int> analyzing{0};

uint32_t transMask = DEFAULT_TRANS_MASK;
char bookPath[SETTING_TEXT_SIZE] = "VeskBook.bin";
char egtbPath[SETTING_TEXT_SIZE] = "";
int egtbCacheMB = 32;
int maxThreads = 1;
int multiPV = 1;
int pruningLevel = 0;
int drawContemptScore = 0;
int minEgtbDepth = 3;
int materialImportance = 0;
int minorVsPawnsScore = 0;
int rookVsPawnsScore = 0;
int rookVsMinorScore = 0;
int twoMinorsVsRookScore = 0;
int threeMinorsVsQueenScore = 0;
int twoRooksVsQueenScore = 0;
char analysisFilePath[SETTING_TEXT_SIZE] = "";
int analysisMinDepth = 0;

void setTextSetting(char* setting, const char* text) {
  std::strncpy(setting, text, SETTING_TEXT_SIZE - 1);
  setting[SETTING_TEXT_SIZE - 1] = '\0';
}
