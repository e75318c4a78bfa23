/*
 * Answers the usbfs ioctls that libusb sends to one simulated node of a umockdev testbed. The
 * constructor registers the sysfs entry, the descriptors and a plain file for the node, then
 * attaches an ioctl handler whose handle-ioctl signal reaches handle(). handle() waits out any
 * hold, takes the mutex, forgets processes whose sockets closed, and routes each ioctl through
 * dispatch() to exactly one reply. Display requests wait in `pending` until pump() completes them
 * in order for their own process, then move to that process's `reapable` queue and leave through
 * reap(). The test-facing setters share the same mutex; the hold has its own.
 */
#include "Sim_Device.h"

#include <sys/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "link/Push2_Device.h"

namespace {

// Every device sits on this bus, which fixes the 001 directory of the node, the busnum attribute
// and the prefix of the sysfs name.
constexpr int BUS = 1;
// Major number written into the dev attribute and the MAJOR property, next to the minor computed
// in register_device.
constexpr int USB_MAJOR = 189;
// A device of this class gets subclass 2 and protocol 1 in its device descriptor; any other class
// gets 0 and 0.
constexpr uint8_t MISC_CLASS = 0xEF;
constexpr uint8_t VENDOR_SPECIFIC_CLASS = 0xFF;
// wMaxPacketSize of the display endpoint: the high-speed bulk size, matching the "480" speed
// attribute.
constexpr uint16_t BULK_PACKET = 512;
// A control request: its 8-byte setup packet, and GET_STATUS of the device.
constexpr size_t SETUP_BYTES = 8;
constexpr uint8_t GET_STATUS_TYPE = 0x80;  // device to host, standard, device
constexpr uint8_t GET_STATUS = 0x00;
// GET_STATUS returns two bytes, written into the same buffer right after the setup packet.
constexpr size_t STATUS_BYTES = 2;

// libusb splits a bulk transfer into 16 KiB requests unless the kernel
// offers scatter-gather; with it, every transfer is one request.
constexpr uint32_t PIECE_CAPS = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION;
// Offered only while scatter_gather is set; capabilities() picks one of the two sets at each
// query.
constexpr uint32_t WHOLE_CAPS = PIECE_CAPS | USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_BULK_SCATTER_GATHER;

// Formats one unsigned value into a std::string. Callers join several calls to build strings with
// more than one value, such as "189:1\n".
std::string format(const char* fmt, unsigned value) {
    char text[32];
    std::snprintf(text, sizeof text, fmt, value);
    return text;
}

// Appends v little-endian, the way USB descriptors store 16-bit fields: 0x0200 becomes 00 02.
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8));
}

// Device descriptor followed by the one configuration, as sysfs shows them.
std::vector<uint8_t> descriptors(const Sim_Device::Identity& who) {
    const bool misc = who.device_class == MISC_CLASS;
    // Only a display device has an endpoint, and the interface's bNumEndpoints and the
    // configuration's total length both follow from this.
    const uint8_t endpoints = who.display ? 1 : 0;
    // Device descriptor: length 18, type 1, USB 2.00, class, subclass and protocol, then 64-byte
    // packets on the default endpoint.
    std::vector<uint8_t> d = {18, 1, 0x00, 0x02, who.device_class, uint8_t(misc ? 2 : 0), uint8_t(misc ? 1 : 0), 64};
    put16(d, who.vendor);
    put16(d, who.product);
    // bcdDevice 1.00, no manufacturer, product or serial string, and one configuration.
    d.insert(d.end(), {0x00, 0x01, 0, 0, 0, 1});
    // Configuration, interface and endpoint descriptors together: 9 + 9 + 7 = 25 bytes with the
    // display endpoint, 18 without.
    const uint16_t total = 9 + 9 + 7 * endpoints;
    d.insert(d.end(), {9, 2});
    put16(d, total);
    // Configuration: one interface, value 1 (matching bConfigurationValue in sysfs), no string,
    // bus-powered, and bMaxPower 250 in units of 2 mA.
    d.insert(d.end(), {1, 1, 0, 0x80, 250});
    // Interface 0, alternate setting 0, vendor-specific class, with no string.
    d.insert(d.end(), {9, 4, 0, 0, endpoints, VENDOR_SPECIFIC_CLASS, 0, 0, 0});
    if (who.display) {
        // Endpoint descriptor: the display endpoint address, attribute 2 (bulk), the packet size,
        // and interval 0.
        d.insert(d.end(), {7, 5, Push2_Device::DISPLAY_ENDPOINT, 2});
        put16(d, BULK_PACKET);
        d.push_back(0);
    }
    return d;
}

