// The drawing state of one app on the display: its display mode, the five
// frame buffers everything of the app is drawn into, and its text matrices.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Lumadeck.h"
#include "Push2_Frame.h"

class IMAX_Lumadeck_Output;
class Text_Matrix;

class Lumadeck_Instance {
public:
    static constexpr int MATRIX_SLOTS = 4;
    // Arguments standing for "the instance's own mode" and "the current buffer".
    static constexpr Lumadeck::Mode OWN_MODE = static_cast<Lumadeck::Mode>(-1);
    static constexpr int CURRENT_BUFFER = -1;

    // With p1 the instance has a Push 1 matrix. An empty name takes the
    // engine's app name, or "Push2" without one.
    Lumadeck_Instance(Lumadeck* engine, int index, const std::string& name, bool p1);
    ~Lumadeck_Instance();
    Lumadeck_Instance(const Lumadeck_Instance&) = delete;
    Lumadeck_Instance& operator=(const Lumadeck_Instance&) = delete;

    // The buffer that drawing uses: mode Matrix has one buffer, Push1 and
    // the other modes a pair each, chosen by which (0 or non-zero).
    uint8_t* get_display_buf(Lumadeck::Mode mode, int which);

    // The engine's output, null without an engine.
    IMAX_Lumadeck_Output* output() const;

    Lumadeck::Mode mode() const { return m_mode; }
    void mode(Lumadeck::Mode mode, bool force);

    Text_Matrix* get_matrix(int slot) const;
    Text_Matrix* get_p1_matrix() const { return p1_matrix.get(); }

    // One highlight pulse step of every slot matrix; true when any drew.
    bool update_timers_2();

    Lumadeck* const engine;
    const int index;
    std::string name;
    // True while screen updates run, false while the update lock holds.
    bool updating = true;
    // Pixels were written outside a text matrix refresh.
    bool display_updated = false;
    int current_matrix = 0;
    int current_buffer = 0;

private:
    using Frame_Buffer = std::array<uint8_t, Push2_Frame::BLOCK_BYTES>;
    static constexpr int PUSH1_PAIR = 0;
    static constexpr int TEXT_PAIR = 1;

    static std::string app_name(const Lumadeck* engine, const std::string& name);
    uint8_t* pair_buffer(Lumadeck::Mode mode, int which);

    Lumadeck::Mode m_mode = Lumadeck::Mode::Matrix;
    std::unique_ptr<Text_Matrix> p1_matrix;
    std::array<std::unique_ptr<Text_Matrix>, MATRIX_SLOTS> matrices;
    Frame_Buffer matrix_buf{};
    // [buffer 0 or 1][Push 1 pair or text pair]
    std::array<std::array<Frame_Buffer, 2>, 2> mode_bufs{};
};
