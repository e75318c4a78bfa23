// The runtime's bookkeeping of one object (reached through its header's
// o_host): its outlets and proxy inlets, the inlet of the message being
// handled, and who is notified of its attribute changes.
#pragma once

#include <vector>

#include "max_host.h"

namespace zemhost {

struct Host_Outlet {
    t_object* owner;
};

struct Host_Proxy {
    t_object* owner;
    long id;
    long* stuffloc;  // written with the inlet's id when a message arrives through it
};

struct Host_Observer {
    t_object* observer;
    symbol* name_space;
};

struct Host_Object_State {
    std::vector<Host_Outlet*> outlets;  // creation order; the last made is outlet 0
    std::vector<Host_Proxy*> proxies;   // creation order; the last made is inlet 1
    long inlet_id = 0;                  // proxy_getinlet while a message is handled
    std::vector<Host_Observer> observers;  // notified of this object's attribute changes
    std::vector<t_object*> subjects;       // objects whose changes this one is notified of
};

inline Host_Object_State* state_of(t_object* x) {
    return static_cast<Host_Object_State*>(x->o_host);
}

// Frees what the runtime made for the object: outlets, proxies, attachments.
void release_object_state(t_object* x);
// Frees one outlet or proxy and takes it off its owner.
void release_outlet(Host_Outlet* o);
void release_proxy(Host_Proxy* p);

}  // namespace zemhost