// Maps `length` bytes at `offset` of a client's argument into this process. On failure it drops
// the error and returns null, and callers turn null into EFAULT or skip the work. A non-null
// result holds a reference that the caller drops.
UMockdevIoctlData* resolve(UMockdevIoctlData* data, size_t offset, size_t length) {
    GError* error = nullptr;
    UMockdevIoctlData* resolved = umockdev_ioctl_data_resolve(data, offset, length, &error);
    if (error) g_error_free(error);
    return resolved;
}

// Where the testbed listens for the connections of the processes that open `node`.
std::string socket_path(UMockdevTestbed* testbed, const std::string& node) {
    gchar* root = umockdev_testbed_get_root_dir(testbed);
    // For node /dev/bus/usb/001/002, the path is <root>/ioctl/dev/bus/usb/001/002.
    std::string path = std::string(root) + "/ioctl" + node;
    g_free(root);
    return path;
}

// Deleter that lets a std::unique_ptr drop the reference held by a resolve() result.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

}  // namespace

// Member order matters: client_sockets needs node, and the assembler's callback uses sink and
// counters. register_device runs last, once every member exists, because the handler it attaches
// calls back into this object. For id 0 the node is /dev/bus/usb/001/002.
Sim_Device::Sim_Device(UMockdevTestbed* testbed, int id, const Identity& identity, Frame_Sink frame_sink)
    : id(id),
      who(identity),
      node(format("/dev/bus/usb/%03u/", BUS) + format("%03u", unsigned(id + 2))),
      client_sockets(socket_path(testbed, node)),
      sink(std::move(frame_sink)),
      assembler([this](const uint8_t* header, const uint8_t* block) {
          // Runs under the mutex, from accept() on the testbed's thread. Each whole frame is
          // counted and goes to the sink with this device's id.
          ++counters.frames;
          sink(this->id, header, block);
      }) {
    register_device(testbed);
}

// Ends any hold first, so a worker thread parked in stop_while_held can go on. The signals are
// disconnected before any request is freed, so no callback reaches an object being destroyed.
// drop_requests(nullptr) frees every queue.
Sim_Device::~Sim_Device() {
    hold_requests(false);
    if (handler) {
        g_signal_handlers_disconnect_by_data(handler, this);
        g_object_unref(handler);
    }
    drop_requests(nullptr);
    // Each tracked client holds the one reference that track() took.
    for (UMockdevIoctlClient* client : clients) g_object_unref(client);
}

