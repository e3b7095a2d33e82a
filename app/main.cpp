/*
 * Hands the command line to entry::runProcess and exits with its result.
 */
#include "app/entry/ProcessEntry.h"

int main(int argc, char** argv)
{
    return entry::runProcess(argc, argv);
}
