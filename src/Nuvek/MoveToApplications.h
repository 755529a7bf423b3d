#pragma once

// Moving the application into the system's application folder before it runs. Only builds that
// update themselves from an update feed need a fixed place; Linux builds have no feed (the
// package manager installs and updates the program), so the offer never shows and no move ever
// runs. The quit refusal that guards a running move stays in place all the same.
namespace MoveToApplications {

// Offers the move when the build needs one; returns at once when it does not (always here).
void offerMove();

// True from the start of a move until the process ends; the application refuses to quit
// meanwhile. Never true in a build without an update feed.
bool isMoving();

}