// The device address is id + 2 and the sysfs name is 1-(id + 1). For id 0 that gives devnum 2,
// minor (1 - 1) * 128 + 2 - 1 = 1, dev "189:1" and name "1-1".
void Sim_Device::register_device(UMockdevTestbed* testbed) {
    const unsigned devnum = unsigned(id + 2);
    const unsigned minor = (BUS - 1) * 128 + devnum - 1;
    // Both arrays are name/value pairs. The pointers handed to umockdev point into these strings,
    // which live until the call returns.
    const std::string attrs[] = {
        "busnum", format("%u\n", BUS),
        "devnum", format("%u\n", devnum),
        "speed", "480\n",
        "bConfigurationValue", "1\n",
        "bNumConfigurations", "1\n",
        "idVendor", format("%04x\n", who.vendor),
        "idProduct", format("%04x\n", who.product),
        "bDeviceClass", format("%02x\n", who.device_class),
        "dev", format("%u:", USB_MAJOR) + format("%u\n", minor),
    };
    const std::string props[] = {
        "DEVTYPE", "usb_device",
        "DEVNAME", node,
        "BUSNUM", format("%03u", BUS),
        "DEVNUM", format("%03u", devnum),
        "PRODUCT", format("%x/", who.vendor) + format("%x/100", who.product),
        "MAJOR", format("%u", USB_MAJOR),
        "MINOR", format("%u", minor),
    };
    std::vector<gchar*> attr_list, prop_list;
    for (const auto& s : attrs) attr_list.push_back(const_cast<gchar*>(s.c_str()));
    for (const auto& s : props) prop_list.push_back(const_cast<gchar*>(s.c_str()));
    // Both lists end with a null, as the v-variant of the add call takes them.
    attr_list.push_back(nullptr);
    prop_list.push_back(nullptr);
    const std::string name = format("%u-", BUS) + format("%u", unsigned(id + 1));
    gchar* path = umockdev_testbed_add_devicev(testbed, "usb", name.c_str(), nullptr, attr_list.data(), prop_list.data());
    // If registration fails, nothing is attached and attached stays false, so ok() reports false.
    if (!path) return;
    syspath = path;
    g_free(path);
    std::vector<uint8_t> desc = descriptors(who);
    umockdev_testbed_set_attribute_binary(testbed, syspath.c_str(), "descriptors", desc.data(), int(desc.size()));

    // The testbed makes no device node; usbfs nodes are plain files here,
    // and the ioctl handler answers for them.
    gchar* root = umockdev_testbed_get_root_dir(testbed);
    node_file = std::string(root) + node;
    g_free(root);
    gchar* dir = g_path_get_dirname(node_file.c_str());
    g_mkdir_with_parents(dir, 0755);
    g_free(dir);
    if (FILE* f = std::fopen(node_file.c_str(), "w")) std::fclose(f);

    // All three signals pass this object as their data; the destructor relies on this to
    // disconnect them.
    handler = umockdev_ioctl_base_new();
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(on_ioctl), this);
    g_signal_connect(handler, "client-connected", G_CALLBACK(on_connected), this);
    g_signal_connect(handler, "client-vanished", G_CALLBACK(on_vanished), this);
    GError* error = nullptr;
    // attached is false when attaching fails; the error is printed and then dropped.
    attached = umockdev_testbed_attach_ioctl(testbed, node.c_str(), handler, &error);
    if (error) {
        std::fprintf(stderr, "Sim_Device: cannot attach to %s: %s\n", node.c_str(), error->message);
        g_error_free(error);
    }
    // A libusb context that is already running learns of the device from this.
    umockdev_testbed_uevent(testbed, syspath.c_str(), "add");
}

// Returns TRUE for every request, so handle() answers each ioctl on the node, errors included.
gboolean Sim_Device::on_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    static_cast<Sim_Device*>(self)->handle(client);
    return TRUE;
}

// Records the client's socket under the mutex, so claimed() and forget_vanished() treat it as
// open.
void Sim_Device::on_connected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* device = static_cast<Sim_Device*>(self);
    std::lock_guard<std::mutex> lock(device->mutex);
    device->client_sockets.connected(client);
}

// Under the mutex, drops the claim and requests of every tracked client whose socket is no longer
// open, then records this client as vanished.
void Sim_Device::on_vanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* device = static_cast<Sim_Device*>(self);
    std::lock_guard<std::mutex> lock(device->mutex);
    device->forget_vanished();
    device->client_sockets.vanished(client);
}

