// A message body: host atoms with an optional selector. The list presents
// its atoms through size() and argv(): normally the atoms it was built with
// (only the first `count` of them when a count was fixed at construction),
// or, after format(), the block the host's parser produced.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "max_host.h"

class AtomList {
public:
    enum ListType { INTS = 0, FLOATS = 1, STRINGS = 2, MIXED = 3 };

    explicit AtomList(symbol* selector = nullptr);
    // A message's arguments; with prepend_selector the selector comes first
    // as a symbol atom. Pushes after this are not presented until empty().
    AtomList(symbol* selector, short argc, atom* argv, bool prepend_selector);
    // n values read from `values` as ints, doubles, texts or tagged texts
    // ("i:12", "f:0.5", "s:name"; other tags are skipped).
    AtomList(symbol* selector, ListType type, int n, va_list values);
    explicit AtomList(std::vector<unsigned char> bytes);
    explicit AtomList(std::vector<int> values);
    explicit AtomList(std::vector<double> values);
    explicit AtomList(std::vector<std::string> texts);

    // A copy holds the presented atoms as its own, so it never shares the
    // parsed block of the original.
    AtomList(const AtomList& other);
    AtomList(AtomList&& other) noexcept;
    AtomList& operator=(AtomList other) noexcept;
    ~AtomList();

    static AtomList Ints(int n, ...);
    static AtomList Floats(int n, ...);
    static AtomList Strings(int n, ...);
    static AtomList Mixed(int n, ...);
    static AtomList Ints(symbol* selector, int n, ...);
    static AtomList Floats(symbol* selector, int n, ...);
    static AtomList Strings(symbol* selector, int n, ...);
    static AtomList Mixed(symbol* selector, int n, ...);

    void push(int value);
    void push(double value);
    void push(const char* text);
    void push(symbol* s);
    void push(int n, const int* values);
    void push(int n, const double* values);
    void push(int n, const char** texts);

    void set(symbol* selector, unsigned long n, const unsigned char* bytes);
    void set(symbol* selector, unsigned long n, const int* values);
    void set(symbol* selector, unsigned long n, const double* values);
    void set(symbol* selector, unsigned long n, const char** texts);

    void empty();
    void clear(symbol* selector);

    long size() const;
    atom* argv() const;

    std::string to_string() const;
    // "text, 3, 0.500000": at most 2047 characters, each number at most 15.
    std::string to_string_test() const;
    // Presents the atoms parsed from the formatted text (at most 255
    // characters); returns the parser's result code.
    t_max_err format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    bool equals(const AtomList& other) const;
    // The atoms from `start` on, read as longs, equal `values`; false when
    // the list is too short.
    bool compare(int start, const std::vector<int>& values) const;

    // Mutable: the output adapter stamps the selector of a list it sends
    // ("note", "capture") on the caller's list, which it receives as const.
    mutable symbol* selector;

private:
    void read_values(ListType type, int n, va_list values);
    void push_tagged(const char* tagged);
    void swap(AtomList& other) noexcept;

    std::vector<atom> atoms;
    atom* parsed = nullptr;  // from the host's parser; freed with sysmem_freeptr
    long count = 0;          // non-zero: the number of atoms presented
    bool formatted = false;  // presents the parsed block (count atoms, maybe none)
};
