/*
 * Entry point that hands control to the program's run routine.
 */
#include "lib/app.h"

int main() {
  kelvora::run();
}
