// The display engine of one host object: the display instances of its app,
// the feature flags of its layout and the refresh policy.
#pragma once

#include <array>
#include <memory>
#include <string>

class IMAX_Lumadeck_Output;
class Lumadeck_Instance;
class Lumadeck_Master;

class Lumadeck {
public:
    // Display mode of an instance. Mode values arrive as plain integers from
    // messages: -1 stands for the instance's own mode, and any value other
    // than Matrix and Push1 selects the text buffers.
    enum class Mode : int { Matrix = 0, Push1 = 1, Text = 2 };

    // Which property requests the app's layout allows; all off unless a
    // built-in layout switches them on.
    struct Features {
        bool has_fg = false;
        bool has_bg = false;
        bool has_erase = false;
        bool has_overlay = false;
        bool has_auto_fg = false;
        bool has_view = false;  // also the second text pass that bar cells need
        bool has_dims = false;
        bool has_font = false;
        bool has_face = false;
        bool has_size = false;
        bool has_align = false;
        bool has_note = false;
        bool has_groups = false;
        bool has_capture = false;
    };

    static constexpr int MAX_INSTANCES = 8;

    // index is accepted for the object's sake and not used.
    Lumadeck(Lumadeck_Master* master, IMAX_Lumadeck_Output* output, const std::string& name,
             const std::string& version, int index);
    ~Lumadeck();
    Lumadeck(const Lumadeck&) = delete;
    Lumadeck& operator=(const Lumadeck&) = delete;

    Lumadeck_Instance* create_instance(int slot);
    bool destroy_instance(int slot);
    Lumadeck_Instance* get_instance(int slot) const;

    // The owning object's number, or 0 without an object.
    int object_index() const;
    // Objects made so far in the process, or 0 without an object.
    int object_count() const;
    // The owning object's log_render attribute, 0 without an object.
    long log_render() const;

    Lumadeck_Master* const master;
    IMAX_Lumadeck_Output* const output;
    Features features;
    const std::string name;
    const std::string version;
    // Periodic refresh: only timer-driven or forced refreshes reach the display.
    bool on_timer = false;

    static int m_instance;         // engines made so far in the process
    static int m_active_instance;  // the slot that counts as the active instance

private:
    std::array<std::unique_ptr<Lumadeck_Instance>, MAX_INSTANCES> instances;
};
