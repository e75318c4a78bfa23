#include "Sim_Attachment.h"

bool Sim_Attachment::start(const std::string& dir, bool raw, std::string* error) {
    sim = std::make_unique<Sim_Controller>();
    if (!sim->ok()) {
        *error = std::string("the simulated controller needs ") + Sim_Controller::PRELOAD_LIBRARY + " preloaded";
        return false;
    }
    // The plug-in's two transfers a frame (header, pixel block) each go as
    // one request, as on a host controller that takes whole transfers: the
    // simulated bus then keeps pace with a frame every 16 ms.
    sim->set_scatter_gather(true);
    sim->add_controller();
    if (!sim->set_png_dir(dir)) {
        *error = "cannot create the folder " + dir;
        return false;
    }
    if (raw) {
        sim->set_keep(KEEP);
        sim->set_keep_raw(true);
        raw_writer = std::make_unique<Raw_Frame_Writer>(*sim, dir);
    }
    return true;
}

uint64_t Sim_Attachment::finish() {
    if (!sim) return 0;
    sim->wait_for_frames(sim->stats().frames, SETTLE);
    raw_writer.reset();
    return sim->frame_count();
}
