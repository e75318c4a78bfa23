#include "Object_Fuzz.h"

#include <libusb.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz_Environment.h"
#include "MAX_Lumadeck.h"
#include "Message_Lines.h"
#include "Qor_Zem_Class.h"
#include "apps/Instance_Manager.h"
#include "engine/Lumadeck.h"
#include "host_driver.h"
#include "jit_host.h"
#include "Push2_Device.h"

namespace {

constexpr const char* NO_OBJECT = "none";
constexpr const char* TO_B = ">";
constexpr const char* WAIT = "wait";
constexpr const char* M4L = "m4l";
constexpr const char* M4L_ARGUMENT = "@m4l";

struct Matrix_Shape {
    const char* name;
    const char* type;
    long planes;
    long width;
    long height;
};

const Matrix_Shape MATRICES[] = {
    {"fuzz_frame", "char", 4, 960, 160},
    {"fuzz_grey", "char", 1, 960, 160},
    {"fuzz_small", "char", 4, 64, 32},
    {"fuzz_float", "float32", 4, 960, 160},
};

void* call(void* x, const char* name, void* arg = nullptr) { return jit_object_method(x, gensym(name), arg); }

// Every open of the link takes a controller it finds on the bus: the
// fuzzer would drive a real one with its frames.
bool controller_attached() {
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0) return false;
    libusb_device** list = nullptr;
    bool found = false;
    const ssize_t count = libusb_get_device_list(context, &list);
    for (ssize_t i = 0; i < count && !found; ++i) {
        libusb_device_descriptor d;
        found = libusb_get_device_descriptor(list[i], &d) == 0 && Push2_Device::is_controller(d.idVendor, d.idProduct);
    }
    if (count >= 0) libusb_free_device_list(list, 1);
    libusb_exit(context);
    return found;
}

struct Stage {
    std::vector<void*> matrices;
    // @m4l only where no display process of anyone else can be ended.
    bool m4l_allowed = getpid() == 1;

    Stage() {
        Fuzz_Environment::get();
        if (controller_attached()) {
            std::fprintf(stderr, "object fuzz: a controller is attached; the fuzzer would drive it, so it stops\n");
            std::exit(1);
        }
        if (!m4l_allowed)
            std::fprintf(stderr, "object fuzz: not alone in a PID namespace; @m4l is taken out of every input\n");
        hold_libusb();
        host_set_virtual_time(1);
        Qor_Zem_Class::main();
        for (const Matrix_Shape& shape : MATRICES) matrices.push_back(make_matrix(shape));
    }

    // A host process makes its manager, and the link's probe of libusb with
    // it, once; here every input makes a manager anew, and each probe would
    // start libusb's context afresh, with its event thread and a walk of
    // the bus. The run's own hold keeps the context, so that an input's
    // hold is only a count.
    static void hold_libusb() {
        const int result = libusb_init(nullptr);
        if (result != 0)
            std::fprintf(stderr, "object fuzz: libusb_init failed: %s; each input starts libusb anew\n",
                         libusb_error_name(result));
    }

    static void* make_matrix(const Matrix_Shape& shape) {
        t_jit_matrix_info info;
        jit_matrix_info_default(&info);
        info.type = gensym(shape.type);
        info.planecount = shape.planes;
        info.dimcount = 2;
        info.dim[0] = shape.width;
        info.dim[1] = shape.height;
        void* matrix = jit_object_new(gensym("jit_matrix"), &info);
        if (!matrix || !jit_object_register(matrix, gensym(shape.name))) {
            std::fprintf(stderr, "object fuzz: cannot make matrix %s\n", shape.name);
            std::abort();
        }
        return matrix;
    }

