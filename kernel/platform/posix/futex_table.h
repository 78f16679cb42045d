#pragma once

// The size of the process's futex table, kept in step with the process
// threads that park on it.
//
// Linux 6.16 and later give each multi-threaded process a table of its own
// for its futex waiters, sized by the kernel at no more than four slots per
// CPU. Each
// process thread of this layer parks on a futex word of its own, so a program
// with many simulations at once has hundreds of parked threads per CPU; they
// crowd into few slots, and every wake and park walks and rewrites chains
// whose entries belong to threads of other simulations on other processors.
// Hand-overs then get slower the more simulations run side by side.
//
// So while two or more simulations exist, the table is kept at no fewer than
// four slots per live process thread (the kernel's own ratio, without its CPU
// bound): when it falls short, it is grown to eight per thread, at least 1024
// and at most 65536 slots, and never shrunk. A growth keeps the creating
// thread waiting while the kernel moves the waiters over (some 40 ms on a
// VM), so a program pays it a few times at most. A single simulation leaves
// the table alone: only one of its threads runs at a time, and a crowded
// slot on one processor costs nothing measurable. A process that uses the
// system-wide table (the program chose so) is left as it is, and so is any
// kernel without the table. Only the number of slots changes, never what a
// futex does.

namespace sim::platform {

// Counts a process thread made or ended, growing the table on the way up.
void countThreadStarted();
void countThreadEnded();

} // namespace sim::platform
