// Prints the host-function table, one row per line:
// index, name, type, min args, max args, rest flag.
#include "runtime/std/HostTable.h"

#include <iostream>

int main()
{
    vesk::stdlib::hosts::writeRows(std::cout, vesk::stdlib::hosts::table());
    return std::cout.flush() ? 0 : 1;
}
