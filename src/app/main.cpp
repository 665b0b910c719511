// The executable's entry: everything happens in run().
#include "app/run.h"

int main(int argc, char** argv) { return vel::run(argc, argv); }
