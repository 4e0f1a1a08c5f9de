#pragma once

class QSqlDatabase;

// The library's life as the host drives it: start-up when it is loaded,
// DBSync once the host hands over its connection, LibExit before unload.
namespace library {

// Creates the application object and the shared objects in their order.
void StartUp();

// Takes over the host's open connection and its session parameters and sets
// the display language. Errors travel to the host; steps done stay done.
void DBSync(QSqlDatabase* handle);

// Destroys the shared objects in creation order; the host's connection stays
// open.
void LibExit();

bool startedUp();
bool released();

} // namespace library