    // The sharing record as a new display process leaves it; a capture
    // into a matrix, or a snapshot, leaves the matrix written. Messages
    // reach a matrix only by its name, so only the matrices the input's
    // lines name are cleared (the float matrix alone is 2.4 MB).
    void reset(const std::vector<Message_Line>& lines) {
        Fuzz_Environment::get().reset_shared_record();
        for (size_t i = 0; i < matrices.size(); ++i) {
            if (!named(lines, gensym(MATRICES[i].name))) continue;
            t_jit_matrix_info info;
            call(matrices[i], "getinfo", &info);
            if (void* cells = call(matrices[i], "getdata"))
                std::memset(cells, 0, size_t(info.dimstride[1] * info.dim[1]));
        }
    }

    static bool named(const std::vector<Message_Line>& lines, symbol* name) {
        for (const Message_Line& line : lines) {
            if (line.selector == name->s_name) return true;
            for (short i = 0; i < line.args.size(); ++i)
                if (line.args.argv()[i].a_type == A_SYM && atom_getsym(line.args.argv() + i) == name) return true;
        }
        return false;
    }
};

Stage& stage() {
    static Stage* made = new Stage;  // the class and matrices live as long as the process
    return *made;
}

bool names_m4l(const AtomList& args) {
    for (short i = 0; i < args.size(); ++i)
        if (args.argv()[i].a_type == A_SYM && std::strcmp(atom_getsym(&args.argv()[i])->s_name, M4L_ARGUMENT) == 0)
            return true;
    return false;
}

t_object* make(const Message_Line* line, bool m4l_allowed) {
    if (!line) return host_create(Qor_Zem_Class::NAME, 0, nullptr);
    // The selector is the first word of the box's text.
    std::vector<atom> av(1);
    atom_setsym(&av[0], gensym(line->selector.c_str()));
    av.insert(av.end(), line->args.argv(), line->args.argv() + line->args.size());
    if (line->selector == NO_OBJECT) return nullptr;
    if (!m4l_allowed && names_m4l(line->args)) return host_create(Qor_Zem_Class::NAME, 0, nullptr);
    return host_create(Qor_Zem_Class::NAME, short(av.size()), av.data());
}

// A message line to its object; the waits' total is bounded.
void send(t_object* a, t_object* b, const Message_Line& line, bool m4l_allowed, double& waited) {
    const AtomList& args = line.args;
    t_object* to = a;
    std::string selector = line.selector;
    short first = 0;
    if (selector == TO_B) {
        if (args.size() < 1 || args.argv()[0].a_type != A_SYM) return;
        to = b;
        selector = atom_getsym(&args.argv()[0])->s_name;
        first = 1;
    }
    if (!to) return;
    if (selector == WAIT) {
        const double ms = std::clamp(args.size() > first ? atom_getfloat(args.argv() + first) : 0.0, 0.0,
                                     Object_Fuzz::WAIT_MS - waited);
        waited += ms;
        host_advance(ms);
        return;
    }
    if (!m4l_allowed && selector == M4L) return;
    host_send(to, 0, gensym(selector.c_str()), short(args.size() - first), args.argv() + first);
}

// What the host does when the patch closes; then the process is as if no
// object had been made.
void finish(t_object* a, t_object* b) {
    if (b) freeobject(b);
    if (a) freeobject(a);
    host_run_deferred();
    delete Instance_Manager::instance();
    Instance_Manager::set_instance(nullptr);
    MAX_Lumadeck::m_instance = 0;
    Lumadeck::m_instance = 0;
    Lumadeck::m_active_instance = 0;
}

}  // namespace

int Object_Fuzz::run(const uint8_t* data, size_t size) {
    Stage& s = stage();
    const std::vector<Message_Line> lines = Message_Lines::parse(data, size, MAX_LINES);
    s.reset(lines);
    t_object* a = make(lines.size() > 0 ? &lines[0] : nullptr, s.m4l_allowed);
    t_object* b = lines.size() > 1 ? make(&lines[1], s.m4l_allowed) : nullptr;
    double waited = 0;
    for (size_t i = 2; i < lines.size(); ++i) send(a, b, lines[i], s.m4l_allowed, waited);
    finish(a, b);
    return 0;
}
