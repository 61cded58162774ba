// Test-only child program: "handle_probe <handle in hex>" writes one byte
// through that handle value, if this process has such a handle, and ends.
// The parent hands it the value of a pipe's write end and reads the pipe:
// a byte there means the child was given the pipe.

#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto value = std::strtoull(argv[1], nullptr, 16);
  const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(value));
  DWORD flags = 0;
  if (!::GetHandleInformation(handle, &flags)) return 0;
  DWORD written = 0;
  ::WriteFile(handle, "x", 1, &written, nullptr);
  return 0;
}
