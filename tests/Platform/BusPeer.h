#pragma once

// Another process on the session bus for the D-Bus tests, driven by lines on its standard input:
//   post <name> [object]        posts a notification and waits until it has left
//   claim <prefix> <role>       claims a role of the instance registry with that prefix
//   quit <instance> <path>      asks an instance (unique name) to quit
//   exit                        ends the process at once
// Notifications leave from the object path among its arguments ("/app/nuvek/Test" without one).
// It answers "ready <unique name>" at start and "ok" (or "failed") after each command but exit.
// The test executable runs it as a copy of itself (this program); PlatformForeignPeer runs the
// same code as another program.
int runBusPeer(int argc, char **argv);
