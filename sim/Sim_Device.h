// One simulated USB device on bus 1 of a umockdev testbed: its sysfs entry
// with attributes and binary descriptors, its node /dev/bus/usb/001/DDD, and
// the usbfs ioctls that libusb sends to that node, answered the way the
// kernel answers them.
//
// Control requests on the default endpoint complete at once (only GET_STATUS
// of the device is known), or never, while the device is told to leave them
// unanswered. Requests (URBs) to the display endpoint queue in submission order and
// complete in that order. A request that completes while its process is
// inside the ioctl that submitted it is read then; one that completes later
// (Delay) is read again from the process's memory at completion, as a
// device reading the buffer by DMA would. The bytes a display device accepts
// go through a Frame_Assembler; whole frames go to the frame sink.
//
// A process that closes its node (or ends) loses its claim and its requests
// at the close, as with the kernel: a process that killed and reaped another
// claims the interface the other held at its first attempt.
//
// The ioctl handler runs on the testbed's worker thread (for every process
// that inherited the testbed through UMOCKDEV_DIR); the other calls come from
// the thread that owns the controller. One mutex guards the state.
#pragma once

#include <umockdev.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Client_Sockets.h"
#include "Frame_Assembler.h"
#include "Sim_Fault.h"
#include "Sim_Stats.h"

class Sim_Device {
public:
    struct Identity {
        uint16_t vendor = 0;
        uint16_t product = 0;
        uint8_t device_class = 0;
        bool display = false;  // has interface 0 with the bulk OUT display endpoint
    };
    using Frame_Sink = std::function<void(int device, const uint8_t* header, const uint8_t* masked_block)>;

    // Registers the device as number `id` on the bus (device address id + 2).
    Sim_Device(UMockdevTestbed* testbed, int id, const Identity& identity, Frame_Sink sink);
    ~Sim_Device();
    Sim_Device(const Sim_Device&) = delete;
    Sim_Device& operator=(const Sim_Device&) = delete;

    bool ok() const { return attached; }
    const Identity& identity() const { return who; }

    // Applies to handles opened afterwards (libusb asks once per open).
    void set_scatter_gather(bool on);
    void set_claim_busy(bool busy);
    // While set, control requests get no answer: each stays pending until
    // its process cancels it (as libusb does at its timeout) or the device goes.
    void set_control_unanswered(bool on);
    // While set, the testbed's thread stops at the next request to this
    // device, before answering it, until the hold ends: nothing on the bus
    // moves meanwhile, and the testbed reads nothing of its clients.
    void hold_requests(bool on);
    // Waits until the testbed's thread stands at the hold; false on timeout.
    bool wait_until_held(std::chrono::milliseconds timeout);
    // The next `count` requests after `skip` good ones get `fault`; a
    // negative count keeps it for every later request. Replaces earlier plans.
    void inject(Sim_Fault fault, int count, int skip, std::chrono::milliseconds delay);
    void clear_faults();
    // The device leaves the bus: sysfs entry and node go, requests still
    // pending complete with -ENODEV, and every ioctl on a node still open
    // fails with ENODEV except the reaps of those requests.
    void unplug(UMockdevTestbed* testbed);
    bool present() const;

    bool claimed() const;
    Sim_Stats stats() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Reply {
        long result;
        int error;
    };
    struct Urb {
        UMockdevIoctlClient* client;
        UMockdevIoctlData* data;  // the request as resolved at submission; one reference held
        gulong address;           // where the request lives in its process
        std::optional<Sim_Fault> fault;
        Clock::time_point due;
    };

    static gboolean on_ioctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);
    static void on_connected(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);
    static void on_vanished(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);

    void register_device(UMockdevTestbed* testbed);
    void handle(UMockdevIoctlClient* client);
    void stop_while_held();
    Reply dispatch(UMockdevIoctlClient* client, gulong request, UMockdevIoctlData* arg);
    Reply capabilities(UMockdevIoctlData* arg);
    Reply claim(UMockdevIoctlClient* client, unsigned int interface);
    Reply release(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    Reply submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    Reply control(UMockdevIoctlClient* client, UMockdevIoctlData* data);
    Reply reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    Reply discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void pump(UMockdevIoctlClient* client, UMockdevIoctlData* fresh);
    void complete(Urb& urb, bool fresh);
    void accept(UMockdevIoctlData* data, int length);
    std::optional<Sim_Fault> next_fault();
    void track(UMockdevIoctlClient* client);
    void forget_vanished();
    void drop_requests(UMockdevIoctlClient* client);
    // Every pending request completes with `status`, for its process to reap.
    void end_urb(const Urb& urb, int status);
    void end_pending(int status);

    const int id;
    const Identity who;
    const std::string node;  // /dev/bus/usb/001/DDD
    std::string syspath;
    std::string node_file;   // the node inside the testbed
    UMockdevIoctlBase* handler = nullptr;
    bool attached = false;

    mutable std::mutex mutex;
    Client_Sockets client_sockets;
    Frame_Sink sink;
    Frame_Assembler assembler;
    bool scatter_gather = false;
    bool claim_busy = false;
    bool control_unanswered = false;
    // Control requests left unanswered, oldest first.
    std::deque<Urb> unanswered;
    bool gone = false;
    // Processes' open nodes that hold a claim or requests; one reference each.
    std::set<UMockdevIoctlClient*> clients;
    UMockdevIoctlClient* claimed_by = nullptr;
    std::deque<std::optional<Sim_Fault>> fault_plan;
    std::optional<Sim_Fault> lasting_fault;
    std::chrono::milliseconds delay{0};
    std::deque<Urb> pending;
    std::map<UMockdevIoctlClient*, std::deque<UMockdevIoctlData*>> reapable;
    // References handed back to the client by a reap, released once the reply is sent.
    std::vector<UMockdevIoctlData*> release_after_reply;
    Sim_Stats counters;

    // The hold has a lock of its own: the thread stands at it without the
    // device's, so that the state can be read meanwhile.
    std::mutex hold_mutex;
    std::condition_variable hold_changed;
    bool holding = false;
    bool held = false;
};
