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
// open. Until it has run, the library refuses to be unloaded: a host that
// unloads it without LibExit leaves it loaded until the process ends, and
// the library releases its objects itself, with a warning, as the host's
// QApplication goes, so the host still ends cleanly.
void LibExit();

// The library's code is going (the process ends): says so when LibExit
// never ran and the host's QApplication never went either.
void Unloading();

bool startedUp();
bool released();

// The entry points run on the host's user-interface thread only (the thread
// of its QApplication), as the library's windows and the host's connection
// require: called from any other thread they do nothing and throw
// std::logic_error naming the entry point.
void requireHostThread(const char* entryPoint);

} // namespace library
