/*
 * An engine starts with a display instance in slot 0 and raises the process-wide engine count. Its
 * destructor frees slot 0 explicitly, and the unique_ptr array frees any other slot. Slot calls
 * reject indices outside 0 to MAX_INSTANCES - 1.
 */
#include "Lumadeck.h"

#include "IMAX_Lumadeck_Output.h"
#include "Lumadeck_Instance.h"
#include "Lumadeck_Master.h"

int Lumadeck::m_instance = 0;
int Lumadeck::m_active_instance = 0;

Lumadeck::Lumadeck(Lumadeck_Master* master, IMAX_Lumadeck_Output* output, const std::string& name,
                   const std::string& version, int /*index*/)
    : master(master), output(output), name(name), version(version) {
    create_instance(0);
    ++m_instance;
}

Lumadeck::~Lumadeck() {
    destroy_instance(0);
}

Lumadeck_Instance* Lumadeck::create_instance(int slot) {
    if (output) output->debug("create_instance: %d", slot);
    // The request is logged before the check, so refused calls show up too; a taken slot keeps its
    // instance and gives null.
    if (slot < 0 || slot >= MAX_INSTANCES || instances[slot]) return nullptr;
    instances[slot] = std::make_unique<Lumadeck_Instance>(this, slot, "", true);
    return instances[slot].get();
}

bool Lumadeck::destroy_instance(int slot) {
    if (slot < 0 || slot >= MAX_INSTANCES || !instances[slot]) return false;
    instances[slot].reset();
    return true;
}

Lumadeck_Instance* Lumadeck::get_instance(int slot) const {
    if (slot < 0 || slot >= MAX_INSTANCES) return nullptr;
    return instances[slot].get();
}

int Lumadeck::object_index() const {
    return master ? master->index() : 0;
}

int Lumadeck::object_count() const {
    return master ? master->object_count() : 0;
}

long Lumadeck::log_render() const {
    return master ? master->log_render() : 0;
}