// The hold comes before the mutex, so a held thread blocks only hold_mutex and the controller's
// thread can still read state. forget_vanished runs before dispatch, so a claim or requests left
// by a closed process never block this one.
void Sim_Device::handle(UMockdevIoctlClient* client) {
    stop_while_held();
    std::lock_guard<std::mutex> lock(mutex);
    forget_vanished();
    const Reply reply =
        dispatch(client, umockdev_ioctl_client_get_request(client), umockdev_ioctl_client_get_arg(client));
    umockdev_ioctl_client_complete(client, reply.result, reply.error);
    for (UMockdevIoctlData* data : release_after_reply) g_object_unref(data);
    release_after_reply.clear();
}

// Sets held, which makes wait_until_held() return true, then sleeps until hold_requests(false).
// With no hold in force it returns at once. held goes back to false before the request is
// answered.
void Sim_Device::stop_while_held() {
    std::unique_lock<std::mutex> lock(hold_mutex);
    if (!holding) return;
    held = true;
    hold_changed.notify_all();
    hold_changed.wait(lock, [this] { return !holding; });
    held = false;
}

Sim_Device::Reply Sim_Device::dispatch(UMockdevIoctlClient* client, gulong request, UMockdevIoctlData* arg) {
    // As in the kernel, a process may still reap its requests once the device is gone.
    const bool reaping = request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY;
    // After unplug, every ioctl except the reaps fails with ENODEV, so requests ended by unplug
    // can still be collected.
    if (gone && !reaping) return {-1, ENODEV};
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES:
        return capabilities(arg);
    // CLAIMINTERFACE takes a pointer to an unsigned interface number, and DISCONNECT_CLAIM takes a
    // struct holding one. Both reach claim() the same way.
    case USBDEVFS_CLAIMINTERFACE: {
        std::unique_ptr<UMockdevIoctlData, Unref> value(resolve(arg, 0, sizeof(unsigned int)));
        if (!value) return {-1, EFAULT};
        unsigned int interface;
        std::memcpy(&interface, value->data, sizeof interface);
        return claim(client, interface);
    }
    case USBDEVFS_DISCONNECT_CLAIM: {
        std::unique_ptr<UMockdevIoctlData, Unref> value(resolve(arg, 0, sizeof(usbdevfs_disconnect_claim)));
        if (!value) return {-1, EFAULT};
        return claim(client, reinterpret_cast<const usbdevfs_disconnect_claim*>(value->data)->interface);
    }
    case USBDEVFS_RELEASEINTERFACE:
        return release(client, arg);
    case USBDEVFS_SUBMITURB:
        return submit(client, arg);
    case USBDEVFS_REAPURB:  // libusb never waits in a reap; answered like the one that does not
    case USBDEVFS_REAPURBNDELAY:
        return reap(client, arg);
    case USBDEVFS_DISCARDURB:
        return discard(client, arg);
    case USBDEVFS_GETDRIVER:
    case USBDEVFS_IOCTL:
        return {-1, ENODATA};  // no kernel driver is bound to the interface
    default:
        // Any request not listed here fails with ENOTTY, the ioctl answer for a request a node
        // does not know.
        return {-1, ENOTTY};
    }
}

// Writes the chosen capability bits back into the process's memory. scatter_gather is read at each
// call, so a change shows at the next query.
Sim_Device::Reply Sim_Device::capabilities(UMockdevIoctlData* arg) {
    std::unique_ptr<UMockdevIoctlData, Unref> value(resolve(arg, 0, sizeof(uint32_t)));
    if (!value) return {-1, EFAULT};
    const uint32_t caps = scatter_gather ? WHOLE_CAPS : PIECE_CAPS;
    std::memcpy(value->data, &caps, sizeof caps);
    return {0, 0};
}

