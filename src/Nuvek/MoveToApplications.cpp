#include "Nuvek/MoveToApplications.h"

namespace {
// Set when a move begins and never cleared: the process always ends after a move.
bool moving = false;
}

void MoveToApplications::offerMove()
{
    // No update feed: the program runs from wherever the package manager put it.
}

bool MoveToApplications::isMoving()
{
    return moving;
}
