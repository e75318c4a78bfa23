// Tests that end processes by program name must meet only processes they
// started themselves, never another program's on a shared machine. Such a
// test begins with
//
//     if (!Private_Pids::inside()) return Private_Pids::run_inside();
//
// Outside, run_inside() runs this one test again in a copy of the program
// that is the first process of a PID namespace of its own, with /proc
// mounted for it so that /proc lists only that namespace's processes, and
// takes over its result (its output is passed on). Where the system makes
// no such namespace, the test is skipped with a line that says why. Inside,
// the test goes on as written.
#pragma once

class Private_Pids {
public:
    // This process is the first of its PID namespace: every other process
    // it can see descends from it.
    static bool inside();
    static void run_inside();
};