// Only the display interface can be claimed. A repeated claim by the holder succeeds without being
// counted. A new holder is tracked and counted, and starts with a reset assembler so that no
// partial frame carries over.
Sim_Device::Reply Sim_Device::claim(UMockdevIoctlClient* client, unsigned int interface) {
    if (interface != unsigned(Push2_Device::INTERFACE)) return {-1, EINVAL};
    // While claim_busy is set, every claim is refused, even a repeat by the current holder.
    if (claim_busy || (claimed_by && claimed_by != client)) return {-1, EBUSY};
    if (claimed_by != client) {
        track(client);
        claimed_by = client;
        ++counters.claims;
        assembler.reset();
    }
    return {0, 0};
}

// Fails with EINVAL unless the caller holds the display interface. The client stays in clients,
// since it may still have requests.
Sim_Device::Reply Sim_Device::release(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    std::unique_ptr<UMockdevIoctlData, Unref> value(resolve(arg, 0, sizeof(unsigned int)));
    if (!value) return {-1, EFAULT};
    unsigned int interface;
    std::memcpy(&interface, value->data, sizeof interface);
    if (interface != unsigned(Push2_Device::INTERFACE) || claimed_by != client) return {-1, EINVAL};
    claimed_by = nullptr;
    return {0, 0};
}

// The resolved URB keeps its reference. It moves into pending, unanswered or reapable, or is
// dropped when the request is refused.
Sim_Device::Reply Sim_Device::submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    UMockdevIoctlData* data = resolve(arg, 0, sizeof(usbdevfs_urb));
    if (!data) return {-1, EFAULT};
    const auto* urb = reinterpret_cast<const usbdevfs_urb*>(data->data);
    // Control transfers to endpoint 0 go to control(), which takes over the reference.
    if (urb->type == USBDEVFS_URB_TYPE_CONTROL && urb->endpoint == 0) return control(client, data);
    Reply refused{0, 0};
    // Requests to any other endpoint, or to a device without a display, get ENOENT. Requests that
    // are not bulk, or have a negative length, get EINVAL.
    if (!who.display || urb->endpoint != Push2_Device::DISPLAY_ENDPOINT) refused = {-1, ENOENT};
    else if (urb->type != USBDEVFS_URB_TYPE_BULK || urb->buffer_length < 0) refused = {-1, EINVAL};
    if (refused.result != 0) {
        g_object_unref(data);
        return refused;
    }
    ++counters.urbs;
    // Each accepted display request draws one fault, in submission order. Refused requests and
    // control requests draw none.
    const std::optional<Sim_Fault> fault = next_fault();
    // Submit_Fail fails the ioctl itself, so the request never enters pending and the client is
    // not tracked for it.
    if (fault == Sim_Fault::Submit_Fail) {
        ++counters.failed_submits;
        assembler.reset();
        g_object_unref(data);
        return {-1, EIO};
    }
    track(client);
    // due is checked only for Delay faults; delay is the value set by the latest inject().
    pending.push_back({client, data, data->client_addr, fault, Clock::now() + delay});
    // Completes whatever can complete now, this request included, while its process is still
    // inside the ioctl.
    pump(client, data);
    return {0, 0};
}

