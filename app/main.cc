/*
 * Passes the command line to dl::RunProgram, whose result becomes the exit status.
 */
#include "app/application.h"

int main(int argc, char** argv) {
  return dl::RunProgram(argc, argv);
}
