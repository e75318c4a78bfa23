// The object on whose behalf the runtime runs code on a thread: the object
// a message was sent to, the owner of a clock whose callback runs, the
// object a deferred call was queued for, the object whose free function
// runs. A plug-in that writes console lines without naming an object (as
// qor_zem does) can so be told apart from another object of the same class.
//
//     Acting_Object_Scope acting(x);   // for as long as x's method runs
//     host_acting_object();            // x, on this thread
#pragma once

#include "max_host.h"

namespace zemhost {

class Acting_Object_Scope {
public:
    explicit Acting_Object_Scope(void* obj);
    ~Acting_Object_Scope();
    Acting_Object_Scope(const Acting_Object_Scope&) = delete;
    Acting_Object_Scope& operator=(const Acting_Object_Scope&) = delete;

private:
    void* previous;
};

}  // namespace zemhost
