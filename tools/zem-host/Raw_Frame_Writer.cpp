#include "Raw_Frame_Writer.h"

#include <cstdio>
#include <memory>

namespace {

// How often the thread looks at the stop flag while no frame comes.
constexpr std::chrono::milliseconds POLL{50};

struct File_Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

Raw_Frame_Writer::Raw_Frame_Writer(const Sim_Controller& sim, std::string dir)
    : sim(sim), dir(std::move(dir)), thread([this] { run(); }) {}

Raw_Frame_Writer::~Raw_Frame_Writer() {
    stopping = true;
    thread.join();
    write_new_frames();
}

std::string Raw_Frame_Writer::file_name(uint64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.raw", static_cast<unsigned long long>(index));
    return name;
}

void Raw_Frame_Writer::run() {
    while (!stopping)
        if (sim.wait_for_frames(next, POLL)) write_new_frames();
}

// Mostly one frame has come since the last look: it is the last one, and
// only that one is copied out of the controller.
void Raw_Frame_Writer::write_new_frames() {
    if (sim.frame_count() < next) return;
    const std::optional<Sim_Frame> last = sim.last_frame();
    if (last && last->index == next) {
        write(*last);
        next = last->index + 1;
        return;
    }
    for (const Sim_Frame& frame : sim.frames()) {
        if (frame.index < next) continue;
        if (frame.index > next)
            std::fprintf(stderr, "zem-host: raw frames %llu to %llu were not kept\n",
                         static_cast<unsigned long long>(next), static_cast<unsigned long long>(frame.index - 1));
        write(frame);
        next = frame.index + 1;
    }
}

void Raw_Frame_Writer::write(const Sim_Frame& frame) {
    const std::string path = dir + "/" + file_name(frame.index);
    std::unique_ptr<std::FILE, File_Closer> file(std::fopen(path.c_str(), "wb"));
    if (!file || std::fwrite(frame.raw.data(), 1, frame.raw.size(), file.get()) != frame.raw.size() ||
        std::fclose(file.release()) != 0)
        std::perror(("zem-host: cannot write " + path).c_str());
}