// Requests on the default endpoint complete at once: GET_STATUS of the
// device answers "bus-powered, no remote wakeup"; every other request
// stalls, as a device that does not know it answers. A device told to
// leave them unanswered keeps them until they are cancelled.
Sim_Device::Reply Sim_Device::control(UMockdevIoctlClient* client, UMockdevIoctlData* data) {
    auto* request = reinterpret_cast<usbdevfs_urb*>(data->data);
    if (control_unanswered) {
        track(client);
        unanswered.push_back({client, data, data->client_addr, std::nullopt, Clock::now()});
        return {0, 0};
    }
    // A stall is the default answer; only a well-formed GET_STATUS replaces it.
    request->status = -EPIPE;
    request->actual_length = 0;
    // The buffer holds the setup packet, then the data stage. A 10-byte buffer with wLength 2 gets
    // two zero status bytes and actual_length 2. A buffer shorter than 8 bytes stalls without
    // being read.
    const size_t length = request->buffer_length > 0 ? size_t(request->buffer_length) : 0;
    std::unique_ptr<UMockdevIoctlData, Unref> buffer(
        length >= SETUP_BYTES ? resolve(data, offsetof(usbdevfs_urb, buffer), length) : nullptr);
    if (buffer) {
        const uint8_t* setup = buffer->data;
        // wLength is bytes 6 and 7 of the setup packet, little-endian.
        const uint16_t wanted = uint16_t(setup[6] | setup[7] << 8);
        if (setup[0] == GET_STATUS_TYPE && setup[1] == GET_STATUS && wanted >= STATUS_BYTES &&
            length >= SETUP_BYTES + STATUS_BYTES) {
            std::memset(buffer->data + SETUP_BYTES, 0, STATUS_BYTES);
            request->status = 0;
            request->actual_length = int(STATUS_BYTES);
        }
    }
    track(client);
    // A completed control request goes straight to the reapable queue, ahead of any display
    // request still pending for this process.
    reapable[client].push_back(data);
    return {0, 0};
}

// Completes pending requests strictly in order from the front, and stops at the first one that
// cannot complete: another process's request, a Timeout, or a Delay not yet due. A Timeout at the
// front therefore blocks every later request until it is discarded or the device goes.
void Sim_Device::pump(UMockdevIoctlClient* client, UMockdevIoctlData* fresh) {
    const auto now = Clock::now();
    while (!pending.empty()) {
        Urb& urb = pending.front();
        // A request's buffer can be read only while its own process is in an ioctl.
        if (urb.client != client) return;
        if (urb.fault == Sim_Fault::Timeout) return;
        if (urb.fault == Sim_Fault::Delay && now < urb.due) return;
        // fresh is true only when data was resolved in this very ioctl; only then can complete()
        // skip the reload.
        complete(urb, urb.data == fresh);
        reapable[urb.client].push_back(urb.data);
        pending.pop_front();
    }
}

void Sim_Device::complete(Urb& urb, bool fresh) {
    // Read the request again: the process may have changed its buffer since
    // it was submitted, and the device sees what is there now.
    if (!fresh) {
        GError* error = nullptr;
        umockdev_ioctl_data_reload(urb.data, &error);
        if (error) g_error_free(error);
    }
    auto* request = reinterpret_cast<usbdevfs_urb*>(urb.data->data);
    request->status = 0;
    request->actual_length = 0;
    // A stall accepts nothing and resets the assembler, so any partial frame is dropped.
    if (urb.fault == Sim_Fault::Stall) {
        request->status = -EPIPE;
        ++counters.stalls;
        assembler.reset();
        return;
    }
    // Short halves the length by integer division: 16385 bytes become 8192 accepted and reported.
    int accepted = request->buffer_length;
    if (urb.fault == Sim_Fault::Short) accepted /= 2;
    accept(urb.data, accepted);
    request->actual_length = accepted;
    if (urb.fault == Sim_Fault::Short) {
        ++counters.shorts;
        assembler.reset();
    }
}

// Reads the accepted bytes through the request's buffer pointer in the process and feeds them to
// the assembler. A zero or negative length, or a buffer that cannot be read, feeds and counts
// nothing.
void Sim_Device::accept(UMockdevIoctlData* data, int length) {
    if (length <= 0) return;
    std::unique_ptr<UMockdevIoctlData, Unref> buffer(resolve(data, offsetof(usbdevfs_urb, buffer), size_t(length)));
    if (!buffer) return;
    counters.bytes += uint64_t(length);
    assembler.feed(buffer->data, size_t(length));
}

