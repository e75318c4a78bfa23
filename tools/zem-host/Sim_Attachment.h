// The simulated controller attached to the tool: one controller on a
// simulated bus that the plug-in's libusb finds, each frame it receives
// written as DIR/frame-NNNNNN.png and, with raw, the bytes as received as
// DIR/frame-NNNNNN.raw. The process must run with the umockdev preload
// (Sim_Controller::ensure_preloaded) before this is made.
#pragma once

#include <memory>
#include <string>

#include "Raw_Frame_Writer.h"
#include "Sim_Controller.h"

class Sim_Attachment {
public:
    // How long finish() waits for frames still on their way.
    static constexpr std::chrono::milliseconds SETTLE{2000};
    // Frames the controller keeps, so that the raw writer drops none.
    static constexpr size_t KEEP = 16;

    Sim_Attachment() = default;
    Sim_Attachment(const Sim_Attachment&) = delete;
    Sim_Attachment& operator=(const Sim_Attachment&) = delete;

    // False, with the reason in error, when the controller cannot be set up.
    bool start(const std::string& dir, bool raw, std::string* error);
    // Waits (bounded) until every frame whose bytes have arrived is written,
    // then stops the raw writer; the count of frames received.
    uint64_t finish();

private:
    std::unique_ptr<Sim_Controller> sim;
    std::unique_ptr<Raw_Frame_Writer> raw_writer;
};
