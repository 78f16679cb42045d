#pragma once

namespace demo {

// Makes the program's end check its standard output: if anything written to
// it was lost (a full disk, a closed descriptor, a broken pipe), the end
// reports that on standard error and the exit status is 70 instead of the one
// asked for. Output that was written leaves the status as it was.
//
// The check runs from std::exit (and a return from main), before the C
// library's own final flush, which reports nothing.
void checkOutputAtExit();

} // namespace demo
