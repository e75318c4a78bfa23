// The base of the host binding: what the host allocates for each object of
// a class bound through MaxCpp6, and the object's inlets and outlets.
//
// The host reaches an object through the block it allocated, whose first
// member must be the host's header, and it writes "long" attributes at byte
// offsets of that block. A C++ object with virtual functions cannot keep the
// header first (its vtable pointer is), so the block is a plain Box: the
// header, the inlets and outlets, the attribute fields (Fields: a
// standard-layout struct of t_atom_long members with their defaults), and
// the C++ object T, made with new after the block and deleted before it.
//
// T derives from MaxCpp6<T, Fields> (which derives from this) and reaches
// its block, outlets and attribute fields through the protected members.
#pragma once

#include <type_traits>

#include "max_host.h"

template <typename T, typename Fields>
class MaxCppBase {
public:
    struct Box {
        t_object ob;             // the host's header: first
        void** m_outlets;        // outlet i at index i (0 the leftmost), host memory
        long m_outlet_count;
        void** m_inletproxies;   // the proxy inlets, host memory
        long m_proxy_count;
        long m_whichinlet;       // the host writes the inlet of the message being handled
        long m_info_outlet;
        long m_trace_outlet;
        Fields fields;           // the attributes, written by the host at their offsets
        T* self;                 // the C++ object; null while it is made and after it ended
    };
    static_assert(std::is_standard_layout<Fields>::value && std::is_trivially_copyable<Fields>::value,
                  "attribute fields are written by the host at byte offsets");

    // The class, set once by the plug-in's entry point.
    static inline t_class* m_class = nullptr;

    MaxCppBase(const MaxCppBase&) = delete;
    MaxCppBase& operator=(const MaxCppBase&) = delete;

    // The host's object of this C++ object.
    t_object* host_object() const { return &m_box->ob; }

protected:
    explicit MaxCppBase(Box* box) : m_box(box) {}
    // The proxies go with the object; the host frees the outlets itself.
    ~MaxCppBase() {
        for (long i = 0; i < m_box->m_proxy_count; ++i) object_free(m_box->m_inletproxies[i]);
        sysmem_freeptr(m_box->m_inletproxies);
        sysmem_freeptr(m_box->m_outlets);
        m_box->m_inletproxies = m_box->m_outlets = nullptr;
        m_box->m_proxy_count = m_box->m_outlet_count = 0;
    }

    // Makes the object's inlets (its own and inlets - 1 proxies) and its
    // outlets, from the rightmost to number 0, so that outlet i is
    // outlets()[i]; records which outlets carry info and trace lines.
    void setup_io(long inlets, long outlets, long info_outlet, long trace_outlet) {
        const long proxies = inlets > 1 ? inlets - 1 : 0;
        m_box->m_inletproxies = static_cast<void**>(sysmem_newptrclear(proxies * long(sizeof(void*))));
        // Proxies are placed left of those made before: the last made is inlet 1.
        for (long id = proxies; id >= 1 && m_box->m_inletproxies; --id)
            m_box->m_inletproxies[m_box->m_proxy_count++] = proxy_new(host_object(), id, &m_box->m_whichinlet);
        m_box->m_outlets = static_cast<void**>(sysmem_newptrclear(outlets * long(sizeof(void*))));
        for (long i = outlets - 1; i >= 0 && m_box->m_outlets; --i) m_box->m_outlets[i] = outlet_new(host_object(), nullptr);
        if (m_box->m_outlets) m_box->m_outlet_count = outlets;
        m_box->m_info_outlet = info_outlet;
        m_box->m_trace_outlet = trace_outlet;
    }

    void** outlets() const { return m_box->m_outlets; }
    Fields& fields() const { return m_box->fields; }

    Box* const m_box;
};
