// The driver's string routines: NUL-terminated copies without a length limit;
// the caller provides room.
#include "app/cli.h"

int stringLength(const char* text) {
  int length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

char* stringCopy(char* destination, const char* source) {
  char* out = destination;
  while ((*out++ = *source++) != '\0') {
  }
  return destination;
}

char* stringAppend(char* destination, const char* source) {
  stringCopy(destination + stringLength(destination), source);
  return destination;
}
