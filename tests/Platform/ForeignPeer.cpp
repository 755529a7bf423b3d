// A process on the session bus that runs another program than the tests (see BusPeer.h).
#include "BusPeer.h"

int main(int argc, char **argv)
{
    return runBusPeer(argc, argv);
}
