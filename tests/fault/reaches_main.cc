// SPDX-License-Identifier: MIT
// A C++ program that does nothing but reach main, built and linked as the
// programs are: the least address space in which it runs is what the loader
// and the runtime need before any program's main is reached.
#include <new>

int main() {
  // Asks the C++ runtime for something, so that it is loaded as it is for
  // the programs.
  return std::get_new_handler() == nullptr ? 0 : 1;
}
