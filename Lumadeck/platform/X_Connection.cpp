/*
 * Each accessor forwards to the process's kept connection: constructing one locks `calls` and then
 * begins a call, and destroying it ends the call before the lock is released.
 */
#include "platform/X_Connection.h"

#include "platform/X_Connection_Kept.h"

// Members start in declaration order, so `calls` is held before begin() swaps the handlers.
X_Connection::X_Connection() : kept(X_Connection_Kept::instance()), serial(kept.calls), opened(kept.begin()) {}

// end() runs before `serial` unlocks.
X_Connection::~X_Connection() { kept.end(); }

Display* X_Connection::display() const { return kept.display(); }

Window X_Connection::root() const { return kept.root(); }

int X_Connection::screen_width() const { return kept.width(); }

int X_Connection::screen_height() const { return kept.height(); }

unsigned long X_Connection::error_count() const { return kept.error_count(); }

bool X_Connection::is_lost() const { return kept.is_lost(); }

X_Screen_Grabber& X_Connection::grabber() const { return kept.grabber(); }
