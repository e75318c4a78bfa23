/*
 * Implements the matrix object. create validates the requested layout before handing out the
 * object. set_info completes a request through complete_info and swaps in a fresh zeroed block
 * only after both steps succeed. call maps the pointer-sized method interface onto these and packs
 * success as a null pointer. Copies first confirm through the registry that the source is a live
 * matrix, then run the converter.
 */
#include "jit_matrix.h"

#include <cstdint>
#include <cstring>

#include "jit_log.h"
#include "jit_matrix_converter.h"
#include "jit_registry.h"

namespace {

intptr_t as_int(void* p) { return reinterpret_cast<intptr_t>(p); }
void* as_ptr(intptr_t v) { return reinterpret_cast<void*>(v); }

// Results of methods that report success or failure, as the pointer-sized
// value jit_object_method returns: null for success.
void* result(bool ok) { return ok ? nullptr : as_ptr(MAX_ERR_GENERIC); }

}  // namespace

Jit_Matrix* Jit_Matrix::create(symbol* classname, const t_jit_matrix_info* info) {
    t_jit_matrix_info defaults;
    // A null info means the runtime's default layout, filled into a local so that it goes through
    // the same validation.
    if (!info) {
        jit_matrix_info_default(&defaults);
        info = &defaults;
    }
    std::unique_ptr<Jit_Matrix> m(new Jit_Matrix(classname));
    // The unique_ptr deletes the half-built object when its layout is refused, so a failed create
    // leaves nothing behind.
    if (!m->set_info(*info)) return nullptr;
    return m.release();
}

bool Jit_Matrix::complete_info(const t_jit_matrix_info& in, t_jit_matrix_info* out) {
    const Jit_Cell_Type* type = Jit_Cell_Type::find(in.type);
    if (!type) {
        jit_error("jit_matrix setinfo: unknown cell type: %s", in.type ? in.type->s_name : "(null)");
        return false;
    }
    if (in.planecount < 1 || in.planecount > JIT_MATRIX_MAX_PLANECOUNT) {
        jit_error("jit_matrix setinfo: bad plane count: %ld", in.planecount);
        return false;
    }
    if (in.dimcount < 1 || in.dimcount > JIT_MATRIX_MAX_DIMCOUNT) {
        jit_error("jit_matrix setinfo: bad dimension count: %ld", in.dimcount);
        return false;
    }
    t_jit_matrix_info o{};
    o.type = in.type;
    o.flags = in.flags;
    o.planecount = in.planecount;
    o.dimcount = in.dimcount;
    // Worked layout: char, 4 planes, dims 320 × 240 gives strides 4 and 1280 and a size of 307200
    // bytes.
    long stride = in.planecount * type->size;
    for (long i = 0; i < in.dimcount; ++i) {
        // The lower bound keeps the division in the size check below free of zero and negative
        // divisors.
        if (in.dim[i] < 1 || in.dim[i] > kMaxBytes) {
            jit_error("jit_matrix setinfo: bad size of dimension %ld: %ld", i, in.dim[i]);
            return false;
        }
        o.dim[i] = in.dim[i];
        o.dimstride[i] = stride;
        if (stride > kMaxBytes / in.dim[i]) {  // stride × dim would pass the limit (and may overflow)
            jit_error("jit_matrix setinfo: too large: more than %ld bytes", kMaxBytes);
            return false;
        }
        stride *= in.dim[i];
    }
    o.size = stride;
    *out = o;
    return true;
}

bool Jit_Matrix::set_info(const t_jit_matrix_info& requested) {
    t_jit_matrix_info next;
    if (!complete_info(requested, &next)) return false;
    // The block is allocated before anything is replaced, so a refused or failed request leaves
    // data_, info_ and type_ as they were. The old block is freed by the reset.
    unsigned char* block = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(next.size), 1));
    if (!block) {
        jit_error("jit_matrix setinfo: cannot allocate %ld bytes", next.size);
        return false;
    }
    data_.reset(block);
    info_ = next;
    type_ = Jit_Cell_Type::find(next.type);
    return true;
}

long Jit_Matrix::lock(long state) {
    long old = lock_state_;
    lock_state_ = state;
    return old;
}

bool Jit_Matrix::copy_from(const Jit_Matrix& source, const t_matrix_conv_info* conv) {
    return Jit_Matrix_Converter(source, *this, conv).run();
}

void* Jit_Matrix::call(symbol* method, void* const* args, int argc) {
    const char* m = method->s_name;
    if (!std::strcmp(m, "class_jit_matrix")) return this;
    if (!std::strcmp(m, "getdata")) return data();
    // The state travels as a pointer-sized integer in both directions; the lock only remembers it.
    if (!std::strcmp(m, "lock")) return as_ptr(lock(static_cast<long>(as_int(args[0]))));
    if (!std::strcmp(m, "getinfo")) {
        if (!args[0]) return result(false);
        // The whole struct is copied, including the entries past dimcount that complete_info
        // cleared.
        std::memcpy(args[0], &info_, sizeof info_);
        return result(true);
    }
    if (!std::strcmp(m, "setinfo")) {
        if (!args[0]) return result(false);
        return result(set_info(*static_cast<const t_jit_matrix_info*>(args[0])));
    }
    if (!std::strcmp(m, "frommatrix")) {
        // find_live gives null for a pointer that is not a live object, so a freed or foreign
        // source is refused here instead of being dereferenced.
        Jit_Object* src = Jit_Registry::instance().find_live(args[0]);
        if (!src || !src->as_matrix()) {
            jit_error("jit_matrix frommatrix: the source is not a matrix: %p", args[0]);
            return result(false);
        }
        // args[1] may be null, which the converter treats as whole areas, identity planes and
        // nearest sampling.
        return result(copy_from(*src->as_matrix(), static_cast<const t_matrix_conv_info*>(args[1])));
    }
    return nullptr;
}