// First completes what it can for this process, then hands back the oldest reapable request by
// writing its address into the process's pointer slot. With nothing to reap it answers EAGAIN, or
// ENODEV once the device is unplugged.
Sim_Device::Reply Sim_Device::reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    pump(client, nullptr);
    auto& done = reapable[client];
    if (done.empty()) return {-1, gone ? ENODEV : EAGAIN};
    UMockdevIoctlData* slot = resolve(arg, 0, sizeof(void*));
    if (!slot) return {-1, EFAULT};
    UMockdevIoctlData* data = done.front();
    done.pop_front();
    // The process's pointer now names its request, which goes back with the reply.
    umockdev_ioctl_data_set_ptr(slot, 0, data);
    release_after_reply.push_back(slot);
    release_after_reply.push_back(data);
    return {0, 0};
}

// Matches the address in the argument against the address recorded at submission, for the same
// process only. A pending display request ends with -ENOENT, resets the assembler and lets the
// requests behind it complete. An unanswered control request simply ends.
Sim_Device::Reply Sim_Device::discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    gulong address = 0;
    // The bytes of arg hold the request's address in the process, compared below with
    // Urb::address.
    std::memcpy(&address, arg->data, sizeof address);
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->client != client || it->address != address) continue;
        end_urb(*it, -ENOENT);
        // erase invalidates the iterator, which is why the function returns right after.
        pending.erase(it);
        ++counters.discarded;
        assembler.reset();
        pump(client, nullptr);
        return {0, 0};
    }
    for (auto it = unanswered.begin(); it != unanswered.end(); ++it) {
        if (it->client != client || it->address != address) continue;
        end_urb(*it, -ENOENT);
        unanswered.erase(it);
        return {0, 0};
    }
    // Already complete: the kernel answers that it has nothing to cancel.
    return {-1, EINVAL};
}

// Planned entries come first, one per request, with nullopt meaning a good request. Once the plan
// is used up, each request gets lasting_fault, which is nullopt unless the last inject() had a
// negative count.
std::optional<Sim_Fault> Sim_Device::next_fault() {
    if (fault_plan.empty()) return lasting_fault;
    const std::optional<Sim_Fault> fault = fault_plan.front();
    fault_plan.pop_front();
    return fault;
}

// Takes one reference per client, the first time it is seen; a repeated insert changes nothing.
void Sim_Device::track(UMockdevIoctlClient* client) {
    if (clients.insert(client).second) g_object_ref(client);
}

void Sim_Device::forget_vanished() {
    // As the kernel does when a process's node closes (or the process
    // ends), its claim and its requests go.
    for (auto it = clients.begin(); it != clients.end();) {
        UMockdevIoctlClient* client = *it;
        // A client whose socket is still open keeps its claim and its requests.
        if (client_sockets.open(client)) {
            ++it;
            continue;
        }
        if (claimed_by == client) claimed_by = nullptr;
        drop_requests(client);
        g_object_unref(client);
        it = clients.erase(it);
    }
}

// Unlike end_urb, frees requests outright and gives them no status to reap. A null client means
// every process; the destructor passes null to free everything.
void Sim_Device::drop_requests(UMockdevIoctlClient* client) {
    for (std::deque<Urb>* queue : {&pending, &unanswered}) {
        for (auto it = queue->begin(); it != queue->end();) {
            if (client && it->client != client) {
                ++it;
                continue;
            }
            g_object_unref(it->data);
            it = queue->erase(it);
        }
    }
    // A process's whole reapable entry goes, including requests that had already completed.
    for (auto it = reapable.begin(); it != reapable.end();) {
        if (client && it->first != client) {
            ++it;
            continue;
        }
        for (UMockdevIoctlData* data : it->second) g_object_unref(data);
        it = reapable.erase(it);
    }
}

// A request that ends without data, as a cancel or a lost device ends it:
// its process reaps it with this status.
void Sim_Device::end_urb(const Urb& urb, int status) {
    auto* request = reinterpret_cast<usbdevfs_urb*>(urb.data->data);
    request->status = status;
    request->actual_length = 0;
    // The request is queued to reap, not freed: the Urb's reference moves with it.
    reapable[urb.client].push_back(urb.data);
}

