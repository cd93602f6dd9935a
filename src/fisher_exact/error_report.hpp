// How this family reports trouble: besides the library status, every error
// text is written to standard output, which hosts of the family expect.
#pragma once

namespace tarvik::fexact {

// Writes the current status message to standard output in the family's form.
void print_status();

// Sets the library status to `code` with `message` and prints it.
void fail(double code, const char* message);

}  // namespace tarvik::fexact
