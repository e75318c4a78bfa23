/*
 * Plays one host object's life against the process-wide Instance_Manager. The constructor numbers
 * the object and makes its engine. open() and close() ask the manager first and call the engine
 * only as it allows. The destructor unregisters, closes with final set, has the manager forget the
 * app, and only then ends the engine.
 */
#include "Fake_App.h"

#include "apps/Instance_Manager.h"

int Fake_App::made = 0;

Fake_App::Fake_App(const std::string& name, const std::string& version, bool m4l) : name(name), version(version) {
    m4l_on = m4l ? 1 : 0;
    object_index = made++;
    // The first app gets index 0 and a count of 1, the second index 1 and a count of 2.
    objects = made;
    output_ptr = &out;
    engine = std::make_unique<Lumadeck>(this, &out, name, version, object_index);
    display_ptr = engine.get();
    Instance_Manager* manager = Instance_Manager::instance();
    // The first app made while the manager has no master becomes the master.
    if (manager && !manager->get_master()) manager->set_master(this, true);
}

Fake_App::~Fake_App() {
    if (Instance_Manager* manager = Instance_Manager::instance(); manager && m4l_on) manager->remove(name, this);
    close_display(true);
    if (Instance_Manager* manager = Instance_Manager::instance()) manager->forget(this);
    display_ptr = nullptr;
    engine.reset();
}

bool Fake_App::open() {
    Instance_Manager* manager = Instance_Manager::instance();
    if (!manager || !manager->open(this, name, version, m4l_on != 0)) return false;
    if (!m4l_on) out.multi("master", manager->get_master() == this ? 1 : 0);
    // first_open turns false on its first exchange, so only the first open in the process passes
    // true to the engine.
    return engine->open(manager->first_open.exchange(false));
}

void Fake_App::close() {
    close_display(false);
}

void Fake_App::close_display(bool final) {
    Instance_Manager* manager = Instance_Manager::instance();
    // The engine closes only when the manager's close returns true. first_close makes only the
    // first such close pass true.
    if (manager && manager->close(this, name, m4l_on != 0, final)) engine->close(manager->first_close.exchange(false));
}
