/*
 * Keeps display-sized jit char matrices under script-chosen names and fills them from PNG
 * pictures. load checks the size, matrix_for finds or creates and registers the matrix, and
 * copy_pixels writes the pixels under the matrix lock. The map owns every matrix, and clear or the
 * destructor frees them all.
 */
#include "Named_Matrices.h"

#include <cstdint>

#include "Push2_Frame.h"
#include "jit_host.h"

namespace {

constexpr long PLANES = 4;  // alpha, red, green, blue
constexpr const char* MATRIX_CLASS = "jit_matrix";
constexpr const char* CELL_TYPE = "char";

// Sends a named message to a jit object with at most one pointer argument and returns the method's
// result.
void* call(void* x, const char* name, void* arg = nullptr) {
    return jit_object_method(x, gensym(name), arg);
}

}  // namespace

Named_Matrices::~Named_Matrices() { clear(); }

void Named_Matrices::clear() {
    for (auto& entry : matrices) jit_object_free(entry.second);
    matrices.clear();
}

bool Named_Matrices::load(const std::string& name, const Png_Image& picture, std::string* error) {
    // The size is checked first, so a picture of the wrong size never creates or registers a
    // matrix.
    if (picture.width() != Push2_Frame::WIDTH || picture.height() != Push2_Frame::HEIGHT) {
        *error = "picture is " + std::to_string(picture.width()) + " x " + std::to_string(picture.height()) +
                 ", the display is " + std::to_string(Push2_Frame::WIDTH) + " x " +
                 std::to_string(Push2_Frame::HEIGHT);
        return false;
    }
    void* matrix = matrix_for(name, error);
    if (!matrix) return false;
    copy_pixels(matrix, picture);
    return true;
}

void* Named_Matrices::matrix_for(const std::string& name, std::string* error) {
    const auto known = matrices.find(name);
    // A name already loaded reuses its matrix, so loading the same name again only overwrites the
    // pixels.
    if (known != matrices.end()) return known->second;
    t_jit_matrix_info info;
    jit_matrix_info_default(&info);
    info.type = gensym(CELL_TYPE);
    info.planecount = PLANES;
    info.dimcount = 2;
    info.dim[0] = Push2_Frame::WIDTH;
    info.dim[1] = Push2_Frame::HEIGHT;
    void* matrix = jit_object_new(gensym(MATRIX_CLASS), &info);
    if (!matrix) {
        *error = "cannot create a matrix";
        return nullptr;
    }
    if (!jit_object_register(matrix, gensym(name.c_str()))) {
        // The unregistered matrix is freed here, so a name that is already taken leaves no matrix
        // behind and no entry in the map.
        jit_object_free(matrix);
        *error = "the name \"" + name + "\" is taken by another object";
        return nullptr;
    }
    matrices[name] = matrix;
    return matrix;
}

// RGBA picture to the matrix's ARGB cells, under the matrix's own lock as
// every user of its data takes it.
void Named_Matrices::copy_pixels(void* matrix, const Png_Image& picture) {
    // Locking with 1 returns the previous lock state, and every exit below restores it rather than
    // simply unlocking.
    void* old_lock = call(matrix, "lock", reinterpret_cast<void*>(intptr_t(1)));
    t_jit_matrix_info info;
    call(matrix, "getinfo", &info);
    auto* data = static_cast<uint8_t*>(call(matrix, "getdata"));
    if (!data) {
        call(matrix, "lock", old_lock);
        return;
    }
    const uint8_t* rgba = picture.rgba().data();
    for (int y = 0; y < Push2_Frame::HEIGHT; ++y) {
        // Strides are in bytes, so rows and cells are stepped by the matrix's own layout, which
        // may be padded. The picture is tightly packed at 4 bytes a pixel.
        uint8_t* cell = data + y * info.dimstride[1];
        for (int x = 0; x < Push2_Frame::WIDTH; ++x, cell += info.dimstride[0], rgba += 4) {
            // The bytes go from R, G, B, A to planes A, R, G, B: plane 0 takes the alpha byte,
            // rgba[3].
            cell[0] = rgba[3];
            cell[1] = rgba[0];
            cell[2] = rgba[1];
            cell[3] = rgba[2];
        }
    }
    call(matrix, "lock", old_lock);
}
