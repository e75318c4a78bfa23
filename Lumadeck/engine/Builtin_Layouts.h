// The screen layouts of the apps the display library knows by name. A
// layout gives the engine's first instance its matrices, grids, fonts and
// header cell, and sets the feature flags that decide which properties and
// operations the app may use. Any other name gets no layout: its instance
// stays in matrix mode and every flag stays off.
#pragma once

class Lumadeck;

class Builtin_Layouts {
public:
    // Applies the layout of the engine's app name (exact, case-sensitive).
    static void apply(Lumadeck& engine);

private:
    static void session(Lumadeck& engine);
    static void sequence(Lumadeck& engine);
    static void notes(Lumadeck& engine);
    static void capture(Lumadeck& engine);
};
