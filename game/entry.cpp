// The process entry of the quibbo executable.
#include "game/game.h"

int main(int argc, char** argv) { return Main(argc, argv); }
