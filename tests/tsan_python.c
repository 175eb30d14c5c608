// The system's Python, with ThreadSanitizer's runtime linked in: the host of
// modules built with ThreadSanitizer, whose shared runtime cannot be
// preloaded into the system's own python3.
#include <Python.h>

int main(int argc, char** argv) {
  return Py_BytesMain(argc, argv);
}
