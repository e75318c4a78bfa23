// The display-sized matrices a script fills from PNG pictures: char
// matrices of 960 x 160 cells with 4 planes (alpha, red, green, blue),
// registered under their names so that a "matrix NAME" message finds them.
// A name is made into a matrix once; loading it again overwrites the
// pixels. The matrices are freed (and their names released) on clear() or
// when this goes.
#pragma once

#include <map>
#include <string>

#include "Png_Image.h"

class Named_Matrices {
public:
    Named_Matrices() = default;
    ~Named_Matrices();
    Named_Matrices(const Named_Matrices&) = delete;
    Named_Matrices& operator=(const Named_Matrices&) = delete;

    // False, with the reason in error and nothing changed, when the picture
    // is not 960 x 160 or the name cannot be had.
    bool load(const std::string& name, const Png_Image& picture, std::string* error);
    void clear();

private:
    void* matrix_for(const std::string& name, std::string* error);
    static void copy_pixels(void* matrix, const Png_Image& picture);

    std::map<std::string, void*> matrices;
};