// Both queues empty into reapable. The references move there, so nothing is unreferenced here.
void Sim_Device::end_pending(int status) {
    for (std::deque<Urb>* queue : {&pending, &unanswered}) {
        for (const Urb& urb : *queue) end_urb(urb, status);
        queue->clear();
    }
}

void Sim_Device::set_scatter_gather(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    scatter_gather = on;
}

// Read at each claim, so it takes effect on the next claim attempt.
void Sim_Device::set_claim_busy(bool busy) {
    std::lock_guard<std::mutex> lock(mutex);
    claim_busy = busy;
}

// Affects control requests submitted afterwards. Requests already left unanswered stay until they
// are discarded or the device is unplugged.
void Sim_Device::set_control_unanswered(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    control_unanswered = on;
}

// Takes only hold_mutex, so it can end a hold while the worker thread sleeps in stop_while_held;
// the destructor calls it with false for this reason.
void Sim_Device::hold_requests(bool on) {
    std::lock_guard<std::mutex> lock(hold_mutex);
    holding = on;
    hold_changed.notify_all();
}

// Returns true as soon as the worker thread has set held, which stays true until the hold ends and
// the thread leaves its wait.
bool Sim_Device::wait_until_held(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(hold_mutex);
    return hold_changed.wait_for(lock, timeout, [this] { return held; });
}

// Builds the plan as `skip` empty entries followed by `count` copies of the fault: skip 2 and
// count 1 give none, none, fault. A negative count adds nothing to the plan and sets lasting_fault
// instead, which applies after the skips. A negative skip counts as 0.
void Sim_Device::inject(Sim_Fault fault, int count, int skip, std::chrono::milliseconds fault_delay) {
    std::lock_guard<std::mutex> lock(mutex);
    fault_plan.assign(size_t(skip > 0 ? skip : 0), std::nullopt);
    if (count > 0) fault_plan.insert(fault_plan.end(), size_t(count), fault);
    lasting_fault = count < 0 ? std::optional<Sim_Fault>(fault) : std::nullopt;
    // The delay is stamped into the due time of each request submitted from now on, whatever its
    // fault.
    delay = fault_delay;
}

// The delay stays as it was; only the plan and the lasting fault go.
void Sim_Device::clear_faults() {
    std::lock_guard<std::mutex> lock(mutex);
    fault_plan.clear();
    lasting_fault.reset();
}

// A repeated call does nothing. Under the mutex, the claim goes and every pending or unanswered
// request becomes reapable with -ENODEV; the testbed is told afterwards, outside the mutex.
void Sim_Device::unplug(UMockdevTestbed* testbed) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (gone) return;
        gone = true;
        claimed_by = nullptr;
        end_pending(-ENODEV);
        assembler.reset();
    }
    // syspath is empty when registration failed, and then there is no sysfs entry to remove.
    if (!syspath.empty()) {
        umockdev_testbed_uevent(testbed, syspath.c_str(), "remove");
        umockdev_testbed_remove_device(testbed, syspath.c_str());
    }
    g_unlink(node_file.c_str());
}

bool Sim_Device::present() const {
    std::lock_guard<std::mutex> lock(mutex);
    return !gone;
}

// A claim counts only while its holder's socket is open, even before forget_vanished has dropped
// it.
bool Sim_Device::claimed() const {
    std::lock_guard<std::mutex> lock(mutex);
    return claimed_by && client_sockets.open(claimed_by);
}

// Copies the counters and adds the assembler's own tallies, all under the mutex, so the snapshot
// matches one moment of the worker thread.
Sim_Stats Sim_Device::stats() const {
    std::lock_guard<std::mutex> lock(mutex);
    Sim_Stats s = counters;
    s.stray_bytes = assembler.stray_bytes();
    s.broken_frames = assembler.broken_frames();
    return s;
}
